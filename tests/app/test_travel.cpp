// The root's travel flows: walking up to a walker and the street chat with its topics and
// recordings, walking up to a player fed to the town, the destinations page and its refusals, a
// bus journey, and the garden gate both ways with its lock.
#include "tests/app/app_fixture.h"

#include "activities/speech.h"
#include "content/chapter_content.h"
#include "content/content.h"
#include "content/module_manager.h"
#include "tests/support/street_lines.h"
#include "town/avatar_catalog.h"
#include "town/town_v2.h"
#include "town/travel_overlays.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using app_test::game;
using test_support::exchange;
using test_support::walkers;

namespace {

// Street lines for chapters 1 to 3 in the chapter files of the game's resource tree.
void put_street_lines(game &g) {
    auto file = [](std::initializer_list<const char *> keys) {
        QJsonObject street;
        for (const char *k : keys)
            street.insert(QLatin1String(k), walkers(QLatin1String(k)));
        return QJsonDocument(QJsonObject{{QStringLiteral("street"), street}}).toJson();
    };
    test_support::write_file(g.box.res() + QStringLiteral("/data/chapter2.json"),
                             file({"maple", "riverside"}));
    test_support::write_file(g.box.res() + QStringLiteral("/data/chapter3.json"), file({"oakwood"}));
    chapter_content::reset();
}

void move_to_chapter(game &g, int n) {
    content::set_chapter(n);
    g.root->profile->chapter = n;
    g.root->town->configure_chapter();
    g.root->town->player = content::spawn_for(n);
    g.root->build_ui();
    g.frames(1);
}

// Chapters 2 and 3 open and the learner in one of them.
void open_to_chapter(game &g, int n) {
    g.root->profile->set_chapter_unlocked(2, true);
    g.root->profile->set_chapter_unlocked(3, true);
    move_to_chapter(g, n);
}

// Clicks the walker and lets the player walk up to it.
void chat_with(game &g, int walker) {
    g.root->town->npc_wait[size_t(walker)] = 1000; // keep it in place for the click
    g.click(g.root->town->npc_positions[size_t(walker)] + QPointF(0, -60));
    for (int i = 0; i < 60 * 30 && g.root->active_tab != QLatin1String("street_chat"); ++i)
        g.frames(1);
    g.frames(2);
}

} // namespace

class test_travel : public QObject {
    Q_OBJECT

  private slots:
    void street_chat_topics_replies_and_recordings() {
        game g;
        g.enter_town();
        put_street_lines(g);
        town_v2 &town = *g.root->town;
        g.root->profile->avatar = 2;  // female learner
        town.walker_avatars = {3, 5}; // both walkers male
        const QByteArray tone =
            test_support::read_file(QStringLiteral(KELVANO_TEST_FIXTURES "/speech/tone_300ms.mp3"));
        for (const char *name : {"say_male", "answer_female", "reply_male"})
            test_support::write_file(
                g.box.res() +
                    QStringLiteral("/modules/en-tr/speech/street_maple_1_0_%1.mp3").arg(QLatin1String(name)),
                tone);
        QSignalSpy started(g.root->voice, &speech::line_started);

        chat_with(g, 5);
        QCOMPARE(g.root->active_tab, QStringLiteral("street_chat"));
        QCOMPARE(town.approach.kind, QStringLiteral("bot")); // the met approach outlives the tab change
        QVERIFY(town.locked);
        // Chapter 1 reads chapter 2's file under "maple"; walker 5 is its second entry, topic 0 first.
        QVERIFY(g.shows(QStringLiteral("maple 1 0 say")));
        QVERIFY(g.shows(QStringLiteral("Neighbour · BOT")));
        QVERIFY(g.shows(QStringLiteral("Small talk · Practice without points")));
        const QString speech = module_manager::asset(QStringLiteral("speech/"));
        g.seconds(0.5);
        QCOMPARE(started.value(0).value(0).toString(),
                 speech + QStringLiteral("street_maple_1_0_say_male.mp3"));

        // The meanings are hidden until asked for.
        QVERIFY(!g.shows(QStringLiteral("maple 1 0 tr")));
        g.button(QStringLiteral("Meaning"))->click();
        QVERIFY(g.shows(QStringLiteral("maple 1 0 tr")));
        g.button(QStringLiteral("Reply meaning"))->click();
        QVERIFY(g.shows(QStringLiteral("maple 1 0 answer_tr")));

        // Replying shows the walker's response, the learner's line and the way back; the learner's
        // line is in the learner's voice, the walker's in the walker's.
        g.root->answer_buttons.value(0)->click();
        g.frames(2);
        QVERIFY(g.shows(QStringLiteral("maple 1 0 reply")));
        QVERIFY(g.shows(QStringLiteral("maple 1 0 answer")));
        QVERIFY(g.button(QStringLiteral("▶ Hear my reply")) || g.button(QStringLiteral("↻ Hear my reply")));
        QStringList expected{speech + QStringLiteral("street_maple_1_0_answer_female.mp3"),
                             speech + QStringLiteral("street_maple_1_0_reply_male.mp3")};
        g.seconds(1);
        QStringList played;
        for (const auto &call : started)
            played.append(call.value(0).toString());
        QCOMPARE(played.mid(1), expected);
        g.button(QStringLiteral("Reply meaning"))->click();
        QVERIFY(g.shows(QStringLiteral("maple 1 0 answer_tr")));
        QCOMPARE(g.root->profile->points(), 0); // small talk scores nothing

        // The bubbles keep to their layout rules: the walker's above its head, the learner's
        // beside the pair.
        QVERIFY(g.root->npc_bubble && g.root->player_bubble);
        QVERIFY(g.root->npc_bubble->y() >= 120 && g.root->npc_bubble->y() <= 500);
        QVERIFY(g.root->player_bubble->y() >= 410);

        g.button(QStringLiteral("See you · Back to town"))->click();
        g.frames(1);
        QCOMPARE(g.root->active_tab, QStringLiteral("quests"));
        QVERIFY(!town.approach.active());
        QVERIFY(town.npc_wait[5] > 0.3);

        // The next chat with the same walker shows its other topic; walker 4 keeps its own count.
        chat_with(g, 4);
        QVERIFY(g.shows(QStringLiteral("maple 0 0 say")));
        g.key(Qt::Key_Escape);
        chat_with(g, 5);
        QVERIFY(g.shows(QStringLiteral("maple 1 1 say")));
        g.key(Qt::Key_Escape);
        chat_with(g, 5);
        QVERIFY(g.shows(QStringLiteral("maple 1 0 say")));
        QCOMPARE(g.root->street_visits.value(QStringLiteral("1:5")), 3);
    }

    void unreachable_walkers_and_players() {
        game g;
        g.enter_town();
        put_street_lines(g);
        town_v2 &town = *g.root->town;

        // Every cell but the player's is solid: nobody can be reached.
        const QPoint here = town_map::cell(town.player);
        for (int y = 0; y < town_map::ROWS; ++y)
            for (int x = 0; x < town_map::COLUMNS; ++x)
                town.grid.set_solid(x, y, QPoint(x, y) != here);
        g.root->open_street_chat(5);
        QCOMPARE(g.toast(), QStringLiteral("Cannot reach that neighbour right now."));
        QVERIFY(!town.approach.active());
        QCOMPARE(g.root->active_tab, QStringLiteral("quests"));

        // A player fed to the town who cannot be reached, and one who is not there at all.
        peer_record peer;
        peer.uid = 7;
        peer.x = 900;
        peer.y = 700;
        town.set_online_players({peer});
        g.frames(1);
        g.root->approach_peer(7);
        QCOMPARE(g.toast(), QStringLiteral("The player may have moved away. Try again."));
        g.root->notify(QString());
        g.root->approach_peer(99);
        QCOMPARE(g.toast(), QStringLiteral("The player may have moved away. Try again."));

        // Reachable again, the walk starts; the player leaving the room brings the later notice.
        town.configure_chapter();
        g.root->approach_peer(7);
        QVERIFY(town.approach.pending);
        town.set_online_players({});
        g.frames(2);
        QCOMPARE(g.toast(), QStringLiteral("Cannot reach them right now. You can try again."));

        // Walking up refused under the picker.
        g.root->show_avatar_picker(true);
        g.root->open_street_chat(4);
        QVERIFY(!town.approach.active());
        // Indices other than the two walkers are no walkers.
        g.root->close_avatar_picker();
        g.root->open_street_chat(2);
        QVERIFY(!town.approach.active());
    }

    void destinations_page() {
        game g;
        g.enter_town();
        profile &p = *g.root->profile;
        open_to_chapter(g, 2);

        // From a venue that is not a stop: only the heading and the way to the assistant.
        g.root->current_venue = QStringLiteral("bakery");
        g.root->show_tab(QStringLiteral("destinations"));
        QVERIFY(g.shows(QStringLiteral("Bus journeys between neighbourhoods")));
        QVERIFY(g.shows(QStringLiteral("Visit the bus stop assistant to travel.")));
        QVERIFY(!g.shows(QStringLiteral("You are here")));

        g.root->current_venue = QStringLiteral("station");
        g.root->show_tab(QStringLiteral("destinations"));
        QVERIFY(g.shows(QStringLiteral("2 · ") + content::name_for(2)));
        QVERIFY(g.shows(QStringLiteral("You are here")));
        QVERIFY(g.button(content::name_for(1) + QStringLiteral(" · Board bus →")));
        QVERIFY(g.button(content::name_for(3) + QStringLiteral(" · Board bus →")));
        // The garden is not on the line; chapter 5 waits for chapter 3's venues, with their ticks.
        QVERIFY(!g.shows(content::name_for(4)));
        QVERIFY(!g.button(content::name_for(5) + QStringLiteral(" · Board bus →")));
        QVERIFY(
            g.shows(QStringLiteral("Complete all four normal tasks in %1 first.").arg(content::name_for(3))));
        p.completed = {content::chapter_ids(3).at(1)};
        g.root->show_tab(QStringLiteral("destinations"));
        const QString name3 = content::name_for(3);
        QVERIFY(g.shows(QStringLiteral("○ ") + name3 + QStringLiteral(" · ")));
        QVERIFY(g.shows(QStringLiteral("✓ ") + name3 + QStringLiteral(" · ")));
        QVERIFY(g.shows(QStringLiteral("Progress is saved to your account.")));

        // Refused journeys do nothing and show nothing.
        for (int target : {2, 4, 5, 9, 0, -1}) {
            g.root->start_chapter_trip(target);
            QVERIFY2(!g.root->chapter_travelling, qPrintable(QString::number(target)));
            QVERIFY(!g.root->journey);
        }
        // Only from the destinations page.
        g.root->show_tab(QStringLiteral("tasks"));
        g.root->start_chapter_trip(3);
        QVERIFY(!g.root->chapter_travelling);
    }

    // A chapter changed in place (the sign-in's sync) is not drawn before its street and people are
    // made; they are set making by the question itself. A street picture the tree lacks is not
    // waited for (the ground is drawn).
    void a_chapter_changed_in_place_is_ready_once_its_pictures_are_made() {
        game g;
        g.enter_town();
        content::set_chapter(6);
        g.root->profile->chapter = 6;
        g.root->town->configure_chapter();
        QTRY_VERIFY(g.root->art().scene_ready(*g.root->town));
        g.frames(2);
        QVERIFY(g.root->art().background_ready(6));
    }

    void bus_journey_from_chapter_two_to_three() {
        game g;
        g.enter_town();
        open_to_chapter(g, 2);
        g.root->current_venue = QStringLiteral("station");
        g.root->show_tab(QStringLiteral("destinations"));
        g.button(content::name_for(3) + QStringLiteral(" · Board bus →"))->click();

        QVERIFY(g.root->chapter_travelling);
        QVERIFY(g.root->journey && g.root->journey->isVisible());
        QVERIFY(g.root->town->locked);
        QCOMPARE(g.root->journey->journey.next_stop_text(),
                 QStringLiteral("Next stop: ") + content::name_for(3));
        // Nothing under the overlay answers: no walk, no tab.
        const QPointF before = g.root->town->player;
        g.click({300, 700});
        g.root->show_tab(QStringLiteral("tasks"));
        g.frames(60);
        QCOMPARE(g.root->town->player, before);
        QCOMPARE(g.root->active_tab, QStringLiteral("destinations"));
        // The destination's people were set decoding at boarding, so arriving waits on none of them.
        const std::vector<int> people = g.root->arrival_people;
        QCOMPARE(int(people.size()), 7);
        QVERIFY(g.root->art().people_ready(people));

        // The arrival is made under the overlay: once it goes, no frame shows the old page or the old
        // chapter's frame over the new street.
        const QString brand3 = QLocale(QLocale::Turkish).toUpper(content::name_for(3));
        for (int i = 0; i < 60 * 7 && g.root->journey; ++i) {
            g.frames(1);
            if (g.root->journey && g.root->journey->isVisible()) continue;
            QVERIFY(!g.shows(QStringLiteral("Bus journeys between neighbourhoods")));
            QVERIFY(g.shows(brand3));
        }
        QCOMPARE(content::chapter(), 3);
        QVERIFY(!g.root->chapter_travelling);
        QVERIFY(!g.root->journey);
        QCOMPARE(g.root->active_tab, QStringLiteral("quests"));
        QVERIFY(g.root->current_venue.isEmpty());
        QCOMPARE(g.root->town->player, content::spawn_for(3));
        QCOMPARE(g.root->town->walker_avatars[0], people[1]);
        QCOMPARE(g.root->town->walker_avatars[1], people[2]);
        QVERIFY(!g.root->town->locked);
        QCOMPARE(g.toast(), QStringLiteral("New stop: ") + content::name_for(3));
        QCOMPARE(g.saved().value(QStringLiteral("chapter")).toInt(), 3);
        // A late second arrival changes nothing.
        g.root->finish_chapter_trip(1);
        QCOMPARE(content::chapter(), 3);
    }

    void garden_gate_both_ways() {
        game g;
        g.enter_town();
        profile &p = *g.root->profile;
        open_to_chapter(g, 3);
        town_v2 &town = *g.root->town;

        // Locked: the notice, and the learner stays on the gate point in chapter 3.
        town.player = town.gate_point();
        g.root->_open_venue(QStringLiteral("garden_gate"));
        QCOMPARE(g.toast(),
                 QStringLiteral("The garden gate is locked. Complete the normal tasks in all three "
                                "neighbourhoods first. Words and discoveries are optional."));
        QCOMPARE(content::chapter(), 3);
        QVERIFY(!g.root->chapter_travelling);

        QCOMPARE(town.player, town.gate_point());
        p.set_chapter_unlocked(4, true);
        g.root->_open_venue(QStringLiteral("garden_gate"));
        QVERIFY(g.root->chapter_travelling);
        QVERIFY(g.root->gate_cover);
        QCOMPARE(g.root->gate_cover->caption(), QStringLiteral("Walking through the garden gate…"));
        g.seconds(0.2);
        QVERIFY(g.root->gate_cover->opacity() > 0.1 && g.root->gate_cover->opacity() < 1);
        g.seconds(0.3); // faded out: the garden behind the cover
        QCOMPARE(content::chapter(), 4);
        QCOMPARE(town.player, content::spawn_for(4));
        QCOMPARE(town.facing, QPointF(1, 0));
        QVERIFY(!g.root->chapter_travelling);
        QVERIFY(g.root->gate_cover);
        g.seconds(0.6);
        QVERIFY(!g.root->gate_cover);
        QCOMPARE(g.toast(),
                 QStringLiteral("Botanical garden: explore the guide, glasshouse, pond and picnic lawn."));
        QCOMPARE(g.saved().value(QStringLiteral("chapter")).toInt(), 4);

        // The garden's conversations keep their corners whatever size the bubbles take.
        g.root->_open_venue(QStringLiteral("lily_pond"));
        g.frames(3);
        QCOMPARE(g.root->npc_bubble->pos(), QPoint(1050, 170));
        QCOMPARE(g.root->player_bubble->pos(), QPoint(240, 420));
        g.key(Qt::Key_Escape);

        // Leaving needs no unlock.
        p.set_chapter_unlocked(4, false);
        town.player = town.gate_point();
        g.root->_open_venue(QStringLiteral("garden_gate"));
        g.seconds(2);
        QCOMPARE(content::chapter(), 3);
        QCOMPARE(town.player, QPointF(170, 490));
        QCOMPARE(town.facing, QPointF(1, 0));
        QCOMPARE(g.toast(), QStringLiteral("You returned to Çamlık through the garden gate."));

        // No gate elsewhere.
        move_to_chapter(g, 2);
        g.root->_open_venue(QStringLiteral("garden_gate"));
        QVERIFY(!g.root->chapter_travelling);
        QCOMPARE(content::chapter(), 2);
    }

    void stops_offer_the_destinations() {
        game g;
        g.enter_town();
        g.root->_open_venue(QStringLiteral("bus"));
        QAbstractButton *travel = g.button(QStringLiteral("Travel to another neighbourhood →"));
        QVERIFY(travel);
        travel->click();
        QCOMPARE(g.root->active_tab, QStringLiteral("destinations"));
        QCOMPARE(g.root->current_venue, QStringLiteral("bus"));
        QVERIFY(g.shows(QStringLiteral("You are here")));
        g.key(Qt::Key_Escape);
        g.root->_open_venue(QStringLiteral("market"));
        QVERIFY(!g.button(QStringLiteral("Travel to another neighbourhood →")));
    }
};

QTEST_MAIN(test_travel)
#include "test_travel.moc"
