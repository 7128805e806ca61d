// The native Android audio bridge of the automatic voice mode: records at 16000 per second from
// the voice-communication source with the echo canceller and noise suppressor on, and plays
// received frames on the voice-call stream. Reaches Java through our android_bridge only.
#pragma once

#include "voice/capture_source.h"

#include <QByteArray>
#include <QVariant>
#include <deque>
#include <memory>

class android_bridge;

class android_voice : public capture_source {
  public:
    static constexpr int SAMPLE_RATE = 16000;
    static constexpr int INPUT_BYTES = 16000;
    static constexpr int OUTPUT_BYTES = 4800;
    static constexpr int MAX_FRAMES = 4800; // 0.3 s at 16000 per second

    // bridge null (not on Android): start always fails.
    explicit android_voice(std::shared_ptr<android_bridge> bridge);
    ~android_voice() override;

    // Opens recorder and player; false when anything fails, with everything released again.
    bool start();
    // Moves what the recorder has into the frames (keep) or throws it away; never blocks.
    void poll_input(bool keep = true);
    int get_frames_available() const override { return int(frames_.size()); }
    std::vector<voice_pair> get_buffer(int count) override;
    void clear_buffer() override;
    // Queues one voice frame; the seconds of audio the player accepted.
    double play_pcm(const QByteArray &raw);
    // Releases everything and restores the audio manager; safe after a failed start and twice.
    void stop();

    bool active() const { return active_; }

  private:
    QVariant call(const QVariant &target, const QString &method, const QVariantList &args = {},
                  bool *raised = nullptr);
    static bool handle(const QVariant &v) { return v.isValid() && !v.isNull(); }

    std::shared_ptr<android_bridge> bridge_;
    QVariant audio_manager_, recorder_, player_, echo_canceller_, noise_suppressor_;
    QVariant input_buffer_, output_buffer_;
    std::deque<voice_pair> frames_;
    bool active_ = false;
    bool manager_changed_ = false;
    int previous_mode_ = 0;
    bool previous_speaker_ = false;
};
