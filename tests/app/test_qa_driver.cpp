// The QA driver as a QA build attaches it: every run ends with a truthful result file and verdict,
// with the module missing, without a script, and on a full disk.
#include "app/platform_probe.h"
#include "tests/app/app_fixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Marks rows where no script file is written at all, which is a different case from a file without
// steps.
const char *const NO_SCRIPT = "<none>";
}

// A run's outcome shows in three places that must agree: the probe's finished state, its done
// signal and probe-result.json in the save folder. The tests put a script in place, attach the
// probe, advance the game by hand and then compare them.
class test_qa_driver : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls runs_end once for each row here. The failure column holds only a fragment of
    // the expected message and is empty where the run passes. Every row has to end within the five
    // frames that runs_end plays, which is why the waits that fail use a limit of 0 and an endless
    // wait must be refused outright.
    void runs_end_data() {
        QTest::addColumn<bool>("course");
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("failure");
        QTest::addRow("game, passing script") << true << "expect_text Welcome\nquit" << true << "";
        QTest::addRow("game, failing script") << true << "expect_text nowhere\nquit" << false << "not on screen";
        QTest::addRow("game, no script") << true << NO_SCRIPT << false << "no QA script";
        QTest::addRow("game, script without steps") << true << "# only a comment\n" << false << "no steps";
        QTest::addRow("game, script waiting for ever") << true << "wait inf\n" << false << "wait needs";
        // A limit of 0 is used up at once, so the timeout is reached without real waiting.
        QTest::addRow("game, text that never shows") << true << "wait_text 0 nowhere\nquit" << false
                                                     << "not reached in time";
        QTest::addRow("game, text waited for ever") << true << "wait_text inf Welcome\n" << false
                                                    << "wait_text needs";
        QTest::addRow("game, text that shows") << true << "wait_text 1 Welcome\nquit" << true << "";
        QTest::addRow("game, learner not in town") << true << "click_peer mert\nquit" << false << "no such learner";
        QTest::addRow("game, widget not there") << true << "click_named nothing\nquit" << false
                                                << "no visible widget";
        QTest::addRow("game, no such key to press") << true << "press NoSuchKey\nquit" << false << "no such key";
        QTest::addRow("game, recording outside the QA folder")
            << true << "save_voice ../heard\nquit" << false << "plain file name";
        QTest::addRow("game, nobody heard") << true << "wait_heard 0\nquit" << false << "(wait_heard 0)";
        // The game's screen does not exist here, so the failure has to name the missing module as
        // the cause. The next row shows that a script written for the screen that does appear can
        // still pass.
        QTest::addRow("module missing, script for the game")
            << false << "age 30\nexpect_text Welcome\nquit" << false << "module is missing";
        QTest::addRow("module missing, script for its screen")
            << false << "expect_text module not found\nquit" << true << "";
        QTest::addRow("module missing, no script") << false << NO_SCRIPT << false << "no QA script";
    }
    void runs_end() {
        QFETCH(bool, course);
        QFETCH(QString, script);
        QFETCH(bool, ok);
        QFETCH(QString, failure);
        app_test::options opts;
        opts.course = course;
        app_test::game g(opts);
        QCOMPARE(g.root->module_missing, !course);
        if (script != QLatin1String(NO_SCRIPT)) g.box.put("qa/probe.txt", script.toUtf8());
        platform_probe *probe = platform_probe::attach(*g.root);
        // A spy records only what is emitted after it is made, so it has to exist before the first
        // frame.
        QSignalSpy done(probe, &platform_probe::done);
        g.frames(5);
        QVERIFY(probe->finished());
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.at(0).at(0).toBool(), ok);
        const QJsonObject result =
            QJsonDocument::fromJson(test_support::read_file(g.save_dir.filePath("probe-result.json"))).object();
        // The default is the opposite of the expected verdict, so a missing or non-boolean "ok"
        // fails in both directions: when true is expected, an absent key reads as false.
        QCOMPARE(result.value("ok").toBool(!ok), ok);
        const QString failures = result.value("failures").toVariant().toStringList().join('\n');
        if (!ok) QVERIFY2(failures.contains(failure), qPrintable(failures));
        // The missing-module branch creates no profile and writes no save.
        if (!course) QVERIFY(!QFileInfo::exists(g.save_dir.filePath("profile.json")));
    }

    void full_disk_fails_the_run() {
        app_test::game g;
        g.box.put("qa/probe.txt", "quit\n");
        platform_probe *probe = platform_probe::attach(*g.root);
        QSignalSpy done(probe, &platform_probe::done);
        {
            // The disk is full only inside this block, for the one tick that runs quit and tries
            // to write the result; the checks below run after it has ended.
            test_support::full_disk disk;
            g.root->tick(1.0 / 60);
        }
        QVERIFY(probe->finished());
        QCOMPARE(done.size(), 1);
        // The script itself has nothing that can fail, so the false verdict comes from the result
        // that could not be written.
        QCOMPARE(done.at(0).at(0).toBool(), false);
        // Nothing, not an empty file, where the result should be.
        QVERIFY(!QFileInfo::exists(g.save_dir.filePath("probe-result.json")));
        // The wildcard and the Hidden filter also catch a partly written or temporary file left
        // beside the result's proper name.
        QVERIFY(QDir(g.save_dir.path()).entryList({"probe-result*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
};

QTEST_MAIN(test_qa_driver)
#include "test_qa_driver.moc"
