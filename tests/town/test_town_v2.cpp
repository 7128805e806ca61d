/*
 * Drives a town_v2 object directly, with no window, and checks how it responds to walking, keys,
 * clicks, the ride, walkers, peers, avatars and geometry. The usual path is a fixture that sets
 * the chapter and starts a town, then calls that stand for input, then ticks of simulated time,
 * then checks on the town's public fields and on signals caught by QSignalSpy. Time passes only
 * through tick, so distances and durations can be worked out exactly. The current chapter and the
 * platform host are shared by the whole process, so each test has to set what it relies on before
 * it builds a town.
 */
#include "content/content.h"
#include "platform/key_position.h"
#include "platform/web_bridge.h"
#include "town/town_v2.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// One frame at 60 a second. At the walking speed of 125 px/s that is about 2.08 px a frame, which
// several tolerances below depend on.
constexpr double FRAME = 1.0 / 60;

void run(town_v2 &town, double seconds, double dt = FRAME) {
    // Rounded, not truncated: a quotient such as 0.65 / 0.05 may land just under 13 and would
    // otherwise lose a frame. For 0.8 - FRAME this gives 47 frames, one short of the full 48.
    const int frames = int(std::lround(seconds / dt));
    for (int i = 0; i < frames; ++i)
        town.tick(dt);
}

// Compares each axis on its own against an absolute tolerance, for positions summed over many
// frames, where exact equality would fail on rounding.
bool near(QPointF a, QPointF b, double eps = 1e-6) {
    return std::abs(a.x() - b.x()) < eps && std::abs(a.y() - b.y()) < eps;
}

// Builds the least a peer needs to appear. The facing fields keep their defaults, so a test about
// reported facing has to fill them in itself.
peer_record peer_at(int uid, QPointF p, int avatar = 0) {
    peer_record r;
    r.uid = uid;
    r.x = p.x();
    r.y = p.y();
    r.avatar = avatar;
    r.username = QStringLiteral("peer%1").arg(uid);
    return r;
}

// A fresh town in a chapter, started like the root starts it.
struct fixture {
    explicit fixture(int chapter, QPointF player = {550, 710}) {
        // The order matters: the chapter comes first because the town reads its map and venues
        // from the current one, and the player is placed before start, which moves a player
        // standing on solid ground to a free place.
        content::set_chapter(chapter);
        // A fixed seed makes the random choice of walker avatars the same on each run.
        town.seed(7);
        town.player = player;
        town.start();
    }
    town_v2 town;
};

} // namespace

// Lets a QTest data column hold a list of points, as the peers column of click_priority_data does.
// The macro has to stand at global scope.
Q_DECLARE_METATYPE(QList<QPointF>)

class test_town_v2 : public QObject {
    Q_OBJECT

  private slots:
    // QtTest calls this before each test function and each data row, so a chapter set by an
    // earlier test does not carry over.
    void init() { content::set_chapter(1); }

    // ---- walk_to ----

    void walking_to_where_the_player_stands() {
        {
            fixture f(1, {590, 490}); // the cafe's door
            // The spy has to exist before walk_to is called, since the signal is raised inside
            // that call and would be missed by one connected later.
            QSignalSpy arrived(&f.town, &town_v2::arrived);
            QVERIFY(f.town.walk_to({590, 490}, QStringLiteral("cafe")));
            QCOMPARE(arrived.size(), 1); // raised from within walk_to, before any frame
            QCOMPARE(arrived.at(0).at(0).toString(), QStringLiteral("cafe"));
            QVERIFY(f.town.route.isEmpty());
            QVERIFY(f.town.destination.isEmpty());
        }
        {
            // An outdoor venue aims at the spot beside its keeper, not at its door.
            fixture f(1, {850, 740});
            QSignalSpy arrived(&f.town, &town_v2::arrived);
            // The point passed in is 240 px away, yet the walk is over at once: the venue's id
            // decides the goal, and the bus's interaction point is (850, 740), where the player
            // already stands.
            QVERIFY(f.town.walk_to({1090, 710}, QStringLiteral("bus")));
            QCOMPARE(arrived.size(), 1);
        }
        {
            // Plain ground in the player's own cell: nothing to walk, nothing raised.
            fixture f(1);
            QSignalSpy arrived(&f.town, &town_v2::arrived);
            // Cells are 20 px wide, so (555, 715) and the player's (550, 710) share the cell from
            // (540, 700) to (560, 720). The call still returns true, because having nothing to
            // walk is not a refusal.
            QVERIFY(f.town.walk_to({555, 715}));
            QVERIFY(f.town.route.isEmpty());
            QCOMPARE(arrived.size(), 0);
        }
        {
            // A venue of another chapter stands where the player is.
            fixture f(1);
            QSignalSpy arrived(&f.town, &town_v2::arrived);
            // For a venue the current chapter does not have, the interaction point is the player's
            // own position. The point passed in is ignored, so arrived is raised at once and the
            // player does not move.
            QVERIFY(f.town.walk_to({535, 535}, QStringLiteral("garden_stop")));
            QCOMPARE(arrived.size(), 1);
            QCOMPARE(f.town.player, QPointF(550, 710));
        }
    }

    // Covers two ways to fail that both return false but leave different state behind. A solid
    // goal changes nothing, while a free goal without a path clears the route and the destination.
    void solid_or_unreachable_goals() {
        fixture f(1);
        QVERIFY(f.town.walk_to({590, 490}, QStringLiteral("cafe")));
        // Kept for comparison, to show that a refused call leaves the waypoints as they were, not
        // merely some route.
        const QList<QPointF> route = f.town.route;
        QVERIFY(!route.isEmpty());
        // Inside the garden patch, above and below the street: refused, the walk under way goes on.
        for (QPointF solid : {QPointF(800, 550), QPointF(570, 430), QPointF(400, 790)}) {
            QVERIFY(!f.town.walk_to(solid));
            QCOMPARE(f.town.route, route);
            QCOMPARE(f.town.destination, QStringLiteral("cafe"));
        }
        // A free cell walled in: the player stops.
        const QPoint goal(20, 34);
        // Closes all eight neighbours, diagonals included, so there is no way in. The goal cell
        // itself is skipped because it must stay free, or this would test the refusal of solid
        // goals again.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy) f.town.grid.set_solid(goal.x() + dx, goal.y() + dy, true);
        // The walk to the cafe is still under way here, so the empty route and destination checked
        // next are a real change.
        QVERIFY(!f.town.walk_to(town_map::cell_centre(goal)));
        QVERIFY(f.town.route.isEmpty());
        QVERIFY(f.town.destination.isEmpty());
    }

    void walks_at_walking_speed() {
        fixture f(1);
        QSignalSpy arrived(&f.town, &town_v2::arrived);
        QVERIFY(f.town.walk_to({750, 710}, QStringLiteral("")));
        // The player starts at the centre of its cell, x = 550, and the route holds 570, 590 and
        // so on up to 750, which makes ten. The starting cell is not a waypoint.
        QCOMPARE(f.town.route.size(), 10); // the cell centres after the player's own
        f.town.tick(0.1);
        // 125 px/s for 0.1 s is 12.5 px. The walk phase grows by the distance walked divided by
        // 48, here about 0.26, so the gait follows the ground covered and not the clock.
        QVERIFY(near(f.town.player, {562.5, 710}));
        QCOMPARE(f.town.facing, QPointF(1, 0));
        QVERIFY(std::abs(f.town.walk_phase - 12.5 / 48) < 1e-9);
        // Never faster than 125 px/s, and the 200 px are covered in about 1.6 s.
        double seconds = 0.1;
        // The limit of 3 seconds ends the loop if the route never empties, so a broken walk fails
        // the check below instead of hanging.
        while (!f.town.route.isEmpty() && seconds < 3) {
            const QPointF before = f.town.player;
            f.town.tick(FRAME);
            seconds += FRAME;
            QVERIFY(QLineF(before, f.town.player).length() <= 125 * FRAME + 1e-9);
        }
        QVERIFY(f.town.route.isEmpty());
        // 200 px at 125 px/s take 1.6 s at best. The extra 0.2 s, twelve frames, leaves room for
        // frames that end on a waypoint or only drop one.
        QVERIFY2(seconds >= 1.6 - 1e-9 && seconds < 1.8, qPrintable(QString::number(seconds)));
        QCOMPARE(f.town.player, QPointF(750, 710));
        QCOMPARE(arrived.size(), 0); // no venue
        f.town.tick(FRAME);
        // The phase falls back to zero on the first tick without movement, and gait_pose shows a
        // zero phase as the idle pose.
        QCOMPARE(f.town.walk_phase, 0.0);
    }

    // A waypoint reached from 2 px or more is dropped on the next frame, which leaves the facing at zero.
    void waypoint_reached_from_afar_is_dropped_next_frame() {
        fixture f(1);
        QSignalSpy arrived(&f.town, &town_v2::arrived);
        QVERIFY(f.town.walk_to({570, 710}, QStringLiteral("")));
        QCOMPARE(f.town.route, QList<QPointF>{QPointF(570, 710)});
        // 125 px/s for 0.16 s covers the whole distance in one step, so the player is on the
        // waypoint while the route still holds it.
        f.town.tick(0.16); // exactly the 20 px
        QCOMPARE(f.town.player, QPointF(570, 710));
        QCOMPARE(f.town.route.size(), 1);
        f.town.tick(0.16);
        QVERIFY(f.town.route.isEmpty());
        // The direction from the player to a waypoint under its feet has no length, so facing
        // becomes (0, 0). Code that reads facing cannot count on a unit vector.
        QCOMPARE(f.town.facing, QPointF(0, 0));
    }

    void walk_to_a_venue_raises_arrived_once() {
        fixture f(1);
        QSignalSpy arrived(&f.town, &town_v2::arrived);
        QVERIFY(f.town.walk_to({590, 490}, QStringLiteral("cafe")));
        // The cafe is about 224 px away in a straight line, under 2 s of walking. The rest of the
        // 5 s shows that standing at the door does not raise the signal again.
        run(f.town, 5);
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived.at(0).at(0).toString(), QStringLiteral("cafe"));
        QCOMPARE(f.town.player, QPointF(590, 490));
        QVERIFY(f.town.destination.isEmpty());
    }

    // Handlers run inside the tick and may call straight back into the town.
    void arrived_handler_may_reenter() {
        fixture f(1);
        int calls = 0;
        // The handler rebuilds the chapter and sets a new route while tick is still running, so
        // tick must not go on with the old route after raising the signal, nor clear the new one.
        connect(&f.town, &town_v2::arrived, this, [&](const QString &) {
            ++calls;
            f.town.configure_chapter();
            f.town.walk_to({300, 700});
        });
        f.town.walk_to({590, 490}, QStringLiteral("cafe"));
        run(f.town, 8);
        // The second walk names no venue, so its end raises nothing and the handler runs once.
        QCOMPARE(calls, 1);
        // The goal (300, 700) lies in the cell whose centre is (310, 710). A walk to plain ground
        // ends at the centre of the cell and not at the exact point asked for.
        QVERIFY(near(f.town.player, {310, 710}));
    }

    // ---- keys ----

    void walking_keys() {
        {
            fixture f(1);
            f.town.key_down(town_key::right);
            // One key_down is enough for the whole second: the town remembers held keys until
            // key_up or release_keys. 125 px from 550 gives 675.
            run(f.town, 1);
            QVERIFY(near(f.town.player, {675, 710}, 1e-6));
            QCOMPARE(f.town.facing, QPointF(1, 0));
            QVERIFY(std::abs(f.town.walk_phase - 125.0 / 48) < 1e-6);
            // Opposite keys cancel: standing.
            f.town.key_down(town_key::left);
            // Right is still held from above, so both directions are down and their sum is zero.
            // That counts as standing, and the walk phase is reset.
            f.town.tick(FRAME);
            QVERIFY(near(f.town.player, {675, 710}, 1e-6));
            QCOMPARE(f.town.walk_phase, 0.0);
        }
        {
            // Up and right into the top of the street: the player slides along it.
            fixture f(1, {300, 450});
            f.town.key_down(town_key::up);
            f.town.key_down(town_key::right);
            run(f.town, 1);
            // The diagonal is scaled to unit length, so each axis gets 125 / sqrt(2), about 88.4
            // px a second. The blocked vertical part takes nothing from the horizontal one, and x
            // ends near 388.4.
            QVERIFY(std::abs(f.town.player.x() - (300 + 125 / std::sqrt(2.0))) < 1e-6);
            // A vertical step is about 1.47 px a frame, so the last position on the free side of
            // the edge lies less than 2 px from 440.
            QVERIFY(f.town.player.y() >= 440 && f.town.player.y() < 442);
            QVERIFY(f.town.walk_phase > 0);
        }
        {
            // A long frame does not carry the player through a wall.
            fixture f(1, {590, 650});
            f.town.key_down(town_key::right);
            // Taken as a single unchecked step, one second would put the player at x = 715, well
            // past the wall. Slow frames therefore have to meet the same collision rule as short
            // ones.
            f.town.tick(1.0);
            QVERIFY(f.town.player.x() < 605);
        }
    }

    // A walking key takes over from the route. The destination has to go together with the route,
    // or a later stop could still count as an arrival.
    void key_cancels_a_walk_to_a_venue() {
        fixture f(1);
        QSignalSpy arrived(&f.town, &town_v2::arrived);
        f.town.walk_to({590, 490}, QStringLiteral("cafe"));
        run(f.town, 0.5);
        f.town.key_down(town_key::left);
        f.town.tick(FRAME);
        // Released so that the next 5 s are free of input. That is long enough to reach the cafe
        // if any of the route had survived.
        f.town.key_up(town_key::left);
        run(f.town, 5);
        QVERIFY(f.town.route.isEmpty());
        QVERIFY(f.town.destination.isEmpty());
        QCOMPARE(arrived.size(), 0);
    }

    void talk_key() {
        {
            fixture f(1, {570, 490});
            QSignalSpy arrived(&f.town, &town_v2::arrived);
            // The second argument marks an auto-repeated press. Without that check a held E would
            // start the talk again and again.
            f.town.key_down(town_key::talk, true); // auto-repeat is ignored
            QVERIFY(f.town.route.isEmpty());
            f.town.key_down(town_key::talk);
            QCOMPARE(f.town.destination, QStringLiteral("cafe"));
            // The door at (590, 490) is 20 px away, so one second is ample for the walk and the
            // arrival.
            run(f.town, 1);
            QCOMPARE(arrived.size(), 1);
        }
        {
            fixture f(1); // nothing within 100: the learner is told which venue is closest
            QSignalSpy far(&f.town, &town_v2::talk_out_of_reach);
            f.town.key_down(town_key::talk);
            QVERIFY(f.town.route.isEmpty());
            QVERIFY(f.town.destination.isEmpty());
            QCOMPARE(far.size(), 1);
            // From (550, 710) the cafe's door is about 224 px away and the market's about 312, so
            // the signal names the cafe.
            QCOMPARE(far.at(0).at(0).toString(), QStringLiteral("cafe"));
        }
        {
            // 105 from the market's door: its "· Talk" label shows, so E goes there.
            fixture f(1, {350, 575});
            QSignalSpy far(&f.town, &town_v2::talk_out_of_reach);
            // nearest has a shorter reach than the talk key, so an empty result here does not mean
            // that E will do nothing.
            QVERIFY(f.town.nearest().isEmpty());
            f.town.key_down(town_key::talk);
            QCOMPARE(f.town.destination, QStringLiteral("market"));
            QVERIFY(far.isEmpty());
        }
        {
            // The gate comes before any venue in chapters 3 and 4.
            fixture f(3, {150, 460});
            f.town.key_down(town_key::talk);
            QCOMPARE(f.town.destination, QStringLiteral("garden_gate"));
            // (130, 430) is the gate's interaction point and also the centre of a cell, so the
            // last waypoint can be compared exactly.
            QCOMPARE(f.town.route.last(), QPointF(130, 430));
        }
        {
            // No gate in chapter 1, even near its rectangle.
            fixture f(1, {220, 680});
            f.town.key_down(town_key::talk);
            // The market's door is about 247 px away, too far to talk to, so a destination here
            // could only have come from the gate.
            QVERIFY(f.town.destination.isEmpty());
        }
    }

    // The scan code selects a position on the keyboard and the platform selects the numbering: W's
    // position is 25 on X11, and Windows gives D's position as 0x20. The Qt key, which depends on
    // the layout, decides only where the position can't be told.
    void physical_keys_data() {
        QTest::addColumn<int>("qt_key");
        QTest::addColumn<quint32>("scan");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("expected");
        QTest::addRow("X11 W position on a French layout")
            << int(Qt::Key_Z) << 25u << "xcb" << int(town_key::up);
        // A known position that is not a walking key gives none, even though the letter is W.
        // There must be no second try by letter, or two physical keys would walk up.
        QTest::addRow("X11 Z position giving W") << int(Qt::Key_W) << 52u << "xcb" << int(town_key::none);
        QTest::addRow("Wayland A position") << int(Qt::Key_Q) << 38u << "wayland" << int(town_key::left);
        QTest::addRow("X11 E position") << int(Qt::Key_E) << 26u << "xcb" << int(town_key::talk);
        QTest::addRow("Windows D position") << int(Qt::Key_D) << 0x20u << "windows" << int(town_key::right);
        QTest::addRow("no scan code: by meaning")
            << int(Qt::Key_S) << 0u << "offscreen" << int(town_key::down);
        QTest::addRow("unknown platform: by meaning")
            << int(Qt::Key_W) << 17u << "android" << int(town_key::up);
        QTest::addRow("arrow on X11") << int(Qt::Key_Left) << 113u << "xcb" << int(town_key::left);
        QTest::addRow("other key") << int(Qt::Key_F) << 41u << "xcb" << int(town_key::none);
    }
    void physical_keys() {
        QFETCH(int, qt_key);
        QFETCH(quint32, scan);
        QFETCH(QString, platform);
        QFETCH(int, expected);
        // The key travels as an int, which QTest columns and failure messages handle without any
        // registration of the enum.
        QCOMPARE(int(physical_key(qt_key, scan, platform)), expected);
    }

    // Where Qt gives no scan code (the browser, Android) the platform's position name decides.
    void keys_by_position_name_data() {
        QTest::addColumn<int>("qt_key");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("expected");
        QTest::addRow("AZERTY Z at the W position") << int(Qt::Key_Z) << "KeyW" << int(town_key::up);
        QTest::addRow("AZERTY Q at the A position") << int(Qt::Key_Q) << "KeyA" << int(town_key::left);
        // As with scan codes, a name that is known but not a walking position gives none and does
        // not fall back to the letter.
        QTest::addRow("W at the Z position") << int(Qt::Key_W) << "KeyZ" << int(town_key::none);
        QTest::addRow("no name: by meaning") << int(Qt::Key_D) << "" << int(town_key::right);
        QTest::addRow("arrows by meaning") << int(Qt::Key_Left) << "ArrowLeft" << int(town_key::left);
    }
    void keys_by_position_name() {
        QFETCH(int, qt_key);
        QFETCH(QString, code);
        QFETCH(int, expected);
        QCOMPARE(int(physical_key_at(qt_key, code)), expected);
    }

    // A browser learner with an AZERTY keyboard walks with the keys where WASD sit.
    void browser_keys_walk_by_position() {
        // The host is shared by the whole process. It is kept here and put back as the last step,
        // so that later tests do not read keys from the fake page.
        const platform::host before = platform::current();
        platform::host web = before;
        web.kind = platform::kind::web;
        // The test keeps its own pointer next to the host's, so it can change the page's variables
        // after the host has been installed.
        auto page = std::make_shared<fake_web_bridge>();
        // key_event reads the position of the key from this page variable, since the QKeyEvent
        // built here has no scan code. It has to be set before the event it belongs to.
        page->variables.insert(key_position::PAGE_KEY_CODE, QStringLiteral("KeyD"));
        web.web = page;
        platform::set_current(web);
        fixture f(1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier);
        QVERIFY(f.town.key_event(press));
        run(f.town, 0.2);
        QVERIFY(f.town.player.x() > 550);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_D, Qt::NoModifier);
        f.town.key_event(release);
        // The key labelled W on this layout sits where Z is: it does not walk.
        page->variables.insert(key_position::PAGE_KEY_CODE, QStringLiteral("KeyZ"));
        QKeyEvent w(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier);
        QVERIFY(!f.town.key_event(w));
        platform::set_current(before);
    }

    void key_events() {
        fixture f(1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier);
        // The return value says whether the town consumed the event, not whether it acted on it.
        QVERIFY(f.town.key_event(press)); // walking keys are taken
        run(f.town, 0.2);
        QVERIFY(f.town.player.x() > 550);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_D, Qt::NoModifier);
        f.town.key_event(release);
        const QPointF stopped = f.town.player;
        run(f.town, 0.2);
        QCOMPARE(f.town.player, stopped);
        QKeyEvent talk(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier);
        // No venue is within talking distance here, so E starts no walk that would spoil the
        // comparison with the stopped position below.
        QVERIFY(!f.town.key_event(talk)); // E is not consumed
        // Keys held while focus went elsewhere do not keep walking.
        f.town.key_down(town_key::up);
        // Clears the held keys without any release event, which is what a window that loses focus
        // needs, since the key_up then goes elsewhere.
        f.town.release_keys();
        run(f.town, 0.2);
        QCOMPARE(f.town.player, stopped);
    }

    // ---- clicks ----

    void click_priority_data() {
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QList<QPointF>>("peers");
        QTest::addColumn<QPointF>("walker4"); // (0, 0): where the chapter puts it
        QTest::addColumn<QPointF>("click");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("consumed");
        const QList<QPointF> none;
        // A peer's position is at its feet, so a click 80 px above it hits the figure. The same
        // point also lies on the cafe, which makes the two compete.
        QTest::addRow("peer over a venue")
            << 1 << QList<QPointF>{{620, 500}} << QPointF() << QPointF(620, 420) << "peer 1" << true;
        QTest::addRow("second peer") << 1 << QList<QPointF>{{300, 700}, {620, 500}} << QPointF()
                                     << QPointF(620, 420) << "peer 2" << true;
        QTest::addRow("peer over a walker")
            << 1 << QList<QPointF>{{480, 520}} << QPointF() << QPointF(480, 450) << "peer 1" << true;
        QTest::addRow("peer over the gate")
            << 3 << QList<QPointF>{{100, 400}} << QPointF() << QPointF(100, 300) << "peer 1" << true;
        QTest::addRow("walker over a venue")
            << 1 << none << QPointF(620, 500) << QPointF(620, 420) << "walker 4" << true;
        // The click is on the market's door at (350, 470), 50 px above the walker's feet and so
        // within its figure. The door still wins, or a passing walker could block the way into a
        // shop.
        QTest::addRow("doormat under a walker")
            << 1 << none << QPointF(350, 520) << QPointF(350, 470) << "walk market" << true;
        QTest::addRow("walker 5") << 1 << none << QPointF() << QPointF(440, 700) << "walker 5" << true;
        QTest::addRow("gate in chapter 3")
            << 3 << none << QPointF() << QPointF(100, 300) << "walk garden_gate" << true;
        QTest::addRow("gate in chapter 4")
            << 4 << none << QPointF() << QPointF(200, 600) << "walk garden_gate" << true;
        // This is the point used for chapter 4 above, now without a gate. It is ordinary ground
        // that starts a walk with no destination, hence nothing after the word walk.
        QTest::addRow("no gate in chapter 1")
            << 1 << none << QPointF() << QPointF(200, 600) << "walk " << false;
        QTest::addRow("venue building") << 1 << none << QPointF() << QPointF(800, 300) << "walk cafe" << true;
        QTest::addRow("outdoor venue") << 1 << none << QPointF() << QPointF(1300, 650) << "walk bus" << true;
        QTest::addRow("plain ground") << 1 << none << QPointF() << QPointF(300, 700) << "walk " << false;
        QTest::addRow("solid ground") << 1 << none << QPointF() << QPointF(800, 550) << "none" << false;
    }
    void click_priority() {
        QFETCH(int, chapter);
        QFETCH(QList<QPointF>, peers);
        QFETCH(QPointF, walker4);
        QFETCH(QPointF, click);
        QFETCH(QString, expected);
        QFETCH(bool, consumed);
        fixture f(chapter, content::spawn_for(chapter));
        QList<peer_record> list;
        // Uids count from 1 in list order, so "peer 2" in the table means the second point of its
        // row.
        for (int i = 0; i < peers.size(); ++i)
            list << peer_at(i + 1, peers[i]);
        f.town.set_online_players(list);
        // A null point stands for leaving the walker where the chapter put it, so no row can place
        // a walker at (0, 0) itself.
        if (!walker4.isNull()) f.town.npc_positions[4] = walker4;
        QSignalSpy peer(&f.town, &town_v2::peer_selected);
        QSignalSpy walker(&f.town, &town_v2::walker_selected);

        QCOMPARE(f.town.mouse_press(click), consumed);
        QString got = QStringLiteral("none");
        // Signals are looked at before the route, so a click that selects someone is reported as
        // that. The check on the two counts then makes sure that one click did not select both a
        // peer and a walker.
        if (!peer.isEmpty())
            got = QStringLiteral("peer %1").arg(peer.at(0).at(0).toInt());
        else if (!walker.isEmpty())
            got = QStringLiteral("walker %1").arg(walker.at(0).at(0).toInt());
        else if (!f.town.route.isEmpty())
            got = QStringLiteral("walk ") + f.town.destination;
        QCOMPARE(got, expected);
        QCOMPARE(peer.size() + walker.size() <= 1, true);
    }

    // ---- locking and the ride ----

    void locked_town_ignores_input() {
        fixture f(1);
        f.town.set_online_players({peer_at(1, {900, 740})});
        // Has to run before locking, so that the peer already stands at x = 900 and the later
        // report can show it moving.
        f.town.tick(FRAME); // the peer gets its motion record
        f.town.locked = true;
        QSignalSpy peer(&f.town, &town_v2::peer_selected);
        QVERIFY(!f.town.mouse_press({300, 700}));
        QVERIFY(!f.town.mouse_press({900, 700}));
        QCOMPARE(peer.size(), 0);
        // The lock stops the movement but not the record of held keys, which is why the player
        // sets off once the town is unlocked. The talk key, in contrast, leaves nothing behind.
        f.town.key_down(town_key::right);
        f.town.key_down(town_key::talk);
        const auto walkers = f.town.npc_positions;
        // The peer now reports a place 100 px further on. Peers cover such a distance in 0.8 s, so
        // the second that follows is enough to see that smoothing runs while locked.
        f.town.set_online_players({peer_at(1, {1000, 740})});
        run(f.town, 1);
        QCOMPARE(f.town.player, QPointF(550, 710));
        QVERIFY(f.town.route.isEmpty());
        QCOMPARE(f.town.walk_phase, 0.0);
        QCOMPARE(f.town.npc_positions[4], walkers[4]);
        QCOMPARE(f.town.npc_positions[5], walkers[5]);
        QCOMPARE(f.town.npc_phases[4], 0.0);
        QVERIFY(f.town.peer_motion[1].p.x() > 900); // peers are still smoothed
        // Unlocked, the key still held walks on.
        f.town.locked = false;
        run(f.town, 0.2);
        QVERIFY(f.town.player.x() > 550);
    }

    void the_ride() {
        fixture f(1);
        f.town.walk_to({300, 700});
        QSignalSpy finished(&f.town, &town_v2::trip_finished);
        QSignalSpy peer(&f.town, &town_v2::peer_selected);
        f.town.set_online_players({peer_at(3, {700, 700})});
        // Starting the ride drops the walk under way and sets trip_time to 0. Until the ride ends,
        // walk_to and clicks are refused and held keys do not move the player; -1 means no ride.
        f.town.start_trip();
        QVERIFY(f.town.route.isEmpty());
        QCOMPARE(f.town.trip_time, 0.0);
        QVERIFY(!f.town.walk_to({300, 700}));
        QVERIFY(!f.town.mouse_press({700, 650}));
        QCOMPARE(peer.size(), 0);
        f.town.key_down(town_key::left);
        // Twelve ticks of 0.5 s make 6.0 s, at which point the ride is still on. The thirteenth,
        // at 6.5 s, ends it.
        for (int i = 0; i < 12; ++i)
            f.town.tick(0.5);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(f.town.player, QPointF(550, 710));
        // Released before the tick that ends the ride, so that a held key cannot move the player
        // away from the place where it is set down.
        f.town.key_up(town_key::left);
        f.town.tick(0.5);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(f.town.trip_time, -1.0);
        QCOMPARE(f.town.player, QPointF(1050, 750));
        QCOMPARE(f.town.facing, QPointF(-1, 0));
    }

    // ---- street walkers ----

    void walkers_pause_and_turn_at_their_bounds() {
        fixture f(1); // walker 4 from (480, 520) to the right, bounds 280 to 530
        int frames = 0;
        // The limit of 40 frames keeps a walker that never turns from looping for ever.
        while (f.town.npc_directions[4].x() > 0 && frames < 40) {
            f.town.tick(0.05);
            ++frames;
        }
        // A frame of 0.05 s moves the walker 3.6 px, so 50 px need 13.9 frames, rounded up to 14.
        // The last step would reach 530.4 and is cut back to the bound at 530.
        QCOMPARE(frames, 14); // 50 px at 72 px/s
        QCOMPARE(f.town.npc_positions[4], QPointF(530, 520));
        QCOMPARE(f.town.npc_directions[4], QPointF(-1, 0));
        QCOMPARE(f.town.npc_phases[4], 0.0);
        // The pause lasts 0.7 s. These 13 frames make 0.65 s and fall just short of it, and the
        // next 0.3 s take the walker out of it.
        run(f.town, 0.65, 0.05);
        QCOMPARE(f.town.npc_positions[4].x(), 530.0); // still pausing
        run(f.town, 0.3, 0.05);
        QVERIFY(f.town.npc_positions[4].x() < 530);
        QVERIFY(f.town.npc_phases[4] > 0);
        QCOMPARE(f.town.npc_positions[4].y(), 520.0);
    }

    void walker_turns_back_at_a_solid_cell() {
        fixture f(1); // walker 5 at (440, 740), heading left
        // The cell covers x from 420 to 440 and y from 740 to 760. The walker stands on its right
        // edge, and its first step of 3.6 px to x = 436.4 would enter it.
        f.town.grid.set_solid(21, 37, true);
        f.town.tick(0.05);
        // The step is refused as a whole: the walker keeps its position, turns at once and starts
        // the full pause of 0.7 s, just as it does at a bound.
        QCOMPARE(f.town.npc_positions[5], QPointF(440, 740));
        QCOMPARE(f.town.npc_directions[5], QPointF(1, 0));
        QCOMPARE(f.town.npc_wait[5], 0.7);
        QCOMPARE(f.town.npc_phases[5], 0.0);
    }

    // ---- peers ----

    void peers_are_smoothed() {
        fixture f(1);
        f.town.set_online_players({peer_at(9, {500, 600})});
        f.town.tick(FRAME);
        // A peer seen for the first time has no earlier position to move from, so it is placed
        // where it was reported, facing down.
        QCOMPARE(f.town.peer_motion[9].p, QPointF(500, 600));
        QCOMPARE(f.town.peer_motion[9].facing, QPointF(0, 1));

        // 500 px off: placed there at once, standing.
        f.town.set_online_players({peer_at(9, {1000, 600})});
        f.town.tick(FRAME);
        QCOMPARE(f.town.peer_motion[9].p, QPointF(1000, 600));
        // A jump is not a walk, so the phase stays at zero and the peer does not take a step in
        // place.
        QCOMPARE(f.town.peer_motion[9].phase, 0.0);

        // 100 px off: walks there in 0.8 s.
        f.town.set_online_players({peer_at(9, {1100, 600})});
        // 47 frames at 125 px/s cover about 97.9 px, which leaves the peer near x = 1097.9. The
        // next frame completes the 100 px.
        run(f.town, 0.8 - FRAME);
        QVERIFY(f.town.peer_motion[9].p.x() < 1099);
        QCOMPARE(f.town.peer_motion[9].facing, QPointF(1, 0));
        QVERIFY(f.town.peer_motion[9].phase > 0);
        f.town.tick(FRAME);
        QVERIFY(near(f.town.peer_motion[9].p, {1100, 600}));

        // Standing: a zero reported facing keeps the last one, a real one is taken.
        peer_record standing = peer_at(9, {1100, 600});
        // Marks a facing as reported while its components are still zero. A zero vector gives no
        // direction, so the one from the walk is kept.
        standing.has_facing = true;
        f.town.set_online_players({standing});
        run(f.town, 0.1);
        QCOMPARE(f.town.peer_motion[9].facing, QPointF(1, 0));
        QCOMPARE(f.town.peer_motion[9].phase, 0.0);
        standing.fx = 0;
        // The length is 2 on purpose: the stored facing has to come out as the unit vector (0,
        // -1).
        standing.fy = -2;
        f.town.set_online_players({standing});
        f.town.tick(FRAME);
        QCOMPARE(f.town.peer_motion[9].facing, QPointF(0, -1));

        f.town.set_online_players({});
        f.town.tick(FRAME);
        // Motion records are removed on the tick after a peer leaves the list. The same uid coming
        // back later would start afresh at its reported place.
        QVERIFY(f.town.peer_motion.isEmpty());
    }

    void peer_records_from_json() {
        // The uid is given as a string and has to come out as a number. fx is 0 and still counts,
        // because has_facing depends on both keys being present and not on their values.
        const auto r = peer_record::from_json(QJsonObject{{"uid", "42"},
                                                          {"x", 10.5},
                                                          {"y", 20},
                                                          {"avatar", 31},
                                                          {"username", "ayse"},
                                                          {"fx", 0},
                                                          {"fy", 1}});
        QCOMPARE(r.uid, 42);
        QCOMPARE(r.x, 10.5);
        QCOMPARE(r.avatar, 31);
        QCOMPARE(r.username, QStringLiteral("ayse"));
        QVERIFY(r.has_facing);
        QVERIFY(!peer_record::from_json(QJsonObject{{"uid", 1}, {"fx", 1}}).has_facing);
    }

    // ---- who wears what ----

    void walkers_avoid_taken_avatars() {
        // taken lists what a walker must not wear: the player's avatar, those of the peers and, in
        // chapter 2, those of the keepers.
        struct setup {
            int chapter, player;
            QList<int> peers;
            QList<int> taken;
        };
        const setup cases[] = {
            {1, 5, {0, 7, 9}, {5, 0, 7, 9}},
            {2, 5, {0, 7}, {5, 0, 7, 17, 12, 9}}, // and the keepers' avatars
            {1, 25, {21}, {25, 21}},
        };
        for (const setup &c : cases) {
            fixture f(c.chapter);
            f.town.set_avatar(c.player);
            QList<peer_record> peers;
            for (int i = 0; i < c.peers.size(); ++i)
                peers << peer_at(i + 1, {300, 700}, c.peers[i]);
            // The pick is random, so one draw could miss a clash by luck. Forty seeds make such a
            // miss unlikely.
            for (quint32 seed = 0; seed < 40; ++seed) {
                f.town.seed(seed);
                // Walkers are picked again only when the avatars in the room change. Emptying the
                // list first makes the next call a change, so each seed really gets a new pick.
                f.town.set_online_players({});
                f.town.set_online_players(peers);
                const auto w = f.town.walker_avatars;
                QVERIFY(w[0] != w[1]);
                for (int id : w) {
                    QVERIFY2(!c.taken.contains(id), qPrintable(QString::number(id)));
                    // Avatars fall into two bands, below 20 and from 20 up, and the walkers come
                    // from the band of the player.
                    QCOMPARE(id >= 20, c.player >= 20);
                }
            }
        }
        // A room that uses up the band still gives two walkers, neither like the player.
        fixture f(1);
        f.town.set_avatar(0);
        QList<peer_record> crowd;
        // The player wears 0 and the crowd 1 to 18, which leaves only 19 free in the lower band.
        // One walker gets it, and the other has to share a look with a peer.
        for (int id = 1; id < 19; ++id)
            crowd << peer_at(id, {300, 700}, id);
        f.town.set_online_players(crowd);
        const auto w = f.town.walker_avatars;
        QVERIFY(w[0] != w[1] && w[0] != 0 && w[1] != 0);
        QVERIFY(w[0] == 19 || w[1] == 19);
    }

    void walkers_planned_ahead_of_a_crossing() {
        fixture f(2);
        f.town.set_avatar(5);
        // The plan lists everyone to be drawn in the coming chapter: the player first, then the
        // two walkers, then four keepers. It is made while chapter 2 is still current, and
        // configure_chapter uses it after the crossing.
        const std::vector<int> people = f.town.plan_people(3);
        QCOMPARE(int(people.size()), 7);
        QCOMPARE(people[0], 5);
        for (int k = 0; k < 4; ++k)
            QCOMPARE(people[size_t(3 + k)], f.town.shop_avatar(3, k));
        // A re-pick in the chapter left behind does not use up the plan.
        f.town.set_online_players({peer_at(1, {300, 700}, 30)});
        f.town.set_online_players({});
        content::set_chapter(3);
        f.town.configure_chapter();
        QCOMPARE(f.town.walker_avatars[0], people[1]);
        QCOMPARE(f.town.walker_avatars[1], people[2]);

        // A peer who has since taken a planned walker's look gets the walkers picked afresh.
        const std::vector<int> next = f.town.plan_people(2);
        // next[1] is the first planned walker. With a peer now wearing it, keeping the plan would
        // put the same look on the street twice.
        f.town.set_online_players({peer_at(1, {300, 700}, next[1])});
        content::set_chapter(2);
        f.town.configure_chapter();
        QVERIFY(f.town.walker_avatars[0] != next[1] && f.town.walker_avatars[1] != next[1]);
        // The first chapter's keepers have sheets of their own.
        QCOMPARE(int(f.town.plan_people(1).size()), 3);
    }

    void walkers_repicked_only_on_change() {
        fixture f(1);
        f.town.set_online_players({peer_at(1, {300, 700}, 3)});
        QSignalSpy changed(&f.town, &town_v2::changed);
        f.town.set_online_players({peer_at(1, {600, 720}, 3)}); // moved, same avatar
        // The peer only moved, so the walkers are not picked again and changed is not raised.
        // Position reports come often, and a new pick for each would keep changing the walkers'
        // looks.
        QCOMPARE(changed.size(), 0);
        f.town.set_online_players({peer_at(1, {600, 720}, 4)});
        QCOMPARE(changed.size(), 1);
        f.town.set_avatar(45);
        // Avatar ids run from 0 to 39, and values outside are clamped: 45 becomes 39 and -3
        // becomes 0.
        QCOMPARE(f.town.avatar(), 39);
        QCOMPARE(changed.size(), 2);
        f.town.set_avatar(-3);
        QCOMPARE(f.town.avatar(), 0);
    }

    void shop_avatars_data() {
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("player");
        QTest::addColumn<int>("keeper");
        QTest::addColumn<int>("expected");
        QTest::addRow("2: first candidate") << 2 << 5 << 0 << 17;
        // The first choice for this keeper is 17, as the row above shows. With the player wearing
        // it, the keeper takes the next candidate, 19, so the two never look alike in the shop.
        QTest::addRow("2: the player wears it") << 2 << 17 << 0 << 19;
        QTest::addRow("3: keeper 2") << 3 << 3 << 2 << 11;
        QTest::addRow("6: keeper 0") << 6 << 12 << 0 << 10;
        QTest::addRow("8: keeper 1") << 8 << 1 << 1 << 12;
        QTest::addRow("unknown chapter") << 9 << 0 << 1 << 4;
        // A keeper index beyond the end is clamped to the last keeper, so 7 gives that keeper's
        // avatar, 9.
        QTest::addRow("index clamped") << 2 << 0 << 7 << 9;
    }
    void shop_avatars() {
        QFETCH(int, chapter);
        QFETCH(int, player);
        QFETCH(int, keeper);
        QFETCH(int, expected);
        content::set_chapter(chapter);
        // The town is not started here: a keeper's avatar depends on the chapter and on the
        // player's avatar alone.
        town_v2 town;
        town.set_avatar(player);
        QCOMPARE(town.shop_avatar(keeper), expected);
    }

    // The rows fit a cycle of four frames, each half a unit of phase long, so 1.9 falls in the
    // last frame and 2.2 wraps round to the first. Identities below 20 show the idle pose in the
    // second and fourth frames, while those from 20 up have a pose for each.
    void gait_poses_data() {
        QTest::addColumn<int>("identity");
        QTest::addColumn<double>("phase");
        QTest::addColumn<QString>("pose");
        QTest::addRow("standing") << 3 << 0.0 << "idle";
        QTest::addRow("negative") << 3 << -0.5 << "idle";
        QTest::addRow("adult f0") << 3 << 0.1 << "0";
        QTest::addRow("adult f1") << 3 << 0.5 << "idle";
        QTest::addRow("adult f2") << 3 << 1.0 << "1";
        QTest::addRow("adult f3") << 3 << 1.9 << "idle";
        QTest::addRow("adult wraps") << 3 << 2.2 << "0";
        QTest::addRow("youth f1") << 20 << 0.6 << "1";
        QTest::addRow("youth f2") << 20 << 1.2 << "2";
        QTest::addRow("youth f3") << 39 << 1.7 << "3";
        QTest::addRow("youth wraps") << 39 << 4.0 << "0";
    }
    void gait_poses() {
        QFETCH(int, identity);
        QFETCH(double, phase);
        QFETCH(QString, pose);
        QCOMPARE(town_v2::gait_pose(identity, phase), pose);
    }

    // ---- geometry ----

    void venue_at_data() {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QString>("venue");
        QTest::addRow("building") << QPointF(300, 300) << "market";
        // The left and top edges of a building belong to it and the right edge does not, as the
        // next row shows.
        QTest::addRow("building's top left corner") << QPointF(155, 130) << "market";
        QTest::addRow("building's right edge") << QPointF(565, 300) << "";
        QTest::addRow("keeper's figure box") << QPointF(580, 440) << "cafe";
        // The market's door is at (350, 470), so this point is 44 px away and the one in the next
        // row 46. They lie on either side of the 45 px limit.
        QTest::addRow("within 45 of an indoor door") << QPointF(350, 514) << "market";
        QTest::addRow("46 from an indoor door") << QPointF(350, 516) << "";
        // The bus's door is at (1090, 710), which puts this point at 79 px and the next at 81.
        // Outdoor venues have the wider radius of 80.
        QTest::addRow("within 80 of an outdoor door") << QPointF(1090, 789) << "bus";
        QTest::addRow("81 from an outdoor door") << QPointF(1090, 791) << "";
        QTest::addRow("open street") << QPointF(300, 700) << "";
    }
    void venue_at() {
        QFETCH(QPointF, point);
        QFETCH(QString, venue);
        fixture f(1);
        QCOMPARE(f.town.venue_at(point), venue);
    }

    void interaction_points_data() {
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QString>("venue");
        QTest::addColumn<QPointF>("point");
        QTest::addRow("indoor: the door") << 1 << "market" << QPointF(350, 470);
        QTest::addRow("outdoor: beside the keeper") << 1 << "bus" << QPointF(850, 740);
        QTest::addRow("station") << 2 << "station" << QPointF(1080, 630);
        QTest::addRow("garden: own spot") << 4 << "lily_pond" << QPointF(870, 600);
        QTest::addRow("gate of chapter 3") << 3 << "garden_gate" << QPointF(130, 430);
        // An unknown venue gives the player's own position instead of an error, so walking there
        // ends where it starts.
        QTest::addRow("another chapter's venue") << 1 << "museum" << QPointF(550, 710);
    }
    void interaction_points() {
        QFETCH(int, chapter);
        QFETCH(QString, venue);
        QFETCH(QPointF, point);
        fixture f(chapter, {550, 710});
        // Set again because starting the town may have moved the player off solid ground. In
        // chapter 2, for example, (550, 710) is in the river, and the row for an unknown venue
        // compares with the player's position.
        f.town.player = {550, 710};
        QCOMPARE(f.town.interaction_point(venue), point);
    }

    void head_points() {
        fixture f(1);
        const double h = town_v2::world_height({550, 710});
        QVERIFY(near(f.town.player_head(), QPointF(520, 734 - h)));
        f.town.set_avatar(20);
        // Avatars from the upper band are drawn at 0.84 of the adult height, so their head point
        // is lower.
        QVERIFY(near(f.town.player_head(), QPointF(520, 734 - 0.84 * h)));
        f.town.interior = QStringLiteral("market");
        // Indoors the figure height is a fixed 340. The indoor place (665, 770) gives 665 - 30 =
        // 635 and 770 + 24 = 794 by the same offsets.
        QVERIFY(near(f.town.player_head(), QPointF(635, 794 - 0.84 * 340)));
        QCOMPARE(f.town.npc_head(QStringLiteral("market")), QPointF(1045, 335));
        const double k = town_v2::world_height({1000, 735});
        // The keeper's offset goes to the other side, 1000 + 30, while the base line is again 24
        // px below the feet. The venue is outdoors, so the world height applies even though the
        // player is inside the market.
        QVERIFY(near(f.town.npc_head(QStringLiteral("bus")), QPointF(1030, 759 - k)));
    }

    // Where the player stands indoors depends on both the chapter and the shop: in chapter 2 the
    // bakery and the bookshop give different places.
    void indoor_player_data() {
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QString>("interior");
        QTest::addColumn<QPointF>("point");
        QTest::addRow("1") << 1 << "market" << QPointF(665, 770);
        QTest::addRow("2: bakery") << 2 << "bakery" << QPointF(860, 790);
        QTest::addRow("2: bookshop") << 2 << "bookshop" << QPointF(665, 770);
        QTest::addRow("3") << 3 << "museum" << QPointF(860, 790);
        QTest::addRow("5") << 5 << "clothes" << QPointF(860, 790);
        QTest::addRow("8") << 8 << "shambles_tailor" << QPointF(860, 790);
    }
    void indoor_player() {
        QFETCH(int, chapter);
        QFETCH(QString, interior);
        QFETCH(QPointF, point);
        content::set_chapter(chapter);
        town_v2 town;
        town.interior = interior;
        QCOMPARE(town.indoor_player(), point);
    }

    void configure_chapter_moves_a_stranded_player() {
        fixture f(1, {800, 550}); // the garden patch
        // The check on start: the player was put on solid ground and has been moved to the
        // chapter's free place before the first tick.
        QCOMPARE(f.town.player, QPointF(550, 710));
        content::set_chapter(2);
        // Set by hand before the chapter is configured, to show that the walkers' positions are
        // replaced while their pauses are not.
        f.town.npc_wait[4] = 0.3;
        f.town.configure_chapter();
        QCOMPARE(f.town.npc_positions[0], QPointF(360, 478));
        QCOMPARE(f.town.npc_positions[5], QPointF(750, 570));
        QCOMPARE(f.town.player, QPointF(1100, 620)); // (550, 710) is in the river in chapter 2
        QCOMPARE(f.town.npc_wait[4], 0.3);           // carried over
        // A player on a free cell stays.
        f.town.player = {1000, 600};
        f.town.configure_chapter();
        QCOMPARE(f.town.player, QPointF(1000, 600));
    }

    void hover_follows_the_pointer() {
        fixture f(1);
        f.town.pointer_moved({300, 300});
        // hover_venue is read only after a tick, here and below, since the tick brings it up to
        // date with the last pointer position.
        f.town.tick(FRAME);
        QCOMPARE(f.town.hover_venue, QStringLiteral("market"));
        f.town.pointer_left();
        f.town.tick(FRAME);
        QVERIFY(f.town.hover_venue.isEmpty());
        // The label names what a click would do: a walker in front of a building takes the click,
        // a doormat under a walker still belongs to its shop.
        f.town.npc_positions[4] = {620, 500};
        // The lock holds the walkers still but does not stop the hover from being worked out, so
        // the label can be checked with the walker in an exact place.
        f.town.locked = true; // the walker stays put
        f.town.pointer_moved({620, 420});
        f.town.tick(FRAME);
        QVERIFY(f.town.hover_venue.isEmpty());
        f.town.npc_positions[4] = {350, 520};
        f.town.pointer_moved({350, 470});
        f.town.tick(FRAME);
        QCOMPARE(f.town.hover_venue, QStringLiteral("market"));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed; the key events are built by hand
// and passed straight to the town. The moc include after it is needed because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(test_town_v2)
#include "test_town_v2.moc"
