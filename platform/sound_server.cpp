// A short-lived PulseAudio client: connects, asks for the server's defaults and disconnects.
#include "platform/sound_server.h"

#ifdef KELVANO_WITH_PULSE
#include <QElapsedTimer>
#include <pulse/pulseaudio.h>
#endif

namespace sound_server {

#ifdef KELVANO_WITH_PULSE

namespace {

// A local server answers within milliseconds; one that hangs must not freeze the game.
constexpr int answer_ms = 500;

struct query {
    bool done = false;
    QByteArray sink;
};

void on_server_info(pa_context *, const pa_server_info *info, void *userdata) {
    auto *q = static_cast<query *>(userdata);
    if (info && info->default_sink_name) q->sink = QByteArray(info->default_sink_name);
    q->done = true;
}

} // namespace

std::optional<QByteArray> default_output() {
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop) return QByteArray();
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "kelvano");
    query q;
    // Never start a server: a missing one means no sound, not a daemon of our own.
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        QElapsedTimer clock;
        clock.start();
        bool asked = false;
        while (!q.done && clock.elapsed() < answer_ms) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            if (state == PA_CONTEXT_READY && !asked) {
                if (pa_operation *op = pa_context_get_server_info(context, on_server_info, &q))
                    pa_operation_unref(op);
                else
                    break;
                asked = true;
            }
            // Wakes at least every 50 ms, so the deadline holds even when the server says nothing.
            pa_mainloop_prepare(loop, 50 * 1000);
            pa_mainloop_poll(loop);
            pa_mainloop_dispatch(loop);
        }
        pa_context_disconnect(context);
    }
    if (context) pa_context_unref(context);
    pa_mainloop_free(loop);
    return q.sink;
}

#else

std::optional<QByteArray> default_output() {
    return std::nullopt;
}

#endif

} // namespace sound_server
