// The one-thread form of the town's background jobs (the browser build's): queued, one per turn of
// the event loop, at once for whoever needs a result early, never for a job called off.
#include "town/background_job.h"

#include <QCoreApplication>
#include <QTest>

class test_background_job : public QObject {
    Q_OBJECT
  private slots:
    void jobs_wait_for_the_loop_and_run_one_per_turn_in_order() {
        QStringList ran;
        auto a = one_thread_jobs::start(
            [&ran](int n) {
                ran << QStringLiteral("a");
                return n;
            },
            1);
        auto b = one_thread_jobs::start([&ran] {
            ran << QStringLiteral("b");
            return 2;
        });
        QVERIFY(ran.isEmpty());
        QVERIFY(!a.isFinished());
        QCoreApplication::processEvents();
        QCOMPARE(ran, QStringList{QStringLiteral("a")});
        QTRY_VERIFY(b.isFinished());
        QCOMPARE(ran, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(a.result() + b.result(), 3);
    }

    void a_result_wanted_early_is_made_at_once_and_only_once() {
        int runs = 0;
        auto job = one_thread_jobs::start([&runs] { return ++runs; });
        auto copy = job;
        QCOMPARE(job.result(), 1);
        QVERIFY(copy.isFinished());
        QTest::qWait(20);
        QCOMPARE(copy.result(), 1);
        QCOMPARE(runs, 1);
    }

    void jobs_called_off_or_let_go_never_run() {
        int runs = 0;
        auto called_off = one_thread_jobs::start([&runs] { return ++runs; });
        called_off.cancel();
        QVERIFY(!called_off.isValid());
        {
            one_thread_jobs::start([&runs] { return ++runs; });
        }
        auto kept = one_thread_jobs::start([] { return 7; });
        QTRY_VERIFY(kept.isFinished());
        QTest::qWait(20);
        QCOMPARE(runs, 0);
        QCOMPARE(one_thread_jobs::runner::get().waiting(), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(test_background_job)
#include "test_background_job.moc"
