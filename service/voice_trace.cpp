/*
 * Gathers finished records from all threads in one queue and appends them to a file as text lines.
 * The queue exists only if an environment variable names a file that can be opened, which is
 * decided at first use and holds until the process ends. Each thread has its own current() slot,
 * so only finish() takes the lock.
 */
#include "service/voice_trace.h"

#include <QFile>
#include <cstdio>
#include <mutex>
#include <time.h>
#include <vector>

namespace service::voice_trace {

namespace {

struct sink {
    std::mutex lock;
    std::vector<record> waiting;
    qint64 flushed_ns = 0;
    QFile file;
};

sink *the_sink() {
    // A static's initialiser runs once even when threads arrive together, so the file is opened,
    // or refused with a message, a single time.
    static sink *s = [] {
        const QString path = qEnvironmentVariable("KELVANO_VOICE_TRACE");
        if (path.isEmpty()) return static_cast<sink *>(nullptr);
        auto *made = new sink;
        made->file.setFileName(path);
        if (!made->file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            std::fprintf(stderr, "kelvano-service: no voice trace, cannot write %s: %s\n", qPrintable(path),
                         qPrintable(made->file.errorString()));
            delete made;
            return static_cast<sink *>(nullptr);
        }
        return made;
    }();
    return s;
}

} // namespace

bool on() {
    return the_sink() != nullptr;
}

qint64 now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

record *&current() {
    thread_local record *r = nullptr;
    return r;
}

void finish(const record &r) {
    sink *s = the_sink();
    if (!s) return;
    std::lock_guard l(s->lock);
    // With the last flush at 5.0 s, a record sent at 5.4 s waits for one sent at 6.0 s or later.
    s->waiting.push_back(r);
    // The service ends by a signal, with no clean-up: whole lines reach the file as it goes.
    if (r.at[sent] - s->flushed_ns < 1000000000) return;
    s->flushed_ns = r.at[sent];
    QByteArray text;
    for (const record &w : s->waiting) {
        text += QByteArray::number(w.account) + ' ' + QByteArray::number(w.seq);
        for (qint64 t : w.at)
            text += ' ' + QByteArray::number(t);
        text += '\n';
    }
    s->waiting.clear();
    s->file.write(text);
}

} // namespace service::voice_trace
