// The discovery scene and the word practice screens built on a stand-in root: what each state
// shows, where the scene's parts stand, the object buttons, and the word screens' counts and rows.
#include "activities/discovery_ui.h"
#include "activities/word_screens.h"
#include "content/content.h"
#include "progress/profile.h"
#include "tests/support/screen_host.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

namespace {

// Title, offer, reply and points are the same for every quest built here, so a test can expect
// "Elma bul.", "Sağ ol." and "+15 points" whichever id it draws. Only the giver's venue, the
// target venue and the wanted object differ, and the reply is spoken by the giver.
QJsonObject quest(const QString &source, const QString &target, const QString &object) {
    return {{"source", source},     {"target", target},      {"title_tr", "Elmalar"},
            {"title_en", "Apples"}, {"offer", "Elma bul."},  {"tr", "Find apples."},
            {"reply", "Sağ ol."},   {"reply_tr", "Thanks."}, {"reply_speaker", source},
            {"object", object},     {"points", 15}};
}

// Builds a small game on disk and starts it. The files are all put in place before start(), so add
// new ones above that call. The caller owns the sandbox and has to keep it for as long as the test
// uses the course.
std::unique_ptr<test_support::sandbox> course(const QJsonArray &words) {
    auto game = std::make_unique<test_support::sandbox>();
    const QJsonObject quests{{"apples", quest("salon", "market", "red_apples")},
                             {"park", quest("cafe", "bus", "route_12")},
                             {"museum_platform", quest("bookshop", "station", "museum_1030_2")}};
    game->put_catalog(R"({"en-tr": {"sha256": "0", "bytes": 1, "url": ""}})");
    game->put_course({{"learning", "tr"}, {"quests", quests}, {"words", words}});
    // What makes museum_platform a departure board is this entry in the chapter data, not the
    // quest in the course. The "board" row of scene_by_state depends on it.
    game->put("data/chapter2.json", R"({"quests": {"museum_platform": {"kind": "board"}}})");
    game->start();
    return game;
}

// Five entries, and their levels matter: three words at level 1, one at level 2, one at level 8.
// The choice tests rely on level 1 filling exactly three buttons and level 2 having a single word,
// and the count in the words tab relies on the total of five.
QJsonArray four_words() {
    return QJsonArray{QJsonArray{"elma", "apple", 1}, QJsonArray{"çay", "tea", 1},
                      QJsonArray{"bilet", "ticket", 1}, QJsonArray{"su", "water", 2},
                      QJsonArray{"orman", "forest", 8}};
}

// Visible texts of buttons and labels under a widget, captions of wrapped buttons included.
QStringList texts(QWidget *root) {
    QStringList out;
    // findChildren returns descendants only, so the text of root itself is not in the result.
    // Parents come before their children and siblings in creation order, which lets a test compare
    // positions in the list.
    for (QWidget *w : root->findChildren<QWidget *>()) {
        // isHidden() asks about the widget itself, not its ancestors. Texts are therefore found
        // although the host window was never shown, but a child inside a hidden container is still
        // listed.
        if (w->isHidden()) continue;
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().isEmpty()) out.append(b->text());
        if (auto *l = qobject_cast<QLabel *>(w); l && !l->text().isEmpty()) out.append(l->text());
    }
    return out;
}

// Matches any part of a text, so callers can pass a piece of a longer caption. An exact caption
// has to be compared with texts() instead.
bool shows(QWidget *root, const QString &text) {
    for (const QString &t : texts(root))
        if (t.contains(text)) return true;
    return false;
}

// A host for screens that fill the side column rather than the scene. The layout is installed on
// list and belongs to it, so these tests search &app.list where the scene tests search app.ui. The
// language is set to English because the expected texts are English.
struct side_host : screen_host {
    QWidget list;
    side_host() {
        profile->language = QStringLiteral("en");
        side = new QVBoxLayout(&list);
    }
};

} // namespace

class test_quest_screens : public QObject {
    Q_OBJECT
    std::unique_ptr<test_support::sandbox> game_;

  private slots:
    // Runs before every test function and every data row, so each starts from a new sandbox. The
    // chapter is set again because bubble_places leaves it at 8.
    void init() {
        game_ = course(four_words());
        content::set_chapter(1);
    }
    // Releases the sandbox before the next init(). Without this, the assignment there would build
    // the new sandbox while the old one still existed, and destroy the old one only afterwards.
    void cleanup() { game_.reset(); }

    // The states run 0 offered, 1 accepted, 2 in the bag, 3 completed. "actions" holds captions
    // that must be shown, and others may be present. "call" is the exact text the host records
    // after the click; for inspect_discovery its second word is also the name of the button to
    // press.
    void scene_by_state_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("venue");
        QTest::addColumn<QString>("feedback");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("call");
        QTest::addRow("offered") << "apples" << 0 << "salon"
                                 << "A new town quest!" << QStringList{"Yes, I can help. · Accept quest"}
                                 << "accept_discovery";
        QTest::addRow("accepted, at the giver")
            << "apples" << 1 << "salon"
            << "Quest accepted. Now visit the next stop." << QStringList{"Walk to the destination →"}
            << "walk_discovery apples";
        QTest::addRow("in the bag, at the giver")
            << "apples" << 2 << "salon"
            << "The requested item is in your bag." << QStringList{"Deliver the requested items"}
            << "finish_discovery apples";
        // The same call as in the accepted row, although the walk now leads back to the giver. The
        // call carries only the quest id, so the direction has to follow from the state.
        QTest::addRow("in the bag, elsewhere")
            << "apples" << 2 << "market"
            << "Bring it back to the person who asked." << QStringList{"Return to the quest giver →"}
            << "walk_discovery apples";
        QTest::addRow("completed") << "apples" << 3 << "salon"
                                   << "✓ Discovery complete. Each reward is earned once."
                                   << QStringList{"More discoveries →"} << "show_tab tasks";
        QTest::addRow("park routes") << "park" << 1 << "bus"
                                     << "Which route goes to the park?"
                                     << QStringList{"8 · Town Centre\nShops and the town hall",
                                                    "12 · Çınar Parkı\nTrees, flowers and a lake",
                                                    "21 · Railway Station\nTrains and platforms"}
                                     << "inspect_discovery route_8";
        // The quest wants route_12, but the click goes to route_8: with the ride already in the
        // bag, the other routes must still be there to press.
        QTest::addRow("park ride to take again")
            << "park" << 2 << "bus"
            << "Which route goes to the park?" << QStringList{"12 · Çınar Parkı\nTrees, flowers and a lake"}
            << "inspect_discovery route_8";
        QTest::addRow("board") << "museum_platform" << 1 << "station"
                               << "Departure board · Read the time and platform together."
                               << QStringList{"Müze · 10:30 · Peron 2", "Müze · 11:30 · Peron 1",
                                              "Sahil · 10:30 · Peron 3"}
                               << "inspect_discovery museum_1030_2";
    }
    void scene_by_state() {
        QFETCH(QString, id);
        QFETCH(int, state);
        QFETCH(QString, venue);
        QFETCH(QString, feedback);
        QFETCH(QStringList, actions);
        QFETCH(QString, call);
        screen_host app;
        app.profile->language = QStringLiteral("en");
        // A quest that is only offered has no entry in the profile, so state 0 is tested by
        // leaving it out rather than by storing a zero.
        if (state > 0) app.profile->discovery.insert(id, state);
        app.current_venue = venue;
        discovery_ui::fields f;
        f.discovery_id = id;
        discovery_ui::render(app, f);
        QVERIFY(f.discovery_layer);
        QVERIFY(f.discovery_feedback);
        QVERIFY2(f.discovery_feedback->text().contains(feedback), qPrintable(f.discovery_feedback->text()));
        for (const QString &a : actions)
            QVERIFY2(shows(app.ui, a), qPrintable(a));
        // The first action of the panel runs the flow it names.
        QPushButton *first = call.startsWith("inspect_discovery")
                                 ? f.discovery_layer->findChild<QPushButton *>(call.section(' ', 1))
                                 : nullptr;
        // A caption may sit in a label inside the button or be the button's own text. shows() sees
        // only what is inside, hence the separate comparison with b->text(). The back button,
        // marked by its arrow, is passed over.
        if (!first)
            for (QPushButton *b : f.discovery_layer->findChildren<QPushButton *>())
                if (!b->text().startsWith("←") && (shows(b, actions.first()) || b->text() == actions.first()))
                    first = b;
        QVERIFY(first);
        first->click();
        // contains() rather than last(), because drawing the scene records calls of its own, such
        // as keeper_bubble.
        QVERIFY2(app.calls.contains(call), qPrintable(app.calls.join(", ")));
        // The bubble's line follows the state: the reply once completed.
        QVERIFY(shows(app.ui, state == 3 ? "Sağ ol." : "Elma bul."));
        QVERIFY(shows(app.ui, "Discovery reward: +15 points"));
    }

    // Accepted quest, player at its target venue: this is the combination in which the objects of
    // the room can be inspected.
    void objects_over_the_interior() {
        screen_host app;
        app.profile->language = QStringLiteral("en");
        app.profile->discovery.insert("apples", 1);
        app.current_venue = "market";
        discovery_ui::fields f;
        f.discovery_id = "apples";
        discovery_ui::render(app, f);
        QVERIFY(f.discovery_feedback->text().contains("Gold outlines mark objects you can inspect."));
        const QList<discovery::inspect_object> objects = discovery::objects_for("market");
        QCOMPARE(objects.size(), 3);
        for (const auto &o : objects) {
            auto *b = f.discovery_layer->findChild<QPushButton *>("object_" + o.id);
            QVERIFY2(b, qPrintable(o.id));
            // The buttons lie over the painted objects and carry no text, so position, tooltip and
            // cursor are all that tell the player they are there. Their names have an "object_"
            // prefix, unlike the route and board buttons.
            QCOMPARE(b->geometry(), o.rect);
            QVERIFY(b->text().isEmpty());
            QCOMPARE(b->toolTip(), QStringLiteral("Inspect"));
            QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
            // A child can only be visible when its window is, so visibility is demanded only if
            // the host itself is shown.
            QVERIFY(b->isVisible() || !app.isVisible());
        }
        // Bread is not what the quest wants. The click still reports it, without the prefix, since
        // the button only passes on the id.
        f.discovery_layer->findChild<QPushButton *>("object_bread")->click();
        QCOMPARE(app.calls.last(), QStringLiteral("inspect_discovery bread"));
        // The giver speaks from the salon: no tail toward the market's keeper. Indoors at (1050, 135).
        QVERIFY(app.calls.contains("keeper_bubble 1050 135 500 no-tail 0"));
        // A chapter-1 quest's panel, and a second render replaces the first layer.
        const QPointer<QWidget> old = f.discovery_layer;
        discovery_ui::render(app, f);
        QVERIFY(old != f.discovery_layer.data());
        QVERIFY(!old || old->isHidden());
        for (QWidget *w : f.discovery_layer->findChildren<panel *>())
            QCOMPARE(w->pos(), QPoint(24, 650));
    }

    // One fields object is drawn again and again while venue, state and chapter change. Recorded
    // calls pile up in app.calls, so each place is checked by a text that differs from the earlier
    // ones.
    void bubble_places() {
        screen_host app;
        discovery_ui::fields f;
        f.discovery_id = "park";
        app.current_venue = "cafe"; // the giver's venue: the tail points at the keeper
        discovery_ui::render(app, f);
        QVERIFY(app.calls.contains("keeper_bubble 1050 135 500 tail 0"));
        app.current_venue = "bus"; // outdoors
        app.profile->discovery.insert("park", 1);
        discovery_ui::render(app, f);
        QVERIFY(app.calls.contains("keeper_bubble 1090 150 480 no-tail 0"));
        content::set_chapter(4);
        app.current_venue = "lily_pond";
        discovery_ui::render(app, f);
        QVERIFY(app.calls.contains("keeper_bubble 1050 170 520 no-tail 340"));
        // The venue stays lily_pond and only the chapter changes, so the new place of the back
        // button comes from the chapter. If no back button is found, back_moved stays false and
        // the test fails.
        content::set_chapter(8);
        discovery_ui::render(app, f);
        bool back_moved = false;
        for (QPushButton *b : f.discovery_layer->findChildren<QPushButton *>())
            if (b->text().startsWith("←")) back_moved = b->pos() == QPoint(350, 115);
        QVERIFY(back_moved);
    }

    // An id the course does not know must leave the layer null and the host untouched, so callers
    // can test discovery_layer to learn whether anything was drawn.
    void unknown_quest_draws_nothing() {
        screen_host app;
        discovery_ui::fields f;
        f.discovery_id = "nothing_here";
        discovery_ui::render(app, f);
        QVERIFY(!f.discovery_layer);
        QVERIFY(app.calls.isEmpty());
    }

    void words_tab_counts_every_level() {
        side_host app;
        // Three correct answers make a word mastered, so this one entry gives the 1 in "1 / 5".
        // The second number is the order in which words were mastered, which mastered_list makes
        // use of.
        app.profile->word_progress.insert("elma", {3, 4});
        // A notebook word need not be among the course's words: it raises the notebook count and
        // leaves the total of five alone.
        app.profile->remember("merhaba");
        word_screens::render_words(app);
        // The locked level-8 word counts in the whole list.
        QVERIFY(shows(&app.list, "Mastered words · 1 / 5"));
        QVERIFY(shows(&app.list, "My notebook · 1"));
        QVERIFY(shows(&app.list, "▶ Start word practice"));
        QPushButton *why = nullptr;
        for (QPushButton *b : app.list.findChildren<QPushButton *>())
            if (b->text() == "?") why = b;
        QVERIFY(why);
        QCOMPARE(why->toolTip(),
                 QStringLiteral("Resetting practice brings previously mastered words back into the "
                                "word game. Points are kept; the same word cannot earn points again."));
        // The "?" button only explains. The tooltip and the notice are worded differently, so both
        // are compared in full, and the last check makes sure that asking for help resets nothing.
        why->click();
        QCOMPARE(app.notices.last(),
                 QStringLiteral("Resetting practice brings mastered words back into the word game. "
                                "Earned points are kept; the same words do not award points again."));
        QVERIFY(app.calls.filter("reset_word_practice").isEmpty());
    }

    void question_and_hint() {
        side_host app;
        word_screens::fields f;
        // Presetting the word keeps the question fixed, so the expected choices are known.
        f.current_word = word_game::find("çay");
        word_screens::render_word_game(app, f);
        QVERIFY(shows(&app.list, "Word practice · Level 1"));
        QVERIFY(shows(&app.list, "Mastery progress: 0 / 3"));
        QVERIFY(f.word_meaning && f.word_meaning->isHidden());
        QStringList meanings;
        for (QPushButton *b : app.list.findChildren<QPushButton *>())
            if (QStringList{"apple", "tea", "ticket", "forest"}.contains(b->text()))
                meanings.append(b->text());
        // Sorted because the order of the buttons is not part of this check. Level 1 has exactly
        // three words, so a meaning taken from another level would push one of them out and the
        // comparison would fail.
        meanings.sort();
        // Wrong meanings of the same level only.
        QCOMPARE(meanings, QStringList({"apple", "tea", "ticket"}));
        for (QPushButton *b : app.list.findChildren<QPushButton *>())
            if (b->text() == "Show English meaning · Hint") b->click();
        QVERIFY(f.word_hint);
        QVERIFY(!f.word_meaning->isHidden());
        // The hint is revealed in place. A redraw of the side column here could replace the
        // choices the player is looking at.
        QVERIFY(app.calls.filter("render_side").isEmpty());
        for (QPushButton *b : app.list.findChildren<QPushButton *>())
            if (b->text() == "tea") b->click();
        // Pressing the meaning "tea" reports the word "çay": answers are passed on by the word
        // being learned, not by the caption.
        QCOMPARE(app.calls.last(), QStringLiteral("answer_word çay"));
    }

    // A level with one word still gets three buttons, filled from the nearest level.
    void small_level_still_offers_three() {
        side_host app;
        word_screens::fields f;
        f.current_word = word_game::find("su");
        word_screens::render_word_game(app, f);
        int choices = 0;
        bool right = false;
        // "su" is alone at level 2, so two meanings must be borrowed. Level 1 is one step away and
        // level 8 six. "forest" is left out of this list, so borrowing it would bring the count
        // down to 2.
        for (QPushButton *b : app.list.findChildren<QPushButton *>())
            if (QStringList{"apple", "tea", "ticket", "water"}.contains(b->text())) {
                ++choices;
                right = right || b->text() == "water";
            }
        QCOMPARE(choices, 3);
        QVERIFY(right);
    }

    // "open" is the highest chapter unlocked, with all those below it. The heading depends on what
    // is still locked, so each row stops at a different point.
    void end_of_the_set_data() {
        QTest::addColumn<int>("open");
        QTest::addColumn<QString>("heading");
        QTest::addRow("chapter 3 locked") << 2 << "You completed the unlocked word set!";
        QTest::addRow("garden locked") << 3 << "New nature words await!";
        QTest::addRow("all open") << 8 << "Well done! You mastered every word in this set.";
    }
    void end_of_the_set() {
        QFETCH(int, open);
        QFETCH(QString, heading);
        side_host app;
        // Starts at 2 because the first chapter needs no unlocking here. For the first row, with
        // open at 2, the loop runs once.
        for (int c = 2; c <= open; ++c)
            app.profile->set_chapter_unlocked(c, true);
        // No word is set and nothing here marks one as mastered: the unset current word alone
        // brings up the closing screen.
        word_screens::fields f;
        word_screens::render_word_game(app, f);
        QVERIFY(shows(&app.list, heading));
        QVERIFY(shows(&app.list, "Reset Practice"));
        QVERIFY(shows(&app.list, "Mastered words"));
    }

    void mastered_list() {
        side_host app;
        word_screens::render_mastered(app);
        QVERIFY(shows(&app.list, "Mastered words · 0"));
        QVERIFY(shows(&app.list, "Words you answer correctly three times appear here."));
        side_host other;
        // "bilet" was mastered first and "elma" second, the reverse of their order in the course,
        // so the two possible sortings give different results.
        other.profile->word_progress.insert("bilet", {3, 1});
        other.profile->word_progress.insert("elma", {3, 2});
        word_screens::render_mastered(other);
        const QStringList shown = texts(&other.list).filter(" · ");
        // List order, not the order mastered.
        QCOMPARE(shown.filter("elma · apple").size(), 1);
        // indexOf gives -1 for a missing caption. A lost "bilet" fails this comparison, while a
        // lost "elma" is caught by the count above.
        QVERIFY(texts(&other.list).indexOf("elma · apple") < texts(&other.list).indexOf("bilet · ticket"));
        QVERIFY(!shows(&other.list, "appear here"));
    }
};

// Widgets need a full QApplication, which this macro creates. The moc include after it is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(test_quest_screens)
#include "test_quest_screens.moc"
