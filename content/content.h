// The course's fixed geography (venues, chapters) and the lesson rules: lookups, answer matching,
// vocabulary. The current chapter is the one process-wide value here.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace content {

// One venue: geometry from the program, texts from the course file's "venues".
struct venue_record {
    QString id;
    QString name;
    QString person;
    QString role_tr, role_en;
    QString task_tr, task_en;
    QPointF door;
    QRectF rect;
    int chapter = 0;
    int position = 0;

    bool empty() const { return id.isEmpty(); }
    QString role(const QString &language) const { return language == QLatin1String("en") ? role_en : role_tr; }
    QString task(const QString &language) const { return language == QLatin1String("en") ? task_en : task_tr; }
};

// Half-open containment: left and top edges inside, right and bottom outside.
inline bool contains(const QRectF &r, const QPointF &p) {
    return r.x() <= p.x() && p.x() < r.x() + r.width() && r.y() <= p.y() && p.y() < r.y() + r.height();
}
inline QRectF grown(const QRectF &r, double d) { return r.adjusted(-d, -d, d, d); }

int chapter();
void set_chapter(int n);

// The pictures under "assets/environments/": the town's streets and interiors, and the inside of the
// bus, which only the export probe looks for. One list for the painter and the probe.
struct environment_picture {
    const char *id;
    bool drawn;  // the town painter draws it as a background
    bool probed; // the export probe checks that it exists
};
const QList<environment_picture> &environment_pictures();
// "assets/environments/" + id + ".png"
QString environment_path(const QString &id);

QList<venue_record> venues();
venue_record venue(const QString &id);
// Lookups independent of the current chapter.
QList<venue_record> chapter_venues(int n);
venue_record any_venue(const QString &id);

bool outdoor(const QString &id);
bool stop(const QString &id);
QStringList all_ids();
// The venues with an interior picture (every venue that is not outdoor), chapter by chapter.
QStringList indoor_ids();
QStringList chapter_ids(int n);
bool chapter_completed(const QStringList &completed, int n);
int completed_count(const QStringList &completed);

QString name_for(int n);
QString background_for(int n);
QString street_key(int n);
QPointF spawn_for(int n);
// The number printed to the learner: the garden is not counted ("PARK" / "GARDEN").
QString shown_number(int n, const QString &language);

QJsonObject lessons_for(const QString &language);
QString normalize(const QString &text);
// The exact rule: the right choice or an accept entry (or one of the texts its pattern stands for),
// after normalize. The judge of typed answers (answer_judge.h) accepts more.
bool accepts(const QJsonObject &step, const QString &answer);
// word → meaning over every step of every venue, first meaning wins.
QMap<QString, QString> vocabulary(const QString &language);

} // namespace content
