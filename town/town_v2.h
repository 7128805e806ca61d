// The town: the walking player among the keepers, the two street walkers and the peers of the room;
// routes on the chapter's walking grid, hit tests, the in-town ride and every field the root drives.
#pragma once

#include "content/content.h"
#include "town/actor_approach.h"
#include "town/walk_grid.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <random>
#include <vector>

class QKeyEvent;

// One other learner of the room, as the presence answer reports them.
struct peer_record {
    int uid = 0;
    double x = 0, y = 0;
    bool has_facing = false; // fx and fy were both reported
    double fx = 0, fy = 0;
    int avatar = 0;
    QString username;

    static peer_record from_json(const QJsonObject &o);
    bool operator==(const peer_record &) const = default;
};

// Smoothed drawing state of a peer.
struct motion_record {
    QPointF p;
    QPointF facing{0, 1};
    double phase = 0;
};

enum class town_key { none, up, down, left, right, talk };

// The key at a physical position (W/A/S/D/E and the arrows), whatever the keyboard layout. Platforms
// whose scan codes are known are read by position; elsewhere the key's meaning stands in.
town_key physical_key(int qt_key, quint32 native_scan_code, const QString &platform_name);
// The same by the position's name ("KeyW"; key_position); an empty name reads the key's meaning.
town_key physical_key_at(int qt_key, const QString &code);
town_key physical_key(const QKeyEvent &event);

class town_v2 : public QObject {
    Q_OBJECT

  public:
    static constexpr double SPEED = 125;       // player, pixels per second
    static constexpr double WALKER_SPEED = 72; // street walkers
    static constexpr double STRIDE = 48;       // pixels per gait phase
    static constexpr double RIDE_LENGTH = 6.5;
    static constexpr double WALKER_PAUSE = 0.7;
    static inline const QPointF INDOOR_NPC{1000, 625};
    static inline const QPointF INDOOR_PLAYER{665, 770};
    static inline const QPointF RIDE_END{1050, 750};

    explicit town_v2(QObject *parent = nullptr);

    // Picks the walkers' avatars and builds the chapter in force. The painter's pictures are loaded first.
    void start();
    bool started() const { return started_; }

    // Fields read and set by the root and other parts of the game.
    QPointF player{550, 710};
    QPointF facing{0, 1};
    QString language = QStringLiteral("tr");
    // The profile's list of completed venues; owned by the profile, read for the tick marks.
    const QStringList *completed = nullptr;
    QList<QPointF> route;
    QString destination;
    double walk_phase = 0;
    double clock = 0;
    bool locked = false;
    double trip_time = -1;
    QString hover_venue;
    QString interior;
    QString conversation_venue;
    walk_grid grid;
    std::array<QPointF, 6> npc_positions;
    std::array<QPointF, 6> npc_directions{{{0, 1}, {0, 1}, {0, 1}, {-1, 0}, {1, 0}, {-1, 0}}};
    std::array<double, 6> npc_phases{};
    std::array<double, 6> npc_wait{};
    QHash<int, motion_record> peer_motion;
    std::array<int, 2> walker_avatars{{1, 2}};
    actor_approach approach;

    int avatar() const { return avatar_; }
    // Clamped to 0..39; once started, re-picks the walkers' avatars.
    void set_avatar(int id);
    const QList<peer_record> &online_players() const { return online_players_; }
    // Re-picks the walkers' avatars when the peers' avatar ids change.
    void set_online_players(const QList<peer_record> &players);

    bool walk_to(QPointF p, const QString &venue = QString());
    QString nearest() const;
    QString venue_at(QPointF p) const;
    // The venue whose doormat (the zone around its door) holds p, or "".
    QString doormat_at(QPointF p) const;
    // The venue a click at p would walk to, or "" when a peer or a walker would take it; the hover
    // label names this one, so it never promises what the click will not do.
    QString click_venue(QPointF p) const;
    // The venue E talks to: the nearest in reach, or else one whose door label shows beside the
    // player; "" when none.
    QString talk_venue() const;
    // What stands in front of the player, in the town's language, for a screen reader: the venue
    // E talks to with its keeper, else the nearest peer or street walker within LABEL_REACH; ""
    // when nothing is near.
    QString in_front() const;
    // Distance from a door within which its "· Talk" label shows without hovering.
    static constexpr double LABEL_REACH = 115;
    void start_trip();
    void configure_chapter();
    void tick(double dt);

    // Input the interface layer did not take. Points are town points.
    bool mouse_press(QPointF p); // true when the press was consumed
    void pointer_moved(QPointF p);
    void pointer_left();
    void key_down(town_key key, bool auto_repeat = false);
    void key_up(town_key key);
    void release_keys();
    // Presses and releases of the town's keys; true for a walking key, which is then taken.
    bool key_event(const QKeyEvent &event);

    // Geometry of the chapter in force.
    static QPoint cell(QPointF p);
    static double world_height(QPointF a);
    int npc_index(const QString &id) const;
    QPointF interaction_point(const QString &id) const;
    QRectF gate_rect() const;
    QPointF gate_point() const;
    bool has_gate() const;
    static bool oakwood_floor(QPointF p);
    static bool park_floor(QPointF p);
    static bool park_barrier(QPointF p);
    const QList<content::venue_record> &venues() const;
    // A peer's drawn position: smoothed, or as reported before it has a motion record.
    QPointF peer_position(const peer_record &peer) const;

    void update_peers(double dt);
    void refresh_walkers();
    // Picks the walkers a chapter's street will show and returns every avatar that street draws
    // (player, walkers, keepers), so a crossing can have their sheets made before it ends; the
    // chapter, once in force, keeps those walkers.
    std::vector<int> plan_people(int chapter);
    static QString gait_pose(int identity, double phase);
    // The same pose as a number: -1 for "idle", otherwise the walking frame.
    static int gait_frame(int identity, double phase);
    int shop_avatar(int keeper) const;
    int shop_avatar(int chapter, int keeper) const;
    QPointF indoor_player() const;
    QPointF npc_head(const QString &id) const;
    QPointF player_head() const;

    // Pins the walkers' shuffle, for tests.
    void seed(quint32 value) { rng_.seed(value); }

  signals:
    void arrived(const QString &venue);
    void trip_finished();
    void peer_selected(int uid);
    void walker_selected(int index);
    void actor_arrived(const QString &kind, int id);
    void actor_unreachable();
    // E was pressed with no venue in reach; `closest` names the nearest venue (for the notice).
    void talk_out_of_reach(const QString &closest);
    // Something drawn has changed.
    void changed();

  private:
    void move_by_keys(QPointF direction, double dt);
    void follow_route(double dt);
    void move_walkers(double dt);

    int avatar_ = 0;
    QList<peer_record> online_players_;
    bool started_ = false;
    std::optional<QPointF> pointer_;
    bool held_[6] = {};
    std::mt19937 rng_;
    std::array<int, 2> pick_walkers(int chapter);
    int planned_chapter_ = 0;
    std::array<int, 2> planned_walkers_{};
    mutable int venues_chapter_ = 0;
    mutable QList<content::venue_record> venues_;
};
