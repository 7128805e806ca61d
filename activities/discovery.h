// Discovery quests: the course module's quest table, a quest's state and where it continues, the
// recordings of quest lines, the fixed tables (inspectable objects, bus routes, notice boards) and
// the rules of the quest scene that need no widget.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>

class profile;

namespace discovery {

struct quest_record {
    QString id;
    QString source;
    QString target;
    QString title_tr, title_en;
    QString offer, tr;
    QString reply, reply_tr;
    QString reply_speaker;
    QString object;
    int points = 0;

    bool empty() const { return id.isEmpty(); }
    QString title(const QString &language) const {
        return language == QLatin1String("en") ? title_en : title_tr;
    }
};

// A thing painted in a venue's interior that can be clicked; rect in canvas pixels.
struct inspect_object {
    QString id;
    QString name_en, name_tr;
    QRect rect;
};

struct route {
    QString id;
    QString name;
    QString clue;
    QString clue_tr;
};

struct board_option {
    QString id;
    QString text;
};

// A quest answered on a notice board: a prompt and three options, shown in this order.
struct board {
    QString quest;
    QString prompt_tr, prompt_en;
    QList<board_option> options;

    bool empty() const { return quest.isEmpty(); }
    QString prompt(const QString &language) const {
        return language == QLatin1String("en") ? prompt_en : prompt_tr;
    }
};

// The three chapter-1 quests as first written; the course file's records are the ones in use.
struct chapter_one_quest {
    const char *id;
    const char *source;
    const char *target;
    const char *object;
    int points;
    const char *reply_speaker;
};
extern const chapter_one_quest CHAPTER_ONE[3];

// Inspectable objects of "market" and "cafe".
extern const QMap<QString, QList<inspect_object>> OBJECTS;
// Choices of the park quest, in the order shown.
extern const QList<route> ROUTES;
extern const QList<board> BOARDS;

// The course file's "quests"; entries that are not objects are left out.
QMap<QString, quest_record> tasks();
// The record with that id, or an empty record.
quest_record find(const QString &id);

int state(const profile &p, const QString &id);
// "apples" and every quest of kind "deliver": the thing is carried back to the giver.
bool delivery_type(const QString &id);
// A chapter-1 quest, which the flow knows by id rather than by kind.
bool chapter_one(const QString &id);
// The venue where the quest continues: its source while offered or while carrying the thing
// back, otherwise its target.
QString location(const profile &p, const QString &id);

// Module asset paths of quest lines; kind "offer", "reply" or "answer_female"/"answer_male".
QString clip(const QString &id, const QString &kind);
// The quest's line in the avatar's voice ("accept" names the shared acceptance).
QString answer(const QString &id, int avatar);
// The line played when the scene opens: the reply once completed, else the offer.
QString opening_clip(const profile &p, const QString &id);

// The venue's inspectable objects, in order; empty for venues without any.
QList<inspect_object> objects_for(const QString &venue);
// The object under a canvas point; the last listed wins where rectangles overlap, as it is the
// one drawn on top. "" when none.
QString object_at(const QString &venue, const QPointF &point);
// The notice board of a quest, or an empty board.
board board_for(const QString &id);

// Quest ids in the order the course file lists them.
QStringList task_order();
// Quests of the course whose chapter is n, in the course file's order.
QStringList chapter_quests(int n);
// Quests not yet completed that continue at this venue: the keeper offers them.
QStringList offered_at(const profile &p, const QString &venue);
// The venue whose keeper speaks in the scene: the reply speaker once completed, else the source.
QString speaking_venue(const profile &p, const QString &id);
// Top-left corner of the scene's status panel.
QPoint panel_position(const QString &id);

// What the scene offers for a quest at a venue, first match wins.
enum class scene_rule {
    completed,       // the reward was earned; link to more quests
    offer,           // accept the quest
    deliver,         // a carried thing at its giver: hand it over
    return_to_giver, // a carried thing elsewhere: walk back
    walk_to_target,  // accepted, not at the target yet
    routes,          // the park quest's bus routes
    board,           // a notice board's options
    objects,         // the venue's inspectable objects
};
scene_rule scene(const profile &p, const QString &id, const QString &venue);

enum class pick_outcome {
    ignored,        // not a pick this quest takes here
    wrong,          // another object; nothing changes, nothing is sent
    to_bag,         // state 2: carry it back to the giver
    complete,       // the flow finishes the quest now
    park_ride,      // state 2: the in-town bus ride starts
    not_completable // right pick of a later chapter's quest without a kind: nothing beyond the event
};
struct pick_result {
    pick_outcome outcome = pick_outcome::ignored;
    // Whether the right pick is reported with an "inspect" event.
    bool inspected = false;
};
// A pick at a venue: judges it and writes the state-2 step into the profile. Completing is left
// to the caller (the profile's finish_discovery), which also checks the required state.
pick_result inspect(profile &p, const QString &id, const QString &venue, const QString &object_id);

// Body of a "quest_event" progress event; "object" only when given.
QJsonObject event_body(const QString &quest, const QString &event, const QString &object = {});

} // namespace discovery
