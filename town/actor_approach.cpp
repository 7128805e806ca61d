// The approach record: meeting-point choice, re-planning and the meeting itself.
#include "town/actor_approach.h"

#include "town/path_search.h"
#include "town/town_v2.h"

#include <QLineF>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Walks the player to a person and keeps the two facing each other, working directly on the town's
// route, grid and direction tables. begin drops any earlier approach, records the new target and
// calls plan, which picks the cheapest reachable spot around the person. update then advances it:
// while pending it replans or gives up, and after the meeting it turns the pair until they part.
// An empty kind means idle, and cancel returns to that state.
const QPointF MEETING_OFFSETS[] = {{-110, 5}, {110, 5}, {-90, 40}, {90, 40},  {-90, -40},
                                   {90, -40}, {0, 110}, {0, -110}, {-140, 0}, {140, 0}};

double distance(QPointF a, QPointF b) {
    return QLineF(a, b).length();
}

// A unit vector, or (0, 0) for equal points, which avoids dividing by zero.
QPointF toward(QPointF from, QPointF to) {
    const double d = distance(from, to);
    return d > 0 ? (to - from) / d : QPointF(0, 0);
}

const peer_record *find_peer(const town_v2 &town, int uid) {
    for (const auto &peer : town.online_players())
        if (peer.uid == uid) return &peer;
    return nullptr;
}

} // namespace

QPointF actor_approach::position() const {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Bots other than 4 and 5 fall through to infinity, so begin refuses them.
    if (kind == QLatin1String("bot") && (target == 4 || target == 5)) return town.npc_positions[target];
    if (kind == QLatin1String("peer"))
        if (const peer_record *peer = find_peer(town, target)) return town.peer_position(*peer);
    return {inf, inf};
}

bool actor_approach::gone(QPointF p) {
    return !std::isfinite(p.x()) || !std::isfinite(p.y());
}

bool actor_approach::begin(const QString &new_kind, int id) {
    cancel();
    kind = new_kind;
    target = id;
    if (gone(position())) {
        cancel();
        return false;
    }
    if (kind == QLatin1String("bot")) {
        // position() has accepted the target by now, so the index is 4 or 5. cancel puts this
        // direction back.
        previous_direction = town.npc_directions[target];
        town.npc_phases[target] = 0;
    }
    pending = true;
    if (!plan()) {
        cancel();
        return false;
    }
    return true;
}

bool actor_approach::plan() {
    const QPointF a = position();
    if (gone(a)) return false;

    // Keep the route from running through the person, unless the player already stands beside them.
    std::vector<std::pair<QPoint, bool>> reserved;
    if (distance(town.player, a) >= RESERVE_FROM) {
        const QPoint centre = town_v2::cell(a);
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const QPoint c(centre.x() + dx, centre.y() + dy);
                // Near the map's edge the five-by-five block reaches outside the grid.
                if (c.x() < 0 || c.x() >= town_map::COLUMNS || c.y() < 0 || c.y() >= town_map::ROWS) continue;
                if (distance(town_map::cell_centre(c), a) >= RESERVE_RADIUS) continue;
                // The old state is kept with the cell, since one that was solid before must stay
                // solid after the restore.
                reserved.emplace_back(c, town.grid.solid(c));
                town.grid.set_solid(c.x(), c.y(), true);
            }
        }
    }

    QList<QPointF> best;
    double best_cost = std::numeric_limits<double>::infinity();
    const QPoint from = town_v2::cell(town.player);
    for (const QPointF offset : MEETING_OFFSETS) {
        const QPoint goal = town_v2::cell(a + offset);
        if (town.grid.solid(goal)) continue;
        QList<QPointF> path = path_search::find_path(town.grid, from, goal);
        if (path.isEmpty()) continue;
        // At (110, 5) a path of 300 costs 302; at (0, 110) a path of 280 costs 324, so the spot at
        // the side wins. On a tie the earlier offset stays.
        const double cost = VERTICAL_WEIGHT * std::abs(offset.y()) + path_search::length(path);
        if (cost < best_cost) {
            best_cost = cost;
            best = std::move(path);
        }
    }

    // Must run before any return below, or the town's grid would keep the temporary obstacles.
    for (const auto &[c, was_solid] : reserved)
        town.grid.set_solid(c.x(), c.y(), was_solid);
    if (best.isEmpty()) return false;

    town.route = best;
    town.destination.clear();
    // Spares the player a step to a point they are already at. The route may become empty, which
    // update reads as the walk being over.
    if (distance(town.route.first(), town.player) < 20) town.route.removeFirst();
    planned = a;
    return true;
}

void actor_approach::face_pair() {
    const QPointF a = position();
    if (gone(a)) return;
    town.facing = toward(town.player, a);
    town.walk_phase = 0;
    if (kind == QLatin1String("bot")) {
        town.npc_directions[target] = toward(a, town.player);
        town.npc_phases[target] = 0;
    } else {
        // A peer is turned only while its phase is 0.
        auto it = town.peer_motion.find(target);
        if (it != town.peer_motion.end() && it->phase == 0) it->facing = toward(a, town.player);
    }
}

void actor_approach::update(double dt) {
    if (!active()) return;
    const QPointF a = position();
    if (gone(a)) {
        // Cancelling before the signal lets a slot start a new approach without having it wiped
        // out afterwards.
        cancel();
        emit town.actor_unreachable();
        return;
    }
    // Parting takes 210 but meeting only 175, so a pair that met at 170 and drifts to 200 stays
    // together.
    if (!pending) {
        if (distance(town.player, a) > SEPARATE_DISTANCE)
            cancel();
        else
            face_pair();
        return;
    }
    elapsed += dt;
    if (elapsed > GIVE_UP_AFTER) {
        cancel();
        emit town.actor_unreachable();
        return;
    }
    if (distance(a, planned) > REPLAN_DISTANCE && !plan()) {
        cancel();
        emit town.actor_unreachable();
        return;
    }
    // The walk has ended; if the person is still too far off, a new route follows.
    if (!town.route.isEmpty()) return;
    if (distance(town.player, a) > MEET_DISTANCE) {
        if (!plan()) {
            cancel();
            emit town.actor_unreachable();
        }
        return;
    }
    pending = false;
    face_pair();
    emit town.actor_arrived(kind, target);
}

void actor_approach::cancel() {
    if (!active()) return;
    // begin also cancels after position() refused an id, so the target is checked again before it
    // indexes the tables.
    if (kind == QLatin1String("bot") && (target == 4 || target == 5)) {
        town.npc_directions[target] = previous_direction;
        town.npc_wait[target] = WALKER_PAUSE;
    }
    town.route.clear();
    town.destination.clear();
    kind.clear();
    target = 0;
    pending = false;
    elapsed = 0;
}
