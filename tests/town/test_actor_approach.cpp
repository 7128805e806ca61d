/*
 * Drives a town by hand and checks how the player walks up to a bot or a peer. Each test places
 * the player before start(), calls approach.begin() with a kind and a number, feeds time in
 * through tick(), and then reads the route, the waiting times and the signals. An approach ends
 * when the two part after meeting, when the player does something else, when the peer disappears
 * or when time runs out. Of these, the tests expect a notice just for the last two.
 */
#include "content/content.h"
#include "town/town_v2.h"

#include <QLineF>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr double FRAME = 1.0 / 60;

double distance(QPointF a, QPointF b) {
    return QLineF(a, b).length();
}

peer_record peer_at(int uid, QPointF p) {
    peer_record r;
    r.uid = uid;
    r.x = p.x();
    r.y = p.y();
    return r;
}

// Compares the solid flag of every cell, so a single reserved cell left behind makes the result
// false.
bool same_grid(const walk_grid &a, const walk_grid &b) {
    for (int y = 0; y < town_map::ROWS; ++y)
        for (int x = 0; x < town_map::COLUMNS; ++x)
            if (a.solid(x, y) != b.solid(x, y)) return false;
    return true;
}

} // namespace

class test_actor_approach : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs init before each test function, so every test starts from the same chapter.
    void init() { content::set_chapter(1); }

    // From far to the left in open street, the cheapest meeting point is the one 140 to the left.
    void walks_up_to_a_walker_and_meets() {
        town_v2 town;
        town.player = {150, 740};
        town.start();
        const QPointF walker = town.npc_positions[5];
        const walk_grid before = town.grid;
        QSignalSpy arrived(&town, &town_v2::actor_arrived);
        QVERIFY(town.approach.begin(QStringLiteral("bot"), 5));
        QVERIFY(same_grid(before, town.grid)); // the cells reserved while planning are given back
        // The route ends on a cell centre, so the wanted point is snapped to its cell before the
        // two are compared.
        QCOMPARE(town.route.last(), town_map::cell_centre(town_map::cell(walker + QPointF(-140, 0))));
        QVERIFY(town.destination.isEmpty());
        // At most 600 frames, which is ten seconds of town time, so an approach that fails to
        // arrive ends in a failed check and not in an endless loop.
        for (int i = 0; i < 600 && arrived.isEmpty(); ++i) {
            town.tick(FRAME);
            if (arrived.isEmpty()) QCOMPARE(town.npc_positions[5], walker); // stands still on the way
        }
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived.at(0).at(0).toString(), QStringLiteral("bot"));
        QCOMPARE(arrived.at(0).at(1).toInt(), 5);
        QVERIFY(!town.approach.pending);
        QVERIFY(town.facing.x() > 0.99); // toward the walker
        QVERIFY(town.npc_directions[5].x() < 0);
        // Still met while the two stay close; walking away ends it silently.
        QSignalSpy unreachable(&town, &town_v2::actor_unreachable);
        run(town, 1);
        // Arriving clears pending but keeps the kind, so the approach still counts as active here.
        QCOMPARE(town.approach.kind, QStringLiteral("bot"));
        town.player = {1100, 650};
        town.tick(FRAME);
        QVERIFY(!town.approach.active());
        QCOMPARE(unreachable.size(), 0);
        // The pause is 0.4 s and a frame or two may already have been taken off it, so anything
        // above 0.4 - 2/60, about 0.367, passes.
        QVERIFY(town.npc_wait[5] > 0.4 - 2 * FRAME);
        QCOMPARE(town.npc_directions[5], QPointF(-1, 0)); // the way it looked before
    }

    void right_beside_the_walker_still_walks_out() {
        town_v2 town;
        town.player = {455, 740}; // 15 px from walker 5
        town.start();
        QVERIFY(town.approach.begin(QStringLiteral("bot"), 5));
        QVERIFY(!town.route.isEmpty());
        const QPointF goal = town.route.last();
        QVERIFY(distance(goal, town.npc_positions[5]) > 90);
    }

    void cancelled_by_keys_clicks_and_rides() {
        // 0 is a key, 1 a click and 2 a trip. Each round builds its own town, so no state is left
        // from the round before.
        for (int how = 0; how < 3; ++how) {
            town_v2 town;
            town.player = {150, 740};
            town.start();
            QSignalSpy unreachable(&town, &town_v2::actor_unreachable);
            QVERIFY(town.approach.begin(QStringLiteral("bot"), 5));
            town.tick(FRAME);
            if (how == 0) {
                town.key_down(town_key::up);
                // The key is checked after one more tick, while the click and the trip must have
                // cancelled the approach with no tick in between.
                town.tick(FRAME);
            } else if (how == 1) {
                town.mouse_press({800, 550}); // even a refused click on a solid spot
            } else {
                town.start_trip();
            }
            QVERIFY(!town.approach.active());
            QVERIFY(how == 0 || town.route.isEmpty());
            QVERIFY(town.npc_wait[5] > 0.4 - 2 * FRAME); // pauses before walking on
            QCOMPARE(unreachable.size(), 0);
        }
    }

    void people_who_are_gone() {
        town_v2 town;
        town.player = {150, 740};
        town.start();
        QVERIFY(!town.approach.begin(QStringLiteral("peer"), 99));
        QVERIFY(!town.approach.active());
        QVERIFY(!town.approach.begin(QStringLiteral("bot"), 2));

        // A peer dropped on the way ends the approach on the next frame, with the notice.
        town.set_online_players({peer_at(7, {600, 720})});
        town.tick(FRAME);
        // Made after the refused calls above, so it counts just what happens on the way to peer 7.
        QSignalSpy unreachable(&town, &town_v2::actor_unreachable);
        QVERIFY(town.approach.begin(QStringLiteral("peer"), 7));
        town.tick(FRAME);
        town.set_online_players({});
        town.tick(FRAME);
        QCOMPARE(unreachable.size(), 1);
        QVERIFY(!town.approach.active());
        QVERIFY(town.route.isEmpty());
    }

    void given_up_after_thirty_seconds_when_locked() {
        town_v2 town;
        town.player = {150, 740};
        town.start();
        QSignalSpy unreachable(&town, &town_v2::actor_unreachable);
        QVERIFY(town.approach.begin(QStringLiteral("bot"), 5));
        town.locked = true;
        // 299 steps of 0.1 s stay below the limit, and the 3 steps further down bring the total to
        // 30.2 s. The margin on both sides absorbs rounding in the summed time.
        run(town, 29.9, 0.1);
        QCOMPARE(unreachable.size(), 0);
        run(town, 0.3, 0.1);
        QCOMPARE(unreachable.size(), 1);
    }

    void a_moving_peer_is_replanned() {
        town_v2 town;
        town.player = {150, 740};
        town.start();
        town.set_online_players({peer_at(3, {700, 720})});
        town.tick(FRAME);
        QVERIFY(town.approach.begin(QStringLiteral("peer"), 3));
        const QPointF first_goal = town.route.last();
        town.set_online_players({peer_at(3, {760, 720})});
        run(town, 0.5); // the smoothed peer moves past 35 px
        QVERIFY(town.approach.active());
        QVERIFY(town.route.last() != first_goal);
        // The peer jumped 60 px but is followed gradually. A planned position more than 35 px from
        // the old place shows that the route was made again for a later position.
        QVERIFY(distance(town.approach.planned, {700, 720}) > 35);
    }

  private:
    // Rounds the number of steps, since 0.3 / 0.1 comes out just under 3 in doubles and cutting it
    // off would run 2 ticks.
    static void run(town_v2 &town, double seconds, double dt = FRAME) {
        for (int i = 0, n = int(std::lround(seconds / dt)); i < n; ++i)
            town.tick(dt);
    }
};

QTEST_GUILESS_MAIN(test_actor_approach)
#include "test_actor_approach.moc"
