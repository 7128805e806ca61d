// Voice audio on Qt Multimedia: the default microphone through QAudioSource (or a replacement input
// paced by the frame clock), the default output through a QAudioSink at 8000 samples per second,
// and a null speaker where no output exists, which plays out on the frame clock.
#pragma once

#include "voice/voice_audio.h"

#include <QAudioFormat>
#include <deque>
#include <memory>
#include <vector>

class QAudioSink;
class QAudioSource;
class QIODevice;

class qt_voice_audio : public voice_audio {
    Q_OBJECT
  public:
    static constexpr double CAPTURE_SECONDS = 0.5;
    static constexpr int SPEAKER_SAMPLES = 4800; // 0.6 s at 8000 per second
    // The device's own buffer: a sound server starts playing only once it is full, so it is kept
    // short and the rest of the 0.6 s waits here, fed to it frame by frame.
    static constexpr int DEVICE_SAMPLES = 400;

    explicit qt_voice_audio(QObject *parent = nullptr);
    ~qt_voice_audio() override;

    // Never open a device (tests): no microphone without a replacement input, the null speaker.
    bool devices = true;
    // The null speaker keeps what it played on the frame clock, silence and volume included, for
    // diagnostics (at most this many samples).
    size_t keep_played = 0;
    const std::vector<float> &played() const { return played_; }

    double mixing_rate() const override { return rate_; }
    capture_source *capture_buffer() override;
    bool start_microphone(const std::optional<voice_input> &input) override;
    void stop_microphone() override;
    bool microphone_running() const override { return source_ != nullptr || input_.has_value(); }
    void open_speaker() override;
    void close_speaker() override;
    bool speaker_open() const override { return speaker_open_; }
    bool speaker_on_device() const { return sink_ != nullptr; }
    int speaker_room() const override;
    void push_speaker(std::span<const float> samples) override;
    void set_speaker_volume_db(double db) override;
    double speaker_volume_db() const override { return volume_db_; }
    void tick(double dt) override;

  private:
    class ring;
    void feed(const voice_pair *frames, size_t count);

    double rate_ = 48000;
    std::unique_ptr<ring> buffer_;
    // The microphone.
    QAudioSource *source_ = nullptr;
    QIODevice *source_io_ = nullptr;
    QAudioFormat source_format_;
    // The replacement input and where it has got to.
    std::optional<voice_input> input_;
    size_t input_at_ = 0;
    double input_carry_ = 0;
    // The speaker: a device, or the null speaker's queue.
    bool speaker_open_ = false;
    QAudioSink *sink_ = nullptr;
    QIODevice *sink_io_ = nullptr;
    double null_queued_ = 0;
    std::deque<float> null_samples_; // what the null speaker has still to play, when it keeps it
    double null_carry_ = 0;
    std::deque<float> speaker_queue_; // scaled by the volume as it goes to the device
    void feed_speaker();
    bool tail_waiting_ = false; // real samples went to the device since the last silence
    void play_null(double dt);
    double volume_db_ = 0;
    std::vector<float> played_;
};
