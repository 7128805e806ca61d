// The venue conversation: opening and resuming a visit, the bubble layout, judging typed and chosen
// replies, scoring lines and notices, the digit keys, glossary words, the next button and the ride.
#include "tests/app/app_fixture.h"

#include "activities/speech.h"
#include "app/platform_probe.h"
#include "content/content.h"
#include "platform/resource_tree.h"
#include "town/town_v2.h"
#include "ui/bubble.h"
#include "ui/wrap_button.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

using app_test::game;

namespace {

// Opening may be refused, and this helper does not check for that: callers look at active_tab. The
// events are processed here because the tests read widgets, focus and geometry straight
// afterwards.
void open(game &g, const QString &venue) {
    g.root->_open_venue(venue);
    QApplication::processEvents();
}

// A learner past the first screens, talking at a venue.
main_v2 &at_venue(game &g, const QString &venue) {
    // The town has to be entered before a venue can be visited, so the order matters. The returned
    // reference points into g and dies with it. A refused opening still returns normally, which
    // venues_elsewhere_do_not_open relies on.
    g.enter_town();
    open(g, venue);
    return *g.root;
}

// Answers the shown step right by its suggested reply.
void answer_right(game &g) {
    // The step stores its right answer as an index into choices: for the market's first step it
    // picks "Elma istiyorum.", the reply shown as number 1. The text goes straight to _submit, so
    // no reply button has to be on screen.
    const QJsonObject step = g.root->current_step();
    g.root->_submit(step.value("choices").toArray().at(step.value("correct").toInt()).toString());
    QApplication::processEvents();
}

// A failed QVERIFY leaves only this helper, not the test that called it. The failure is recorded,
// the click on a missing button is avoided, and the caller carries on with the old step.
void press_next(game &g) {
    QVERIFY(g.root->next_button);
    g.root->next_button->click();
    QApplication::processEvents();
}

// What the two bubbles show, widget by widget: kind, words, place in the bubble, focus; and where
// the bubbles stand and point.
QStringList shown_bubbles(const main_v2 &r) {
    // A flat list of strings lets QCOMPARE name the first entry that differs between two screens,
    // instead of only saying that they are unequal.
    QStringList out;
    // The keeper's bubble is listed first and the learner's second. A missing one still adds a
    // line, so a screen with one bubble cannot compare equal to a screen with the other.
    for (const bubble *b : {r.npc_bubble.data(), r.player_bubble.data()}) {
        if (!b) {
            out.append(QStringLiteral("no bubble"));
            continue;
        }
        // Writes a rectangle as "x,y widthxheight", so QRect(24, 115, 230, 45) becomes "24,115
        // 230x45".
        const auto at = [](QRect g) {
            return QStringLiteral("%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
        };
        out.append(QStringLiteral("bubble %1 tip %2,%3 %4")
                       .arg(at(b->geometry()))
                       .arg(b->tip.x())
                       .arg(b->tip.y())
                       .arg(b->isVisible()));
        // The search goes through all descendants in tree order, so two bubbles with the same
        // widgets in a different order compare as different. Hidden widgets, such as a meaning not
        // yet asked for, are left out.
        for (const QWidget *w : b->findChildren<QWidget *>()) {
            if (!w->isVisible()) continue;
            QString words;
            // Widgets that are neither labels nor buttons keep empty words but are still listed,
            // so their class, place and focus count in the comparison.
            if (const auto *l = qobject_cast<const QLabel *>(w)) words = l->text();
            if (const auto *button = qobject_cast<const QAbstractButton *>(w)) words = shown_caption(button);
            // Places are mapped to the bubble rather than to the direct parent, so nesting does
            // not hide a shift. The bubble's own position is already in its line above.
            out.append(QStringLiteral("%1 '%2' %3 %4 %5")
                           .arg(QLatin1String(w->metaObject()->className()), words,
                                at(QRect(w->mapTo(b, QPoint(0, 0)), w->size())), w->accessibleName())
                           .arg(w->hasFocus()));
        }
    }
    return out;
}

} // namespace

// QtTest runs the private slots as tests, and a slot with the same name plus _data supplies the
// rows of its partner. The class holds no members: a test that needs the app builds its own game,
// so profile and town state are not handed on through this object.
class test_conversation : public QObject {
    Q_OBJECT
  private slots:
    // Checks the whole first screen of an indoor venue: the state of the town behind it, the words
    // in both bubbles, where the bubbles point, and the line that plays by itself.
    void opening_a_venue_draws_both_bubbles() {
        game g;
        main_v2 &r = at_venue(g, QStringLiteral("market"));
        QCOMPARE(r.active_tab, QStringLiteral("conversation"));
        QCOMPARE(r.town->interior, QStringLiteral("market"));
        QCOMPARE(r.town->conversation_venue, QStringLiteral("market"));
        // The town is locked while a conversation is open.
        QVERIFY(r.town->locked);
        QVERIFY(g.shows(QStringLiteral("Ayşe · BOT")));
        QVERIFY(g.shows(QStringLiteral("Stallholder · 1/3")));
        QVERIFY(g.shows(QStringLiteral("YOU")));
        QVERIFY(g.shows(QStringLiteral("Correct on the first attempt: +10 points")));
        QVERIFY(g.shows(QStringLiteral("Ask for apples.")));
        QVERIFY(g.shows(QStringLiteral("1   Elma istiyorum.")));
        QVERIFY(g.shows(QStringLiteral("2   Güle güle.")));
        QVERIFY(g.shows(QStringLiteral("3   Teşekkür ederim.")));
        QVERIFY(g.shows(QStringLiteral("Write my own reply…")));
        QVERIFY(g.shows(QStringLiteral("Tap an underlined word to discover its meaning.")));
        QCOMPARE(r.conversation_back->geometry(), QRect(24, 115, 230, 45));
        // The tails point at the keeper's and the learner's heads.
        QCOMPARE(r.npc_bubble->pos() + r.npc_bubble->tip, r.town->npc_head(QStringLiteral("market")));
        // The tip is stored in the bubble's own coordinates, so adding the bubble's position gives
        // the point in the town that the tail must touch.
        QCOMPARE(r.player_bubble->pos() + r.player_bubble->tip, r.town->player_head());
        // The prompt plays at once, so its listen button reads as heard.
        QCOMPARE(r.voice->play_count(r.listen_buttons.first().path), 1);
        // The caption has two forms: "↻ Listen" once the line has played and "▶ Listen" until
        // then. The tests of the salon and of missing sound cover the second form.
        QCOMPARE(r.listen_buttons.first().button->text(), QStringLiteral("↻ Listen"));
        // The meaning shows on request.
        QVERIFY(!r.translation->isVisible());
        g.button(QStringLiteral("Meaning"))->click();
        QVERIFY(r.translation->isVisible());
        QCOMPARE(r.translation->text(), QStringLiteral("Hello! What would you like?"));
    }

    // The counterpart of the market's opening: with no recording to play at once, the button keeps
    // its unheard caption.
    void a_line_without_recording_offers_to_listen() {
        game g;
        g.enter_town();
        open(g, QStringLiteral("salon"));
        QCOMPARE(g.root->listen_buttons.first().button->text(), QStringLiteral("▶ Listen"));
    }

    // The two rectangles carry only a corner and a width; their height of 0 is a filler that
    // layout() never compares. The limits are the expected body_limit of each bubble, and they are
    // 0 in the rows of chapters 1 to 3.
    void layout_data() {
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QString>("venue");
        QTest::addColumn<QRect>("keeper"); // position and width (height unchecked)
        QTest::addColumn<QRect>("learner");
        QTest::addColumn<double>("keeper_limit");
        QTest::addColumn<double>("learner_limit");
        QTest::addRow("indoor, chapter 1")
            << 1 << "market" << QRect(1050, 155, 500, 0) << QRect(125, 350, 460, 0) << 0.0 << 0.0;
        QTest::addRow("outdoor stop, chapter 1")
            << 1 << "bus" << QRect(20, 170, 480, 0) << QRect(550, 345, 460, 0) << 0.0 << 0.0;
        // Same chapter and same keeper's bubble as the bookshop below, but the learner's bubble
        // starts at x 350 instead of 125. The two rows together keep the bakery's exception apart
        // from the chapter's ordinary indoor place.
        QTest::addRow("bakery") << 2 << "bakery" << QRect(1050, 155, 500, 0) << QRect(350, 350, 460, 0) << 0.0
                                << 0.0;
        QTest::addRow("other indoor, chapter 2")
            << 2 << "bookshop" << QRect(1050, 155, 500, 0) << QRect(125, 350, 460, 0) << 0.0 << 0.0;
        QTest::addRow("indoor, chapter 3")
            << 3 << "museum" << QRect(1050, 155, 500, 0) << QRect(350, 350, 460, 0) << 0.0 << 0.0;
        // The two garden rows differ in the position of both bubbles although the widths are
        // equal, so the place depends on the venue and not on the chapter alone.
        QTest::addRow("garden") << 4 << "glasshouse" << QRect(270, 170, 520, 0) << QRect(900, 360, 540, 0)
                                << 300.0 << 350.0;
        QTest::addRow("garden guide")
            << 4 << "garden_guide" << QRect(360, 150, 520, 0) << QRect(460, 480, 540, 0) << 250.0 << 350.0;
        QTest::addRow("later stop") << 5 << "harbour_stop" << QRect(1040, 150, 480, 0)
                                    << QRect(650, 500, 460, 0) << 330.0 << 340.0;
        // The bubbles stand exactly where the museum's do in chapter 3; only the body limits, 330
        // and 440 instead of 0, tell the two rows apart.
        QTest::addRow("indoor, chapter 5")
            << 5 << "harbour_office" << QRect(1050, 155, 500, 0) << QRect(350, 350, 460, 0) << 330.0 << 440.0;
    }
    void layout() {
        QFETCH(int, chapter);
        QFETCH(QString, venue);
        QFETCH(QRect, keeper);
        QFETCH(QRect, learner);
        QFETCH(double, keeper_limit);
        QFETCH(double, learner_limit);
        game g;
        g.enter_town();
        // configure_chapter takes no argument, so the content has to be switched to the chapter
        // first. Both calls come before the opening, because a venue of another chapter does not
        // open.
        content::set_chapter(chapter);
        g.root->town->configure_chapter();
        open(g, venue);
        main_v2 &r = *g.root;
        QCOMPARE(r.active_tab, QStringLiteral("conversation"));
        QCOMPARE(r.npc_bubble->pos(), keeper.topLeft());
        QCOMPARE(r.npc_bubble->width(), keeper.width());
        QCOMPARE(r.player_bubble->pos(), learner.topLeft());
        QCOMPARE(r.player_bubble->width(), learner.width());
        QCOMPARE(r.npc_bubble->body_limit, keeper_limit);
        QCOMPARE(r.player_bubble->body_limit, learner_limit);
        // Only an indoor venue sets an interior: "market" gives "market", while the "bus" row
        // expects an empty string because the talk takes place in the street.
        QCOMPARE(r.town->interior, content::outdoor(venue) ? QString() : venue);
    }

    // Only a right answer on the first attempt earns points. The wrong reply uses up that chance,
    // yet the right one that follows still completes the step and is saved.
    void wrong_then_right_scores_nothing() {
        game g;
        main_v2 &r = at_venue(g, QStringLiteral("market"));
        g.button(QStringLiteral("2   Güle güle."))->click();
        QCOMPARE(
            r.feedback->text(),
            QStringLiteral("Let's try again. Ask for apples. Another valid wording may be possible; this "
                           "bot understands a limited set of phrases. Try a suggested reply."));
        // Attempts are counted per step under "venue:stage", so "market:0" is the market's first
        // step. Wrong and right answers both count: 1 here, 2 after the right reply.
        QCOMPARE(r.profile->attempts.value(QStringLiteral("market:0")), 1);
        QVERIFY(!r.answered);
        g.button(QStringLiteral("1   Elma istiyorum."))->click();
        QApplication::processEvents();
        QCOMPARE(r.profile->attempts.value(QStringLiteral("market:0")), 2);
        QVERIFY(r.answered);
        QCOMPARE(
            g.toast(),
            QStringLiteral("Correct! This question's scoring chance was used. Open Tasks for a new round."));
        QVERIFY(g.shows(QStringLiteral("✓ Your correct answer was recorded")));
        QCOMPARE(r.profile->points(), 0);
        // The saved value is the number of steps answered, not the index of the current one: after
        // step 0 it is 1, which is also the stage a later visit resumes at.
        QCOMPARE(g.saved()
                     .value("course_progress")
                     .toObject()
                     .value("en-tr")
                     .toObject()
                     .value("steps")
                     .toObject()
                     .value("market")
                     .toInt(),
                 1);
    }

    // Follows one step through typed mode: a wrong answer, an overlong one that is never sent,
    // then an accepted variant. It ends by checking that the mode outlives the step.
    void typed_variant_answers_with_the_right_reply() {
        game g;
        main_v2 &r = at_venue(g, QStringLiteral("market"));
        g.button(QStringLiteral("Write my own reply…"))->click();
        QApplication::processEvents();
        QVERIFY(r.typed_mode);
        QVERIFY(r.answer_input);
        QCOMPARE(r.answer_input->maxLength(), 180);
        QCOMPARE(r.answer_input->placeholderText(), QStringLiteral("Your Turkish reply…"));
        // A wrong typed answer stays in the input.
        r.answer_input->setText(QStringLiteral("yanlış"));
        // Return inside the input submits the reply, just as the "Send reply" button does in
        // first_attempt_earns_ten_points.
        QTest::keyClick(r.answer_input, Qt::Key_Return);
        QCOMPARE(r.answer_input->text(), QStringLiteral("yanlış"));
        QVERIFY(r.feedback->text().startsWith(QStringLiteral("Let's try again.")));
        // Without clearing, the typed letters would be added to "yanlış", and the length check
        // below would not start from an empty input.
        r.answer_input->clear();
        // Too long a reply is cut at 180 characters.
        QTest::keyClicks(r.answer_input, QString(200, QLatin1Char('a')));
        QCOMPARE(r.answer_input->text().size(), 180);
        // Another step of the same attempt, typed as an accepted variant.
        r.answer_input->setText(QStringLiteral("  ELMA   lütfen "));
        // Capital letters, outer spaces and the run of spaces in the middle do not matter to the
        // judging: "  ELMA   lütfen " is accepted as a wording of the request.
        QTest::keyClick(r.answer_input, Qt::Key_Return);
        QApplication::processEvents();
        QVERIFY(r.answered);
        // The answered step shows the suggested reply in place of what was typed, so the learner
        // sees the model sentence with proper spelling.
        QVERIFY(g.shows(QStringLiteral("Elma istiyorum.")));
        QVERIFY(!g.shows(QStringLiteral("  ELMA   lütfen ")));
        // A wrong answer came first: no points.
        QCOMPARE(r.profile->attempts.value(QStringLiteral("market:0")), 2);
        // The two attempts are "yanlış" and the accepted variant. The 180 letters were replaced
        // before Return was pressed, so they were never judged.
        QCOMPARE(r.profile->points(), 0);
        // Typed mode is kept for the next step.
        press_next(g);
        QCOMPARE(r.stage, 1);
        QVERIFY(r.typed_mode);
        QVERIFY(r.answer_input);
    }

    // Sends three answers to the same step, one for each kind of response: a specific hint, the
    // general advice, and acceptance with a spelling note. The attempt count runs on through all
    // three.
    void typed_answers_are_judged_with_hints_and_notes() {
        game g;
        main_v2 &r = at_venue(g, QStringLiteral("market"));
        g.button(QStringLiteral("Write my own reply…"))->click();
        QApplication::processEvents();
        // Close to the right reply: a hint that teaches takes the place of the general advice.
        r.answer_input->setText(QStringLiteral("Elma istiyorsun."));
        QTest::keyClick(r.answer_input, Qt::Key_Return);
        // The feedback is put together from parts: "Let's try again.", then the hint, then the
        // goal. With a hint present, the closing advice about other wordings and suggested replies
        // is left out.
        QCOMPARE(r.feedback->text(),
                 QStringLiteral("Let's try again. Check the person ending: the goal is about “I”, not “you”. "
                                "Ask for apples."));
        QVERIFY(!r.answered);
        // Bad input: the ordinary feedback, and it still counts as an attempt.
        r.answer_input->setText(QStringLiteral("Elma istiyorum 🍎"));
        QTest::keyClick(r.answer_input, Qt::Key_Return);
        QVERIFY(r.feedback->text().endsWith(QStringLiteral("Try a suggested reply.")));
        // The near miss was the first attempt and the text with the emoji is the second. Unlike a
        // blank reply, input that cannot match still costs the scoring chance.
        QCOMPARE(r.profile->attempts.value(QStringLiteral("market:0")), 2);
        // Accepted in plain letters: the answered step says so and shows the Turkish letters.
        r.answer_input->setText(QStringLiteral("elma lutfen"));
        QTest::keyClick(r.answer_input, Qt::Key_Return);
        QApplication::processEvents();
        QVERIFY(r.answered);
        // "elma lutfen" lacks the ü, so the note gives "Elma lütfen". It repeats the variant the
        // learner meant, not the suggested "Elma istiyorum."
        QVERIFY(g.shows(QStringLiteral("Accepted. In Turkish letters: Elma lütfen")));
        QCOMPARE(r.profile->attempts.value(QStringLiteral("market:0")), 3);
        // The note belongs to that step only.
        press_next(g);
        QVERIFY(!g.shows(QStringLiteral("Accepted. In Turkish letters: Elma lütfen")));
    }

    void a_typed_answer_accepted_on_a_ground_scores_as_accepted() {
        game g;
        main_v2 &r = at_venue(g, QStringLiteral("market"));
        g.button(QStringLiteral("Write my own reply…"))->click();
        QApplication::processEvents();
        // This is neither the suggested reply nor a mere change of case or spacing: a word of
        // thanks is added to it. Such an answer must earn the same notice and the same 10 points
        // as an exact one.
        r.answer_input->setText(QStringLiteral("Elma istiyorum, teşekkürler"));
        QTest::keyClick(r.answer_input, Qt::Key_Return);
        QApplication::processEvents();
        QVERIFY(r.answered);
        QCOMPARE(g.toast(), QStringLiteral("Correct on the first attempt! +10 points"));
        QCOMPARE(r.profile->points(), 10);
    }

    void first_attempt_earns_ten_points() {
        game g;
        main_v2 &r = at_venue(g, QStringLiteral("market"));
        g.button(QStringLiteral("Write my own reply…"))->click();
        QApplication::processEvents();
        r.answer_input->setText(QStringLiteral("elma istiyorum"));
        // Sends the reply with the button, where the other typed tests use Return, so both ways of
        // submitting are covered.
        g.button(QStringLiteral("Send reply"))->click();
        QApplication::processEvents();
        QCOMPARE(g.toast(), QStringLiteral("Correct on the first attempt! +10 points"));
        QCOMPARE(r.profile->points(), 10);
        // The profile has its 10 points at once, but the figure on screen counts up to them. The
        // stats line can therefore only be checked after 0.9 seconds have been played through.
        QVERIFY(r.counting_up());
        g.seconds(0.9);
        QVERIFY(g.stats().contains(QStringLiteral("10 points")));
        // The learner's answer then the keeper's reply play.
        QCOMPARE(r.voice->play_count(QStringLiteral("modules/en-tr/speech/market_0_answer_female.mp3")), 1);
    }

    // The notice about missing sound comes once, on opening. Later attempts to play, by the listen
    // button, the answer or the next step, must neither repeat it nor hold the conversation up.
    void without_sound_it_is_said_once_and_nothing_waits() {
        app_test::options machine;
        machine.sound = audio_output::mode::automatic; // and no sound server in the suite
        game g(machine);
        main_v2 &r = at_venue(g, QStringLiteral("market"));
        const QString unavailable =
            QStringLiteral("Sound is unavailable: there is no audio output. The game goes on without sound.");
        QCOMPARE(g.toast(), unavailable);
        QVERIFY(!r.voice->playing());
        // Nothing was heard, so nothing reads as heard.
        QCOMPARE(r.listen_buttons.first().button->text(), QStringLiteral("▶ Listen"));
        // Pressing the button asks for the line again. Since nothing plays, the caption must not
        // turn to "↻ Listen".
        r.listen_buttons.first().button->click();
        QCOMPARE(r.listen_buttons.first().button->text(), QStringLiteral("▶ Listen"));
        answer_right(g);
        QCOMPARE(g.toast(), QStringLiteral("Correct on the first attempt! +10 points"));
        // The exchange ends at once: the next step is one press away, and no second notice.
        QVERIFY(!r.voice->playing());
        QVERIFY(r.next_button && r.next_button->isEnabled());
        press_next(g);
        QCOMPARE(r.stage, 1);
        // A second notice about the sound would have replaced this one, so finding the scoring
        // message still in place shows that moving to the next step said nothing new.
        QCOMPARE(g.toast(), QStringLiteral("Correct on the first attempt! +10 points"));
    }

    // A reply of spaces only is turned back before it is judged. The attempts map stays empty, not
    // merely at zero, so the chance of 10 points is still there.
    void blank_answer_is_no_attempt() {
        game g;
        main_v2 &r = at_venue(g, QStringLiteral("market"));
        r._submit(QStringLiteral("   "));
        QCOMPARE(r.feedback->text(), QStringLiteral("Choose a reply or write a short answer."));
        QVERIFY(r.profile->attempts.isEmpty());
    }

    // Number keys must work only while the suggested replies are on screen. The test goes through
    // the states in turn: replies offered, typed mode, replies again, and an answered step.
    void digit_keys_pick_replies_only_when_offered() {
        game g;
        main_v2 &r = at_venue(g, QStringLiteral("market"));
        g.key(Qt::Key_2, QStringLiteral("2"));
        QCOMPARE(r.profile->attempts.value(QStringLiteral("market:0")), 1);
        QVERIFY(!r.answered);
        // The keypad's 1 is not the main keyboard's.
        QKeyEvent keypad(QEvent::KeyPress, Qt::Key_1, Qt::KeypadModifier, QStringLiteral("1"));
        // handle_key returns whether it used the key. False here, together with an unchanged
        // count, shows that the press was left for others and not swallowed.
        QVERIFY(!r.handle_key(&keypad));
        QCOMPARE(r.profile->attempts.value(QStringLiteral("market:0")), 1);

        g.button(QStringLiteral("Write my own reply…"))->click();
        QApplication::processEvents();
        // In typed mode a digit may be part of the reply, so the conversation must not take it.
        // The same event is used again below, once the step is answered.
        QKeyEvent one(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
        QVERIFY(!r.handle_key(&one));
        QCOMPARE(r.profile->attempts.value(QStringLiteral("market:0")), 1);

        g.button(QStringLiteral("Suggested replies"))->click();
        QApplication::processEvents();
        // Key 1 picks the first reply, which is the right one. With the wrong key 2 at the start
        // this makes two attempts; the refused presses between them added none.
        g.key(Qt::Key_1, QStringLiteral("1"));
        QVERIFY(r.answered);
        QCOMPARE(r.profile->attempts.value(QStringLiteral("market:0")), 2);
        // An answered step takes no more replies, so a repeated press cannot raise the attempt
        // count.
        QVERIFY(!r.handle_key(&one));
        QCOMPARE(r.profile->attempts.value(QStringLiteral("market:0")), 2);
    }

    // The digit comes from the key's position where the scan code is known, so layouts without
    // plain digits still work. On X11 and Wayland the keys 1, 2, 3 have codes 10, 11, 12; on
    // Windows and Android they have 2, 3, 4. A result of 0 means that no reply is chosen.
    void digits_by_key_position_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<quint32>("scan");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("digit");
        QTest::addRow("X11 1") << int(Qt::Key_1) << 0 << 10u << "xcb" << 1;
        // On this layout the key gives "&" when pressed without Shift, so going by the character
        // would find no digit; code 10 still leads to 1.
        QTest::addRow("X11 AZERTY & is the 1 key") << int(Qt::Key_Ampersand) << 0 << 10u << "xcb" << 1;
        QTest::addRow("X11 3") << int(Qt::Key_3) << 0 << 12u << "xcb" << 3;
        // There are only three replies, so the fourth position gives 0 even though the key is a
        // digit.
        QTest::addRow("X11 4 is no reply") << int(Qt::Key_4) << 0 << 13u << "xcb" << 0;
        QTest::addRow("Wayland 2") << int(Qt::Key_2) << 0 << 11u << "wayland" << 2;
        QTest::addRow("Windows 2") << int(Qt::Key_2) << 0 << 3u << "windows" << 2;
        // The keypad modifier rules the press out although the key itself says 1, the same rule
        // that digit_keys_pick_replies_only_when_offered checks on the running app.
        QTest::addRow("keypad 1") << int(Qt::Key_1) << int(Qt::KeypadModifier) << 87u << "xcb" << 0;
        // A scan code of 0 carries no position, so the key value decides. The next row does the
        // same for a platform whose numbering is not known.
        QTest::addRow("no scan code: the key") << int(Qt::Key_2) << 0 << 0u << "offscreen" << 2;
        QTest::addRow("unknown platform: the key") << int(Qt::Key_3) << 0 << 4u << "cocoa" << 3;
        QTest::addRow("Android: the 2 position") << int(Qt::Key_Eacute) << 0 << 3u << "android" << 2;
    }
    void digits_by_key_position() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(quint32, scan);
        QFETCH(QString, platform);
        QFETCH(int, digit);
        QCOMPARE(main::digit_key(key, Qt::KeyboardModifiers(modifiers), scan, platform), digit);
    }

    // The second half of a double click on "Continue →" or "Suggested replies" lands on a reply of
    // the next screen; it must not answer a step the learner has not seen.
    void a_double_click_answers_nothing_unseen_data() {
        // The column chooses the button that is double clicked: false for the next button after an
        // answered step, true for the way back from typed mode.
        QTest::addColumn<bool>("typed");
        QTest::addRow("Continue") << false;
        QTest::addRow("Suggested replies") << true;
    }
    void a_double_click_answers_nothing_unseen() {
        QFETCH(bool, typed);
        game g;
        main_v2 &r = at_venue(g, QStringLiteral("market"));
        QAbstractButton *target = nullptr;
        if (typed) {
            g.button(QStringLiteral("Write my own reply…"))->click();
            QApplication::processEvents();
            target = g.button(QStringLiteral("Suggested replies"));
        } else {
            answer_right(g);
            target = r.next_button;
        }
        QVERIFY(target);
        // The frames let the new screen settle before the button's centre is measured, since the
        // clicks are sent to that point and not to the widget.
        g.frames(2);
        const int stage_before = r.stage;
        // The point is needed twice: in viewport coordinates for the raw mouse events, and in
        // scene coordinates for the ordinary click at the end.
        const QPoint centre = target->mapTo(r.ui, target->rect().center());
        const QPoint p = g.view->mapFromScene(QPointF(centre));
        // A double click as the window system delivers it: press, release, then the second press
        // together with its double-click event, and the last release.
        QWidget *viewport = g.view->viewport();
        // Starting 10 seconds after the last simulated mouse event keeps the first press from
        // being taken as the second half of an earlier click.
        const ulong t0 = ulong(QTest::lastMouseTimestamp) + 10000;
        // The events are built by hand so that each has its own timestamp. The held buttons
        // describe the state after the event: left for a press, none for a release.
        auto send = [&](QEvent::Type type, ulong at, Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(p), viewport->mapToGlobal(QPointF(p)), Qt::LeftButton, held,
                          Qt::NoModifier);
            e.setTimestamp(at);
            QApplication::sendEvent(viewport, &e);
            QApplication::processEvents();
        };
        // The first press and release, 80 ms apart, are the real click and change the screen. The
        // second press at 160 ms comes soon enough to belong to the same double click, and by then
        // it meets whatever the new screen has at that point.
        send(QEvent::MouseButtonPress, t0, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, t0 + 80, Qt::NoButton);
        send(QEvent::MouseButtonPress, t0 + 160, Qt::LeftButton);
        send(QEvent::MouseButtonDblClick, t0 + 160, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, t0 + 240, Qt::NoButton);
        // QTest stamps its own mouse events from this counter. Moving it a full second past the
        // last release makes the click below a new one and not a third press of the series.
        QTest::lastMouseTimestamp = int(t0 + 240 + 1000);
        g.frames(2);
        // "Continue →" must advance by exactly one stage, so the second press may not advance
        // again. Leaving typed mode stays on the same stage.
        QCOMPARE(r.stage, typed ? stage_before : stage_before + 1);
        QVERIFY(!r.answered);
        QVERIFY(!r.typed_mode);
        // In the typed row nothing has been submitted, so the map is empty. In the other row
        // "market:0" holds the answer given during setup, so only the new step's count,
        // "market:1", must be 0.
        QVERIFY2(r.profile->attempts.isEmpty() ||
                     r.profile->attempts.value(profile::step_key("market", r.stage)) == 0,
                 "a reply was submitted");
        // Whatever lies under the pointer now answers a later, deliberate click.
        for (const auto &b : r.answer_buttons)
            QVERIFY(b && b->isVisible());
        g.click(QPointF(centre));
        // It does not matter which reply lies under the pointer: any submitted reply, right or
        // wrong, raises the count. This shows that the guard against double clicks does not leave
        // the replies dead.
        QVERIFY(r.profile->attempts.value(profile::step_key("market", r.stage)) > 0 || r.answered);
    }

    // Enter presses the next button, which shows the focus ring.
    void enter_presses_continue_and_complete() {
        game g;
        main_v2 &r = at_venue(g, QStringLiteral("market"));
        for (int step = 0; step < 3; ++step) {
            answer_right(g);
            QVERIFY(r.next_button);
            // A widget can only have the focus while its window is active, and the system may not
            // activate the test's window. The check then passes on the second condition.
            QVERIFY(r.next_button->hasFocus() || !g.view->isActiveWindow());
            QCOMPARE(r.next_button->focusPolicy(), Qt::StrongFocus);
            g.key(Qt::Key_Return);
        }
        // Two presses moved on to the next step and the third completed the task, which closes the
        // conversation and returns to the quests tab.
        QCOMPARE(r.active_tab, QStringLiteral("quests"));
        QVERIFY(r.profile->completed.contains(QStringLiteral("market")));
    }

    void three_steps_finish_the_venue() {
        game g;
        main_v2 &r = at_venue(g, QStringLiteral("market"));
        // Indexed by stage: the caption changes only on the last of the three steps.
        const QStringList captions = {"Continue →", "Continue →", "Complete task →"};
        for (int stage = 0; stage < 3; ++stage) {
            QCOMPARE(r.stage, stage);
            // The stage counts from 0 but the heading from 1, so stage 0 reads "1/3" and stage 2
            // reads "3/3".
            QVERIFY(g.shows(QStringLiteral("Stallholder · %1/3").arg(stage + 1)));
            answer_right(g);
            QCOMPARE(r.next_button->text(), captions.at(stage));
            press_next(g);
        }
        QCOMPARE(r.active_tab, QStringLiteral("quests"));
        QVERIFY(r.profile->completed.contains(QStringLiteral("market")));
        QCOMPARE(g.toast(), QStringLiteral("Task completed! Explore another shop."));
        // The points on screen count up, so the total is read only after a second has been played
        // through.
        g.seconds(1);
        // Three steps, each right on the first attempt, give 3 × 10 = 30 points. Finishing the
        // conversation adds none of its own.
        QCOMPARE(g.stats(), QStringLiteral("1 / 4 conversations   ·   30 points   ·   0 mastered words"));
        QVERIFY(g.saved()
                    .value("course_progress")
                    .toObject()
                    .value("en-tr")
                    .toObject()
                    .value("completed")
                    .toArray()
                    .contains(QStringLiteral("market")));
    }

    // At the bus stop the last button starts a ride, and the task counts as done only when the
    // ride is over. In between the learner is back on the quests tab and cannot start another
    // conversation.
    void bus_ride_finishes_the_stop_when_it_ends() {
        game g;
        main_v2 &r = at_venue(g, QStringLiteral("bus"));
        // At an outdoor venue the two turn to each other.
        QVERIFY(r.town->facing.x() > 0);
        QVERIFY(r.town->npc_directions[3].x() < 0);
        for (int stage = 0; stage < 3; ++stage) {
            answer_right(g);
            // The last step is answered but not moved on from, so the caption of its button can be
            // read before it is pressed.
            if (stage < 2) press_next(g);
        }
        QCOMPARE(r.next_button->text(), QStringLiteral("Board bus →"));
        press_next(g);
        QCOMPARE(r.active_tab, QStringLiteral("quests"));
        // trip_time is zero or more during a ride and negative when there is none, as the checks
        // after the ride and in station_finishes_at_once show.
        QVERIFY(r.town->trip_time >= 0);
        QCOMPARE(g.toast(), QStringLiteral("Off to the park! Enjoy the bus ride."));
        QVERIFY(!r.profile->completed.contains(QStringLiteral("bus")));
        // No venue opens during the ride.
        open(g, QStringLiteral("market"));
        QCOMPARE(r.active_tab, QStringLiteral("quests"));
        // 6.6 seconds outlast the whole ride, so the completion and its notice have happened by
        // the next line.
        g.seconds(6.6);
        QVERIFY(r.town->trip_time < 0);
        QVERIFY(r.profile->completed.contains(QStringLiteral("bus")));
        // The ride went to the park and back: the notice says so.
        QCOMPARE(g.toast(), QStringLiteral("You rode to Çınar Parkı and back. Bus stop task completed!"));
        QCOMPARE(r.town->player, QPointF(1050, 750));
    }

    // The last venue of a chapter ends it with a moment of its own, in either language.
    void finishing_a_chapter_says_what_opened_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::addRow("english")
            << "en"
            << "★ Chapter complete: Çınar Meydanı! 4/4 conversations · 0 points. Now open: "
               "Dere Mahallesi (by bus). Talk to the bus stop assistant.";
        // The rows are the same event in two languages, down to the figures. The points are 0
        // because the test finishes the venues directly, without answering a single step.
        QTest::addRow("turkish") << "tr"
                                 << "★ Bölüm tamam: Çınar Meydanı! 4/4 sohbet · 0 puan. Artık açık: Dere "
                                    "Mahallesi (otobüsle). Otobüs durağındaki görevliyle konuş.";
    }
    void finishing_a_chapter_says_what_opened() {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        game g;
        g.enter_town();
        main_v2 &r = *g.root;
        r.profile->language = language;
        const QStringList venues = content::chapter_ids(1);
        // Finishes every venue but the last. The star marks the chapter's announcement, so it must
        // not appear while one conversation is still open.
        for (int i = 0; i < venues.size() - 1; ++i) {
            r.finish_venue(venues.at(i));
            QVERIFY(!g.toast().contains(QStringLiteral("★")));
        }
        r.finish_venue(venues.last());
        QCOMPARE(g.toast(), expected);
        QVERIFY(r.profile->chapter_unlocked(2));
        // Once done, the chapter is not announced again.
        r.finish_venue(venues.first());
        // The toast would still hold the announcement if finishing again said nothing, so this
        // also requires the repeated visit to put its ordinary notice in place of it.
        QVERIFY(!g.toast().contains(QStringLiteral("★")));
    }

    // The counterpart of the bus stop: the station completes with the same press that leaves the
    // conversation, and no ride begins.
    void station_finishes_at_once() {
        game g;
        g.enter_town();
        main_v2 &r = *g.root;
        // The station belongs to chapter 2, so the content and then the town are switched to it
        // before the venue is opened.
        content::set_chapter(2);
        r.town->configure_chapter();
        open(g, QStringLiteral("station"));
        for (int stage = 0; stage < 3; ++stage) {
            answer_right(g);
            if (stage < 2) press_next(g);
        }
        QCOMPARE(r.next_button->text(), QStringLiteral("Complete task →"));
        press_next(g);
        QVERIFY(r.profile->completed.contains(QStringLiteral("station")));
        QCOMPARE(r.active_tab, QStringLiteral("quests"));
        QVERIFY(r.town->trip_time < 0);
    }

    // Standing at a door builds its conversation ahead, a piece a frame; opening then shows just what
    // opening without it would, for the step the profile holds then.
    void built_ahead_it_shows_as_built_on_opening_data() {
        // stored is the number of answered steps the profile holds while the conversation is being
        // built. In the last row the profile moves from 0 to 1 afterwards, so what was built is
        // for the wrong step.
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("changed_meanwhile");
        QTest::addRow("first step") << 0 << false;
        QTest::addRow("answered step") << 3 << false;
        QTest::addRow("the profile moved on since") << 0 << true;
    }
    void built_ahead_it_shows_as_built_on_opening() {
        QFETCH(int, stored);
        QFETCH(bool, changed_meanwhile);
        const QString market = QStringLiteral("market");
        // The learner has stepped aside from the door before talking: the tails follow the heads.
        const QPointF talking_at = content::venue(market).door + QPointF(6, 4);
        // One game at a time, so each has the focus a learner's window would.
        QStringList opened, answered;
        QString line;
        {
            game direct;
            direct.enter_town();
            // The reference game starts with the step that counts at the moment of opening, so in
            // the last row it holds 1 from the beginning.
            direct.root->profile->steps.insert(market, changed_meanwhile ? 1 : stored);
            direct.root->town->player = talking_at;
            open(direct, market);
            direct.frames(2);
            opened = shown_bubbles(*direct.root);
            line = direct.root->voice->current();
            // With 3 steps stored the conversation opens on its last step already answered, so
            // there is no second screen to record for that row.
            if (!direct.root->answered) {
                answer_right(direct);
                direct.frames(2);
                answered = shown_bubbles(*direct.root);
            }
        }
        game ahead;
        ahead.enter_town();
        main_v2 &r = *ahead.root;
        r.profile->steps.insert(market, stored);
        r.town->player = content::venue(market).door;
        ahead.frames(1);
        // After one frame the work has begun but is not complete, so no venue is reported as
        // ready. After seven more it is.
        QCOMPARE(r.conversation_ready(), QString());
        ahead.frames(7);
        QCOMPARE(r.conversation_ready(), market);
        // Nothing of it shows before the visit.
        QVERIFY(!ahead.shows(QStringLiteral("Ask for apples.")) && !ahead.shows(QStringLiteral("YOU")));
        // What is built ahead stays apart from the bubbles of a running conversation: both
        // pointers are still empty until the visit.
        QVERIFY(!r.npc_bubble && !r.player_bubble);
        if (changed_meanwhile) {
            r.profile->steps.insert(market, 1);
            // The conversation that was prepared belongs to step 0, so it stops counting as ready
            // as soon as the profile holds another step.
            QCOMPARE(r.conversation_ready(), QString());
        }
        r.town->player = talking_at;
        open(ahead, market);
        ahead.frames(2);
        // Opening uses up what was prepared, or drops it if it no longer fits, so nothing is left
        // marked as ready.
        QCOMPARE(r.conversation_ready(), QString());
        // This covers texts, places, tails and focus at once. The learner talks from a spot 6 to
        // the right of the door and 4 below it, so a tail still aimed from the door would show up
        // here.
        QCOMPARE(shown_bubbles(r), opened);
        QCOMPARE(r.player_bubble->pos() + r.player_bubble->tip, r.town->player_head());
        QCOMPARE(r.voice->current(), line);
        // It answers like one built on opening.
        if (!r.answered) {
            answer_right(ahead);
            ahead.frames(2);
            QCOMPARE(shown_bubbles(r), answered);
        }
    }

    // The stored count leads to a stage: 0 opens step 0, and 2 opens step 2, the last. 3 has no
    // step of its own, so the last one is shown as answered and can still be completed. A venue
    // finished this round starts over at step 0 for practice.
    void reopening_resumes_or_practises_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<int>("stage");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("scoring");
        QTest::addRow("fresh") << 0 << false << 0 << false << "Correct on the first attempt: +10 points";
        QTest::addRow("two steps answered")
            << 2 << false << 2 << false << "Correct on the first attempt: +10 points";
        QTest::addRow("three answered, not finished")
            << 3 << false << 2 << true << "✓ Your correct answer was recorded";
        QTest::addRow("finished this round")
            << 3 << true << 0 << false << "Already completed: practice without points";
    }
    void reopening_resumes_or_practises() {
        QFETCH(int, stored);
        QFETCH(bool, finished);
        QFETCH(int, stage);
        QFETCH(bool, answered);
        QFETCH(QString, scoring);
        game g;
        g.enter_town();
        main_v2 &r = *g.root;
        r.profile->steps.insert(QStringLiteral("market"), stored);
        if (finished) r.profile->completed.append(QStringLiteral("market"));
        // Walking up to the door decodes the line the visit opens with; the visit plays that one.
        const QString line = QStringLiteral("modules/en-tr/speech/market_%1_%2.mp3")
                                 .arg(stage)
                                 .arg(answered ? QStringLiteral("reply") : QStringLiteral("say"));
        QVERIFY(r.town->walk_to(content::venue(QStringLiteral("market")).door, QStringLiteral("market")));
        // One frame is enough for the town to see where the learner is heading and for the opening
        // line to be prepared.
        r.tick(1.0 / 60);
        const bool recorded = resource_tree::exists(line); // the fixture records only some lines
        // prepared must agree with whether the file exists: a line without a recording is neither
        // prepared nor, further down, played.
        QCOMPARE(r.voice->prepared(line), recorded);
        open(g, QStringLiteral("market"));
        QCOMPARE(r.voice->current(), recorded ? line : QString());
        // False in every row: a prepared line was handed over to the visit, and one without a
        // recording was never prepared.
        QVERIFY(!r.voice->prepared(line));
        QCOMPARE(r.stage, stage);
        QCOMPARE(r.answered, answered);
        QVERIFY(g.shows(scoring));
        QCOMPARE(r.typed_mode, false);
        // Only a step that is already answered offers the next button, so the other rows have no
        // caption to read.
        if (answered) QCOMPARE(r.next_button->text(), QStringLiteral("Complete task →"));
    }

    // Two separate refusals: the bakery belongs to chapter 2 and not to the one being played, and
    // the market, which would open, is held back while the age is still required.
    void venues_elsewhere_do_not_open() {
        game g;
        main_v2 &r = at_venue(g, QStringLiteral("bakery"));
        QCOMPARE(r.active_tab, QStringLiteral("quests"));
        r.age_required = true;
        open(g, QStringLiteral("market"));
        QCOMPARE(r.active_tab, QStringLiteral("quests"));
    }

    void glossary_word_goes_to_the_notebook_once() {
        game g;
        main_v2 &r = at_venue(g, QStringLiteral("market"));
        // The word's position depends on the label's final layout, so the frames run before it is
        // looked up.
        g.frames(2);
        const auto at = platform_probe::anchor_point(r.speech_label, QStringLiteral("merhaba"));
        QVERIFY(at);
        const QPointF canvas = QPointF(r.speech_label->mapTo(&r, at->toPoint()));
        // The second click must show the meaning again without collecting the word twice. The
        // unrelated notice in between replaces the toast, so each check proves that its own click
        // brought the meaning back.
        for (int i = 0; i < 2; ++i) {
            r.notify(QStringLiteral("something else"));
            g.click(canvas);
            QCOMPARE(g.toast(), QStringLiteral("merhaba  →  hello"));
        }
        // Compares the whole list, so a second entry from the second click would fail here.
        QCOMPARE(r.profile->learned, QStringList{QStringLiteral("merhaba")});
        QCOMPARE(r.glossary_hint->text(), QStringLiteral("merhaba  →  hello"));
        QVERIFY(g.saved()
                    .value("course_progress")
                    .toObject()
                    .value("en-tr")
                    .toObject()
                    .value("learned")
                    .toArray()
                    .contains(QStringLiteral("merhaba")));
        // Words that are not in the vocabulary are not collected.
        r.learn(QStringLiteral("uçak"));
        QCOMPARE(r.profile->learned.size(), 1);
        // The click on the bubble did not walk the avatar.
        QVERIFY(r.town->route.isEmpty());
    }
};

// Supplies main() with the application object that widgets need. The generated file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(test_conversation)
#include "test_conversation.moc"
