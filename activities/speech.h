// The one speech player: plays a recording or a short sequence of recordings from the course
// module, one after the other, at the learner's loudness.
#pragma once

#include "activities/audio_output.h"
#include "town/background_job.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

// Decodes a whole MP3 stream; nothing when the bytes hold no audio.
std::optional<pcm_audio> decode_mp3(const QByteArray &bytes);

class speech : public QObject {
    Q_OBJECT
  public:
    // automatic: the default audio device, and nothing heard without one; null_sink: never opens
    // a device, lines last their decoded length.
    using output_mode = audio_output::mode;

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
    // Whether lines can be heard: false from the first line that found no output until one plays.
    bool sound_available() const { return output_->available(); }
    // Gain of the output in decibels for the level (-60 dB at the floor of 0.001).
    double gain_db() const { return gain_db_for(level_); }
    static double gain_db_for(double level);
    // The linear volume given to the output: the gain's, except that level 0 is silence.
    double volume() const { return volume_for(level_); }
    static double volume_for(double level);

    // Every sequence plays at the default speed (see slow_default) unless replay_at says otherwise.
    void play_lines(const QStringList &paths);
    void prompt_line(const QString &venue, int step);
    void replay(const QString &path);
    // Starts decoding a line that is about to be asked for (a venue's first line while its screen is
    // built), away from this thread; the line plays the same when it comes. Only the last few are kept.
    void prepare(const QString &path);
    // Whether a prepared line is waiting to be played.
    bool prepared(const QString &path) const;
    // The one path, slowed to SLOW_TEMPO with its pitch kept, or at the recorded speed.
    void replay_at(const QString &path, bool slow);
    // Whether lines play slowed unless asked otherwise (the learner's setting).
    bool slow_default() const { return slow_default_; }
    void set_slow_default(bool value) { slow_default_ = value; }
    // Whether the line playing now is slowed.
    bool slow() const { return playing_ && slow_; }
    // The learner's answer in the avatar's voice, then the keeper's reply.
    void correct_exchange(const QString &venue, int step, int avatar);
    void stop();
    void set_enabled(bool value);
    void set_level(double value);

    // Called by the frame loop with the elapsed seconds; ends lines and starts the next.
    void tick(double dt);

  signals:
    void line_started(const QString &path);
    // A sequence played to its end; not raised on stop, replacement or a missing file. Lines that
    // no output can play are passed over at once, so a sequence without sound ends at once.
    void line_finished();
    // Sound has become unavailable (no output, the sound server gone); raised once per loss.
    void sound_unavailable();

  private:
    void advance();
    std::optional<pcm_audio> take_decoded(const QString &path);
    void play_sequence(const QStringList &paths, bool slow);

    audio_output *output_;
    QStringList queue_;
    bool enabled_ = true;
    bool slow_default_ = false;
    bool slow_ = false;
    double level_ = 0.85;
    QMap<QString, int> play_counts_;

    struct decoding {
        QString path;
        background_job<std::optional<pcm_audio>> audio;
    };
    std::deque<decoding> prepared_;

    QString current_;
    bool playing_ = false;
    // Bumped by every stop, so a tick notices when an event handler restarted the player.
    quint64 generation_ = 0;
};
