// The platform audio a voice call uses when the native bridge is not: a capture buffer of 0.5 s
// that the microphone (or a replacement input) streams into, and a speaker of generated samples at
// 8000 per second with a 0.6-s buffer.
#pragma once

#include "voice/capture_source.h"
#include "voice/voice_input.h"

#include <QObject>
#include <optional>
#include <span>

class voice_audio : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // The rate captured audio reaches the capture buffer at.
    virtual double mixing_rate() const = 0;
    // The capture buffer, made on first use and kept for later calls.
    virtual capture_source *capture_buffer() = 0;
    // Streams the microphone, or input when given, into the capture buffer. False when there is
    // no microphone: the call then sends no audio.
    virtual bool start_microphone(const std::optional<voice_input> &input) = 0;
    virtual void stop_microphone() = 0;
    virtual bool microphone_running() const = 0;

    virtual void open_speaker() = 0;
    virtual void close_speaker() = 0;
    virtual bool speaker_open() const = 0;
    // Samples the speaker can take now.
    virtual int speaker_room() const = 0;
    virtual void push_speaker(std::span<const float> samples) = 0;
    virtual void set_speaker_volume_db(double db) = 0;
    virtual double speaker_volume_db() const = 0;

    // Per frame: moves what was captured into the buffer, and plays out the null speaker.
    virtual void tick(double dt) = 0;

  signals:
    // The microphone went away while streaming; it has been stopped.
    void microphone_lost();
};
