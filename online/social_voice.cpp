// The voice call of the social client. Until the voice exchange is built, a voice channel that
// the service lists is noted (so the panel can show it) but no audio device is opened.
#include "online/social_client.h"

void social_client::start_voice(const QString &id, bool synthetic) {
    Q_UNUSED(synthetic);
    transmit_was_open = false;
    voice_channel = id;
    voice_after = 0;
    voice_seq = 0;
    muted = false;
    voice_errors = 0;
}

void social_client::stop_voice() {
    voice_channel.clear();
    voice_busy = false;
    voice_time = 0;
    transmit_active = false;
    audio_open = false;
}

void social_client::voice_tick(double dt) {
    Q_UNUSED(dt);
}

void social_client::set_mic_muted(bool value) {
    muted = value;
}

void social_client::set_voice_mode(int mode) {
    push_to_talk = mode == 0;
    automatic_guard = mode != 1;
}
