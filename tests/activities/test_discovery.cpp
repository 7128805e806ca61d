// Discovery quest rules: the quest table, where a quest continues, the scene's rule, picks by
// kind and by id, and the fixed tables.
#include "activities/discovery.h"
#include "progress/profile.h"
#include "tests/support/test_support.h"

#include <QJsonDocument>
#include <QSet>
#include <QtTest>
#include <memory>

using discovery::pick_outcome;
using discovery::scene_rule;

// Qt Test keeps table cells as meta-type values, so both enums are declared here, outside any
// namespace and ahead of the first addColumn that uses them.
Q_DECLARE_METATYPE(scene_rule)
Q_DECLARE_METATYPE(pick_outcome)

namespace {

// Builds one quest record as the course file holds it. The target speaks the reply unless the
// caller changes that, as quest_course does for the apples, whose reply comes from the giver.
QJsonObject quest(const QString &source, const QString &target, const QString &object, int points) {
    return {{"source", source},        {"target", target}, {"title_tr", "Görev"}, {"title_en", "Quest"},
            {"offer", "Bul."},         {"tr", "Find it."}, {"reply", "Sağ ol."},  {"reply_tr", "Thanks."},
            {"reply_speaker", target}, {"object", object}, {"points", points}};
}

// Chapter-1 quests known by id, later chapters' quests with and without a kind, a board quest.
std::unique_ptr<test_support::sandbox> quest_course() {
    auto game = std::make_unique<test_support::sandbox>();
    QJsonObject apples = quest("salon", "market", "red_apples", 15);
    apples["reply_speaker"] = "salon";
    // Quests that no chapter file below names count as chapter 1. "broken" is a string instead of
    // an object, so that quest_table can check that it is left out.
    const QJsonObject quests{{"apples", apples},
                             {"cake", quest("market", "cafe", "chocolate_cake", 15)},
                             {"park", quest("cafe", "bus", "route_12", 20)},
                             {"fx_deliver", quest("bakery", "bookshop", "red_novel", 10)},
                             {"fx_find", quest("bakery", "florist", "red_roses", 10)},
                             {"fx_nokind", quest("clothes", "hillcrest_library", "library_clock", 10)},
                             {"sb_finish", quest("southbank_books", "southbank_books", "finish_2045", 25)},
                             {"broken", "not a record"}};
    game->put_catalog(R"({"en-tr": {"sha256": "0", "bytes": 1, "url": ""}})");
    game->put_course({{"learning", "tr"}, {"quests", quests}});
    game->put("data/chapter2.json",
              R"({"quests": {"fx_deliver": {"kind": "deliver"}, "fx_find": {"kind": "find"}}})");
    // An empty record places the quest in chapter 5 without giving it a kind, which is the case
    // picks_data expects to be not_completable.
    game->put("data/chapter5.json", R"({"quests": {"fx_nokind": {}}})");
    game->put("data/chapter7.json", R"({"quests": {"sb_finish": {"kind": "board"}}})");
    game->start();
    return game;
}

} // namespace

// Each test works on its own sandbox and a new profile, so no quest state passes from one to the
// next. Functions ending in _data fill the table for the function of the same name without the
// ending, which then runs once per row.
class test_discovery : public QObject {
    Q_OBJECT
    std::unique_ptr<test_support::sandbox> game_;

  private slots:
    // Qt Test calls init and cleanup around every test function and every row of a table, so a row
    // never sees files or state left by the one before it.
    void init() { game_ = quest_course(); }
    void cleanup() { game_.reset(); }

    // The course is written as raw text because QJsonObject sorts its keys and would lose the
    // order under test. Park, apples, cake is not alphabetical, so a sorted result would come out
    // as apples, cake, park and fail.
    void quests_keep_the_course_files_order() {
        // The sandbox from init goes first, so the local one is the only one alive during this
        // test.
        game_.reset();
        test_support::sandbox game;
        game.put_catalog(R"({"en-tr": {"sha256": "0", "bytes": 1, "url": ""}})");
        game.put("modules/en-tr/course.json",
                 R"({"pair": "en-tr", "lessons": {"market": []}, "quests": {"park": {"source": "cafe"}, "apples": {"source": "cafe"},)"
                 R"( "cake": {"source": "cafe"}}})");
        game.start();
        QCOMPARE(discovery::task_order(), QStringList({"park", "apples", "cake"}));
        QCOMPARE(discovery::chapter_quests(1), QStringList({"park", "apples", "cake"}));
        profile p;
        // All three quests start at the cafe and the profile is new, so all are on offer there,
        // still in file order.
        QCOMPARE(discovery::offered_at(p, "cafe"), QStringList({"park", "apples", "cake"}));
    }

    void quest_table() {
        const auto tasks = discovery::tasks();
        // The keys come out alphabetical here because quest_course builds its records through
        // QJsonObject. Seven of the eight entries remain, without "broken".
        QCOMPARE(tasks.keys(),
                 QStringList({"apples", "cake", "fx_deliver", "fx_find", "fx_nokind", "park", "sb_finish"}));
        const auto apples = discovery::find("apples");
        QCOMPARE(apples.source, QString("salon"));
        QCOMPARE(apples.object, QString("red_apples"));
        QCOMPARE(apples.points, 15);
        QCOMPARE(apples.title("en"), QString("Quest"));
        QCOMPARE(apples.title("tr"), QString("Görev"));
        // Looking up a malformed quest gives an empty value, so callers test empty() before using
        // the result.
        QVERIFY(discovery::find("broken").empty());
        QCOMPARE(discovery::chapter_quests(1), QStringList({"apples", "cake", "park"}));
        QCOMPARE(discovery::chapter_quests(2), QStringList({"fx_deliver", "fx_find"}));
        QCOMPARE(discovery::chapter_quests(5), QStringList{"fx_nokind"});
        // Apples is a delivery although no chapter file gives it a kind, while fx_deliver is one
        // through its kind. The other three show that neither being in chapter 1 nor having some
        // kind is enough.
        QVERIFY(discovery::delivery_type("apples") && discovery::delivery_type("fx_deliver"));
        QVERIFY(!discovery::delivery_type("park") && !discovery::delivery_type("cake") &&
                !discovery::delivery_type("fx_find"));
        QVERIFY(discovery::chapter_one("park") && !discovery::chapter_one("fx_find"));
    }

    // Replaces the prepared sandbox with one that has no files and was never started. Queries must
    // then answer with empty lists and ignored picks, even for an id that is a real quest
    // elsewhere.
    void no_course_no_quests() {
        game_ = std::make_unique<test_support::sandbox>();
        profile p;
        QVERIFY(discovery::tasks().isEmpty());
        QCOMPARE(discovery::inspect(p, "apples", "market", "red_apples").outcome, pick_outcome::ignored);
        QVERIFY(discovery::offered_at(p, "salon").isEmpty());
    }

    // The states are 0 offered, 1 accepted, 2 in the bag or on the ride, and 3 completed. Venue is
    // where the player stands; location and rule are the expected answers. The apples rows follow
    // a delivery through its places: salon at 0, market at 1, salon again at 2, and market at 3.
    void location_and_scene_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("venue");
        QTest::addColumn<QString>("location");
        QTest::addColumn<scene_rule>("rule");
        QTest::addRow("offered, at the giver") << "apples" << 0 << "salon"
                                               << "salon" << scene_rule::offer;
        QTest::addRow("accepted, at the giver") << "apples" << 1 << "salon"
                                                << "market" << scene_rule::walk_to_target;
        QTest::addRow("accepted, at the target") << "apples" << 1 << "market"
                                                 << "market" << scene_rule::objects;
        QTest::addRow("in the bag, at the target") << "apples" << 2 << "market"
                                                   << "salon" << scene_rule::return_to_giver;
        QTest::addRow("in the bag, at the giver") << "apples" << 2 << "salon"
                                                  << "salon" << scene_rule::deliver;
        QTest::addRow("completed") << "apples" << 3 << "market"
                                   << "market" << scene_rule::completed;
        QTest::addRow("kind deliver in the bag") << "fx_deliver" << 2 << "bakery"
                                                 << "bakery" << scene_rule::deliver;
        // The park quest uses state 2 for the ride, so unlike a delivery it stays at its target,
        // the bus, instead of going back to the giver.
        QTest::addRow("park on the ride") << "park" << 2 << "bus"
                                          << "bus" << scene_rule::routes;
        QTest::addRow("park accepted elsewhere") << "park" << 1 << "cafe"
                                                 << "bus" << scene_rule::walk_to_target;
        // Cake is neither a delivery nor a ride, so state 2 has no meaning for it. It must behave
        // as if accepted, with its objects still at the target, so that such a profile can go on.
        QTest::addRow("cake in a stray state 2") << "cake" << 2 << "cafe"
                                                 << "cafe" << scene_rule::objects;
        // Giver and target are the same venue here, so the board rule has to come from the quest
        // and not from where the player stands.
        QTest::addRow("board quest") << "sb_finish" << 1 << "southbank_books"
                                     << "southbank_books" << scene_rule::board;
    }
    void location_and_scene() {
        QFETCH(QString, id);
        QFETCH(int, state);
        QFETCH(QString, venue);
        QFETCH(QString, location);
        QFETCH(scene_rule, rule);
        profile p;
        // State 0 is left out of the profile, so the first row also checks that a missing entry
        // reads as 0.
        if (state) p.discovery.insert(id, state);
        QCOMPARE(discovery::state(p, id), state);
        QCOMPARE(discovery::location(p, id), location);
        QCOMPARE(discovery::scene(p, id, venue), rule);
        // A quest is listed at the place where it continues, and a completed one is not listed
        // even there.
        QCOMPARE(discovery::offered_at(p, location).contains(id), state != 3);
    }

    // Follows one delivery from offer to reward on a single profile. The order of the steps
    // matters, as each check relies on the state left by the calls before it.
    void apples_delivery() {
        profile p;
        QCOMPARE(discovery::speaking_venue(p, "apples"), QString("salon"));
        QCOMPARE(discovery::opening_clip(p, "apples"),
                 QString("modules/en-tr/speech/discovery_apples_offer.mp3"));
        // Nothing is picked before the quest is accepted.
        QCOMPARE(discovery::inspect(p, "apples", "market", "red_apples").outcome, pick_outcome::ignored);
        QVERIFY(p.accept_discovery("apples"));
        // The right object at the giver's venue is still ignored, because picks count only at the
        // target, the market.
        QCOMPARE(discovery::inspect(p, "apples", "salon", "red_apples").outcome, pick_outcome::ignored);

        // A wrong pick is told apart from an ignored one, yet it leaves the quest accepted so that
        // the player can try again.
        const auto wrong = discovery::inspect(p, "apples", "market", "green_apples");
        QCOMPARE(wrong.outcome, pick_outcome::wrong);
        QVERIFY(!wrong.inspected);
        QCOMPARE(discovery::state(p, "apples"), 1);

        // Here inspect itself moves the state from 1 to 2. The quest then leaves the market's list
        // and shows up at the salon, where the apples are handed over.
        const auto right = discovery::inspect(p, "apples", "market", "red_apples");
        QCOMPARE(right.outcome, pick_outcome::to_bag);
        QVERIFY(right.inspected);
        QCOMPARE(discovery::state(p, "apples"), 2);
        QCOMPARE(discovery::offered_at(p, "salon"), QStringList{"apples"});
        QVERIFY(!discovery::offered_at(p, "market").contains("apples"));

        // Finishing pays the 15 points set in quest_course and switches the opening clip from the
        // offer to the reply. After that the quest is offered nowhere at the salon and further
        // picks are ignored.
        QVERIFY(p.finish_discovery("apples"));
        QCOMPARE(p.points(), 15);
        QCOMPARE(discovery::scene(p, "apples", "salon"), scene_rule::completed);
        QCOMPARE(discovery::opening_clip(p, "apples"),
                 QString("modules/en-tr/speech/discovery_apples_reply.mp3"));
        QVERIFY(discovery::offered_at(p, "salon").isEmpty());
        QCOMPARE(discovery::inspect(p, "apples", "market", "red_apples").outcome, pick_outcome::ignored);
    }

    // The after column is the state once inspect has returned. A pick that completes a quest
    // leaves it at 1, because inspect only reports the outcome; finishing is a separate call. Only
    // a delivery or a ride moves to 2.
    void picks_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("object");
        QTest::addColumn<pick_outcome>("outcome");
        QTest::addColumn<bool>("inspected");
        QTest::addColumn<int>("after");
        QTest::addRow("cake: right pick completes")
            << "cake" << 1 << "chocolate_cake" << pick_outcome::complete << true << 1;
        QTest::addRow("park: the ride starts")
            << "park" << 1 << "route_12" << pick_outcome::park_ride << true << 2;
        // A ride can be started again from state 2, whereas a delivery already in the bag ignores
        // the same pick, as a later row shows.
        QTest::addRow("park: a new ride after a closed one")
            << "park" << 2 << "route_12" << pick_outcome::park_ride << true << 2;
        QTest::addRow("park: wrong route") << "park" << 1 << "route_8" << pick_outcome::wrong << false << 1;
        QTest::addRow("kind deliver goes to the bag")
            << "fx_deliver" << 1 << "red_novel" << pick_outcome::to_bag << true << 2;
        QTest::addRow("kind deliver already in the bag")
            << "fx_deliver" << 2 << "red_novel" << pick_outcome::ignored << false << 2;
        QTest::addRow("other kind completes")
            << "fx_find" << 1 << "red_roses" << pick_outcome::complete << true << 1;
        QTest::addRow("board option")
            << "sb_finish" << 1 << "finish_2045" << pick_outcome::complete << true << 1;
        QTest::addRow("wrong board option")
            << "sb_finish" << 1 << "finish_2030" << pick_outcome::wrong << false << 1;
        // The right object counts as inspected, but without a kind there is no rule for ending the
        // quest, so the state stays at 1.
        QTest::addRow("later chapter without a kind")
            << "fx_nokind" << 1 << "library_clock" << pick_outcome::not_completable << true << 1;
        QTest::addRow("completed") << "cake" << 3 << "chocolate_cake" << pick_outcome::ignored << false << 3;
    }
    void picks() {
        QFETCH(QString, id);
        QFETCH(int, state);
        QFETCH(QString, object);
        QFETCH(pick_outcome, outcome);
        QFETCH(bool, inspected);
        QFETCH(int, after);
        profile p;
        p.discovery.insert(id, state);
        // The venue is always the quest's own target, so the rows differ only in quest, state and
        // object. Picks at other venues are covered in apples_delivery.
        const auto r = discovery::inspect(p, id, discovery::find(id).target, object);
        QCOMPARE(r.outcome, outcome);
        QCOMPARE(r.inspected, inspected);
        QCOMPARE(discovery::state(p, id), after);
        // No row may record a reward, not even those with the complete outcome.
        QVERIFY(p.discovery_rewards.isEmpty());
    }

    void recordings() {
        QCOMPARE(discovery::clip("park", "reply"), QString("modules/en-tr/speech/discovery_park_reply.mp3"));
        // The two calls cover both voices: 0 ends in the female recording and 21 in the male one.
        QCOMPARE(discovery::answer("accept", 0),
                 QString("modules/en-tr/speech/discovery_accept_answer_female.mp3"));
        QCOMPARE(discovery::answer("cake", 21),
                 QString("modules/en-tr/speech/discovery_cake_answer_male.mp3"));
    }

    // Without an object the body has no "object" key at all, rather than an empty one. The whole
    // objects are compared, so an extra key would fail too.
    void events() {
        QCOMPARE(discovery::event_body("apples", "inspect", "red_apples"),
                 (QJsonObject{{"quest", "apples"}, {"event", "inspect"}, {"object", "red_apples"}}));
        QCOMPARE(discovery::event_body("park", "arrive"),
                 (QJsonObject{{"quest", "park"}, {"event", "arrive"}}));
    }

    void objects() {
        // The fixed table holds just these two venues, yet objects_for must answer for all sixteen
        // below.
        QCOMPARE(discovery::OBJECTS.keys(), QStringList({"cafe", "market"}));
        const QStringList venues{"market",          "cafe",
                                 "bakery",          "bookshop",
                                 "florist",         "museum",
                                 "postoffice",      "cycle",
                                 "glasshouse",      "lily_pond",
                                 "clothes",         "hillcrest_library",
                                 "southbank_books", "shambles_chocolate",
                                 "shambles_tailor", "shambles_antiques"};
        // Ids are collected over all venues, so one used twice fails even when the two are in
        // different places. Fourteen venues with three objects and two with two make 46 distinct
        // ids.
        QSet<QString> seen;
        for (const auto &v : venues) {
            const auto list = discovery::objects_for(v);
            QCOMPARE(list.size(), v == "glasshouse" || v == "lily_pond" ? 2 : 3);
            for (const auto &o : list) {
                QVERIFY2(!seen.contains(o.id), qPrintable(o.id));
                seen.insert(o.id);
                // The whole rectangle must lie within the 1600 by 900 scene, not just its corner.
                QVERIFY(QRect(0, 0, 1600, 900).contains(o.rect));
                QVERIFY(!o.name_en.isEmpty() && !o.name_tr.isEmpty());
            }
        }
        QVERIFY(discovery::objects_for("salon").isEmpty());
        QCOMPARE(discovery::objects_for("cafe").at(2).rect, QRect(626, 266, 78, 30));
        // The chapter-1 quests' things are there to be found (the park's is a route).
        for (const auto &q : discovery::CHAPTER_ONE) {
            // The routes are added for every quest, so one check serves both the quests with an
            // object at their target and the park, whose object is route_12.
            QStringList ids;
            for (const auto &o : discovery::objects_for(q.target))
                ids.append(o.id);
            for (const auto &r : discovery::ROUTES)
                ids.append(r.id);
            QVERIFY2(ids.contains(q.object), q.id);
        }
    }

    // The rows pin the edges of the clickable areas: left and top belong to an object, right and
    // bottom do not. An empty string means that nothing was hit.
    void object_at_data() {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QString>("object");
        QTest::addRow("top-left corner is inside") << QPointF(32, 420) << "red_apples";
        QTest::addRow("right edge is outside") << QPointF(122, 470) << "";
        QTest::addRow("overlap goes to the one on top") << QPointF(115, 422) << "green_apples";
        QTest::addRow("bottom edge is outside") << QPointF(1500, 565) << "";
        // Fractional points must be compared as they are. Rounding 564.5 would give 565, which the
        // row above places outside the bottom edge.
        QTest::addRow("inside the bread") << QPointF(1584.5, 564.5) << "bread";
    }
    void object_at() {
        QFETCH(QPointF, point);
        QFETCH(QString, object);
        QCOMPARE(discovery::object_at("market", point), object);
    }

    void routes_and_boards() {
        QStringList route_ids;
        for (const auto &r : discovery::ROUTES)
            route_ids.append(r.id);
        // The order of the routes is fixed as well, since the next check reads route_12's name by
        // its index, 1.
        QCOMPARE(route_ids, QStringList({"route_8", "route_12", "route_21"}));
        QCOMPARE(discovery::ROUTES.at(1).name, QString("12 · Çınar Parkı"));
        QCOMPARE(discovery::BOARDS.size(), 10);
        for (const auto &b : discovery::BOARDS)
            QCOMPARE(b.options.size(), 3);
        const auto budget = discovery::board_for("sb_budget");
        QCOMPARE(budget.prompt("en"), QString("Combine the clues and choose the suitable option."));
        // The third option adds up as its text says, 7 + 5 = 12, and the full text is compared,
        // currency signs included.
        QCOMPARE(budget.options.at(2).text, QString("Kitap ₺7 + Resim ₺5 · Toplam ₺12"));
        // A quest without a board gets an empty value, as with an unknown quest in find.
        QVERIFY(discovery::board_for("apples").empty());
    }

    // Several rows pair an id that has a place of its own with another of the same prefix:
    // sb_postcard against sb_finish, and yk_owner against yk_scarf. Ids such as garden_meeting are
    // not in quest_course, so a position must be found without a quest record. The last two rows
    // show the fallbacks, which differ between chapter 1 and later chapters.
    void panel_positions_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QPoint>("position");
        QTest::addRow("park") << "park" << QPoint(24, 475);
        QTest::addRow("garden meeting") << "garden_meeting" << QPoint(24, 475);
        QTest::addRow("hillcrest") << "hillcrest_collect" << QPoint(24, 500);
        QTest::addRow("sb postcard") << "sb_postcard" << QPoint(820, 650);
        QTest::addRow("other sb") << "sb_finish" << QPoint(24, 500);
        QTest::addRow("yk owner") << "yk_owner" << QPoint(24, 530);
        QTest::addRow("other yk") << "yk_scarf" << QPoint(820, 650);
        QTest::addRow("later chapter") << "fx_find" << QPoint(850, 650);
        QTest::addRow("chapter 1") << "apples" << QPoint(24, 650);
    }
    void panel_positions() {
        QFETCH(QString, id);
        QFETCH(QPoint, position);
        QCOMPARE(discovery::panel_position(id), position);
    }
};

// The guiless main starts only a core application, so the tests run without a display. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(test_discovery)
#include "test_discovery.moc"
