// Small talk with the street walkers: which lines a walker says in a chapter, the names of their
// recordings, the topic of each visit and where the two bubbles go over the street.
#pragma once

#include <QHash>
#include <QPointF>
#include <QString>

namespace street_chat {

// One exchange: the walker's opening, the learner's reply, the walker's response, each with its
// English meaning.
struct street_line {
    QString say, tr, answer, answer_tr, reply, reply_tr;
    bool empty() const { return say.isEmpty() || answer.isEmpty() || reply.isEmpty(); }
};

inline constexpr double WALKER_WIDTH = 500;
inline constexpr double WALKER_LIMIT = 220;
inline constexpr double PLAYER_WIDTH = 530;
inline constexpr double PLAYER_LIMIT = 300;

// Chapters 1 and 2 share chapter 2's file; every later chapter has its own.
int data_chapter(int chapter);
// The exchange of a walker (4 or 5) and topic (0 or 1) in a chapter; empty when the chapter file
// lacks it or holds something else there.
street_line line(int chapter, int walker, int topic);
// Module asset path of one line's recording; kind is "say", "reply" or "answer", sex "female" or
// "male".
QString clip(int chapter, int walker, int topic, const QString &kind, const QString &sex);
// The topic of a new chat with a walker (alternating per walker and chapter), counting the visit.
int next_topic(QHash<QString, int> &visits, int chapter, int walker);

// The point over the walker's head that its bubble points at.
QPointF walker_head(QPointF walker);
// Top-left corners when the chat is built, before the bubbles know their heights.
QPointF first_walker_corner(QPointF walker);
QPointF first_player_corner(QPointF player);
// Top-left corners once the heights are known.
QPointF walker_corner(QPointF walker, double height);
QPointF player_corner(QPointF walker, QPointF player, QPointF player_head, double width, double height,
                      double walker_bottom);
// Where the learner's bubble at `corner` points: beside the head, on the bubble's side.
QPointF player_tail(QPointF corner, QPointF player, QPointF player_head);

} // namespace street_chat
