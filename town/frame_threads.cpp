#include "town/frame_threads.h"

#include <algorithm>

#ifdef __linux__
#include <sched.h>
#endif

#if QT_CONFIG(concurrent)
#include <QThread>
#include <QThreadPool>
#include <latch>
#endif

namespace frame_threads {

int bands() {
#if QT_CONFIG(concurrent)
    static const int count = [] {
        int cores = QThread::idealThreadCount();
#ifdef __linux__
        // A process pinned to a few cores has only those, whatever the machine has.
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
#endif
        return std::clamp(cores, 1, 4);
    }();
    return count;
#else
    return 1;
#endif
}

#if QT_CONFIG(concurrent)
namespace {
QThreadPool &band_pool() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool; // lives as long as the program, like the global pool
        p->setMaxThreadCount(std::max(1, bands() - 1));
        p->setExpiryTimeout(-1); // a frame must not wait for a thread to be made
        return p;
    }();
    return *pool;
}
} // namespace
#endif

void run_bands(int count, const std::function<void(int)> &work) {
#if QT_CONFIG(concurrent)
    if (count > 1) {
        std::latch done(count - 1);
        for (int band = 1; band < count; ++band)
            band_pool().start([&work, &done, band] {
                work(band);
                done.count_down();
            });
        work(0);
        done.wait();
        return;
    }
#endif
    for (int band = 0; band < count; ++band)
        work(band);
}

} // namespace frame_threads
