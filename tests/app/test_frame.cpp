// The frame: layout texts, notices and the idle hint, the status count-up, tab rules, the root's
// keys, the settings and tasks tabs, saving failures, the start notice and the missing-module screen.
#include "tests/app/app_fixture.h"

#include "activities/speech.h"
#include "app/main_social.h"
#include "app/stage.h"
#include "content/content.h"
#include "online/social_client.h"
#include "platform/web_bridge.h"
#include "progress/age_gate.h"
#include "town/town_v2.h"
#include "ui/wrap_button.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPaintEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>

using app_test::game;

namespace {

// A root that counts how often the stage draws it.
class counted_root : public QWidget {
  public:
    // Readings are compared with an earlier one and not with a fixed number, since showing a
    // window may paint it more than once.
    int paints = 0;
    // The bounding rectangle of the latest paint only, which tells a whole repaint from one of a
    // small corner.
    QRect painted;

  protected:
    void paintEvent(QPaintEvent *event) override {
        ++paints;
        painted = event->rect();
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is no test of its own: it fills the table for the slot named before the suffix. Tests that need
// the game build a local one, so it is destroyed when the slot ends.
class test_frame : public QObject {
    Q_OBJECT
  private slots:
    // While the root says its scene is not made yet, the window keeps the last frame, for a moment
    // at most; the first frame is never held.
    void a_frame_is_held_while_its_pictures_are_made_for_a_moment_at_most() {
        stage view;
        auto *root = new counted_root;
        // Tells Qt that the root covers its whole area itself, so nothing has to be drawn behind
        // it first.
        root->setAttribute(Qt::WA_OpaquePaintEvent);
        view.set_root(root);
        // The hook reads this variable by reference, so the test changes the answer later without
        // setting the hook again.
        bool waiting = true;
        view.hold_frame = [&waiting] { return waiting; };
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The hook already answers true here, so the fact that a paint comes at all proves the
        // rule about the first frame.
        QTRY_VERIFY(root->paints >= 1);
        const int first = root->paints;
        // repaint() paints within the call instead of queueing, so a hold that did not work would
        // already have raised the count when it is compared.
        view.viewport()->repaint();
        view.viewport()->repaint();
        QCOMPARE(root->paints, first);
        // What changed meanwhile was asked for piecemeal: the frame after a hold is drawn whole.
        waiting = false;
        // Only a 10 by 10 corner is asked for. The count has not moved straight after the call
        // because the whole frame comes from a later paint, hence the waiting compare that
        // follows.
        view.viewport()->repaint(QRect(0, 0, 10, 10));
        QCOMPARE(root->paints, first);
        QTRY_COMPARE(root->paints, first + 1);
        QCOMPARE(root->painted, QRect(QPoint(0, 0), root->size()));
        waiting = true;
        QElapsedTimer clock;
        clock.start();
        // Keeps asking while the hook still says wait, until the stage gives up holding and draws.
        // The 5000 ms bound stops a hold without end from hanging the test; the compare after the
        // loop then fails.
        while (root->paints == first + 1 && clock.elapsed() < 5000) {
            view.viewport()->repaint();
            QTest::qWait(10);
        }
        QCOMPARE(root->paints, first + 2);
        // The other side of the limit: the held frame must not come early either. The clock was
        // started before the first held repaint, so its reading covers the whole hold.
        QVERIFY(clock.elapsed() >= stage::MOST_HELD_MS);
    }

    void frame_texts() {
        game g;
        g.enter_town();
        QVERIFY(g.shows(QStringLiteral("Kelvano")));
        QVERIFY(g.label_containing(QStringLiteral("TURKISH · ÇINAR MEYDANI · 1")));
        // A fresh profile shows zero everywhere; the 4 is the number of conversations in the
        // chapter, the same four that the tasks tab offers walk buttons for.
        QCOMPARE(g.stats(), QStringLiteral("0 / 4 conversations   ·   0 points   ·   0 mastered words"));
        QVERIFY(g.label_containing(QStringLiteral(" · Turkish practice")));
        // The version stays readable on a white floor: its own dark backing.
        {
            g.root->town->interior = QStringLiteral("salon");
            QLabel *version = g.label_containing(QStringLiteral(" · Turkish practice"));
            // Takes a 4 by 4 patch starting 2 pixels inside the label's left edge and reads an
            // inner pixel of it. qGray runs from 0 for black to 255 for white, so a reading below
            // 80 means the backing and not the floor.
            const QImage shot = g.root->grab(QRect(version->geometry().left() + 2, 855, 4, 4)).toImage();
            QVERIFY(qGray(shot.pixel(1, 1)) < 80);
        }
        // A label in ink takes it from the theme; one of another colour from a sheet of its own.
        for (const QColor &colour : {INK, MUTED, ANSWER_ERROR}) {
            // The test owns the label and deletes it at the end of each pass, while the root is
            // alive. A widget takes itself out of its parent when destroyed, so the root does not
            // delete it again.
            std::unique_ptr<QLabel> l(g.root->label(QStringLiteral("Gün"), 17, colour));
            g.root->fixed(l.get(), {0, 0}, {100, 30});
            // Qt applies a style sheet when a widget is polished, which normally happens on first
            // show. This label is never shown, so without the call the palette could still hold
            // the colour from before the sheet.
            l->ensurePolished();
            QCOMPARE(l->palette().color(l->foregroundRole()), colour);
        }
        // The close caption lies outside ASCII, so the captions are decoded as UTF-8. The same
        // string names the missing button if the check fails.
        for (const char *b : {"Tasks", "Words", "Settings", "×"})
            QVERIFY2(g.button(QString::fromUtf8(b)), b);
        QCOMPARE(g.toast(), QStringLiteral("Welcome to Çınar Meydanı. Click the ground and explore a shop."));
    }

    void brand_line_follows_chapter_and_language() {
        game g;
        g.enter_town();
        // Language and chapter are set directly, past the settings tab, so build_ui() is called to
        // make the labels with the new texts.
        g.root->profile->language = QStringLiteral("tr");
        content::set_chapter(4);
        g.root->build_ui();
        QVERIFY(g.label_containing(QStringLiteral("TÜRKÇE · BOTANİK BAHÇESİ · PARK")));
        // The last part of the line is not the chapter's index: chapter 4 ends in PARK and chapter
        // 6 in 5.
        content::set_chapter(6);
        g.root->build_ui();
        QVERIFY(g.label_containing(QStringLiteral("TÜRKÇE · TEPE MEYDANI · 5")));
    }

    void second_notice_replaces_the_first_and_runs_twelve_seconds() {
        game g;
        g.enter_town();
        g.root->notify(QStringLiteral("first"));
        // The first notice has 7 of its 12 seconds left when the second comes. If its time went on
        // running, it would clear the second notice 7 seconds in, well before the 11.9 checked
        // below.
        g.seconds(5);
        g.root->notify(QStringLiteral("second"));
        QCOMPARE(g.toast(), QStringLiteral("second"));
        g.seconds(11.9);
        QCOMPARE(g.toast(), QStringLiteral("second"));
        // 11.9 + 0.2 = 12.1 seconds after the second notice, just past its end, so the idle hint
        // is back.
        g.seconds(0.2);
        QCOMPARE(g.toast(), g.root->idle_hint());
        QVERIFY(g.toast().startsWith(QStringLiteral("Click ground: walk   ·   WASD")));
    }

    void language_switch_shows_the_build_hint_until_the_notice_ends() {
        game g;
        g.enter_town();
        g.root->notify(QStringLiteral("hello"));
        // Uses up 4 of the notice's 12 seconds. The hint put up by the language switch gets only
        // the rest: still there after 4 + 7.9 = 11.9 seconds, gone after 12.1.
        g.seconds(4);
        g.root->show_tab(QStringLiteral("profile"));
        QAbstractButton *turkish = g.button(QStringLiteral("Türkçe"));
        QVERIFY(turkish);
        turkish->click();
        // The click alone changes the profile, the save and the town's own copy of the language;
        // the test never asks for a save.
        QCOMPARE(g.root->profile->language, QStringLiteral("tr"));
        QCOMPARE(g.saved().value(QStringLiteral("language")).toString(), QStringLiteral("tr"));
        QCOMPARE(
            g.toast(),
            QStringLiteral("Yere tıkla: yürü  ·  E: konuş  ·  1/2/3: cevap seç  ·  F11: pencere/tam ekran"));
        QVERIFY(g.button(QStringLiteral("Görevler")));
        QCOMPARE(g.root->town->language, QStringLiteral("tr"));
        // The settings tab is drawn again, in Turkish.
        QVERIFY(g.shows(QStringLiteral("Avatar ve tercihler")));
        g.seconds(7.9);
        // The two Turkish hints begin alike and part after the first item: the build hint goes on
        // with E, the idle hint with WASD, and the idle one has wider gaps around its dots.
        QVERIFY(g.toast().startsWith(QStringLiteral("Yere tıkla: yürü  ·  E")));
        g.seconds(0.2);
        QVERIFY(g.toast().startsWith(QStringLiteral("Yere tıkla: yürü   ·   WASD / oklar")));
    }

    void points_count_up_over_085_seconds() {
        game g;
        g.enter_town();
        // One rewarded question is worth 10 points. It is put straight into the profile, so
        // refresh_stats() is what notices the new total and starts the count-up.
        g.root->profile->rewarded.append(QStringLiteral("market:0"));
        g.root->refresh_stats();
        // Still 0 straight after the refresh: the new total is only the target, and the frames
        // move the shown number towards it.
        QVERIFY(g.stats().contains(QStringLiteral("·   0 points")));
        // One frame of 0.425 seconds is half of 0.85, so half of the 10 points shows. The second
        // such frame reaches the end, and counting_up() turns false.
        g.frames(1, 0.425);
        QVERIFY2(g.stats().contains(QStringLiteral("·   5 points")), qPrintable(g.stats()));
        g.frames(1, 0.425);
        QVERIFY(g.stats().contains(QStringLiteral("·   10 points")));
        QVERIFY(!g.root->counting_up());

        // A new round keeps the total: shown at once. A lower total (after sign-in) also at once.
        g.root->start_practice_round();
        QVERIFY(!g.root->counting_up());
        QVERIFY(g.stats().contains(QStringLiteral("·   10 points")));
        // The new round has moved the 10 points from the rewarded list into this field, so
        // clearing it brings the total down to 0. A fall is shown without counting down.
        g.root->profile->previous_round_points = 0;
        g.root->refresh_stats();
        QVERIFY(!g.root->counting_up());
        QVERIFY(g.stats().contains(QStringLiteral("·   0 points")));
        QCOMPARE(g.toast(),
                 QStringLiteral("New practice round started. Your points and words are kept; first correct "
                                "answers earn +10 again."));
        // A fresh profile is in round 1, so one new round saves 2. The number is kept under the
        // course's own key, not at the top of the save.
        QCOMPARE(g.saved()
                     .value(QStringLiteral("course_progress"))
                     .toObject()
                     .value(QStringLiteral("en-tr"))
                     .toObject()
                     .value(QStringLiteral("round_number"))
                     .toInt(),
                 2);
    }

    // Each row pairs a blocking flag with a tab that must stay shut while it is set. The flag is
    // held as text, because the rows are filled before there is a root whose member they could
    // point to.
    void show_tab_refusals_data() {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("tab");
        QTest::addRow("journey running") << "chapter_travelling"
                                         << "tasks";
        QTest::addRow("avatar picker open") << "choosing_avatar"
                                            << "profile";
        QTest::addRow("age gate open") << "age_required"
                                       << "tasks";
        QTest::addRow("sign-in required, tasks") << "login_required"
                                                 << "tasks";
        QTest::addRow("sign-in required, settings") << "login_required"
                                                    << "profile";
        QTest::addRow("sign-in required, words") << "login_required"
                                                 << "words";
    }
    void show_tab_refusals() {
        QFETCH(QString, flag);
        QFETCH(QString, tab);
        game g;
        g.enter_town();
        // The conditional below yields the member itself and not a copy, so the assignment writes
        // into the root. A name it does not match falls through to login_required: a row with a
        // new flag needs a branch of its own here, or it would test the wrong one.
        main_v2 &r = *g.root;
        (flag == "chapter_travelling" ? r.chapter_travelling
         : flag == "choosing_avatar"  ? r.choosing_avatar
         : flag == "age_required"     ? r.age_required
                                      : r.login_required) = true;
        r.show_tab(tab);
        // "quests" is the plain town view, where the game starts. A refusal must leave both the
        // tab name and the panel untouched, not just one of them.
        QCOMPARE(r.active_tab, QStringLiteral("quests"));
        QVERIFY(!r.side_panel);
    }

    void tabs_switch_and_escape_returns_to_town() {
        game g;
        g.enter_town();
        main_v2 &r = *g.root;
        QVERIFY(!r.town->locked);
        g.button(QStringLiteral("Tasks"))->click();
        QCOMPARE(r.active_tab, QStringLiteral("tasks"));
        QVERIFY(r.side_panel);
        QCOMPARE(r.side_panel->geometry(), QRect(520, 120, 560, 670));
        // The town's lock goes with the panel: set while a tab is open and cleared when Escape
        // brings the town back.
        QVERIFY(r.town->locked);
        g.key(Qt::Key_Escape);
        QCOMPARE(r.active_tab, QStringLiteral("quests"));
        QVERIFY(!r.side_panel);
        QVERIFY(!r.town->locked);
        // Escape in the town view does nothing, yet is consumed.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Passed to handle_key() directly because its result is the point: true means the key was
        // consumed, even though nothing changed.
        QVERIFY(r.handle_key(&escape));
        QCOMPARE(r.active_tab, QStringLiteral("quests"));
        // "← Back to town" goes to the town view too.
        r.show_tab(QStringLiteral("profile"));
        g.button(QStringLiteral("← Back to town"))->click();
        QCOMPARE(r.active_tab, QStringLiteral("quests"));
    }

    void keys_are_ignored_while_blocked() {
        game g;
        g.enter_town();
        main_v2 &r = *g.root;
        // The tab has to be opened before the flag is set, since show_tab() refuses while a
        // journey runs.
        r.show_tab(QStringLiteral("tasks"));
        r.chapter_travelling = true;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // False, unlike Escape in the free town view: while blocked the root does not consume the
        // key at all, and the open tab stays as it is.
        QVERIFY(!r.handle_key(&escape));
        QCOMPARE(r.active_tab, QStringLiteral("tasks"));
    }

    void tasks_tab_lists_the_chapter() {
        game g;
        g.enter_town();
        main_v2 &r = *g.root;
        // One finished venue among unfinished ones, so the list has to show both marks: a tick for
        // this one and an empty circle for the market.
        r.profile->completed.append(QStringLiteral("cafe"));
        r.show_tab(QStringLiteral("tasks"));
        QVERIFY(g.shows(QStringLiteral("★ Discovery quests · Bonus points")));
        QVERIFY(g.shows(QStringLiteral("★ Find the apples · +15")));
        QVERIFY(g.shows(
            QStringLiteral("Practice round: 1. Completed questions can be practised without points.")));
        QVERIFY(g.shows(QStringLiteral("○  Pazar")));
        QVERIFY(g.shows(QStringLiteral("✓  Kahve Durağı")));
        QVERIFY(g.shows(QStringLiteral("Ask for apples.")));
        int walks = 0;
        for (auto *b : r.findChildren<QAbstractButton *>())
            if (b->isVisible() && shown_caption(b) == QStringLiteral("Walk & talk →")) ++walks;
        // Four, although one conversation is already completed: a finished venue keeps its button,
        // as it can be practised again.
        QCOMPARE(walks, 4);
        // The first walk button goes to the market's door.
        for (auto *b : r.findChildren<QAbstractButton *>())
            if (b->isVisible() && shown_caption(b) == QStringLiteral("Walk & talk →")) {
                // The click leaves the tasks tab, and the buttons collected in the list may go
                // with it, so the loop has to stop here instead of looking at the next pointer.
                b->click();
                break;
            }
        QCOMPARE(r.active_tab, QStringLiteral("quests"));
        // The destination alone would not move anyone; the route checked after it is what the
        // avatar follows.
        QCOMPARE(r.town->destination, QStringLiteral("market"));
        QVERIFY(!r.town->route.isEmpty());
    }

    // The tasks page is made ahead in idle street frames: never seen, never tabbed to, then dropped;
    // not while the learner walks to a door.
    void a_page_made_ahead_is_never_seen_and_is_dropped() {
        game g;
        g.enter_town();
        main_v2 &r = *g.root;
        // Unlike the count in the test of the tasks tab, this one does not ask for visibility,
        // because the hidden page is just what it has to find.
        const auto walk_buttons = [&] {
            QList<QAbstractButton *> found;
            for (auto *b : r.findChildren<QAbstractButton *>())
                if (shown_caption(b) == QStringLiteral("Walk & talk →")) found.append(b);
            return found;
        };
        // A set destination is what marks the learner as walking to a door. Twelve frames pass
        // without a page being made.
        r.town->destination = QStringLiteral("market");
        g.frames(12);
        QVERIFY(walk_buttons().isEmpty());
        r.town->destination.clear();
        // Moves the player to a spot where no venue offers a talk. The check after it guards this:
        // if the map changed, the test would fail here and not in the loop below.
        r.town->player = QPointF(800, 620);
        QVERIFY(r.town->talk_venue().isEmpty());
        bool made = false;
        // The page has to be both made and dropped within these 20 frames. It is looked for after
        // each single frame, as it may be there for only a few of them.
        for (int i = 0; i < 20; ++i) {
            g.frames(1);
            const QList<QAbstractButton *> hidden = walk_buttons();
            made = made || !hidden.isEmpty();
            for (QAbstractButton *b : hidden) {
                QVERIFY(!b->isVisible());
                QVERIFY(!r.tab_chain().contains(b));
            }
        }
        // Without this the test would also pass if no page were ever made, since the checks inside
        // the loop would have had nothing to look at.
        QVERIFY(made);
        QVERIFY(walk_buttons().isEmpty());
        r.show_tab(QStringLiteral("tasks"));
        // Four and not eight: opening the tab leaves just one set of buttons, with no hidden copy
        // beside it.
        QCOMPARE(walk_buttons().size(), 4);
        for (QAbstractButton *b : walk_buttons())
            QVERIFY(b->isVisible() && r.tab_chain().contains(b));
    }

    // The gate's pickers hear the keys sent to the window: the town does not take the arrows.
    void keys_reach_the_age_gate() {
        game g;
        // enter_town() is left out on purpose of this test: the gate has to be still closed.
        main_v2 &r = *g.root;
        QVERIFY(r.age_required);
        auto *gate = age_gate::open(r);
        QVERIFY(gate);
        // Keyboard focus follows the active window, so the window is made active and given the
        // focus before the test looks at which picker has it.
        QApplication::setActiveWindow(g.view.get());
        g.view->setFocus();
        QApplication::processEvents();
        QCOMPARE(r.focusWidget(), static_cast<QWidget *>(gate->birth_day));
        g.key(Qt::Key_Down);
        g.key(Qt::Key_Down);
        // Each press moves the picker one step, so two presses on the untouched day picker choose
        // 2. Had the town taken them, the picker would not have moved.
        QCOMPARE(age_gate::chosen(gate->birth_day), 2);
        g.key(Qt::Key_Tab);
        QCOMPARE(r.focusWidget(), static_cast<QWidget *>(gate->birth_month));
        const QPointF before = r.town->player;
        // A key the town wrongly took as held would show as a step during these ten frames.
        g.frames(10);
        QCOMPARE(r.town->player, before);
    }

    // Qt takes a lone "&" for a shortcut mark and hides it: no caption of any screen may carry one.
    void every_button_shows_its_ampersand() {
        game g;
        g.enter_town();
        main_v2 &r = *g.root;
        // A failed QVERIFY2 returns only from this lambda. The test is marked as failed, yet the
        // remaining screens are still checked and named.
        auto check = [&r](const char *screen) {
            int seen = 0;
            for (auto *b : r.findChildren<QAbstractButton *>()) {
                if (!b->isVisible()) continue;
                ++seen;
                // A doubled mark is shown as one "&", so the pairs are taken out first and any
                // mark left over is a lone one. "Walk && talk" leaves none, "Walk & talk" leaves
                // one.
                QString marks = b->text();
                marks.remove(QStringLiteral("&&"));
                QVERIFY2(!marks.contains(QLatin1Char('&')),
                         qPrintable(QString::fromUtf8(screen) + ": " + b->text()));
            }
            // A screen that did not open would have no buttons to fail on, so at least one visible
            // button is required.
            QVERIFY2(seen > 0, screen);
        };
        for (const char *language : {"en", "tr"}) {
            r.profile->language = QString::fromLatin1(language);
            r.build_ui();
            for (const char *tab : {"tasks", "profile", "words", "notebook", "mastered"}) {
                r.show_tab(QString::fromLatin1(tab));
                check(tab);
            }
            r._open_venue(QStringLiteral("market"));
            check("conversation");
            // Leaves the conversation for the town view before the next language is built.
            r.show_tab(QStringLiteral("quests"));
        }
    }

    void settings_speech_controls_save() {
        game g;
        g.enter_town();
        main_v2 &r = *g.root;
        r.show_tab(QStringLiteral("profile"));
        QVERIFY(g.shows(QStringLiteral("Avatar & preferences")));
        QVERIFY(g.shows(QStringLiteral("Change avatar · 20 choices")));
        // The language row: Türkçe then English, the current one primary.
        QAbstractButton *tr = g.button(QStringLiteral("Türkçe"));
        QAbstractButton *en = g.button(QStringLiteral("English"));
        QVERIFY(tr && en);
        // The positions are mapped to the root, since x values are comparable only within the same
        // parent.
        QVERIFY(tr->mapTo(&r, QPoint()).x() < en->mapTo(&r, QPoint()).x());
        QVERIFY(en->property("primary").toBool());
        QVERIFY(!tr->property("primary").toBool());

        // Found by type alone, so this takes the first check box in the tree. Another one added
        // ahead of it would be tested in its place.
        QCheckBox *voice = r.findChild<QCheckBox *>();
        QVERIFY(voice && voice->isChecked());
        voice->click();
        QVERIFY(!r.profile->speech_enabled);
        QVERIFY(!r.voice->enabled());
        // The default is true, so a key missing from the save would read as true and fail. Only a
        // written false passes.
        QCOMPARE(g.saved().value(QStringLiteral("speech_enabled")).toBool(true), false);

        QSlider *level = r.findChild<QSlider *>();
        QVERIFY(level);
        // One slider step is 0.05 of the volume: 17 steps are 0.85, and the 10 set next are 0.5.
        // Profile, voice and save must all take the new level.
        QCOMPARE(level->value(), 17);
        level->setValue(10);
        QCOMPARE(r.profile->speech_level, 0.5);
        QCOMPARE(r.voice->level(), 0.5);
        QCOMPARE(g.saved().value(QStringLiteral("speech_level")).toDouble(), 0.5);
    }

    void a_focused_volume_slider_takes_the_arrow_keys() {
        game g;
        g.enter_town();
        main_v2 &r = *g.root;
        r.show_tab(QStringLiteral("profile"));
        QSlider *level = r.findChild<QSlider *>();
        QVERIFY(level);
        // The focus decides who gets the arrows: the events below go to the window and have to
        // find their way to the slider from there.
        level->setFocus();
        QCOMPARE(r.focusWidget(), level);
        const QPointF start = r.town->player;
        const int before = level->value();
        // Two steps down and one up leave the slider one below its start, so from 17 it goes 16,
        // 15, 16. Using both directions shows that each press counts once.
        for (Qt::Key k : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Right}) {
            QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(g.view.get(), &down);
            // The key stays down for 20 frames, time enough for the avatar to move visibly if the
            // town had heard it.
            g.frames(20);
            QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
            QApplication::sendEvent(g.view.get(), &up);
        }
        g.frames(5);
        // The town heard none of them: the slider moved, the avatar did not.
        QCOMPARE(level->value(), before - 1);
        QCOMPARE(r.voice->level(), (before - 1) * 0.05);
        QCOMPARE(r.town->player, start);
    }

    void failed_save_is_told_and_progress_stays() {
        game g;
        g.enter_town();
        main_v2 &r = *g.root;
        // A file where the save folder should be: the folder cannot be made.
        const QString blocker = g.save_dir.filePath(QStringLiteral("blocked"));
        // With a plain file of this name, no folder can be made there, and the save path below
        // needs one.
        test_support::write_file(blocker, "x");
        r.profile->path = blocker + QStringLiteral("/profile.json");
        r.profile->remember(QStringLiteral("merhaba"));
        // This failure is found within the call, so persist() itself answers false and the notice
        // is up at once. The failure tested further down comes later, from the writer's thread.
        QVERIFY(!r.persist());
        QCOMPARE(g.toast(), QStringLiteral("Could not save. Your progress remains in this session."));
        QVERIFY(r.profile->learned.contains(QStringLiteral("merhaba")));
        // The next save tries again.
        r.profile->path = g.save_dir.filePath(QStringLiteral("profile.json"));
        QVERIFY(r.persist());
        // persist() returning true says only that the save was handed over; flush() waits for the
        // writer and tells whether it was written.
        QVERIFY(r.saves.flush());

        // A write that fails on the writer's thread (a folder under the save's name) is told at the
        // next frame, and the state stays to be saved again.
        const QString folder = g.save_dir.filePath(QStringLiteral("folder.json"));
        QVERIFY(QDir().mkpath(folder));
        r.profile->path = folder;
        r.profile->remember(QStringLiteral("kedi"));
        // Replaces the notice of the first failure, which has the same words. Without this the
        // check below could pass on the old text.
        r.notify(QStringLiteral("-"));
        QVERIFY(r.persist());
        // The result is not checked, as this write is meant to fail. The call makes sure that the
        // writer is done before the frame that reports it.
        r.saves.flush();
        g.frames(1);
        QCOMPARE(g.toast(), QStringLiteral("Could not save. Your progress remains in this session."));
        QVERIFY(r.profile->save_error);
        QVERIFY(r.profile->learned.contains(QStringLiteral("kedi")));
        // With the folder gone the same path can become a file, and the retry has to write the
        // state kept from the failed attempt.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(r.persist());
        QVERIFY(r.saves.flush());
        QVERIFY(test_support::read_file(folder).contains("kedi"));
    }

    void unreadable_save_changes_the_start_notice() {
        app_test::options o;
        // The broken save is in place before the game starts, because it is read during the start.
        o.saved_profile = "{not json";
        game g(o);
        QCOMPARE(g.toast(), QStringLiteral("The save could not be read. A fresh session is open."));
    }

    void offline_start_passes_the_gate_then_the_picker() {
        // An earlier save: the birth date is never saved, so the gate comes again.
        app_test::options o;
        o.saved_profile = R"({"schema": 1, "declared_age": 30, "avatar": 3})";
        game g(o);
        main_v2 &r = *g.root;
        QVERIFY(r.age_required);
        QVERIFY(r.age_overlay);
        QVERIFY(r.town->locked);
        r.show_tab(QStringLiteral("tasks"));
        QCOMPARE(r.active_tab, QStringLiteral("quests"));
        // Passing the gate leads straight to the avatar picker and not into the town, so the town
        // stays locked from one to the other.
        r.submit_age(30);
        QApplication::processEvents();
        QVERIFY(!r.age_required);
        QVERIFY(r.choosing_avatar);
        QVERIFY(r.town->locked);
        // The root's own keys are off while the picker is open.
        g.key(Qt::Key_Escape);
        QVERIFY(r.choosing_avatar);
        g.key(Qt::Key_Return);
        QVERIFY(!r.choosing_avatar);
        QVERIFY(!r.town->locked);
        // Return accepts the avatar the picker opened on, so the 3 from the earlier save survives
        // the whole start.
        QCOMPARE(r.profile->avatar, 3);
        QCOMPARE(r.active_tab, QStringLiteral("quests"));
    }

    void window_of_any_shape_keeps_the_canvas_whole() {
        game g;
        g.enter_town();
        // A tall, a flat and an exactly fitting window. The 1600 by 900 canvas can be at most 500
        // / 1600 = 0.3125 of its size in the first and 300 / 900, a third, in the second; the
        // spare room goes above and below, or to the sides.
        for (const QSize size : {QSize(500, 1400), QSize(2400, 300), QSize(1600, 900)}) {
            g.view->resize(size);
            QApplication::processEvents();
            const QTransform m = g.view->transform();
            // Equal scales in both directions: the canvas is never stretched to fill the window.
            QCOMPARE(m.m11(), m.m22());
            // The canvas is centred and fits: both corners are inside the window.
            const QPoint top_left = g.view->mapFromScene(QPointF(0, 0));
            const QPoint bottom_right = g.view->mapFromScene(QPointF(1600, 900));
            QVERIFY(top_left.x() >= 0 && top_left.y() >= 0);
            // mapFromScene() rounds to whole pixels, hence the one pixel of tolerance.
            QVERIFY(bottom_right.x() <= size.width() + 1 && bottom_right.y() <= size.height() + 1);
            // Centred to within the view's own two-pixel fitting margin.
            const QPoint middle = g.view->mapFromScene(QPointF(800, 450));
            const QPoint centre = g.view->viewport()->rect().center();
            QVERIFY(qAbs(middle.x() - centre.x()) <= 2 && qAbs(middle.y() - centre.y()) <= 2);
        }
    }

    // The game's loop draws only what a frame changes; the window must still show what drawing it
    // whole shows, with people walking, joining and leaving and the pointer on a door.
    void the_window_shows_what_a_whole_repaint_shows() {
        app_test::options opts;
        // The colours change from pixel to pixel, so a patch drawn from the wrong place differs
        // from the right one; a flat picture would hide it. The largest values are 40 + 159 = 199,
        // 90 + 89 = 179 and 60 + 63 = 123, all within a colour byte.
        QImage street(160, 90, QImage::Format_RGB32);
        for (int y = 0; y < street.height(); ++y)
            for (int x = 0; x < street.width(); ++x)
                street.setPixel(x, y, qRgb(40 + x, 90 + y, 60 + (x ^ y) % 64));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        street.save(&buffer, "PNG");
        opts.files = {{QStringLiteral("assets/environments/street.png"), png},
                      {QStringLiteral("assets/environments/oakwood.png"), png}};
        game g(opts);
        g.enter_town();
        // Scales the 1600 by 900 canvas by about 1.2, so the edges of a changed area often fall
        // between window pixels, where a repaint cut too small leaves traces.
        g.view->resize(1920, 1080);
        QApplication::processEvents();
        // Paints smaller than the window show that it is not drawn whole each frame.
        struct paints : QObject {
            int partial = 0;
            // Returns false for every event, so the viewport still gets its paints; the filter
            // only counts those whose region is not the full rectangle.
            bool eventFilter(QObject *watched, QEvent *e) override {
                if (e->type() == QEvent::Paint && static_cast<QPaintEvent *>(e)->region() !=
                                                      QRegion(static_cast<QWidget *>(watched)->rect()))
                    ++partial;
                return false;
            }
        } counted;
        // Installed once the resize has been processed, so the paints it caused are not counted.
        g.view->viewport()->installEventFilter(&counted);
        // Reads the window as the screen has it. The widget's own grab() would draw everything
        // anew, and the comparison would then hold whatever the loop had left behind.
        const auto shown = [&] { return g.view->screen()->grabWindow(g.view->winId()).toImage(); };
        QList<peer_record> peers;
        // Eight people in a slanting row, from (300, 520) to (1140, 695).
        for (int i = 0; i < 8; ++i)
            peers << peer_record{
                i + 1, 300.0 + 120 * i, 520.0 + 25 * i, false, 0, 0, i, QStringLiteral("p%1").arg(i)};
        for (int round = 0; round < 4; ++round) {
            // Even rounds move everyone by (70, -20) and odd ones by (-90, 30), so they cross
            // ground that others have just left. All eight join in the first round, and one leaves
            // in the third.
            for (peer_record &p : peers)
                p.x += round % 2 ? -90 : 70, p.y += round % 2 ? 30 : -20;
            if (round == 2) peers.removeAt(3);
            if (round == 3) g.view->viewport()->update(QRect(900, 500, 40, 40)); // an unrelated repaint
            g.root->town->set_online_players(peers);
            // Moves the pointer onto the first venue's door, so hover drawing is part of what the
            // loop has to keep right.
            QTest::mouseMove(g.view->viewport(), g.view->mapFromScene(g.root->town->venues().first().door));
            g.frames(20);
        }
        // The order matters: the picture built up piece by piece has to be read before the whole
        // repaint replaces it.
        const QImage before = shown();
        g.view->viewport()->repaint();
        const QImage after = shown();
        // If the loop drew the full window each time, equal pictures would prove nothing.
        QVERIFY(counted.partial > 0);
        // Makes sure that the window really took the size asked for and that one image pixel is
        // one window pixel.
        QCOMPARE(before.size(), QSize(1920, 1080));
        int differing = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                differing += before.pixel(x, y) != after.pixel(x, y);
        QCOMPARE(differing, 0);
    }

    void f11_switches_full_screen() {
        game g;
        g.enter_town();
        // The state is a set of flags, so the full-screen bit is tested alone and other bits may
        // be set beside it.
        QVERIFY(!(g.view->windowState() & Qt::WindowFullScreen));
        g.key(Qt::Key_F11);
        QVERIFY(g.view->windowState() & Qt::WindowFullScreen);
        g.key(Qt::Key_F11);
        QVERIFY(!(g.view->windowState() & Qt::WindowFullScreen));
    }

    void clicks_and_keys_reach_the_town() {
        game g;
        g.enter_town();
        main_v2 &r = *g.root;
        const QPointF start = r.town->player;
        // A click on a panel never walks.
        g.click({600, 40});
        QVERIFY(r.town->route.isEmpty());
        // A solid spot (the square's garden) does not move the player.
        g.click({800, 550});
        QVERIFY(r.town->route.isEmpty());
        // Plain ground does.
        g.click({900, 700});
        QVERIFY(!r.town->route.isEmpty());
        // A walking key held for a second cancels the walk and steps 125 pixels.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(g.view.get(), &down);
        g.frames(60);
        // The release has to be sent as well, or the key would count as held during the frames
        // that follow.
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(g.view.get(), &up);
        g.frames(5);
        QVERIFY(r.town->route.isEmpty());
        // Walking left lowers x, so the start minus the present position is the positive distance,
        // allowed to be 10 pixels off.
        QVERIFY2(qAbs(start.x() - r.town->player.x() - 125) < 10,
                 qPrintable(QString::number(r.town->player.x())));
        // The pointer over the market's building is the hovered venue.
        QTest::mouseMove(g.view->viewport(), g.view->mapFromScene(QPointF(300, 300)));
        // The hovered venue is read after a frame has run since the pointer moved.
        g.frames(1);
        QCOMPARE(r.town->hover_venue, QStringLiteral("market"));
    }

    void the_updater_lives_only_on_android() {
        {
            // A game in QA mode makes no updater, so the pointer is null and the settings tab has
            // no button for it. The block ends this game before the next one is built.
            app_test::game qa;
            qa.enter_town();
            QVERIFY(!qa.root->updates);
            qa.root->show_tab(QStringLiteral("profile"));
            QVERIFY(!qa.button(qa.root->t(QStringLiteral("Güncellemeleri kontrol et"),
                                          QStringLiteral("Check for updates"))));
        }
        app_test::options o;
        o.qa_run = false;
        app_test::game g(o);
        QVERIFY(g.root->updates);
        app_updater &u = g.root->updates->updater();
        u.service_host = QStringLiteral("127.0.0.1:1"); // nothing listens there
        QVERIFY(u.automatic_monitoring);
        // Outside QA mode the gate and the picker are passed as a learner passes them.
        age_gate *gate = age_gate::open(*g.root);
        QVERIFY(gate);
        // Submitting the date is a coroutine; waitFor() runs the event loop until it has finished.
        QCoro::waitFor(gate->submit_birth_date(QStringLiteral("1990-05-05")));
        QApplication::processEvents();
        QVERIFY(g.root->choosing_avatar);
        g.root->choose_avatar(g.root->profile->avatar);
        g.frames(2);
        QVERIFY(!g.root->age_required && !g.root->choosing_avatar);
        QTRY_VERIFY(!u.checking);
        // No offer in the middle of a voice call.
        QVERIFY(u.can_offer_automatically());
        // A channel name set on the client is enough to count as a call. It is cleared again so
        // that the rest of the test runs without one.
        g.root->social->client->voice_channel = QStringLiteral("7");
        QVERIFY(!u.can_offer_automatically());
        g.root->social->client->voice_channel.clear();
        g.root->show_tab(QStringLiteral("profile"));
        QAbstractButton *check = g.button(
            g.root->t(QStringLiteral("Güncellemeleri kontrol et"), QStringLiteral("Check for updates")));
        QVERIFY(check);
        // Waits out a check that may still be running, so the message looked for below is the
        // answer to the click.
        QTRY_VERIFY(!u.checking);
        check->click();
        QTRY_VERIFY(!u.checking);
        g.frames(2);
        const QString failed =
            g.root->t(QStringLiteral("Güncelleme bilgisi alınamadı. Bağlantını kontrol edip tekrar dene."),
                      QStringLiteral("Could not check for updates. Check your connection and try again."));
        QVERIFY(g.shows(failed));
        // Saves a picture only when the variable is set; its value is the folder to write into.
        if (qEnvironmentVariableIsSet("KELVANO_TEST_SHOTS"))
            g.view->grab().save(qEnvironmentVariable("KELVANO_TEST_SHOTS") +
                                QStringLiteral("/updater_notice.png"));
        // The dialog outlives a rebuilt tab, and its Close button closes it.
        g.root->show_tab(QStringLiteral("quests"));
        QVERIFY(g.shows(failed));
        QAbstractButton *close = g.button(g.root->t(QStringLiteral("Kapat"), QStringLiteral("Close")));
        QVERIFY(close);
        QVERIFY(close->minimumHeight() >= app_updater::TOUCH_BUTTON_HEIGHT);
        close->click();
        g.frames(1);
        QVERIFY(!g.shows(failed));
    }

    void exit_leaves_for_the_site_in_the_web_build() {
        game g;
        g.enter_town();
        // A copy of the running game's host with just the kind and the page bridge exchanged, so
        // the second root can be built from it without changing the first.
        platform::host web = g.root->host();
        web.kind = platform::kind::web;
        auto page = std::make_shared<fake_web_bridge>();
        web.web = page;
        main_v2 root(web, nullptr);
        root.exit_game();
        // Leaving in the web build is one navigation to the site, recorded by the bridge that the
        // test still holds.
        QCOMPARE(page->navigations, QStringList{QStringLiteral("/kelvano/")});

        bool ended = false;
        // The handler takes the place of the real exit, so the button can be pressed without
        // ending the test program.
        g.root->exit_handler = [&ended] { ended = true; };
        g.button(QStringLiteral("×"))->click();
        QVERIFY(ended);
    }

    void missing_module_screen() {
        app_test::options o;
        o.course = false;
        game g(o);
        main_v2 &r = *g.root;
        QVERIFY(r.module_missing);
        // Without the module the root has neither town nor profile; code that can run on this
        // screen must not reach for either.
        QVERIFY(!r.town);
        QVERIFY(!r.profile);
        QCOMPARE(r.missing_message()->text(),
                 QStringLiteral("English → Turkish module not found or could not be verified.\n"
                                "Keep the modules folder with the game.\nYou can download the "
                                "module below."));
        QCOMPARE(r.missing_button()->text(), QStringLiteral("Download English → Turkish module"));
        // The light text stands on the frame's dark colour, beside it and around the box.
        const QImage shot = r.grab().toImage();
        for (QPoint p : {QPoint(360, 260), QPoint(800, 120), QPoint(20, 880), QPoint(1590, 450)})
            QVERIFY2(qGray(shot.pixel(p)) < 60, qPrintable(QString::number(qGray(shot.pixel(p)))));
        // Nothing was saved.
        QVERIFY(!QFile::exists(g.save_dir.filePath(QStringLiteral("profile.json"))));
        // Without a catalog entry the download fails at once and can be tried again.
        r.missing_button()->click();
        // The failure arrives through the event loop after the click, so the text is waited for.
        // The button must be enabled again by then.
        QTRY_COMPARE(r.missing_message()->text(),
                     QStringLiteral("Could not download the module. Check your connection and try again."));
        QVERIFY(r.missing_button()->isEnabled());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Not consumed: there is no tab to leave and no town to return to.
        QVERIFY(!r.handle_key(&escape));
    }

    void a_restart_runs_the_whole_start_up_again() {
        app_test::options o;
        o.course = false;
        game g(o);
        QVERIFY(g.root->module_missing);
        // The module arrives (as a download would leave it) and the root asks for its restart.
        g.box.put_catalog(app_test::fixture_catalog());
        g.box.put(QStringLiteral("modules/en-tr/course.json"), app_test::fixture_course());
        // Turns null by itself when the object is deleted, which shows that the old root is really
        // gone and not merely replaced in the view.
        QPointer<main_v2> old = g.root;
        emit g.root->restart_requested();
        QApplication::processEvents();
        // processEvents() does not carry out deleteLater() requests, so they are sent here by
        // hand; otherwise the old root could still exist at the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);
        // The fixture's pointer still names the deleted root, so it has to be taken anew from the
        // view before any helper uses it.
        g.root = qobject_cast<main_v2 *>(g.view->root());
        QVERIFY(g.root);
        // The new root comes with its own frame loop. It is switched off so that time passes only
        // through the frames the test asks for.
        g.root->set_frame_loop(false);
        QVERIFY(!g.root->module_missing);
        QVERIFY(g.root->age_required);
        QCOMPARE(g.toast(), QStringLiteral("Welcome to Çınar Meydanı. Click the ground and explore a shop."));
    }

    void missing_module_line_on_standard_output() {
        // The game copied to a folder of its own has neither resources nor a pack beside it.
        QTemporaryDir dir;
        const QString exe = dir.filePath(QStringLiteral("kelvano"));
        // The build folder is a string literal set at compile time and joined to the name here.
        // QFile::copy() keeps the permissions, so the copy can be run.
        QVERIFY(QFile::copy(QStringLiteral(KELVANO_BUILD_DIR "/kelvano"), exe));
        QProcess game;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets the program start on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Points the user's data folder into the temporary one, so modules or saves of the person
        // running the test are not found.
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("user")));
        game.setProcessEnvironment(env);
        game.start(exe, {QStringLiteral("--qa-dir=") + dir.filePath(QStringLiteral("save"))});
        QVERIFY(game.waitForStarted());
        QByteArray out;
        // At most 50 waits of 200 ms, ten seconds in all, ending at the first full line. The
        // output may come in pieces, so it is gathered.
        for (int i = 0; i < 50 && !out.contains('\n'); ++i) {
            game.waitForReadyRead(200);
            out += game.readAllStandardOutput();
        }
        // The game stays open on its missing-module screen and would not end by itself, so it is
        // stopped once the line has been read.
        game.kill();
        game.waitForFinished();
        // The exact bytes are compared, so other output ahead of the line would fail too.
        QCOMPARE(out, QByteArray("MODULE_REQUIRED: en-tr\n"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("save/profile.json"))));
    }
};

QTEST_MAIN(test_frame)
#include "test_frame.moc"
