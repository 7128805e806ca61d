// The learner profile: settings and course progress, its save file, and the progress rules
// (scoring, practice rounds, chapter unlocking, the service's progress overlay).
#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

class profile_writer;

struct word_state {
    int correct = 0;
    int due = 0;
    bool operator==(const word_state &) const = default;
};

class profile {
  public:
    explicit profile(QString path = {});

    // Save file
    QString path;
    // Writes the file through a new temporary file and a rename. Refused for a profile that was
    // restored while no course was loaded.
    bool store();
    // The same checks, but the write itself is handed to the writer: true when it was queued (or
    // nothing changed). A write that fails later is told by the writer's failures.
    bool store(profile_writer &writer);
    // A save path that is not a regular file (a FIFO, a folder) is unreadable and set aside.
    bool restore();
    QString pair_id() const { return meaning_language + QLatin1Char('-') + learning_language; }
    // Where an unreadable save file was moved ("" when none was).
    QString set_aside_path;

    // Settings
    QString language = QStringLiteral("en");
    QString learning_language = QStringLiteral("tr");
    QString meaning_language = QStringLiteral("en");
    int avatar = 0;
    bool speech_enabled = true;
    double speech_level = 0.85;
    // Lines play slowed (pitch kept) unless the learner asks for the recorded speed.
    bool speech_slow = false;
    // Interface text in per cent of its normal size: 100, 125 or 150.
    int text_size = 100;
    int declared_age = 0;
    QString birth_date; // memory only
    int chapter = 1;

    // Progress of the current pair
    QStringList completed;
    QStringList learned;
    QMap<QString, int> steps;
    QMap<QString, int> attempts;
    QStringList rewarded;
    int legacy_points = 0;
    int previous_round_points = 0;
    int round_number = 1;
    QMap<QString, int> discovery;
    QStringList discovery_rewards;
    QMap<QString, word_state> word_progress;
    QStringList word_rewards;
    int word_tick = 0;
    QString last_word;
    QJsonObject course_progress;

    bool load_warning = false;
    bool save_error = false;

    // Chapter 1 is always open; 2..8 by their flags.
    bool chapter_unlocked(int n) const;
    void set_chapter_unlocked(int n, bool value);

    // Progress rules
    int points() const;
    QString scoring_status(const QString &venue, int step) const;
    bool answer_attempt(const QString &venue, int step, bool right);
    bool finish(const QString &venue);
    void remember(const QString &word);
    bool accept_discovery(const QString &quest);
    bool finish_discovery(const QString &quest);
    void start_round();
    void unlock_chapter_two();
    QJsonObject snapshot_chapters(int first) const;
    void restore_chapter_two(const QJsonObject &snapshot);
    void apply_cloud(const QJsonObject &document);

    // The whole save file as it would be written now.
    QJsonObject to_json();
    static QString step_key(const QString &venue, int step) {
        return venue + QLatin1Char(':') + QString::number(step);
    }

  private:
    bool unlocked_[9] = {true, true, false, false, false, false, false, false, false};
    bool aside_pending_ = false;
    // Restored while no course was loaded: the course filters emptied the lists, so this profile
    // must never be written over the file.
    bool restored_without_course_ = false;
    // What the last successful store wrote, and where: the same bytes again are not written twice.
    QString stored_path_;
    QByteArray stored_text_;

    bool store_with(profile_writer *writer);
    QJsonObject progress_record() const;
    void read_progress(const QJsonObject &source);
    bool set_aside();
};
