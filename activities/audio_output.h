// One sound at a time on the learner's default audio output, shared by everything that plays
// decoded audio (recorded speech now; a chime or a voice at any sample rate the same way).
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <memory>

class QAudioSink;

// Decoded audio: interleaved signed 16-bit samples.
struct pcm_audio {
    QByteArray samples;
    int rate = 0;
    int channels = 0;
    double seconds() const;
};

// Every clip gets an audio sink of its own on the output that is the default when it starts, so
// a sound server that comes back, or a default device the learner picked, serves the next clip.
// A sink is kept after its clip until the audio it buffered has been heard. The frame loop drives
// it with tick(dt); nothing here owns a timer.
class audio_output : public QObject {
    Q_OBJECT
  public:
    enum class mode {
        automatic, // the default output device; no device means no sound
        null_sink, // never opens a device; a clip lasts its length on the frame clock
    };

    // What a tick made of the clip that plays.
    struct progress {
        bool ended = false;  // heard to its end (or broken off, see failed)
        bool failed = false; // the output broke off the clip: the server or the device went away
        double left = 0;     // seconds of the tick after the end (null sink only)
    };

    explicit audio_output(mode m = mode::automatic, QObject *parent = nullptr);
    ~audio_output() override;

    // Starts a clip in place of the one playing, at a linear volume (0 is silent). False when no
    // output can play it now: nothing is then started and nothing needs to be waited for.
    bool start(const pcm_audio &clip, double volume);
    // Silences the clip at once.
    void stop();
    void set_volume(double volume);
    progress tick(double dt);

    bool playing() const { return playing_; }
    // Whether the clip goes to a device (false: the null sink, or nothing plays).
    bool on_device() const { return sink_ != nullptr; }
    // Whether the last attempt reached an output; false from a failure until a clip plays again.
    bool available() const { return available_; }
    // Sinks still finishing the buffered end of an earlier clip.
    int finishing() const { return int(retiring_.size()); }

    // The output a clip starting now would use; null when there is none.
    static QByteArray current_device_id();

  signals:
    // Sound went from available to unavailable (raised once per loss, on a start or a failure).
    void unavailable();

  private:
    void set_available(bool value);
    void retire(double keep_seconds);

    struct finishing_sink {
        QAudioSink *sink;
        double remaining;
    };

    mode mode_;
    QAudioSink *sink_ = nullptr; // owns its buffer; deleted from the event loop
    bool playing_ = false;
    bool available_ = true;
    double length_ = 0;
    double elapsed_ = 0;
    double tail_ = 0; // seconds the sink buffers ahead of what is heard
    QList<finishing_sink> retiring_;
};
