// Time-stretch through SoundTouch (its float build: samples in -1..1).
#include "activities/time_stretch.h"

#include <SoundTouch.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

pcm_audio time_stretch(const pcm_audio &clip, double tempo) {
    const int channels = clip.channels;
    if (!(tempo > 0) || std::abs(tempo - 1.0) < 1e-6 || clip.rate <= 0 || channels <= 0 || channels > 2 ||
        clip.samples.size() < qsizetype(sizeof(qint16) * channels))
        return clip;
    const qsizetype frames = clip.samples.size() / qsizetype(sizeof(qint16) * channels);
    const auto *in = reinterpret_cast<const qint16 *>(clip.samples.constData());

    soundtouch::SoundTouch st;
    st.setSampleRate(uint(clip.rate));
    st.setChannels(uint(channels));
    st.setTempo(tempo);
    // Speech settings: shorter sequences than the music defaults keep syllables crisp.
    st.setSetting(SETTING_SEQUENCE_MS, 40);
    st.setSetting(SETTING_SEEKWINDOW_MS, 15);
    st.setSetting(SETTING_OVERLAP_MS, 8);

    pcm_audio out;
    out.rate = clip.rate;
    out.channels = channels;
    out.samples.reserve(qsizetype(double(clip.samples.size()) / tempo) + 4096);

    constexpr int CHUNK = 4096; // frames
    std::vector<float> buffer(size_t(CHUNK) * size_t(channels));
    auto drain = [&] {
        for (;;) {
            const uint got = st.receiveSamples(buffer.data(), CHUNK);
            if (got == 0) return;
            const size_t n = size_t(got) * size_t(channels);
            const qsizetype at = out.samples.size();
            out.samples.resize(at + qsizetype(n * sizeof(qint16)));
            auto *dst = reinterpret_cast<qint16 *>(out.samples.data() + at);
            for (size_t i = 0; i < n; ++i)
                dst[i] = qint16(std::lround(std::clamp(buffer[i], -1.0f, 1.0f) * 32767.0f));
        }
    };
    for (qsizetype done = 0; done < frames; done += CHUNK) {
        const qsizetype n = std::min<qsizetype>(CHUNK, frames - done);
        for (qsizetype i = 0; i < n * channels; ++i)
            buffer[size_t(i)] = float(in[done * channels + i]) / 32768.0f;
        st.putSamples(buffer.data(), uint(n));
        drain();
    }
    st.flush();
    drain();
    // flush() pads with silence to push the last samples out; the slow clip is as long as the
    // recording at the new tempo, not longer.
    const qsizetype want =
        qsizetype(std::llround(double(frames) / tempo)) * channels * qsizetype(sizeof(qint16));
    if (out.samples.size() > want) out.samples.truncate(want);
    return out;
}
