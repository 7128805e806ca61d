// The town's background jobs. The one-thread form (the browser build's): queued, one per turn of
// the event loop, at once for whoever needs a result early, never for a job called off. The threaded
// form: on a few pool threads, soon ones before later ones, at once on the asking thread when no
// thread has taken it yet, and never in the way of Qt's own image work on the GUI thread.
#include "town/background_job.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QThread>

#if QT_CONFIG(concurrent)
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Keeps every pool thread of the jobs busy until released (or a few seconds have passed).
class busy_threads {
  public:
    busy_threads() {
        for (int i = 0; i < pool_jobs::threads(); ++i)
            held_.push_back(start_background_job([this] {
                ++started_;
                std::unique_lock<std::mutex> lock(mutex_);
                if (!released_.wait_for(lock, std::chrono::seconds(30), [this] { return free_ > 0; }))
                    timed_out_ = true;
                else
                    --free_;
                return 0;
            }));
        QTRY_COMPARE(started_.load(), pool_jobs::threads());
    }
    // Waits for the held jobs too: one still waking after its release would otherwise read the
    // next test's holder where this one lay.
    ~busy_threads() {
        release(int(held_.size()));
        for (const auto &job : held_)
            job.waitForFinished();
    }
    void release(int count) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            free_ += count;
        }
        released_.notify_all();
    }
    bool timed_out() const { return timed_out_; }
    const background_job<int> &held(int i) const { return held_.at(size_t(i)); }

  private:
    std::vector<background_job<int>> held_;
    std::atomic<int> started_{0};
    std::mutex mutex_;
    std::condition_variable released_;
    int free_ = 0;
    std::atomic<bool> timed_out_{false};
};

} // namespace
#endif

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

#if QT_CONFIG(concurrent)
    void pooled_jobs_run_off_the_asking_thread_soon_ones_first() {
        std::mutex mutex;
        QStringList ran;
        const auto note = [&](const char *name) {
            std::lock_guard<std::mutex> lock(mutex);
            ran << QLatin1String(name);
            return QThread::currentThread();
        };
        background_job<QThread *> later, soon;
        {
            busy_threads busy;
            later = start_later_background_job(note, "later");
            soon = start_background_job(note, "soon");
            QCOMPARE(pool_jobs::waiting(), std::size_t(2));
            busy.release(1); // one thread takes the queue in order
            QTRY_VERIFY(later.isFinished() && soon.isFinished());
            QVERIFY(!busy.timed_out());
        }
        QCOMPARE(ran, (QStringList{QStringLiteral("soon"), QStringLiteral("later")}));
        QVERIFY(soon.result() != QThread::currentThread());
    }

    void a_pooled_result_wanted_before_its_turn_is_made_here_once() {
        busy_threads busy;
        std::atomic<int> runs{0};
        auto job = start_background_job([&runs] {
            ++runs;
            return QThread::currentThread();
        });
        QCOMPARE(job.result(), QThread::currentThread());
        busy.release(pool_jobs::threads());
        QTRY_COMPARE(pool_jobs::waiting(), std::size_t(0));
        QCOMPARE(job.result(), QThread::currentThread());
        QCOMPARE(runs.load(), 1);
        QVERIFY(!busy.timed_out());
    }

    void pooled_jobs_called_off_or_let_go_never_run() {
        std::atomic<int> runs{0};
        background_job<int> kept;
        {
            busy_threads busy;
            auto called_off = start_background_job([&runs] { return ++runs; });
            called_off.cancel();
            QVERIFY(!called_off.isValid());
            {
                start_later_background_job([&runs] { return ++runs; });
            }
            kept = start_later_background_job([] { return 7; });
        }
        QCOMPARE(kept.result(), 7);
        QTRY_COMPARE(pool_jobs::waiting(), std::size_t(0));
        QCOMPARE(runs.load(), 0);
    }

    void a_helping_wait_runs_queued_soon_jobs_meanwhile_but_no_later_ones() {
        QThread *const here = QThread::currentThread();
        for (const bool helping : {true, false}) {
            background_job<QThread *> soon, later;
            {
                busy_threads busy;
                soon = start_background_job([] { return QThread::currentThread(); });
                later = start_later_background_job([] { return QThread::currentThread(); });
                // The job waited for is a pool thread's; it ends once the soon job is done, or after a
                // while when nobody here runs it.
                std::thread releaser([&] {
                    QElapsedTimer clock;
                    clock.start();
                    while (!soon.isFinished() && clock.elapsed() < 300)
                        QThread::msleep(1);
                    busy.release(pool_jobs::threads());
                });
                {
                    std::optional<helping_waits> help;
                    if (helping) help.emplace();
                    busy.held(0).waitForFinished();
                }
                releaser.join();
                QVERIFY(!busy.timed_out());
            }
            QCOMPARE(soon.result() == here, helping);
            QVERIFY(later.result() != here);
        }
    }

    // What is let go in the background is freed there, not on the asking thread.
    void values_let_go_are_freed_off_the_asking_thread() {
        struct freed_on {
            std::shared_ptr<std::atomic<QThread *>> where = std::make_shared<std::atomic<QThread *>>(nullptr);
            bool moved = false;
            freed_on() = default;
            freed_on(freed_on &&other) noexcept : where(other.where) { other.moved = true; }
            ~freed_on() {
                if (!moved) *where = QThread::currentThread();
            }
        };
        freed_on value;
        const auto where = value.where;
        QImage picture(64, 64, QImage::Format_RGB32);
        release_in_background(std::move(value), std::move(picture));
        QVERIFY(picture.isNull());
        QTRY_VERIFY(where->load() != nullptr);
        QVERIFY(where->load() != QThread::currentThread());
    }

    void image_work_on_the_gui_thread_does_not_wait_behind_jobs() {
        // Qt scales a large picture in pieces on the global pool and waits for them; were every
        // thread there taken by a job, a frame would wait for the job.
        QImage picture(1600, 1200, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::darkGreen);
        busy_threads busy;
        const QImage scaled = picture.scaled(1920, 1440, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage converted = picture.convertToFormat(QImage::Format_RGB32);
        QVERIFY(!busy.timed_out());
        QCOMPARE(scaled.size(), QSize(1920, 1440));
        QCOMPARE(converted.pixel(800, 600), picture.pixel(800, 600));
    }
#endif
};

QTEST_GUILESS_MAIN(test_background_job)
#include "test_background_job.moc"
