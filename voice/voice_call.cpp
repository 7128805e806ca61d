/*
 * Runs one voice channel at a time: tick updates who may talk, moves the audio and, once joined,
 * starts exchange_voice each period to send what was captured and play what comes back. Audio runs
 * through either native_audio or audio_, and capture and source_rate hide which. can_transmit is
 * the gate in front of sending; while it is shut, captured audio is thrown away rather than kept
 * for later. Answers arrive after a suspension, so exchange_voice checks that the object and the
 * channel are still the same before using them.
 */
#include "voice/voice_call.h"

#include "platform/android_bridge.h"
#include "platform/platform.h"
#include "voice/android_voice.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

voice_call::voice_call(sender send, std::function<qint64()> own_id, voice_audio *audio, QObject *parent)
    : QObject(parent), send_(std::move(send)), own_id_(std::move(own_id)) {
    set_audio(audio);
}

void voice_call::set_audio(voice_audio *audio) {
    if (audio == audio_) return;
    // Must run while audio_ is still the old one: it closes that one's devices and drops
    // capture_buffer_, which points into it.
    stop_voice();
    if (audio_) disconnect(audio_, nullptr, this, nullptr);
    audio_ = audio;
    if (audio_)
        connect(audio_, &voice_audio::microphone_lost, this, [this] {
            if (voice_channel.isEmpty()) return;
            // The call goes on: the other side is still heard, and nothing stale is sent later.
            discard_capture();
            voice_filter.reset();
            transmit_was_open = false;
            emit failed(MICROPHONE_LOST);
        });
}

// exchange_voice may be suspended with its own copy of alive_; setting it to false tells it not to
// touch this object when it resumes.
voice_call::~voice_call() {
    *alive_ = false;
    stop_voice();
}

// Null when no audio is open, which callers have to check.
capture_source *voice_call::capture() const {
    if (native_audio) return native_audio.get();
    return capture_buffer_;
}

double voice_call::source_rate() const {
    if (native_audio) return android_voice::SAMPLE_RATE;
    return audio_ ? audio_->mixing_rate() : 0;
}

void voice_call::discard_capture() {
    if (capture_source *c = capture()) c->clear_buffer();
}

// Mute and the other side's turn block every mode. Push-to-talk also needs a touch, a long hold or
// the V key, and a focused text field overrides all three, so typing does not transmit.
bool voice_call::can_transmit() const {
    if (muted) return false;
    if (turn_taking() && remote_hold_time > 0) return false;
    if (push_to_talk) {
        if (!(touch_transmit || hold_anywhere || v_key_down)) return false;
        if (text_focus && text_focus()) return false;
    }
    return true;
}

void voice_call::touch_pressed(int index) {
    // Maps the touch to the seconds it has been held; update_push_to_talk adds to it and turns it
    // into hold_anywhere after TOUCH_HOLD.
    if (push_to_talk && !voice_channel.isEmpty()) held_touches.insert(index, 0.0);
}

void voice_call::touch_released(int index) {
    held_touches.remove(index);
    // Closes the gate at once instead of at the next tick.
    if (held_touches.isEmpty()) hold_anywhere = false;
}

void voice_call::v_key(bool pressed, bool repeat) {
    // Auto-repeat while the key is held would otherwise discard the speech captured so far.
    if (repeat) return;
    v_key_down = pressed;
    // Each press starts clean: nothing captured before it is sent.
    if (push_to_talk && capture()) {
        discard_capture();
        voice_filter.reset();
    }
}

void voice_call::focus_lost() {
    held_touches.clear();
    hold_anywhere = false;
    touch_transmit = false;
    // The release of a key held while the focus went is never seen.
    v_key_down = false;
    // 0 dB is full volume; the lowered level for talking ends here without waiting for a tick.
    if (audio_) audio_->set_speaker_volume_db(0);
    discard_capture();
}

void voice_call::update_push_to_talk(double delta) {
    remote_hold_time = std::max(0.0, remote_hold_time - delta);
    // Worked out anew each time from the touches still held; one long enough is sufficient.
    hold_anywhere = false;
    if (!push_to_talk || voice_channel.isEmpty()) held_touches.clear();
    for (double &held : held_touches) {
        held += delta;
        if (held >= TOUCH_HOLD) hold_anywhere = true;
    }
    // Asked only after the hold time and hold_anywhere are up to date, since it reads both.
    const bool talking = can_transmit();
    if (audio_) audio_->set_speaker_volume_db(push_to_talk && talking ? TALKING_VOLUME_DB : 0);
    const bool active = !voice_channel.isEmpty() && talking;
    // changed goes out only when the state flips, not every frame.
    if (active != transmit_active) {
        transmit_active = active;
        emit changed();
    }
}

// The order matters: the gate is updated first, then audio is brought in, then discarded if the
// gate is shut, and only then may an exchange take it. Before joining, the devices still run but
// nothing is sent.
void voice_call::tick(double delta, bool joined) {
    update_push_to_talk(delta);
    if (audio_) audio_->tick(delta);
    if (!joined) return;
    if (native_audio) native_audio->poll_input(can_transmit());
    // Audio is only ever sent from moments in which the learner was allowed to talk.
    if (capture() && !can_transmit()) discard_capture();
    // Time goes on adding up while an exchange is under way, so after a slow answer the next one
    // starts at the first tick that finds voice_busy clear.
    voice_time += delta;
    if (!voice_channel.isEmpty() && voice_time >= EXCHANGE_PERIOD && !voice_busy) {
        voice_time = 0;
        exchange_voice();
    }
}

// Resets what belongs to one channel: sequence, position, errors and mute. A synthetic channel
// opens no audio here but still exchanges.
void voice_call::start_voice(const QString &id, bool synthetic, const std::optional<voice_input> &input) {
    voice_filter.reset();
    transmit_was_open = false;
    voice_channel = id;
    voice_after = 0;
    voice_seq = 0;
    muted = false;
    voice_errors = 0;
    if (synthetic) return;
    if (platform::current().kind == platform::kind::android && android &&
        !android->has_permission(RECORD_AUDIO)) {
        // The user's reply comes later, so this attempt is ended and the other end told; a new
        // start is needed once permission is given.
        android->request_permission(RECORD_AUDIO);
        send_(QStringLiteral("channel_end"), QJsonObject{{QStringLiteral("channel"), id}});
        stop_voice();
        emit failed(NO_PERMISSION);
        return;
    }
    open_voice_audio(input ? input : replacement_input);
}

void voice_call::open_voice_audio(const std::optional<voice_input> &input) {
    // Records that audio is wanted, even if no device opens, so set_voice_mode knows to reopen it.
    audio_open = true;
    input_in_use_ = input;
    const bool automatic = automatic_guard && !push_to_talk;
    if (platform::current().kind == platform::kind::android && android && automatic && !input) {
        // The native bridge serves only the automatic mode with a real microphone. If it cannot
        // start, the call falls through to audio_.
        native_audio = std::make_unique<android_voice>(android);
        if (native_audio->start()) return;
        native_audio.reset();
    }
    if (!audio_) return;
    capture_buffer_ = audio_->capture_buffer();
    // The buffer outlives calls, so frames left from an earlier one must not be sent in this one.
    capture_buffer_->clear_buffer();
    // The result is not needed: without a microphone the call can still be heard.
    audio_->start_microphone(input);
    audio_->open_speaker();
}

void voice_call::close_voice_audio() {
    audio_open = false;
    if (native_audio) {
        native_audio->stop();
        native_audio.reset();
    }
    if (audio_) {
        audio_->stop_microphone();
        audio_->close_speaker();
    }
    if (capture_buffer_) capture_buffer_->clear_buffer();
    capture_buffer_ = nullptr;
}

// Leaves voice_busy alone: an exchange under way clears it itself, and the empty voice_channel
// makes it ignore its answer.
void voice_call::stop_voice() {
    remote_hold_time = 0;
    transmit_active = false;
    held_touches.clear();
    hold_anywhere = false;
    touch_transmit = false;
    voice_filter.reset();
    transmit_was_open = false;
    voice_channel.clear();
    close_voice_audio();
}

// Mode 0 is push-to-talk with the filter on, 1 is an open microphone without it, and any other
// value is automatic with it.
void voice_call::set_voice_mode(int mode) {
    push_to_talk = mode == 0;
    automatic_guard = mode != 1;
    voice_filter.enabled = mode != 1;
    voice_filter.strength = 1;
    remote_hold_time = 0;
    touch_transmit = false;
    hold_anywhere = false;
    held_touches.clear();
    voice_filter.reset();
    transmit_was_open = false;
    discard_capture();
    if (audio_open) {
        // On Android the automatic mode moves to the native bridge and the others back.
        const auto input = input_in_use_;
        // Closed first, so one backend lets go of the microphone before the other opens it.
        close_voice_audio();
        open_voice_audio(input);
    }
    // Applies the new mode's volume and transmit state now; a delta of 0 moves no timer.
    update_push_to_talk(0);
}

void voice_call::set_mic_muted(bool value) {
    muted = value;
    voice_filter.reset();
    transmit_was_open = false;
    discard_capture();
}

// Runs straight through to the co_await, so voice_busy is set before tick goes on and only one
// exchange is ever under way.
QCoro::Task<> voice_call::exchange_voice() {
    voice_busy = true;
    const QString channel = voice_channel;
    QString audio;
    const double rate = source_rate();
    capture_source *source = capture();
    if (source && source->get_frames_available() > 0) {
        // Takes the oldest share of the capture; anything beyond it waits for the next exchange.
        const auto frames = source->get_buffer(int(rate * CAPTURE_PER_EXCHANGE));
        const bool talking = can_transmit();
        if (talking) {
            if (!transmit_was_open) voice_filter.reset(); // a new stretch of talk
            audio = QString::fromLatin1(voice_filter.encode(frames, rate).toBase64());
        } else {
            voice_filter.reset();
        }
        transmit_was_open = talking;
    }
    // The request goes out even with no audio, since its answer is how the other side's frames
    // arrive.
    ++voice_seq;
    const QJsonObject body{{QStringLiteral("channel"), channel},
                           {QStringLiteral("audio"), audio},
                           {QStringLiteral("seq"), voice_seq},
                           {QStringLiteral("after"), voice_after},
                           {QStringLiteral("turn_taking"), turn_taking()}};
    // A copy of its own, because no member may be read after the wait until this shows the object
    // still exists.
    const auto alive = alive_;
    const QJsonObject answer = co_await send_(QStringLiteral("voice_exchange"), body);
    if (!*alive) co_return;
    // Cleared before the channel is compared; otherwise an answer to an ended channel would block
    // every later exchange.
    voice_busy = false;
    // An answer for a channel that has since ended or changed counts for nothing.
    if (voice_channel != channel) co_return;
    if (!answer.value(QStringLiteral("ok")).toBool()) {
        // Counts failures in a row, since a good answer sets it back to 0.
        if (++voice_errors >= FAILURES_TO_STOP) {
            stop_voice();
            emit failed(STOPPED);
        }
        co_return;
    }
    voice_errors = 0;
    // A missing owner reads as 0 and holds nothing; our own turn is excluded too.
    const qint64 owner = answer.value(QStringLiteral("turn_owner")).toInteger();
    if (turn_taking() && owner > 0 && owner != own_id_()) {
        // The larger value wins, so a new answer can lengthen a hold but never shorten it.
        remote_hold_time = std::max(remote_hold_time,
                                    answer.value(QStringLiteral("turn_remaining")).toDouble() + HOLD_AFTER);
        discard_capture();
    }
    double queued = 0;
    for (const QJsonValue &v : answer.value(QStringLiteral("frames")).toArray()) {
        const QJsonObject frame = v.toObject();
        // Moves on before decoding, so a frame that cannot be decoded is passed over as well.
        voice_after = std::max(voice_after, frame.value(QStringLiteral("id")).toInteger());
        const auto decoded =
            QByteArray::fromBase64Encoding(frame.value(QStringLiteral("data")).toString().toLatin1(),
                                           QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) continue;
        const QByteArray bytes = decoded.decoded;
        const std::vector<float> samples = voice_frame::decode(bytes);
        // Seconds of sound in this answer up to the end of this frame. If frames hold 160 samples,
        // each adds 0.02, and a loud third one holds us for 0.06 + HOLD_AFTER. Quiet frames add
        // time but start no hold.
        queued += double(samples.size()) / voice_frame::RATE;
        if (turn_taking() && !samples.empty() && voice_frame::rms(samples) >= voice_frame::LOUD_RMS) {
            remote_hold_time = std::max(remote_hold_time, queued + HOLD_AFTER);
            discard_capture();
        }
        if (native_audio) {
            native_audio->play_pcm(bytes);
        } else if (audio_ && audio_->speaker_open() && audio_->speaker_room() >= int(samples.size())) {
            audio_->push_speaker(samples);
        } else {
            continue; // no room for all of it: the whole frame is dropped
        }
        // Reported only for frames handed to a player.
        emit received(samples);
    }
}
