// Street chat and garden gate rules: lines and recordings per walker and chapter, topics, where the
// bubbles go, and the gate's targets and fade.
#include "content/chapter_content.h"
#include "content/content.h"
#include "content/module_manager.h"
#include "tests/support/street_lines.h"
#include "tests/support/test_support.h"
#include "town/garden_gate.h"
#include "town/street_chat.h"
#include "town/walk_grid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using test_support::exchange;
using test_support::walkers;

namespace {

// Puts the street object under the "street" key of a chapter file and returns it as JSON bytes,
// ready for the sandbox to write.
QByteArray chapter_file(const QJsonObject &street) {
    return QJsonDocument(QJsonObject{{QStringLiteral("street"), street}}).toJson();
}

} // namespace

// Qt Test runs each private slot as a test of its own; a slot whose name ends in _data fills the
// table of rows for the slot it is named after. Walkers are numbered 4 and 5 throughout, so entry
// 0 of a street's list belongs to walker 4.
class test_street_chat : public QObject {
    Q_OBJECT

  private slots:
    // The arguments of line() are chapter, walker and topic. Chapters 1 and 2 share chapter2.json,
    // under "maple" and "riverside", while chapter 3 has "oakwood" in its own file. The text put
    // under "maple" there must not stop "oakwood" beside it from being read.
    void lines_come_from_the_chapter_file() {
        test_support::sandbox box;
        box.put(QStringLiteral("data/chapter2.json"),
                chapter_file({{QStringLiteral("maple"), walkers(QStringLiteral("maple"))},
                              {QStringLiteral("riverside"), walkers(QStringLiteral("riverside"))}}));
        box.put(QStringLiteral("data/chapter3.json"),
                chapter_file({{QStringLiteral("oakwood"), walkers(QStringLiteral("oakwood"))},
                              // something else where the walkers should be
                              {QStringLiteral("maple"), QStringLiteral("oops")}}));
        box.start();
        chapter_content::reset();

        // Chapter 1 reads chapter 2's file under its own key; walker 5 is the second entry.
        QCOMPARE(street_chat::line(1, 5, 0).say, QStringLiteral("maple 1 0 say"));
        QCOMPARE(street_chat::line(1, 5, 1).reply_tr, QStringLiteral("maple 1 1 reply_tr"));
        QCOMPARE(street_chat::line(2, 4, 1).answer, QStringLiteral("riverside 0 1 answer"));
        QCOMPARE(street_chat::line(3, 4, 0).answer_tr, QStringLiteral("oakwood 0 0 answer_tr"));
        // Missing files, keys, walkers and topics read as empty lines.
        QVERIFY(street_chat::line(5, 4, 0).empty());
        // Walker 3 comes before the first walker, 4, so it has no entry in the list.
        QVERIFY(street_chat::line(3, 3, 0).empty());
        QVERIFY(street_chat::line(3, 4, 2).empty());
        chapter_content::reset();
    }

    // A file name is built from street, walker entry, topic, part and sex. Chapter 2, walker 5,
    // topic 1 gives riverside_1_1, because walker 5 is entry 1.
    void recordings_by_street_walker_topic_and_sex() {
        const QString prefix = module_manager::asset(QStringLiteral("speech/"));
        QCOMPARE(street_chat::clip(2, 5, 1, QStringLiteral("reply"), QStringLiteral("male")),
                 prefix + QStringLiteral("street_riverside_1_1_reply_male.mp3"));
        QCOMPARE(street_chat::clip(3, 5, 1, QStringLiteral("reply"), QStringLiteral("female")),
                 prefix + QStringLiteral("street_oakwood_1_1_reply_female.mp3"));
        QCOMPARE(street_chat::clip(1, 4, 0, QStringLiteral("answer"), QStringLiteral("female")),
                 prefix + QStringLiteral("street_maple_0_0_answer_female.mp3"));
    }

    // The map holds how often each "chapter:walker" pair has been asked for, not the last topic.
    // Three calls for 1:5 return 0, 1, 0 and leave a count of 3, so the topic follows from whether
    // the count before the call is even or odd.
    void topics_alternate_per_walker_and_chapter() {
        QHash<QString, int> visits;
        QCOMPARE(street_chat::next_topic(visits, 1, 5), 0);
        QCOMPARE(street_chat::next_topic(visits, 1, 4), 0); // another walker keeps its own count
        QCOMPARE(street_chat::next_topic(visits, 1, 5), 1);
        QCOMPARE(street_chat::next_topic(visits, 2, 5), 0); // and so does another chapter
        QCOMPARE(street_chat::next_topic(visits, 1, 5), 0);
        QCOMPARE(visits.value(QStringLiteral("1:5")), 3);
        QCOMPARE(visits.value(QStringLiteral("1:4")), 1);
    }

    void player_bubble_side_data() {
        QTest::addColumn<double>("player_x");
        QTest::addColumn<double>("expected_x");
        // With the walker at x 900 and the 530-wide bubble.
        QTest::addRow("right of the pair when the left one stands at 550") << 550.0 << 950.0;
        QTest::addRow("left of the pair when both stand right of 600") << 650.0 << 75.0;
        QTest::addRow("clamped to the right edge") << 200.0 << 950.0;
        QTest::addRow("clamped to the left edge") << 1500.0 << 325.0;
    }
    // On the left the bubble's corner is 575 left of the leftmost figure, its width of 530 plus a
    // gap of 45: 650 gives 75, and with the player at 1500 the walker at 900 gives 325. In both
    // rows that go right it lands at 950. The tail follows the side chosen, so the player at 650
    // gets it at 616 and the one at 550 at 584.
    void player_bubble_side() {
        QFETCH(double, player_x);
        QFETCH(double, expected_x);
        const QPointF walker(900, 700), player(player_x, 720);
        const QPointF head = player + QPointF(-30, 24 - town_map::world_height(player));
        const QPointF corner = street_chat::player_corner(walker, player, head, 530, 200, 300);
        QCOMPARE(corner.x(), expected_x);
        // The tail goes beside the head, on the bubble's side.
        const QPointF tail = street_chat::player_tail(corner, player, head);
        QCOMPARE(tail, QPointF(corner.x() > player.x() ? player.x() + 34 : player.x() - 34, head.y()));
    }

    void bubble_heights_move_them() {
        const QPointF walker(300, 700);
        const QPointF head = street_chat::walker_head(walker);
        QCOMPARE(head, walker + QPointF(30, 24 - town_map::world_height(walker)));
        // Above the head, never above 120 nor below 500; x clamped to the street.
        const QPointF corner = street_chat::walker_corner(walker, 150);
        // The corner is 250 left of the walker, 300 giving 50. The same offset would give -240 for
        // a walker at 10 and 1250 for one at 1500, hence the bounds of 24 and 1076 below.
        QCOMPARE(corner, QPointF(50, std::clamp(head.y() - 150 - 28, 120.0, 500.0)));
        QCOMPARE(street_chat::walker_corner(walker, 500).y(), 120.0);
        QCOMPARE(street_chat::walker_corner({10, 700}, 100).x(), 24.0);
        QCOMPARE(street_chat::walker_corner({1500, 700}, 100).x(), 1076.0);

        // The learner's bubble sits under the walker's, at least at 410, and inside the screen; a
        // bubble too tall for the room keeps the top bound.
        const QPointF player(500, 720);
        const QPointF player_head = player + QPointF(-30, -200);
        // The last argument sets one lower limit, 600 + 16 = 616, and the head the other, 520 + 20
        // = 540; the larger wins.
        QCOMPARE(street_chat::player_corner(walker, player, player_head, 530, 200, 600).y(), 616.0);
        // With 200 the first limit is only 216, so the head's 540 decides.
        QCOMPARE(street_chat::player_corner(walker, player, player_head, 530, 200, 200).y(), 540.0);
        // A head at 700 asks for 720, but a bubble 200 high may start no lower than 840 - 200 =
        // 640.
        QCOMPARE(street_chat::player_corner(walker, player, {470, 700}, 530, 200, 200).y(), 640.0);
        // At 500 high the lower bound would be 340, above the top bound of 410, and 410 must win.
        QCOMPARE(street_chat::player_corner(walker, player, player_head, 530, 500, 200).y(), 410.0);

        QCOMPARE(street_chat::first_walker_corner(walker), QPointF(50, 120));
        // The first corner is 80 right of the player, or 610 left, which is the 530 width plus the
        // same 80. At 990 the right side would end exactly at 1600, and the left is already taken.
        QCOMPARE(street_chat::first_player_corner({600, 700}), QPointF(680, 410));
        QCOMPARE(street_chat::first_player_corner({990, 700}), QPointF(380, 410));
        QCOMPARE(street_chat::first_player_corner({1000, 700}), QPointF(390, 410));
        QCOMPARE(street_chat::first_player_corner({1500, 700}), QPointF(890, 410));
    }

    // The gate joins chapters 3 and 4 both ways; 0 means there is nowhere to go. Arriving in 4
    // uses its usual spawn point, while coming back to 3 has a fixed point of its own.
    void gate_targets_and_arrivals() {
        QCOMPARE(garden_gate::target(3), 4);
        QCOMPARE(garden_gate::target(4), 3);
        for (int n : {1, 2, 5, 8})
            QCOMPARE(garden_gate::target(n), 0);
        QCOMPARE(garden_gate::arrival_point(4), content::spawn_for(4));
        QCOMPARE(garden_gate::arrival_point(3), QPointF(170, 490));
    }

    void garden_bubbles_data() {
        QTest::addColumn<QString>("venue");
        QTest::addColumn<QPointF>("keeper");
        QTest::addColumn<QPointF>("learner");
        QTest::addRow("guide") << QStringLiteral("garden_guide") << QPointF(360, 150) << QPointF(460, 480);
        QTest::addRow("glasshouse") << QStringLiteral("glasshouse") << QPointF(270, 170) << QPointF(900, 360);
        QTest::addRow("pond") << QStringLiteral("lily_pond") << QPointF(1050, 170) << QPointF(240, 420);
        QTest::addRow("lawn") << QStringLiteral("picnic_lawn") << QPointF(1040, 215) << QPointF(500, 430);
        QTest::addRow("anything else") << QStringLiteral("bakery") << QPointF(360, 150) << QPointF(460, 480);
    }
    // The pair comes keeper first, learner second. An unknown venue gets the guide's positions.
    void garden_bubbles() {
        QFETCH(QString, venue);
        QFETCH(QPointF, keeper);
        QFETCH(QPointF, learner);
        const auto [k, l] = garden_gate::garden_bubble_positions(venue);
        QCOMPARE(k, keeper);
        QCOMPARE(l, learner);
    }

    // From the point of reference the tail goes 30 towards the second argument: for the keeper
    // that point is 470, so 300 gives 440 and 600 gives 500.
    void garden_tails_point_past_the_head() {
        const QPointF head(500, 300);
        // The keeper's point of reference is 30 left of its head, the learner's 30 right of theirs.
        QCOMPARE(garden_gate::keeper_tail(head, 300), QPointF(440, 300));
        QCOMPARE(garden_gate::keeper_tail(head, 600), QPointF(500, 300));
        QCOMPARE(garden_gate::learner_tail(head, 300), QPointF(500, 300));
        QCOMPARE(garden_gate::learner_tail(head, 800), QPointF(560, 300));
    }

    // tick() returns true just on the step that completes a phase, which tells the caller when to
    // act. Going out takes 0.4 seconds, so 0.2 is half covered.
    void the_fade_runs_out_holds_and_comes_back() {
        garden_gate::fade fade;
        QCOMPARE(fade.opacity(), 0.0);
        QVERIFY(!fade.tick(1)); // nothing running
        fade.start_out();
        QVERIFY(!fade.tick(0.2));
        QCOMPARE(fade.opacity(), 0.5);
        QVERIFY(fade.tick(0.2));
        QCOMPARE(fade.state(), garden_gate::fade::phase::covered);
        QVERIFY(!fade.tick(5)); // held until the chapter has changed
        QCOMPARE(fade.opacity(), 1.0);
        fade.start_in();
        QVERIFY(!fade.tick(0.3));
        QVERIFY(fade.opacity() > 0 && fade.opacity() < 1);
        // The steps add up to 0.5, past the end of the fade, and the opacity must still settle at
        // exactly 0.
        QVERIFY(fade.tick(0.2));
        QCOMPARE(fade.state(), garden_gate::fade::phase::idle);
        QCOMPARE(fade.opacity(), 0.0);
    }
};

// No window or picture is needed here, so the tests run without a GUI application. The moc file is
// included because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(test_street_chat)
#include "test_street_chat.moc"
