// The save writer's thread and queue.
#include "progress/profile_writer.h"

#include "platform/durable_file.h"

profile_writer::profile_writer() {
#ifndef __EMSCRIPTEN__
    thread_ = std::thread([this] { run(); });
#endif
}

profile_writer::~profile_writer() {
#ifndef __EMSCRIPTEN__
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join(); // the thread empties the queue before it ends
#endif
}

void profile_writer::write(const QString &path, const QByteArray &data) {
#ifdef __EMSCRIPTEN__
    // The browser build has one thread: the write is made here.
    const bool ok = durable_file::write(path, data);
    failed_.removeAll(path);
    if (!ok) failed_.append(path);
#else
    {
        std::lock_guard lock(mutex_);
        bool replaced = false;
        for (auto &[queued, text] : queue_)
            if (queued == path) {
                text = data;
                replaced = true;
                break;
            }
        if (!replaced) queue_.emplace_back(path, data);
    }
    wake_.notify_one();
#endif
}

bool profile_writer::flush() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return queue_.empty() && !busy_; });
    return failed_.isEmpty();
}

QStringList profile_writer::take_failures() {
    std::lock_guard lock(mutex_);
    return std::exchange(failed_, {});
}

bool profile_writer::idle() {
    std::lock_guard lock(mutex_);
    return queue_.empty() && !busy_;
}

void profile_writer::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return; // stopping, and nothing is left to write
        auto [path, data] = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        const bool ok = durable_file::write(path, data);
        lock.lock();
        busy_ = false;
        // A good write after a failed one leaves the file as the learner last had it.
        failed_.removeAll(path);
        if (!ok) failed_.append(path);
        if (queue_.empty()) done_.notify_all();
    }
}
