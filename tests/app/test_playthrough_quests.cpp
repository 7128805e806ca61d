// Quests and word practice played through the window by the QA script driver on the game as built:
// the "apples" delivery with its events, a notice-board quest, the park route ride (also closed
// half-way), a word that gets mastered, and the walks and picks that must do nothing.
#include "activities/discovery.h"
#include "activities/speech.h"
#include "activities/word_game.h"
#include "content/chapter_content.h"
#include "content/content.h"
#include "content/module_manager.h"
#include "platform/resource_tree.h"
#include "tests/app/built_game.h"
#include "town/town_v2.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

namespace {

// Takes the rectangle from the game's own object list, so the scripted click follows the object if
// its place in the scene changes. An id that matches nothing gives a null rectangle without any
// message here.
QRect object_rect(const QString &venue, const QString &id) {
    for (const auto &o : discovery::objects_for(venue))
        if (o.id == id) return o.rect;
    return {};
}

// Same search by id as object_rect, for the English name. An unknown id gives an empty string,
// which would turn the expected line into "You picked: . That is another option."
QString object_name(const QString &venue, const QString &id) {
    for (const auto &o : discovery::objects_for(venue))
        if (o.id == id) return o.name_en;
    return {};
}

// Builds the text that entries of g.events are compared with: the event name, a space and the body
// as compact JSON. The body comes from discovery::event_body, so these comparisons check which
// events were sent and in what order, not how the body is laid out. Events without an object, such
// as accept and deliver, leave the last argument empty.
QString quest_event(const QString &quest, const QString &event, const QString &object = QString()) {
    return QStringLiteral("quest_event ") +
           QString::fromUtf8(
               QJsonDocument(discovery::event_body(quest, event, object)).toJson(QJsonDocument::Compact));
}

// Every chapter up to n open, and the learner in chapter n.
std::function<void(profile &)> in_chapter(int n) {
    // The lambda holds its own copy of n, so it stays valid after in_chapter has returned and
    // built_game calls it on the profile.
    return [n](profile &p) {
        // Starts at 2, so in_chapter(1) unlocks nothing and only sets the current chapter;
        // in_chapter(2) runs the body once, for chapter 2.
        for (int c = 2; c <= n; ++c)
            p.set_chapter_unlocked(c, true);
        p.chapter = n;
    };
}

} // namespace

// Every slot builds its own built_game, optionally with a function that prepares the profile, so
// no progress leaks from one test to the next. Longer scenarios go through play, which returns a
// list of failures that must be empty; the others call the root directly to stop at an exact
// moment. Afterwards the tests compare the profile and g.events, the record of what the game sent.
class test_playthrough_quests : public QObject {
    Q_OBJECT
  private slots:
    void apples_delivery() {
        built_game g;
        // QSKIP leaves the slot at once and reports it as skipped, not failed, so nothing below
        // runs without a course.
        if (!g.available) QSKIP("the course pack is not built");
        // The script is joined from several literals because the two object clicks are computed
        // from rectangles. Each arg chain binds to its own literal before the plus signs apply, so
        // the numbering starts again in every piece: %1 is the quest title here, the picked
        // object's name in the next literal, and the title again in the last.
        const QString script =
            QStringLiteral("click_text Tasks\n"
                           "expect_text ★ %1 · +15\n"
                           "expect_text New quest: meet the bot →\n"
                           "click_text ← Back to town\n"
                           "click %2 %3\n"
                           "wait 12\n"
                           "click_text ★ Discovery quest · +15 points\n"
                           "expect_text A new town quest!\n"
                           "expect_text Discovery reward: +15 points\n"
                           "click_text Accept quest\n"
                           "expect_text Quest accepted. Now visit the next stop.\n"
                           "click_text Walk to the destination →\n"
                           "wait 12\n"
                           "expect_text Gold outlines mark objects you can inspect.\n"
                           "screenshot quest_market\n")
                .arg(discovery::find(QStringLiteral("apples")).title_en)
                .arg(content::venue(QStringLiteral("salon")).door.x())
                .arg(content::venue(QStringLiteral("salon")).door.y()) +
            built_game::click_at(object_rect(QStringLiteral("market"), QStringLiteral("green_apples"))) +
            // A wrong pick says what was picked.
            QStringLiteral("expect_text You picked: %1. That is another option.\n")
                .arg(object_name(QStringLiteral("market"), QStringLiteral("green_apples"))) +
            built_game::click_at(object_rect(QStringLiteral("market"), QStringLiteral("red_apples"))) +
            QStringLiteral("expect_text The requested item is in your bag.\n"
                           "expect_profile course_progress/en-tr/discovery/apples 2\n"
                           "click_text Return to the quest giver →\n"
                           "wait 12\n"
                           "click_text Deliver the requested items\n"
                           "expect_text Discovery complete! +15 points\n"
                           "expect_text ✓ Discovery complete. Each reward is earned once.\n"
                           "expect_profile course_progress/en-tr/discovery/apples 3\n"
                           "expect_profile course_progress/en-tr/discovery_rewards [\"apples\"]\n"
                           "click_text More discoveries →\n"
                           "expect_text ✓ %1 · +15\n")
                .arg(discovery::find(QStringLiteral("apples")).title_en);
        // Checked before anything else, so that a script that broke off is reported with its own
        // messages and not as a puzzling difference in events or points.
        const QStringList failures = g.play(script);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        // The wrong pick sent nothing.
        QCOMPARE(g.events,
                 QStringList({quest_event("apples", "accept"), quest_event("apples", "inspect", "red_apples"),
                              quest_event("apples", "deliver")}));
        // The profile was not prepared, so the whole total is this one reward of 15; neither the
        // wrong pick nor accepting the quest may add to it.
        QCOMPARE(g.root->profile->points(), 15);
        QVERIFY(QFile::exists(g.save.filePath(QStringLiteral("quest_market.png"))));
        keep_screenshot(g, QStringLiteral("quest_market.png"), QStringLiteral("quest.png"));
    }

    // The board at the station answers the bookshop's question; the keeper's bubble offers it.
    void board_quest() {
        built_game g(in_chapter(2));
        if (!g.available) QSKIP("the course pack is not built");
        const discovery::quest_record q = discovery::find(QStringLiteral("museum_platform"));
        // The script clicks at the door of q.source. Pinning the source here makes a change in the
        // quest's content fail with a clear message instead of somewhere inside the script.
        QCOMPARE(q.source, QStringLiteral("bookshop"));
        const content::venue_record giver = content::venue(q.source);
        // Both departures used here leave at 10:30, so the time alone does not decide: Sahil from
        // Peron 3 is refused and Müze from Peron 2 is right. The state goes straight to 3 after
        // that pick, with no walk back to the giver. %3 stands in two places, and one arg call
        // fills both with the quest's points.
        const QString script =
            QStringLiteral("click %1 %2\nwait 12\n"
                           "click_text ★ Discovery quest · +%3 points\n"
                           "click_text Accept quest\n"
                           "click_text Walk to the destination →\n"
                           "wait 14\n"
                           "expect_text Departure board · Read the time and platform together.\n"
                           "click_text Sahil · 10:30 · Peron 3\n"
                           "expect_text You picked: Sahil · 10:30 · Peron 3. That is another option.\n"
                           "screenshot quest_board\n"
                           "click_text Müze · 10:30 · Peron 2\n"
                           "expect_text Discovery complete! +%3 points\n"
                           "expect_profile course_progress/en-tr/discovery/museum_platform 3\n")
                .arg(giver.door.x())
                .arg(giver.door.y())
                .arg(q.points);
        const QStringList failures = g.play(script);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        // A quest that is not a delivery has no event of its own after the right pick.
        QCOMPARE(g.events, QStringList({quest_event("museum_platform", "accept"),
                                        quest_event("museum_platform", "inspect", "museum_1030_2")}));
    }

    // Begins with the quest already at state 1, so the Tasks page offers to continue it and the
    // script has no accept step. The right route moves the state to 2 while the bus is still to
    // arrive; only the arrival makes it 3. The last steps open the stop itself, which must still
    // show 0 of 4 conversations.
    void park_ride() {
        built_game g([](profile &p) { p.discovery.insert(QStringLiteral("park"), 1); });
        if (!g.available) QSKIP("the course pack is not built");
        const content::venue_record stop = content::venue(QStringLiteral("bus"));
        const QString script = QStringLiteral("click_text Tasks\nclick_text Continue quest →\nwait 14\n"
                                              "expect_text Which route goes to the park?\n"
                                              "click_text 8 · Town Centre\nexpect_text You picked: 8 · Town "
                                              "Centre. That is another option.\n"
                                              "click_text 12 · Çınar Parkı\n"
                                              "expect_text You found route 12 to the park!\n"
                                              "expect_profile course_progress/en-tr/discovery/park 2\n"
                                              "tick 30\n"
                                              "click_text Tasks\n"
                                              "wait 8\n"
                                              "expect_text Park route completed! +20 discovery points.\n"
                                              "expect_profile course_progress/en-tr/discovery/park 3\n"
                                              "click %1 %2\nwait 3\n"
                                              "expect_text 0 / 4 conversations\n")
                                   .arg(stop.door.x())
                                   .arg(stop.door.y());
        const QStringList failures = g.play(script);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        // Only the last event is compared, so this check says nothing about those sent for the
        // picks before it. It needs a list that is not empty, which is one reason the script's
        // failures are checked first.
        QCOMPARE(g.events.last(), quest_event("park", "arrive"));
        // The quest's ride is not the stop's visit.
        QVERIFY(!g.root->profile->completed.contains(QStringLiteral("bus")));
        // Exactly the 20 points of the route quest: had the ride also counted as a visit to the
        // stop, the total could differ.
        QCOMPARE(g.root->profile->points(), 20);
    }

    // Closed during the ride: the quest stays at 2 and the stop offers the routes again.
    void park_ride_cut_short() {
        // Declared outside the inner block so that the copied profile outlives the first game,
        // which is gone before the second one starts.
        QTemporaryDir kept;
        {
            built_game g([](profile &p) { p.discovery.insert(QStringLiteral("park"), 1); });
            if (!g.available) QSKIP("the course pack is not built");
            // Direct calls instead of a script: no frames are asked for between the pick and the
            // copy of the save, so the bus is certain to be still under way.
            g.root->open_discovery(QStringLiteral("park"), QStringLiteral("bus"));
            g.root->inspect_discovery(QStringLiteral("route_12"));
            // A trip_time of zero or more means that a ride is running.
            QVERIFY(g.root->town->trip_time >= 0);
            // Quests cannot be opened or walked to while the bus runs.
            g.root->walk_discovery(QStringLiteral("park"));
            g.root->open_discovery(QStringLiteral("park"), QStringLiteral("bus"));
            // The tab staying on quests is the sign that neither of the two calls above had any
            // effect.
            QCOMPARE(g.root->active_tab, QStringLiteral("quests"));
            // Writes out what is still waiting to be saved, so that the file copied next holds
            // state 2 and not an earlier one. Copying while the game is still alive stands for
            // closing it in the middle of the ride.
            g.root->saves.flush();
            QVERIFY(QFile::copy(g.save.filePath(QStringLiteral("profile.json")),
                                kept.filePath(QStringLiteral("profile.json"))));
        }
        // Reading inside a lambda closes the file before the second game is built.
        const QByteArray saved = [&] {
            QFile f(kept.filePath(QStringLiteral("profile.json")));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        // The empty first argument means that no function prepares this profile, so the state
        // checked below can come only from the saved bytes.
        built_game again({}, saved);
        // A requirement here and not a skip, because the first game has already shown that the
        // course is there.
        QVERIFY(again.available);
        QCOMPARE(discovery::state(*again.root->profile, QStringLiteral("park")), 2);
        again.root->open_discovery(QStringLiteral("park"), QStringLiteral("bus"));
        QVERIFY(again.root->quest.discovery_layer);
        // The same route is picked a second time, now from state 2. The ride has to start again
        // and still belong to the quest, or a learner who closed the game on the bus could not
        // finish it.
        again.root->inspect_discovery(QStringLiteral("route_12"));
        QVERIFY(again.root->town->trip_time >= 0);
        QVERIFY(again.root->quest.discovery_trip);
    }

    void word_mastered() {
        // Every level-1 word but one mastered, the last one twice right already.
        QString last_id, last_meaning;
        // Fills last_id and last_meaning by reference while the game is being built, so both are
        // ready when the script below is put together.
        built_game g([&](profile &p) {
            const QList<word_game::word_entry> words = word_game::words();
            for (const auto &w : words)
                if (w.level == 1) p.word_progress.insert(w.id, {3, 0});
            // Each match overwrites the one before, so the last level-1 word in list order
            // remains.
            for (const auto &w : words)
                if (w.level == 1) last_id = w.id, last_meaning = w.meaning;
            // Replaces the 3 stored by the first loop with a 2, which leaves this word one right
            // answer short of mastery.
            p.word_progress.insert(last_id, {2, 0});
        });
        if (!g.available) QSKIP("the course pack is not built");
        // With one level-1 word left to master, practice has to ask that word, so the script can
        // name it beforehand. One right answer takes it from 2 to 3, the mastered count from 5 to
        // 6 and the next question to level 2. The two-argument arg fills %1 and %2 in one pass,
        // and the number of words then fills %3.
        const QString script =
            QStringLiteral("click_text Words\n"
                           "expect_text Mastered words · 5 / %3\n"
                           "click_text ▶ Start word practice\n"
                           "expect_text Word practice · Level 1\n"
                           "expect_text %1\n"
                           "expect_text Mastery progress: 2 / 3\n"
                           "click_text %2\n"
                           "expect_text Correct! 3 / 3 · Added to mastered words.\n"
                           "wait 1\n"
                           "expect_text 5 points\n"
                           "expect_text Mastery progress: 3 / 3\n"
                           "expect_text 6 mastered words\n"
                           "expect_profile course_progress/en-tr/word_progress/%1/correct 3\n"
                           "click_text Next word →\n"
                           "expect_text Word practice · Level 2\n"
                           "click_text ← Back to town\n"
                           "click_text Words\n"
                           "click_text Mastered words · 6\n"
                           "expect_text %1 · %2\n")
                .arg(last_id, last_meaning)
                .arg(word_game::words().size());
        const QStringList failures = g.play(script);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        // A right answer sends the word's own id as the choice, hence %1 twice. The keys stand in
        // alphabetical order because QJsonObject keeps them sorted. Other events of the practice
        // are not looked at.
        QVERIFY(g.events.contains(
            QStringLiteral("word_answer {\"choice\":\"%1\",\"hint\":false,\"word\":\"%1\"}").arg(last_id)));
    }

    // Walks that cannot start, picks that are not this quest's, a later chapter's quest elsewhere.
    void refused_moves() {
        built_game g;
        if (!g.available) QSKIP("the course pack is not built");
        // A chapter-2 quest continues at a venue of another neighbourhood.
        g.root->walk_discovery(QStringLiteral("bakery_rolls"));
        // A refused walk must leave neither a quest waiting for arrival nor a route for the player
        // to follow.
        QVERIFY(g.root->quest.pending_discovery.isEmpty());
        QVERIFY(g.root->town->route.empty());
        g.root->walk_discovery(QStringLiteral("no_such_quest"));
        QVERIFY(g.root->quest.pending_discovery.isEmpty());
        // Picking before accepting, and outside the scene, changes nothing and sends nothing.
        g.root->open_discovery(QStringLiteral("apples"), QStringLiteral("market"));
        g.root->inspect_discovery(QStringLiteral("red_apples"));
        // Leaves the market scene, so the second pick of the same object is made with no scene
        // open.
        g.root->show_tab(QStringLiteral("quests"));
        g.root->inspect_discovery(QStringLiteral("red_apples"));
        // One check covers both picks: the state is still 0, the value of a quest not yet
        // accepted.
        QCOMPARE(discovery::state(*g.root->profile, QStringLiteral("apples")), 0);
        QVERIFY(g.events.isEmpty());
        // Leaving keeps the state; opening again plays the offer again.
        QVERIFY(!g.root->quest.discovery_layer);
        g.root->open_discovery(QStringLiteral("apples"), QStringLiteral("salon"));
        // At state 0 the giver's venue has to start the offer clip, even though the quest was
        // opened and left before.
        QCOMPARE(g.root->voice->current(),
                 discovery::clip(QStringLiteral("apples"), QStringLiteral("offer")));
    }
};

// Supplies main with an application object and runs the slots. The .moc include after it is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(test_playthrough_quests)
#include "test_playthrough_quests.moc"
