// The per-chapter data files of chapters 2 to 8: quests with their kinds, words, lesson keys and
// street-chat lines.
#pragma once

#include <QJsonObject>
#include <QString>

namespace chapter_content {

// "data/chapter<n>.json", read at first use and cached for the run. A file that is missing or
// not a JSON object reads as an empty object.
QJsonObject data(int n = 2);
// False when chapter n's file is there but cannot be used (too large, not a JSON object); a missing
// file counts as readable (it reads as empty).
bool readable(int n);
QString quest_kind(const QString &id);
int quest_chapter(const QString &id);
// Quests that end with a delivery or a ride: "apples", "park" and kind "deliver".
bool ends_with_delivery(const QString &id);

void reset();

} // namespace chapter_content
