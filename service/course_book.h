// The course the service judges with: the same pack and the same rules as the game.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace service {

struct quest_info {
    QString id;
    int points = 0;
    QString object;         // the thing to pick at the target
    bool delivery = false;  // ends with a delivery or a ride (state 2 before 3)
    int chapter = 1;
};

class course_book {
  public:
    // Mounts a course pack (zip archive) for this process; error explains a failure.
    static std::unique_ptr<course_book> load(const QString &pack_path, QString *error);
    // The pack beside an executable: modules/en-tr.pck, else res/bundled/en-tr.pck.
    static QString default_pack(const QString &executable_dir);
    ~course_book();

    QString pair() const { return pair_; }
    QString learning() const { return learning_; }

    // "venue:step" → the lesson step record, {} when the course has no such step.
    QJsonObject step(const QString &question) const;
    // Whether a reply answers a step rightly (the game's own matching).
    bool judge(const QJsonObject &step, const QString &answer) const;
    int venue_chapter(const QString &venue) const;
    QStringList venues() const; // every venue of the eight chapters, in chapter order

    bool has_quest(const QString &id) const;
    quest_info quest(const QString &id) const;
    bool has_word(const QString &id) const;
    QStringList words() const { return words_; }

    // The lowest content revision that accepts an event, as the game reckons it.
    int required_revision(const QString &action, const QJsonObject &body) const;

  private:
    course_book() = default;
    QTemporaryDir root_;
    QString pair_, learning_;
    QJsonObject lessons_, quests_;
    QStringList words_;
};

} // namespace service
