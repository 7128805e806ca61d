// The threads the town's background jobs run on.
#include "town/background_job.h"

#if QT_CONFIG(concurrent)
#include "town/frame_threads.h"

#include <QThreadPool>
#include <algorithm>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace pool_jobs {

namespace {
thread_local bool t_helping = false;
std::shared_ptr<job_base> take_soon();
} // namespace

helping_waits::helping_waits() : was_(t_helping) {
    t_helping = true;
}
helping_waits::~helping_waits() {
    t_helping = was_;
}

void job_base::run_here() {
    int expected = queued;
    if (!stage_.compare_exchange_strong(expected, running, std::memory_order_acq_rel)) return;
    work();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stage_.store(finished, std::memory_order_release);
    }
    finished_.notify_all();
}

void job_base::wait() {
    run_here();
    // Begun elsewhere: the queue's next soon jobs are the ones the waiter wants after this one.
    while (t_helping && !done()) {
        const std::shared_ptr<job_base> next = take_soon();
        if (!next) break;
        next->run_here();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return done(); });
}

namespace {

struct queue {
    std::mutex mutex;
    std::deque<std::weak_ptr<job_base>> soon, later;
    int workers = 0;
};

queue &jobs() {
    static queue *q = new queue; // lives as long as the pool's threads may
    return *q;
}

void lower_this_thread() {
#ifdef __linux__
    // Per thread on Linux. At nice 10 a decode weighs about a tenth of a frame's thread on a core
    // both want; on two cores two decodes at the frame's own priority had left the GUI thread and
    // its band thread a third of the time each, and 5-ms frames took 20 to 40 ms. (Not undone: a
    // pool thread left lower serves Qt's pieces of work only while the thread that asked waits.)
    thread_local bool lowered = false;
    if (!lowered) setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
    lowered = true;
#endif
}

std::shared_ptr<job_base> take_soon() {
    queue &q = jobs();
    std::lock_guard<std::mutex> lock(q.mutex);
    while (!q.soon.empty()) {
        std::shared_ptr<job_base> next = q.soon.front().lock();
        q.soon.pop_front();
        if (next) return next;
    }
    return nullptr;
}

void worker() {
    lower_this_thread();
    queue &q = jobs();
    for (;;) {
        std::shared_ptr<job_base> next;
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            while (!next && !(q.soon.empty() && q.later.empty())) {
                auto &from = q.soon.empty() ? q.later : q.soon;
                next = from.front().lock();
                from.pop_front();
            }
            if (!next) {
                --q.workers;
                return;
            }
        }
        next->run_here();
    }
}

} // namespace

int threads() {
    return std::max(1, frame_threads::bands() - 1);
}

void post(const std::shared_ptr<job_base> &job, bool later) {
    queue &q = jobs();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        (later ? q.later : q.soon).push_back(job);
        if (q.workers >= threads()) return;
        ++q.workers;
    }
    QThreadPool *pool = QThreadPool::globalInstance();
    // A thread of the pool stays free for the pieces of Qt's own image work, even on one core.
    if (pool->maxThreadCount() < threads() + 1) pool->setMaxThreadCount(threads() + 1);
    pool->start(worker);
}

void discard(std::function<void()> release) {
    QThreadPool::globalInstance()->start([release = std::move(release)]() mutable {
        lower_this_thread();
        release();
        release = nullptr;
    });
}

std::size_t waiting() {
    queue &q = jobs();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.soon.size() + q.later.size();
}

} // namespace pool_jobs
#endif
