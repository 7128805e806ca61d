// The one speech player: plays a recording or a short sequence of recordings from the course
// module, one after the other, at the learner's loudness.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// Decoded audio: interleaved signed 16-bit samples.
struct pcm_audio {
    QByteArray samples;
    int rate = 0;
    int channels = 0;
    double seconds() const;
};

// Decodes a whole MP3 stream; nothing when the bytes hold no audio.
std::optional<pcm_audio> decode_mp3(const QByteArray &bytes);

class speech : public QObject {
    Q_OBJECT
  public:
    enum class output_mode {
        automatic, // the default audio device, or a null sink when there is none
        null_sink, // never opens a device; lines last their decoded length
    };

    explicit speech(output_mode mode = output_mode::automatic, QObject *parent = nullptr);
    ~speech() override;

    // Course whose venue lines are played; the root sets it from the profile.
    QString learning_language = QStringLiteral("tr");

    const QStringList &queue() const { return queue_; }
    bool enabled() const { return enabled_; }
    double level() const { return level_; }
    // Starts per path since the program started; never cleared.
    const QMap<QString, int> &play_counts() const { return play_counts_; }
    int play_count(const QString &path) const { return play_counts_.value(path, 0); }

    // The line playing now, "" when idle.
    QString current() const { return current_; }
    bool playing() const { return playing_; }
    // Whether the current line goes to an audio device (false: the null sink).
    bool audible() const;
    // Gain of the output in decibels, as applied to the line playing now.
    double gain_db() const { return gain_db_for(level_); }
    static double gain_db_for(double level);

    void play_lines(const QStringList &paths);
    void prompt_line(const QString &venue, int step);
    void replay(const QString &path);
    // The learner's answer in the avatar's voice, then the keeper's reply.
    void correct_exchange(const QString &venue, int step, int avatar);
    void stop();
    void set_enabled(bool value);
    void set_level(double value);

    // Called by the frame loop with the elapsed seconds; ends lines and starts the next.
    void tick(double dt);

  signals:
    void line_started(const QString &path);
    // A sequence played to its end; not raised on stop, replacement or a missing file.
    void line_finished();

  private:
    class output;

    void advance();
    void go_idle();

    std::unique_ptr<output> output_;
    QStringList queue_;
    bool enabled_ = true;
    double level_ = 0.85;
    QMap<QString, int> play_counts_;

    QString current_;
    bool playing_ = false;
    double length_ = 0;
    double elapsed_ = 0;
    // Bumped by every stop, so a tick notices when an event handler restarted the player.
    quint64 generation_ = 0;
};
