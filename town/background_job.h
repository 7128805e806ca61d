// Work that runs on the thread pool where there is one, and between the event loop's turns where
// there is not (the browser build has one thread): the town asks and later takes the result the
// same way on both. A job is either soon (what the next frames will show) or later (what a scene
// change may want), and later ones wait until no soon one does.
#pragma once

#include <QObject>
#include <QTimer>
#include <QtCore/qglobal.h>
#include <QtCore/qtcore-config.h>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

// One thread: a job waits in a queue, and the event loop runs one job per turn, so the frames in
// between are drawn (a picture decoded inside a paint would hold the first frame back). Whoever
// needs the result before its turn has come runs it at once.
namespace one_thread_jobs {

struct job_base {
    virtual ~job_base() = default;
    virtual void run() = 0;
};

// The queue, and a zero timer that takes the oldest job on each turn while there are any.
class runner : public QObject {
  public:
    static runner &get() {
        static runner *r = new runner; // lives as long as the program, like the thread pool
        return *r;
    }
    void add(const std::shared_ptr<job_base> &job) {
        queue_.push_back(job);
        if (!timer_.isActive()) timer_.start(0);
    }
    std::size_t waiting() const { return queue_.size(); }

  private:
    runner() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            while (!queue_.empty()) {
                std::shared_ptr<job_base> next = queue_.front().lock();
                queue_.pop_front();
                if (!next) continue; // called off, or nobody holds it any longer
                next->run();
                break;
            }
            if (queue_.empty()) timer_.stop();
        });
    }
    std::deque<std::weak_ptr<job_base>> queue_;
    QTimer timer_;
};

template <typename T> class job {
  public:
    job() = default;
    bool isValid() const { return bool(state_); }
    bool isFinished() const { return state_ && state_->value.has_value(); }
    void waitForFinished() const {
        if (state_) state_->run();
    }
    T result() const {
        waitForFinished();
        return *state_->value;
    }
    // Dropped from the queue; a job already run keeps its result.
    void cancel() {
        if (state_ && !state_->value) state_.reset();
    }

    template <typename F> static job start(F &&work) {
        job j;
        j.state_ = std::make_shared<state>(std::forward<F>(work));
        runner::get().add(j.state_);
        return j;
    }

  private:
    struct state : job_base {
        explicit state(std::function<T()> w) : work(std::move(w)) {}
        void run() override {
            if (value) return;
            value.emplace(work());
            work = nullptr;
        }
        std::function<T()> work;
        std::optional<T> value;
    };
    std::shared_ptr<state> state_;
};

template <typename F, typename... Args> auto start(F &&f, Args &&...args) {
    using result = std::decay_t<std::invoke_result_t<F, Args...>>;
    return job<result>::start(
        [f = std::forward<F>(f), ... args = std::forward<Args>(args)]() mutable { return f(args...); });
}

} // namespace one_thread_jobs

#if QT_CONFIG(concurrent)
#include <atomic>
#include <condition_variable>
#include <mutex>

// Threads: jobs run on a few of the global pool's threads, below the frame's priority, so a frame
// and its band threads never wait behind a decode for a core. Qt splits a large image conversion or
// smooth scale of a thread outside that pool into pieces on the pool and waits for them: on the
// pool's own threads it works in place, and at least one of its threads stays free for the frame's.
// Whoever needs a result before a thread has taken the job runs it at once.
namespace pool_jobs {

class job_base {
  public:
    virtual ~job_base() = default;
    // Does the work here unless another thread has begun it.
    void run_here();
    // Runs it here, or waits for the thread that has it.
    void wait();
    bool done() const { return stage_.load(std::memory_order_acquire) == finished; }

  protected:
    virtual void work() = 0;

  private:
    enum : int { queued, running, finished };
    std::atomic<int> stage_{queued};
    std::mutex mutex_;
    std::condition_variable finished_;
};

// Queues a job; a job nobody holds any longer when its turn comes is dropped.
void post(const std::shared_ptr<job_base> &job, bool later);
// While one lives, a wait on this thread for a job another thread has begun runs the soon jobs
// still queued instead of sleeping. For a wait with a core idle and nothing else to do (the first
// frame, waiting for its pictures); a frame that has its own work to show must not take others'.
class helping_waits {
  public:
    helping_waits();
    ~helping_waits();
    helping_waits(const helping_waits &) = delete;
    helping_waits &operator=(const helping_waits &) = delete;

  private:
    bool was_;
};
// Jobs queued and not yet taken, for tests.
std::size_t waiting();
// How many jobs run side by side: one core fewer than the process may use, at least one.
int threads();

template <typename T> class job {
  public:
    job() = default;
    bool isValid() const { return bool(state_); }
    bool isFinished() const { return state_ && state_->done(); }
    void waitForFinished() const {
        if (state_) state_->wait();
    }
    T result() const {
        waitForFinished();
        return *state_->value;
    }
    // Dropped from the queue; a job already done keeps its result, one running finishes unseen.
    void cancel() {
        if (state_ && !state_->done()) state_.reset();
    }

    template <typename F> static job start(F &&work, bool later) {
        job j;
        j.state_ = std::make_shared<state>(std::forward<F>(work));
        post(j.state_, later);
        return j;
    }

  private:
    struct state : job_base {
        explicit state(std::function<T()> w) : work_(std::move(w)) {}
        void work() override {
            value.emplace(work_());
            work_ = nullptr;
        }
        std::function<T()> work_;
        std::optional<T> value;
    };
    std::shared_ptr<state> state_;
};

template <typename F, typename... Args> auto start(bool later, F &&f, Args &&...args) {
    using result = std::decay_t<std::invoke_result_t<F, Args...>>;
    return job<result>::start(
        [f = std::forward<F>(f), ... args = std::forward<Args>(args)]() mutable { return f(args...); },
        later);
}

} // namespace pool_jobs

template <typename T> using background_job = pool_jobs::job<T>;
using helping_waits = pool_jobs::helping_waits;

namespace pool_jobs {
// Runs `release` on a pool thread, whatever else is queued; for letting go of what is costly to free.
void discard(std::function<void()> release);
} // namespace pool_jobs

template <typename F, typename... Args> auto start_background_job(F &&f, Args &&...args) {
    return pool_jobs::start(false, std::forward<F>(f), std::forward<Args>(args)...);
}
template <typename F, typename... Args> auto start_later_background_job(F &&f, Args &&...args) {
    return pool_jobs::start(true, std::forward<F>(f), std::forward<Args>(args)...);
}

#else
template <typename T> using background_job = one_thread_jobs::job<T>;
// One thread: a wait runs the job itself, there is nobody to help.
struct helping_waits {};

template <typename F, typename... Args> auto start_background_job(F &&f, Args &&...args) {
    return one_thread_jobs::start(std::forward<F>(f), std::forward<Args>(args)...);
}
template <typename F, typename... Args> auto start_later_background_job(F &&f, Args &&...args) {
    return one_thread_jobs::start(std::forward<F>(f), std::forward<Args>(args)...);
}
#endif

// Lets go of large values (pictures of several MB; they are moved from) off this thread where there
// are threads: the kernel takes a few ms to take such memory back, which a frame need not wait for.
template <typename... T> void release_in_background(T &&...values) {
#if QT_CONFIG(concurrent)
    auto held = std::make_shared<std::tuple<std::decay_t<T>...>>(std::move(values)...);
    pool_jobs::discard([held = std::move(held)]() mutable { held.reset(); });
#else
    (static_cast<void>(std::decay_t<T>(std::move(values))), ...);
#endif
}
