// A learner's first session, played by the QA script driver through the window: the age gate, the
// picker, walking to each venue of chapter 1, a glossary word, a wrong reply, a typed variant, the
// bus ride, and chapter 2 open in the saved profile with the points the answers earned.
#include "app/main_v2.h"
#include "app/platform_probe.h"
#include "app/stage.h"
#include "content/accept_pattern.h"
#include "content/chapter_content.h"
#include "content/content.h"
#include "content/module_manager.h"
#include "platform/resource_tree.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The game as built: its resource tree, its pack beside it, a fresh per-user folder. Without the
// built course (content switched off) the app tests' own course stands in.
struct runnable_tree {
    // The temporary folder is deleted with this struct, so each test starts with no saved profile
    // from the one before.
    QTemporaryDir user;
    // Stays null when the built course is used. As a member it lives until after the destructor's
    // body, so what it set up is still there while the resource tree shuts down.
    std::unique_ptr<test_support::sandbox> fallback;
    // Filled by either branch of the constructor, so the tests hand it to play() without asking
    // which course is in use.
    platform::host host;

    runnable_tree() {
        const QString build = QStringLiteral(KELVANO_BUILD_DIR);
        // Both the pack and the catalog must be there; a build with just one of them takes the
        // fallback course.
        if (QFile::exists(build + QStringLiteral("/modules/en-tr.pck")) &&
            QFile::exists(build + QStringLiteral("/res/module_catalog.json"))) {
            host.kind = platform::kind::development;
            host.resource_root = build + QStringLiteral("/res");
            host.executable_dir = build;
            host.user_data_dir = user.path();
            // The tests of this class share one process, so module_manager and chapter_content are
            // reset before the resource tree opens on the new root; otherwise state of an earlier
            // test could carry over.
            platform::set_current(host);
            module_manager::reset();
            chapter_content::reset();
            resource_tree::init(host.resource_root);
        } else {
            fallback = std::make_unique<test_support::sandbox>();
            fallback->put_catalog(
                R"({"en-tr": {"sha256": "00", "url": "https://x.invalid/kelvano/modules/a.pck", "bytes": 1}})");
            // The folder carries the id en-tr, the same as the catalog's key and the id the tests
            // mount. The files are put in place before start().
            fallback->put(QStringLiteral("modules/en-tr/course.json"),
                          test_support::read_file(QStringLiteral(KELVANO_APP_FIXTURES "/course.json")));
            fallback->start();
            host = platform::current();
        }
        // The current chapter is shared by the process, so it is set back to 1 whichever course
        // was chosen.
        content::set_chapter(1);
    }
    // Undoes the process-wide state while the folders still exist, since members are destroyed
    // after this body. The tests declare the tree before their stage, so the window is gone by the
    // time this runs.
    ~runnable_tree() {
        resource_tree::shutdown();
        module_manager::reset();
        chapter_content::reset();
        platform::set_current({});
    }
};

// An unknown venue gives an empty array rather than an error, which is why chapter_one checks the
// size before it uses the steps.
QJsonArray steps_of(const QString &venue) {
    return content::lessons_for(QStringLiteral("tr")).value(venue).toArray();
}

// Choices are counted from 0 in the course but from 1 on the keyboard: index 0 becomes key "1",
// index 2 key "3".
QString digit(int index) {
    return QString::number(index + 1);
}

// Runs the script in a fresh game on the view, at most ten minutes of game time at sixty frames a
// second; the root when every step held, else null (the test has failed).
main_v2 *play(platform::host host, const QString &dir, const QString &script, stage &view) {
    // The host is a copy, so replacing its arguments here leaves the tree's own host as it was.
    host.arguments = {QStringLiteral("--qa-dir=") + dir};
    view.resize(1600, 900);
    auto *root = new main_v2(host, &view);
    view.set_root(root);
    view.show();
    root->start();
    // With the frame loop off, game time moves through the tick calls below, so the waits in a
    // script do not depend on how fast the machine is.
    root->set_frame_loop(false);
    if (root->module_missing) {
        // qFail records the failure but does not leave the function, so null is returned as well
        // and the caller's QVERIFY(root) ends the test.
        QTest::qFail("the course is missing", __FILE__, __LINE__);
        return nullptr;
    }
    auto *probe = new platform_probe(*root, script, dir);
    // The loop below never ticks the probe itself: the script advances through this callback,
    // which root runs as part of its own frames.
    root->attach_last(probe, [probe](double dt) { probe->tick(dt); });
    // 60 * 600 is 36000 frames of 1/60 second. The limit turns a script that hangs into a failure
    // instead of an endless run.
    for (int frame = 0; frame < 60 * 600 && !probe->finished(); ++frame) {
        root->tick(1.0 / 60);
        // Lets Qt deliver queued events, such as repaints and posted input, between two frames.
        QApplication::processEvents();
    }
    // Running out of frames is told apart from failed steps: here the script never ended, below it
    // ended but some expectations did not hold.
    if (!probe->finished()) {
        QTest::qFail("the script did not come to its end", __FILE__, __LINE__);
        return nullptr;
    }
    if (!probe->ok()) {
        QTest::qFail(qPrintable(probe->failures().join('\n')), __FILE__, __LINE__);
        return nullptr;
    }
    return root;
}

} // namespace

// Both playthroughs work alike: read the course, write a script from it while keeping count of the
// points it should earn, check that the script parses, play it, then compare the profile with the
// count. A change to the course's wording or right answers therefore needs no change here, while a
// change to the interface's texts does.
class test_playthrough : public QObject {
    Q_OBJECT
  private slots:
    void chapter_one() {
        runnable_tree tree;
        QTemporaryDir save;
        // The script is written from the course before any game exists, so the course has to be
        // mounted here first.
        QVERIFY(module_manager::mount(QStringLiteral("en-tr")));

        // The script follows the course as it is: right replies by their number, the market's first
        // step first answered wrong, its second typed as an accepted variant.
        QString script =
            QStringLiteral("# the first screens\n"
                           "expect_text Welcome to Kelvano\n"
                           "age 30\n"
                           "tick 2\n"
                           "expect_text Choose your traveller\n"
                           "key Return\n"
                           "tick 2\n"
                           "expect_text Welcome to Çınar Meydanı. Click the ground and explore a shop.\n"
                           "expect_text 0 / 4 conversations\n"
                           "screenshot town\n");
        // Ten points for each step answered right at the first attempt. With four venues of three
        // steps and the market's first step spoiled, that is 11 * 10 = 110.
        int expected_points = 0;
        // The steps that earned points, in the order played, in the form the profile is expected
        // to hold, such as "market:1".
        QJsonArray rewarded;
        // The order here is the order of the visits, and the last venue is the one expected to
        // finish the chapter.
        const QStringList venues = content::chapter_ids(1);
        QString glossary_word;
        for (const QString &venue : venues) {
            // The script clicks the venue's door on the ground and waits for the walk; the
            // keeper's name on screen shows that the conversation has opened.
            const content::venue_record v = content::venue(venue);
            script += QStringLiteral("# %1\nclick %2 %3\nwait 9\nexpect_text %4 · BOT\n")
                          .arg(venue)
                          .arg(v.door.x())
                          .arg(v.door.y())
                          .arg(v.person);
            const QJsonArray steps = steps_of(venue);
            // The loop, the captions and the wrong reply's modulo all count on three steps with
            // three choices.
            QCOMPARE(steps.size(), 3);
            for (int i = 0; i < 3; ++i) {
                const QJsonObject step = steps.at(i).toObject();
                const int correct = step.value(QStringLiteral("correct")).toInt();
                const bool first_market_step = venue == QLatin1String("market") && i == 0;
                const bool typed_step = venue == QLatin1String("market") && i == 1;
                if (first_market_step) {
                    // A word of the keeper's line goes into the notebook.
                    const QMap<QString, QString> vocabulary = content::vocabulary(QStringLiteral("tr"));
                    // Words are compared in normalized form, so capitals or punctuation in the
                    // line need not match the vocabulary's keys. The first hit is kept and later
                    // ones are passed over.
                    for (const QString &piece :
                         step.value(QStringLiteral("say")).toString().split(QLatin1Char(' ')))
                        if (glossary_word.isEmpty() && vocabulary.contains(content::normalize(piece)))
                            glossary_word = content::normalize(piece);
                    QVERIFY(!glossary_word.isEmpty());
                    // The two-argument arg() fills both places of %1 at once; chained calls would
                    // do the same but could also replace a % sequence inside the word.
                    script += QStringLiteral("click_text %1\nexpect_text %1  →  %2\n")
                                  .arg(glossary_word, vocabulary.value(glossary_word));
                    // The next choice, wrapping round, is a wrong one for any right index from 0
                    // to 2: with correct = 2, (2 + 1) % 3 is 0 and key 1 is pressed.
                    script += QStringLiteral("key %1\nexpect_text Let's try again.\n")
                                  .arg(digit((correct + 1) % 3));
                    // The right reply still moves the conversation on after a wrong one, but
                    // without points, so this step is left out of the count and the rewarded list.
                    script += QStringLiteral(
                                  "key %1\nexpect_text Correct! This question's scoring chance was used.\n")
                                  .arg(digit(correct));
                } else if (typed_step) {
                    // An accept entry may be a pattern: type the first answer it stands for.
                    const QString variant = content::expand_pattern(
                                                step.value(QStringLiteral("accept")).toArray().at(0).toString())
                                                .value(0);
                    // value(0) gives an empty string when the pattern expands to nothing; stopping
                    // here is clearer than a script that types nothing.
                    QVERIFY(!variant.isEmpty());
                    script +=
                        QStringLiteral("click_text Write my own reply…\ntype %1\nkey Return\n").arg(variant);
                    script += QStringLiteral("expect_text Correct on the first attempt! +10 points\n");
                    // The bubble shows the reply as written in the course, not as typed.
                    script +=
                        QStringLiteral("expect_text %1\n")
                            .arg(step.value(QStringLiteral("choices")).toArray().at(correct).toString());
                } else {
                    // The café's first question, as the learner first sees it.
                    if (venue == QLatin1String("cafe") && i == 0)
                        script += QStringLiteral("tick 90\nscreenshot conversation\n");
                    script += QStringLiteral("key %1\nexpect_text ✓ Your correct answer was recorded\n")
                                  .arg(digit(correct));
                }
                // Typed and chosen replies earn the same; the market's first step is the one
                // exception.
                if (!first_market_step) {
                    expected_points += 10;
                    rewarded.append(venue + QLatin1Char(':') + QString::number(i));
                }
                // The button's caption depends on the step: the first two go on to the next
                // question, the third ends the visit, with its own wording at the bus stop.
                const QString caption = i < 2                           ? QStringLiteral("Continue →")
                                        : venue == QLatin1String("bus") ? QStringLiteral("Board bus →")
                                                                        : QStringLiteral("Complete task →");
                script += QStringLiteral("click_text %1\ntick 2\n").arg(caption);
                // Typed mode lasts for the visit: back to the suggested replies.
                if (typed_step) script += QStringLiteral("click_text Suggested replies\n");
            }
            // The ride is expected wherever the bus stop comes in the order. Of the closing
            // messages below just one is expected, and finishing the chapter takes precedence over
            // the bus stop's own.
            if (venue == QLatin1String("bus"))
                script += QStringLiteral("expect_text Off to the park!\nwait 7\n");
            // The last venue finishes the chapter: what is done, the points and what has opened.
            if (venue == venues.last())
                script +=
                    QStringLiteral("expect_text ★ Chapter complete: %1! 4/4 conversations\n"
                                   "expect_text Now open: %2 (by bus). Talk to the bus stop assistant.\n"
                                   "tick 10\nscreenshot chapter_done\n")
                        .arg(content::name_for(1), content::name_for(2));
            else if (venue == QLatin1String("bus"))
                script += QStringLiteral("expect_text You rode to Çınar Parkı and back.\n");
            else
                script += QStringLiteral("expect_text Task completed! Explore another shop.\n");
        }
        script +=
            QStringLiteral("wait 1\nexpect_text 4 / 4 conversations   ·   %1 points\n").arg(expected_points);
        // Finishing chapter 1 must open the next chapter and no more than that.
        script += QStringLiteral("expect_profile chapter2_unlocked true\n");
        script += QStringLiteral("expect_profile chapter3_unlocked false\n");
        // Compact JSON has no line breaks, so the whole list fits on one line of the script.
        script += QStringLiteral("expect_profile course_progress/en-tr/completed %1\n")
                      .arg(QString::fromUtf8(
                          QJsonDocument(QJsonArray::fromStringList(venues)).toJson(QJsonDocument::Compact)));
        script += QStringLiteral("expect_profile course_progress/en-tr/rewarded %1\n")
                      .arg(QString::fromUtf8(QJsonDocument(rewarded).toJson(QJsonDocument::Compact)));
        // One word was clicked during the session, so the list must hold that word alone.
        script +=
            QStringLiteral("expect_profile course_progress/en-tr/learned [\"%1\"]\n").arg(glossary_word);

        // The generated script is parsed once before the game starts, so a malformed step is
        // reported by its line and not as a failure in mid-play.
        QStringList errors;
        platform_probe::parse(script, &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));

        // The stage belongs to the test and not to play(), because the returned root is still read
        // after the script has ended.
        stage view;
        main_v2 *root = play(tree.host, save.path(), script, view);
        QVERIFY(root);
        // The script checked the points as shown on screen; this checks the number in the profile
        // itself.
        QCOMPARE(root->profile->points(), expected_points);
        QVERIFY(QFile::exists(save.filePath(QStringLiteral("town.png"))));
        QVERIFY(QFile::exists(save.filePath(QStringLiteral("conversation.png"))));
        QVERIFY(QFile::exists(save.filePath(QStringLiteral("chapter_done.png"))));
        if (const QString keep = qEnvironmentVariable("KELVANO_KEEP_SCREENSHOTS"); !keep.isEmpty())
            for (const char *shot : {"town", "conversation", "chapter_done"})
                QFile::copy(save.filePath(QString::fromLatin1(shot) + QStringLiteral(".png")),
                            QDir(keep).filePath(QString::fromLatin1(shot) + QStringLiteral(".png")));
        const QJsonObject report =
            QJsonDocument::fromJson(
                test_support::read_file(save.filePath(QStringLiteral("probe-result.json"))))
                .object();
        // A report that does not parse gives an empty object, whose "ok" reads as false, so it
        // fails here too.
        QCOMPARE(report.value(QStringLiteral("ok")).toBool(), true);
        const QString keep = qEnvironmentVariable("KELVANO_KEEP_SCREENSHOTS");
        if (!keep.isEmpty())
            for (const char *name : {"town.png", "conversation.png"}) {
                QFile::remove(QDir(keep).filePath(QLatin1String(name)));
                QFile::copy(save.filePath(QLatin1String(name)), QDir(keep).filePath(QLatin1String(name)));
            }
    }

    // The same chapter with the keyboard alone: the gate's pickers by typing, Tab to the controls
    // of the panel in view, Enter to press, digits to answer; never a click.
    void chapter_one_by_keys() {
        runnable_tree tree;
        QTemporaryDir save;
        QVERIFY(module_manager::mount(QStringLiteral("en-tr")));
        QString script = QStringLiteral(
            "expect_text Welcome to Kelvano\n"
            "type 15\nkey Tab\ntype Mar\nkey Tab\ntype 1990\n"
            "tab_to Save and continue\nkey Return\ntick 2\n"
            "expect_text Choose your traveller\n"
            "key Return\ntick 2\n"
            "expect_text Welcome to Çınar Meydanı.\n"
            // Shift+Tab walks back: from the town to the frame's last control.
            "key Shift+Tab\ntab_to Tasks\nkey Return\nexpect_text Your town passport\nkey Escape\n");
        // No reply is wrong on purpose here, so every step counts: four venues of three steps give
        // 120 points, against 110 in chapter_one.
        int expected_points = 0;
        const QStringList venues = content::chapter_ids(1);
        QString glossary_word;
        for (const QString &venue : venues) {
            const content::venue_record v = content::venue(venue);
            // Without a click on the ground, the walk starts from the venue's entry in the Tasks
            // panel, found by the venue's name.
            script += QStringLiteral("# %1\ntab_to Tasks\nkey Return\ntab_to Walk & talk: %2\nkey Return\n"
                                     "wait 9\nexpect_text %3 · BOT\n")
                          .arg(venue, v.name, v.person);
            const QJsonArray steps = steps_of(venue);
            for (int i = 0; i < 3; ++i) {
                const QJsonObject step = steps.at(i).toObject();
                const int correct = step.value(QStringLiteral("correct")).toInt();
                const bool typed_step = venue == QLatin1String("market") && i == 1;
                if (venue == QLatin1String("market") && i == 0) {
                    // The keeper's first underlined word: Tab into the line, Tab to the word, Enter.
                    const QMap<QString, QString> vocabulary = content::vocabulary(QStringLiteral("tr"));
                    // The word as written in the line, with its capitals and punctuation, is what
                    // tab_to looks for; the normalized form is what the vocabulary and the
                    // notebook use.
                    QString shown;
                    for (const QString &piece :
                         step.value(QStringLiteral("say")).toString().split(QLatin1Char(' ')))
                        if (glossary_word.isEmpty() && vocabulary.contains(content::normalize(piece))) {
                            glossary_word = content::normalize(piece);
                            shown = piece;
                        }
                    QVERIFY(!glossary_word.isEmpty());
                    script += QStringLiteral("tab_to %1\nkey Tab\nkey Return\nexpect_text %2  →  %3\n")
                                  .arg(shown, glossary_word, vocabulary.value(glossary_word));
                }
                if (typed_step) {
                    const QString variant =
                        content::expand_pattern(
                            step.value(QStringLiteral("accept")).toArray().at(0).toString())
                            .value(0);
                    script += QStringLiteral("tab_to Write my own reply\nkey Return\ntype %1\nkey Return\n"
                                             "expect_text Correct on the first attempt! +10 points\n")
                                  .arg(variant);
                } else {
                    script += QStringLiteral("key %1\nexpect_text ✓ Your correct answer was recorded\n")
                                  .arg(digit(correct));
                }
                expected_points += 10;
                // The next button has the focus: Enter presses it.
                script += QStringLiteral("key Return\ntick 2\n");
                // The next step is answered by a digit again, so the suggested replies have to be
                // back first.
                if (typed_step) script += QStringLiteral("tab_to Suggested replies\nkey Return\n");
            }
            if (venue == QLatin1String("bus"))
                script += QStringLiteral("expect_text Off to the park!\nwait 7\n");
        }
        // The venues' own closing messages are not checked in this run; the chapter's message
        // after the last one stands for them all.
        script += QStringLiteral("expect_text ★ Chapter complete: %1! 4/4 conversations\n"
                                 "wait 1\nexpect_text 4 / 4 conversations   ·   %2 points\n"
                                 "expect_profile chapter2_unlocked true\n")
                      .arg(content::name_for(1))
                      .arg(expected_points);
        script +=
            QStringLiteral("expect_profile course_progress/en-tr/learned [\"%1\"]\n").arg(glossary_word);
        QStringList errors;
        platform_probe::parse(script, &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        // A click step would defeat the point.
        QVERIFY(!script.contains(QStringLiteral("click")));

        stage view;
        main_v2 *root = play(tree.host, save.path(), script, view);
        QVERIFY(root);
        QCOMPARE(root->profile->points(), expected_points);
        // Chapter 2 is asked of the profile object as well as through the script's expect_profile
        // step.
        QVERIFY(root->profile->chapter_unlocked(2));
    }

    void script_errors_name_their_line() {
        QStringList errors;
        const auto steps = platform_probe::parse(
            QStringLiteral("click 10\n# fine\nwait soon\njump 3\nkey Escape\n"), &errors);
        QCOMPARE(steps.size(), 1);
        QCOMPARE(errors, QStringList({QStringLiteral("line 1: click needs X and Y"),
                                      QStringLiteral("line 3: wait needs a number"),
                                      QStringLiteral("line 4: unknown step \"jump\"")}));
    }
};

// Provides main() with the application object that widgets need. The moc file is included below
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(test_playthrough)
#include "test_playthrough.moc"
