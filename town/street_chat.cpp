// Street chat rules: lines from the chapter files, recording names, topics and bubble placement.
#include "town/street_chat.h"

#include "content/chapter_content.h"
#include "content/content.h"
#include "content/module_manager.h"
#include "town/walk_grid.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace street_chat {

namespace {

// Clamp that tolerates an empty range: the low bound wins.
double clamp_to(double v, double lo, double hi) {
    return std::max(lo, std::min(v, hi));
}

} // namespace

int data_chapter(int chapter) {
    return chapter <= 2 ? 2 : chapter;
}

street_line line(int chapter, int walker, int topic) {
    if ((walker != 4 && walker != 5) || (topic != 0 && topic != 1)) return {};
    // The file follows data_chapter, but the key below is made from the chapter itself.
    const QJsonObject street =
        chapter_content::data(data_chapter(chapter)).value(QLatin1String("street")).toObject();
    // Walkers 4 and 5 are entries 0 and 1. A missing key, a wrong type or a short array turns into
    // an empty value at each step, so the result is six empty strings and empty() is true.
    const QJsonObject o =
        street.value(content::street_key(chapter)).toArray().at(walker - 4).toArray().at(topic).toObject();
    auto text = [&o](const char *key) { return o.value(QLatin1String(key)).toString(); };
    return {text("say"), text("tr"), text("answer"), text("answer_tr"), text("reply"), text("reply_tr")};
}

QString clip(int chapter, int walker, int topic, const QString &kind, const QString &sex) {
    // Walker 5, topic 1, "say" and "female" end the name in _1_1_say_female.mp3.
    return module_manager::asset(QStringLiteral("speech/street_%1_%2_%3_%4_%5.mp3")
                                     .arg(content::street_key(chapter))
                                     .arg(walker - 4)
                                     .arg(topic)
                                     .arg(kind, sex));
}

int next_topic(QHash<QString, int> &visits, int chapter, int walker) {
    // A first visit inserts a count of 0, so topics run 0, 1, 0. The colon keeps chapter 1, walker
    // 14 apart from chapter 11, walker 4.
    int &count = visits[QString::number(chapter) + QLatin1Char(':') + QString::number(walker)];
    const int topic = count % 2;
    ++count;
    return topic;
}

QPointF walker_head(QPointF walker) {
    return walker + QPointF(30, 24 - town_map::world_height(walker));
}

QPointF first_walker_corner(QPointF walker) {
    return {clamp_to(walker.x() - 250, 24, 1076), 120};
}

QPointF first_player_corner(QPointF player) {
    // The gap to the player is 80 on either side: 610 below is that gap plus PLAYER_WIDTH.
    if (player.x() < 700) return {clamp_to(player.x() + 80, 40, 1035), 410};
    return {clamp_to(player.x() - 610, 35, 1035), 410};
}

QPointF walker_corner(QPointF walker, double height) {
    const QPointF head = walker_head(walker);
    // The bubble ends 28 above the head point unless clamped: head y 400 and height 150 give 222.
    return {clamp_to(walker.x() - 250, 24, 1076), clamp_to(head.y() - height - 28, 120, 500)};
}

QPointF player_corner(QPointF walker, QPointF player, QPointF player_head, double width, double height,
                      double walker_bottom) {
    // With lo 700 and width 530, x is 125 and the bubble ends 45 short of the pair.
    const double lo = std::min(walker.x(), player.x());
    const double hi = std::max(walker.x(), player.x());
    // Left of the pair when both stand on the right of the street, otherwise right of it.
    const double x = clamp_to(lo > 600 ? lo - width - 45 : hi + 50, 24, 1046);
    // A height over 430 empties the range, so the top stays at 410 and the bottom passes 840.
    const double y = clamp_to(std::max(walker_bottom + 16, player_head.y() + 20), 410, 840 - height);
    return {x, y};
}

QPointF player_tail(QPointF corner, QPointF player, QPointF player_head) {
    return {corner.x() > player.x() ? player.x() + 34 : player.x() - 34, player_head.y()};
}

} // namespace street_chat
