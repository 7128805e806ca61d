// The handlers' work, off the HTTP thread: each worker thread holds its own database connection and
// its own handlers. With one worker (SQLite, one writer) the requests waiting at a time are committed
// together in one batch; with several (PostgreSQL) each request is its own transaction and the
// server merges the commits.
#pragma once

#include "service/course_book.h"
#include "service/handlers.h"
#include "service/store.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace service {

class storage_pool {
  public:
    struct config {
        QString data_dir, url;
        store::sync durability = store::sync::process;
        int connections = 1; // SQLite always has one writer
        const course_book *course = nullptr;
        settings rules;
    };
    // Opens every connection; nullptr and error when one cannot be opened.
    static std::unique_ptr<storage_pool> start(const config &c, QString *error);
    ~storage_pool();

    using work = std::function<QJsonObject(handlers &)>;
    // committed: the answer's writes are durable (as the store's sync promises) and may be sent.
    using finished = std::function<void(const QJsonObject &answer, bool committed)>;
    // Runs work on a worker; done runs later on context's thread, unless context is gone by then.
    void post(work w, QObject *context, finished done);

  private:
    struct job {
        work w;
        QPointer<QObject> context;
        finished done;
    };
    storage_pool() = default;
    void serve(store &db, handlers &h, bool batches);
    void checkpoints(store &db);

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::mutex stop_lock_;
    std::condition_variable stop_wake_;
};

} // namespace service
