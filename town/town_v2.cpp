// The town's rules: walking, hit tests, the walkers' patrol, the ride timer, peer smoothing and the
// choice of who wears which avatar.
#include "town/town_v2.h"

#include "platform/key_position.h"
#include "town/avatar_catalog.h"
#include "town/path_search.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineF>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Clicks and keys become a route with an optional destination, or flags for held keys, and tick()
// turns elapsed time into movement from them. configure_chapter() builds the grid that path
// finding, key steps and the street walkers test against, so it has to run before any of them. A
// trip_time of zero or more means a ride is in progress, during which walking, clicks and talking
// are refused. Results leave as signals: arrived() when a route with a destination runs out,
// others for a chosen person or a finished ride, and changed() at the end of each tick.
double distance(QPointF a, QPointF b) {
    return QLineF(a, b).length();
}

// A zero vector comes back as zero, so callers need no check before dividing by the length.
QPointF unit(QPointF v) {
    const double n = std::hypot(v.x(), v.y());
    return n > 0 ? v / n : QPointF(0, 0);
}

// A figure box: 80 wide, reaching 170 above the feet and 15 below.
bool in_figure_box(QPointF feet, QPointF p) {
    // Feet at (500, 700) give a box from x 460 to 540 and y 530 to 715.
    return content::contains(QRectF(feet.x() - 40, feet.y() - 170, 80, 185), p);
}

// Keeper avatars per chapter: three candidates for each keeper.
using candidates = std::array<std::array<int, 3>, 4>;
// Rows are keepers 0 to 3. shop_avatar() takes a row's first id, or its second when the player
// wears the first. Within a table no id appears in two rows, which keeps two keepers from looking
// alike; keep it so when editing.
const candidates KEEPERS_1_2 = {{{17, 19, 13}, {0, 4, 16}, {12, 10, 6}, {9, 5, 7}}};
const candidates KEEPERS_3 = {{{0, 4, 16}, {12, 10, 6}, {3, 11, 7}, {19, 13, 9}}};
const candidates KEEPERS_4_5 = {{{0, 4, 16}, {17, 19, 13}, {12, 10, 6}, {9, 5, 7}}};
const candidates KEEPERS_6 = {{{12, 10, 6}, {0, 4, 16}, {17, 19, 13}, {9, 5, 7}}};
const candidates KEEPERS_7_8 = {{{0, 4, 16}, {12, 10, 6}, {17, 19, 13}, {9, 5, 7}}};

const candidates &keepers_of(int chapter) {
    switch (chapter) {
    case 3:
        return KEEPERS_3;
    case 4:
    case 5:
        return KEEPERS_4_5;
    case 6:
        return KEEPERS_6;
    case 7:
    case 8:
        return KEEPERS_7_8;
    // Chapters 1 and 2 land here, and so does any number without a case above.
    default:
        return KEEPERS_1_2;
    }
}

// The longest key step taken at once, so a long frame cannot carry the player through a wall.
constexpr double MAX_KEY_STEP = 10;

} // namespace

peer_record peer_record::from_json(const QJsonObject &o) {
    peer_record r;
    // Going through QVariant accepts a uid sent as the text "12" as well as the number 12; a plain
    // toInt() on the JSON value would give 0 for the text. The avatar is read the same way.
    r.uid = o.value(QLatin1String("uid")).toVariant().toInt();
    r.x = o.value(QLatin1String("x")).toDouble();
    r.y = o.value(QLatin1String("y")).toDouble();
    const QJsonValue fx = o.value(QLatin1String("fx")), fy = o.value(QLatin1String("fy"));
    // A facing counts only when both parts are numbers, so update_peers() can tell a peer that
    // sent none from one that sent zeros.
    r.has_facing = fx.isDouble() && fy.isDouble();
    if (r.has_facing) {
        r.fx = fx.toDouble();
        r.fy = fy.toDouble();
    }
    r.avatar = o.value(QLatin1String("avatar")).toVariant().toInt();
    r.username = o.value(QLatin1String("username")).toString();
    return r;
}

town_key physical_key_at(int qt_key, const QString &code) {
    struct binding {
        int qt_key;
        const char *code; // the position; nullptr for keys read by meaning everywhere
        town_key key;
    };
    static constexpr binding KEYS[] = {
        {Qt::Key_Up, nullptr, town_key::up},     {Qt::Key_Down, nullptr, town_key::down},
        {Qt::Key_Left, nullptr, town_key::left}, {Qt::Key_Right, nullptr, town_key::right},
        {Qt::Key_W, "KeyW", town_key::up},       {Qt::Key_A, "KeyA", town_key::left},
        {Qt::Key_S, "KeyS", town_key::down},     {Qt::Key_D, "KeyD", town_key::right},
        {Qt::Key_E, "KeyE", town_key::talk},
    };
    for (const binding &b : KEYS) {
        // Arrows have no position code and match by meaning. Letters match by position when it is
        // known and by meaning when code is empty. On a French layout the key at "KeyW" types Z
        // and still means up, while the key that types W sits at "KeyZ" and means nothing here.
        if (!b.code || code.isEmpty() ? b.qt_key == qt_key : code == QLatin1String(b.code)) return b.key;
    }
    return town_key::none;
}

town_key physical_key(int qt_key, quint32 scan, const QString &platform) {
    return physical_key_at(qt_key, key_position::from_scan(scan, platform));
}

town_key physical_key(const QKeyEvent &event) {
    return physical_key_at(event.key(),
                           key_position::current(event.nativeScanCode(), QGuiApplication::platformName(),
                                                 platform::current(), event.text()));
}

town_v2::town_v2(QObject *parent)
    : QObject(parent), npc_positions(town_map::npc_positions(content::chapter())), approach(*this),
      rng_(QRandomGenerator::global()->generate()) {}

void town_v2::start() {
    started_ = true;
    configure_chapter(); // also picks the walkers' avatars
}

// Before start() the id is just stored, since configure_chapter() will pick the walkers;
// afterwards they are chosen again because one may now look like the player. Ids outside the
// catalogue are clamped to its ends.
void town_v2::set_avatar(int id) {
    avatar_ = std::clamp(id, 0, avatar_catalog::COUNT - 1);
    if (started_) refresh_walkers();
}

void town_v2::set_online_players(const QList<peer_record> &players) {
    // Avatars are compared index by index so that an update of positions alone leaves the street
    // walkers as they are. refresh_walkers() shuffles, so calling it each time would keep changing
    // their looks.
    bool same = players.size() == online_players_.size();
    for (qsizetype i = 0; same && i < players.size(); ++i)
        same = players[i].avatar == online_players_[i].avatar;
    // Stored before the refresh, because pick_walkers() reads this list to avoid the peers'
    // avatars. Positions here are targets; update_peers() moves the figures towards them.
    online_players_ = players;
    if (!same) refresh_walkers();
}

// ---- geometry ----

QPoint town_v2::cell(QPointF p) {
    return town_map::cell(p);
}
double town_v2::world_height(QPointF a) {
    return town_map::world_height(a);
}
int town_v2::npc_index(const QString &id) const {
    return town_map::npc_index(content::chapter(), id);
}
QRectF town_v2::gate_rect() const {
    return town_map::gate_rect(content::chapter());
}
QPointF town_v2::gate_point() const {
    return town_map::gate_point(content::chapter());
}
bool town_v2::has_gate() const {
    return content::chapter() == 3 || content::chapter() == 4;
}
bool town_v2::oakwood_floor(QPointF p) {
    return town_map::oakwood_floor(p);
}
bool town_v2::park_floor(QPointF p) {
    return town_map::park_floor(p);
}
bool town_v2::park_barrier(QPointF p) {
    return town_map::park_barrier(p);
}

QPointF town_v2::interaction_point(const QString &id) const {
    return town_map::interaction_point(content::chapter(), id, player);
}

// The reference points at the cached list, which is replaced when the chapter changes, so don't
// hold it or a record from it across a chapter change.
const QList<content::venue_record> &town_v2::venues() const {
    // Venue records are rebuilt from the course file on every lookup; keep one copy per chapter.
    if (venues_chapter_ != content::chapter() || venues_.isEmpty()) {
        venues_ = content::venues();
        venues_chapter_ = content::chapter();
    }
    return venues_;
}

// Gives the smoothed position, or the reported one until update_peers() has first seen the uid.
// Click tests use this, so a click is matched against the moving figure and not against its
// target.
QPointF town_v2::peer_position(const peer_record &peer) const {
    const auto it = peer_motion.constFind(peer.uid);
    return it != peer_motion.constEnd() ? it->p : QPointF(peer.x, peer.y);
}

// ---- chapter ----

void town_v2::configure_chapter() {
    const int chapter = content::chapter();
    approach.cancel();
    // Zero marks the cached venues as belonging to no chapter, so the next venues() call reads
    // them again even if the chapter number is unchanged.
    venues_chapter_ = 0;
    npc_positions = town_map::npc_positions(chapter);
    grid = build_grid(chapter);
    refresh_walkers();
    // Needs the grid built above. A player standing on a free cell of the new chapter keeps the
    // place; otherwise the chapter's spawn point is used.
    if (grid.solid(cell(player))) player = content::spawn_for(chapter);
}

// ---- walking ----

bool town_v2::walk_to(QPointF p, const QString &venue) {
    // Comes before the checks, so even a refused walk ends an approach in progress.
    approach.cancel();
    if (trip_time >= 0) return false;
    // For an outdoor venue p is ignored and the goal is its interaction point, whatever door the
    // caller passed.
    const QPoint goal = cell(content::outdoor(venue) ? interaction_point(venue) : p);
    // A solid goal returns before the route is touched, so the present walk goes on. A free goal
    // with no path to it, below, stops the player, as the route is already cleared by then.
    if (grid.solid(goal)) return false;
    route.clear();
    const QPoint from = cell(player);
    const QList<QPointF> path = path_search::find_path(grid, from, goal);
    // An empty path is a failure only when the goal is another cell; in the same cell the player
    // is already there.
    if (path.isEmpty() && from != goal) {
        destination.clear();
        return false;
    }
    route = path;
    // Dropping a first waypoint closer than 20 units keeps the player from stepping back to it
    // before setting off.
    if (!route.isEmpty() && distance(route.first(), player) < 20) route.removeFirst();
    destination = venue;
    // With no waypoints left follow_route() will not run, so arrival is reported here, before
    // walk_to() returns. The destination is cleared first so that a slot may start another walk
    // without having its destination wiped.
    if (route.isEmpty() && !venue.isEmpty()) {
        destination.clear();
        emit arrived(venue);
    }
    return true;
}

QString town_v2::nearest() const {
    QString best;
    // The comparison is strict: a venue exactly 100 units away is not near, and on a tie the
    // earlier one in the list stays.
    double best_distance = 100;
    for (const auto &v : venues()) {
        const double d = distance(interaction_point(v.id), player);
        if (d < best_distance) {
            best_distance = d;
            best = v.id;
        }
    }
    return best;
}

QString town_v2::venue_at(QPointF p) const {
    const auto &list = venues();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto &v = list[i];
        if (content::contains(v.rect, p)) return v.id;
        // Venue i's keeper stands at npc_positions[i], so the venue list must keep the keepers'
        // order. Entries 4 and 5 are the street walkers.
        const QPointF k = npc_positions[i];
        const double h = world_height(k);
        if (content::contains(QRectF(k.x() - 42, k.y() - h, 84, h + 15), p)) return v.id;
        if (distance(p, v.door) < (content::outdoor(v.id) ? 80 : 45)) return v.id;
    }
    return {};
}

QString town_v2::doormat_at(QPointF p) const {
    for (const auto &v : venues())
        if (distance(p, v.door) < (content::outdoor(v.id) ? 80 : 45)) return v.id;
    return {};
}

// Follows the order of mouse_press(): peers, doormats, street walkers, gate, then venues. tick()
// uses the result for hover, so the two must change together or the highlight will promise
// something a click doesn't do. Empty means the click would go to a person, the gate or bare
// ground.
QString town_v2::click_venue(QPointF p) const {
    for (const auto &peer : online_players_)
        if (in_figure_box(peer_position(peer), p)) return {};
    const QString mat = doormat_at(p);
    if (!mat.isEmpty()) return mat;
    for (int i : {4, 5})
        if (in_figure_box(npc_positions[i], p)) return {};
    if (has_gate() && content::contains(gate_rect(), p)) return {};
    return venue_at(p);
}

QString town_v2::talk_venue() const {
    const QString v = nearest();
    if (!v.isEmpty()) return v;
    // The painter shows a door's label within LABEL_REACH; E honours what the label offers.
    QString best;
    double best_distance = LABEL_REACH;
    for (const auto &venue : venues()) {
        const double d = distance(player, venue.door);
        if (d < best_distance) {
            best_distance = d;
            best = venue.id;
        }
    }
    return best;
}

QString town_v2::in_front() const {
    const bool en = language == QLatin1String("en");
    const QString v = talk_venue();
    if (!v.isEmpty()) {
        const content::venue_record venue = content::venue(v);
        // Missing parts are skipped: name "Bakery", person "Ada" and role "baker" read "Bakery,
        // Ada (baker). E: talk", and without a name the venue's id stands in.
        QString out = venue.name.isEmpty() ? v : venue.name;
        if (!venue.person.isEmpty()) out += QStringLiteral(", ") + venue.person;
        const QString role = venue.role(language);
        if (!role.isEmpty()) out += QStringLiteral(" (") + role + QLatin1Char(')');
        return out + (en ? QStringLiteral(". E: talk") : QStringLiteral(". E: konuş"));
    }
    QString who;
    // Peers and street walkers share this one limit, so the closest of them is named; at equal
    // distance a peer wins because peers are tried first.
    double best = LABEL_REACH;
    for (const auto &peer : online_players_) {
        const double d = distance(player, peer_position(peer));
        if (d < best) {
            best = d;
            who = peer.username;
        }
    }
    if (interior.isEmpty()) {
        for (int i : {4, 5}) {
            const double d = distance(player, npc_positions[i]);
            if (d < best) {
                best = d;
                who = en ? QStringLiteral("Neighbour") : QStringLiteral("Mahalle sakini");
            }
        }
    }
    if (who.isEmpty()) return {};
    return who + (en ? QStringLiteral(". Click to chat") : QStringLiteral(". Sohbet için tıkla"));
}

void town_v2::start_trip() {
    approach.cancel();
    // Cleared so the old walk does not resume when the ride sets the player down at RIDE_END.
    route.clear();
    destination.clear();
    trip_time = 0;
}

// ---- input ----

bool town_v2::mouse_press(QPointF p) {
    if (locked || trip_time >= 0) return false;
    for (const auto &peer : online_players_) {
        if (in_figure_box(peer_position(peer), p)) {
            emit peer_selected(peer.uid);
            return true;
        }
    }
    // A shop's doormat belongs to the shop even when a street walker passes over it: the label
    // there names the shop.
    const QString mat = doormat_at(p);
    if (!mat.isEmpty()) {
        walk_to(content::venue(mat).door, mat);
        return true;
    }
    for (int i : {4, 5}) {
        if (in_figure_box(npc_positions[i], p)) {
            emit walker_selected(i);
            return true;
        }
    }
    if (has_gate() && content::contains(gate_rect(), p)) {
        walk_to(gate_point(), QStringLiteral("garden_gate"));
        return true;
    }
    const QString v = venue_at(p);
    if (!v.isEmpty()) {
        walk_to(content::venue(v).door, v);
        return true;
    }
    walk_to(p);
    // False although a walk may have begun: the result tells whether the click hit a person, a
    // shop or the gate, not whether the player moves.
    return false;
}

void town_v2::pointer_moved(QPointF p) {
    pointer_ = p;
}

void town_v2::pointer_left() {
    pointer_.reset();
}

void town_v2::key_down(town_key key, bool auto_repeat) {
    if (key == town_key::none) return;
    // Recorded even when locked or riding, so a direction still held takes effect as soon as
    // walking is allowed again.
    held_[int(key)] = true;
    if (key != town_key::talk || auto_repeat || locked || trip_time >= 0) return;
    // The gate is tried before the venues, so within 100 units of it E leads to the gate even if a
    // shop is near too.
    if (has_gate() && distance(player, gate_point()) < 100) {
        walk_to(gate_point(), QStringLiteral("garden_gate"));
        return;
    }
    const QString v = talk_venue();
    if (!v.isEmpty()) {
        walk_to(interaction_point(v), v);
        return;
    }
    QString closest;
    double best = std::numeric_limits<double>::infinity();
    for (const auto &venue : venues()) {
        const double d = distance(player, interaction_point(venue.id));
        if (d < best) {
            best = d;
            closest = venue.id;
        }
    }
    // Carries the closest venue at whatever distance, or an empty id when the chapter has no
    // venues.
    emit talk_out_of_reach(closest);
}

void town_v2::key_up(town_key key) {
    held_[int(key)] = false;
}

// For when releases will not arrive: a flag left set in held_ would keep the player walking.
void town_v2::release_keys() {
    std::fill(std::begin(held_), std::end(held_), false);
}

bool town_v2::key_event(const QKeyEvent &event) {
    const town_key key = physical_key(event);
    if (key == town_key::none) return false;
    if (event.type() == QEvent::KeyPress)
        key_down(key, event.isAutoRepeat());
    else if (event.type() == QEvent::KeyRelease && !event.isAutoRepeat())
        key_up(key);
    // E reports false even though key_down() has acted on it; movement keys report true. The
    // auto-repeat test above matters because some platforms send a release with each repeat, which
    // would make a held key stutter.
    return key != town_key::talk;
}

// ---- per frame ----

void town_v2::tick(double dt) {
    clock += dt;

    if (trip_time >= 0) {
        trip_time += dt;
        if (trip_time >= RIDE_LENGTH) {
            // The ride is ended and the player placed before the signal, so slots see the finished
            // state. The walking check below then already passes in this same tick.
            trip_time = -1;
            player = RIDE_END;
            facing = QPointF(-1, 0);
            emit trip_finished();
        }
    }

    if (!locked && trip_time < 0) {
        // Opposite keys cancel out: left and right together give 0, and if nothing remains the
        // route is followed instead.
        const QPointF keys(double(held_[int(town_key::right)]) - double(held_[int(town_key::left)]),
                           double(held_[int(town_key::down)]) - double(held_[int(town_key::up)]));
        if (!keys.isNull())
            move_by_keys(keys, dt);
        else if (!route.isEmpty())
            follow_route(dt);
        else
            walk_phase = 0;
    }
    if (locked || trip_time >= 0) walk_phase = 0;

    update_peers(dt);
    // Runs after the peers have moved, so it works from this tick's positions, and before
    // move_walkers(), which reads its kind and target to hold an approached walker still.
    approach.update(dt);
    move_walkers(dt);
    // Worked out again each tick because people move under a pointer that stays still.
    hover_venue = pointer_ ? click_venue(*pointer_) : QString();
    emit changed();
}

void town_v2::move_by_keys(QPointF keys, double dt) {
    approach.cancel();
    route.clear();
    destination.clear();
    // Made unit length so that walking diagonally is no faster than walking straight.
    const QPointF direction = unit(keys);
    const QPointF step = direction * SPEED * dt;
    // Horizontal first, then vertical, each only into a free cell, so the player slides along walls.
    const int parts =
        std::max(1, int(std::ceil(std::max(std::abs(step.x()), std::abs(step.y())) / MAX_KEY_STEP)));
    double covered = 0;
    // A step of 25 units gives ceil(2.5) = 3 parts of about 8.3, each tested against the grid.
    for (int i = 0; i < parts; ++i) {
        const QPointF sideways = player + QPointF(step.x() / parts, 0);
        if (step.x() != 0 && !grid.solid(cell(sideways))) {
            player = sideways;
            covered += std::abs(step.x() / parts);
        }
        const QPointF upright = player + QPointF(0, step.y() / parts);
        if (step.y() != 0 && !grid.solid(cell(upright))) {
            player = upright;
            covered += std::abs(step.y() / parts);
        }
    }
    facing = direction;
    // Counts movement that really happened, so pushing against a wall shows the standing pose,
    // though facing still turns.
    walk_phase = covered > 0 ? walk_phase + covered / STRIDE : 0;
}

// The route must not be empty; tick() checks this before calling.
void town_v2::follow_route(double dt) {
    const QPointF waypoint = route.first();
    const double d = distance(player, waypoint);
    facing = d > 0 ? (waypoint - player) / d : QPointF(0, 0);
    const double amount = std::min(SPEED * dt, d);
    // Lands exactly on a waypoint within this tick's reach, so the player cannot overshoot and
    // swing back.
    player = d <= SPEED * dt ? waypoint : player + facing * amount;
    walk_phase += amount / STRIDE;
    // d was measured before the move, so a waypoint reached from farther off is dropped on the
    // next tick, when d is 0.
    if (d < 2) {
        route.removeFirst();
        if (route.isEmpty() && !destination.isEmpty()) {
            const QString venue = destination;
            destination.clear();
            emit arrived(venue);
        }
    }
}

void town_v2::move_walkers(double dt) {
    const int chapter = content::chapter();
    for (int i : {4, 5}) {
        if (locked || (approach.kind == QLatin1String("bot") && approach.target == i)) {
            npc_phases[i] = 0;
            continue;
        }
        if (npc_wait[i] > 0) {
            npc_wait[i] -= dt;
            npc_phases[i] = 0;
            continue;
        }
        const auto [low, high] = town_map::walker_bounds(chapter, i);
        const QPointF old = npc_positions[i];
        QPointF &position = npc_positions[i];
        QPointF &direction = npc_directions[i];
        // The clamp puts a walker that would pass a bound exactly on it, which the test further
        // down relies on to turn it round.
        position.setX(std::clamp(old.x() + direction.x() * WALKER_SPEED * dt, low, high));
        if (grid.solid(cell(position))) {
            position = old;
            direction.setX(-direction.x());
            npc_wait[i] = WALKER_PAUSE;
        }
        npc_phases[i] += std::abs(position.x() - old.x()) / STRIDE;
        // Turn inward at a bound; a walker already turned by an obstacle keeps that turn.
        if (position.x() <= low || position.x() >= high) {
            direction.setX(position.x() <= low ? std::abs(direction.x()) : -std::abs(direction.x()));
            npc_wait[i] = WALKER_PAUSE;
            npc_phases[i] = 0;
        }
    }
}

void town_v2::update_peers(double dt) {
    QSet<int> present;
    for (const auto &peer : online_players_) {
        const int uid = peer.uid;
        present.insert(uid);
        const QPointF target(peer.x, peer.y);
        auto it = peer_motion.find(uid);
        // A new peer starts at its reported position instead of sliding in from elsewhere.
        if (it == peer_motion.end()) it = peer_motion.insert(uid, motion_record{target, {0, 1}, 0});
        motion_record &m = *it;
        const double d = distance(m.p, target);
        // More than 400 units behind, the figure jumps to its target; walking there would leave it
        // trailing for long.
        if (d > 400) {
            m.p = target;
            m.phase = 0;
            continue;
        }
        const QPointF before = m.p;
        const double step = std::min(SPEED * dt, d);
        // When d is 0 the first branch is taken, so the division never sees zero.
        m.p = d <= SPEED * dt ? target : m.p + (target - m.p) / d * step;
        const double moved = distance(before, m.p);
        if (moved > 0.01) {
            m.facing = (m.p - before) / moved;
            m.phase += moved / STRIDE;
        } else {
            m.phase = 0;
            // The reported facing is used only while the figure stands; in motion it faces the way
            // it moves. Lengths of 0.1 or less are ignored and the last facing stays.
            if (peer.has_facing && std::hypot(peer.fx, peer.fy) > 0.1)
                m.facing = unit(QPointF(peer.fx, peer.fy));
        }
    }
    // Forgets peers who have left, so one who returns starts afresh at its reported position.
    // erase() already gives the next entry, hence no increment in that branch.
    for (auto it = peer_motion.begin(); it != peer_motion.end();) {
        if (present.contains(it.key()))
            ++it;
        else
            it = peer_motion.erase(it);
    }
}

// ---- who wears what ----

std::array<int, 2> town_v2::pick_walkers(int chapter) {
    // Walkers come from the same band of 20 ids as the player, youth or adult.
    const int base = avatar_catalog::youth(avatar_) ? avatar_catalog::YOUTH_BASE : 0;
    QSet<int> taken{avatar_};
    for (const auto &peer : online_players_)
        taken.insert(peer.avatar);
    if (chapter != 1)
        for (int k = 0; k < 4; ++k)
            taken.insert(shop_avatar(chapter, k));
    std::vector<int> pool;
    for (int id = base; id < base + 20; ++id)
        if (!taken.contains(id)) pool.push_back(id);
    std::shuffle(pool.begin(), pool.end(), rng_);
    // A crowded room can use up the band: then walkers may look like a peer or a keeper, never like
    // the player, and never like each other.
    if (pool.size() < 2) {
        std::vector<int> rest;
        for (int id = base; id < base + 20; ++id)
            if (id != avatar_ && std::find(pool.begin(), pool.end(), id) == pool.end()) rest.push_back(id);
        std::shuffle(rest.begin(), rest.end(), rng_);
        pool.insert(pool.end(), rest.begin(), rest.end());
    }
    // Two entries exist even in a full room: the fallback brings in the whole band but the
    // player's own id, which leaves at least 19.
    return {pool[0], pool[1]};
}

void town_v2::refresh_walkers() {
    const int chapter = content::chapter();
    // Walkers planned for this chapter stand, unless the player or a peer has since taken one's look.
    bool planned = planned_chapter_ == chapter;
    for (const int id : planned_walkers_) {
        planned = planned && id != avatar_;
        for (const auto &peer : online_players_)
            planned = planned && id != peer.avatar;
    }
    walker_avatars = planned ? planned_walkers_ : pick_walkers(chapter);
    // A plan serves once. A later refresh in the same chapter picks anew.
    planned_chapter_ = 0;
    emit changed();
}

// Chooses a chapter's walkers ahead of time and returns the avatars it will show, 3 ids for the
// first chapter and 7 later. refresh_walkers() then keeps this choice when that chapter is
// configured, so the people prepared are the people shown.
std::vector<int> town_v2::plan_people(int chapter) {
    planned_walkers_ = pick_walkers(chapter);
    planned_chapter_ = chapter;
    std::vector<int> people{avatar_, planned_walkers_[0], planned_walkers_[1]};
    // The first chapter's keepers are drawn from sheets of their own, made at the start.
    if (chapter >= 2)
        for (int k = 0; k < 4; ++k)
            people.push_back(shop_avatar(chapter, k));
    return people;
}

int town_v2::gait_frame(int identity, double phase) {
    if (phase <= 0) return -1;
    // The cycle lasts two strides in four quarters. Phase 1.3 gives int(2.6) = 2, which is frame 2
    // for a youth and frame 1 for an adult; phase 0.6 gives 1, where an adult stands (-1) between
    // steps.
    const int f = std::clamp(int(std::fmod(phase, 2.0) * 2), 0, 3);
    if (identity >= avatar_catalog::YOUTH_BASE) return f;
    static const int ADULT[4] = {0, -1, 1, -1};
    return ADULT[f];
}

QString town_v2::gait_pose(int identity, double phase) {
    const int f = gait_frame(identity, phase);
    return f < 0 ? QStringLiteral("idle") : QString::number(f);
}

int town_v2::shop_avatar(int keeper) const {
    return shop_avatar(content::chapter(), keeper);
}

int town_v2::shop_avatar(int chapter, int keeper) const {
    const auto &row = keepers_of(chapter)[std::clamp(keeper, 0, 3)];
    // In chapter 3 keeper 2 wears 3, or 11 when the player wears 3. Peers are not considered, so a
    // peer may match a keeper.
    return row[0] == avatar_ ? row[1] : row[0];
}

QPointF town_v2::indoor_player() const {
    const int chapter = content::chapter();
    // Chapters 1, 2 and 4 use INDOOR_PLAYER except in the bakery.
    const bool far_side =
        interior == QLatin1String("bakery") || chapter == 3 || (chapter >= 5 && chapter <= 8);
    return far_side ? QPointF(860, 790) : INDOOR_PLAYER;
}

QPointF town_v2::npc_head(const QString &id) const {
    if (!content::outdoor(id)) return INDOOR_NPC + QPointF(45, -290);
    const QPointF k = npc_positions[std::clamp(npc_index(id), 0, 3)];
    // A keeper at (600, 700) with a world height of 170 gets the point (630, 554).
    return k + QPointF(30, 24 - world_height(k));
}

QPointF town_v2::player_head() const {
    const bool inside = !interior.isEmpty();
    const QPointF p = inside ? indoor_player() : player;
    double h = inside ? 340 : world_height(p);
    // Youth figures are shorter: indoors 340 becomes 285.6, which puts the point 261.6 above the
    // feet instead of 316.
    if (avatar_catalog::youth(avatar_)) h *= 0.84;
    return p + QPointF(-30, 24 - h);
}
