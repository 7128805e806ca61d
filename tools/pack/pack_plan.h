// Reads the course sources a person edits (venues, lessons, quests, words, street talk) and plans
// the pack: the course file, the chapter files and every recording the game can play.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

inline constexpr const char *PACK_PAIR = "en-tr";
inline constexpr const char *PACK_LEARNING = "tr";

// One recording: its file name under "speech/", what is said and in which voice.
struct speech_line {
    QString name;
    QString text;
    QString sex; // "female" or "male"
};

struct pack_plan {
    QJsonObject course;              // modules/<pair>/course.json
    QMap<int, QJsonObject> chapters; // data/chapter<n>.json, n = 2..8
    QList<speech_line> lines;        // sorted by name
    QStringList errors;              // "file: place: problem", every one found
    QStringList notes;               // sources that are absent (the pack is built without them)
    bool ok() const { return errors.isEmpty(); }
};

pack_plan plan_pack(const QString &source_dir);

// The chapter whose file lists the practice words of a level; 1 for the words only the course
// file holds (the first neighbourhood).
int word_chapter(int level);

// The voice a venue's keeper speaks with: the sex of the figure the town dresses the keeper in.
// Empty for an id that is not a venue.
QString keeper_sex(const QString &venue);

// Whether an id can name a file inside the pack: no separators, no control characters, no
// leading dot.
bool safe_name(const QString &id);
