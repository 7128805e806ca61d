// The handlers' work, off the HTTP thread: each worker thread holds its own database connection and
// its own handlers. With one worker (SQLite, one writer) the requests waiting at a time are committed
// together in one batch; with several (PostgreSQL) each request is its own transaction and the
// server merges the commits. Work that only reads runs beside all that: on SQLite's reader
// connections (WAL lets them read while the writer commits), on PostgreSQL on any worker outside a
// transaction. On SQLite the voice relay also has threads and connections of its own: a voice frame
// lives seconds, so an exchange commits by itself at once instead of waiting for a batch.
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
        int connections = 1; // PostgreSQL: workers; SQLite: reader connections beside its one writer
        const course_book *course = nullptr;
        settings rules;
    };
    // Opens every connection; nullptr and error when one cannot be opened.
    static std::unique_ptr<storage_pool> start(const config &c, QString *error);
    ~storage_pool();

    using work = std::function<QJsonObject(handlers &)>;
    // committed: the answer's writes are durable (as the store's sync promises) and may be sent.
    using finished = std::function<void(const QJsonObject &answer, bool committed)>;
    enum class mode {
        transaction, // the work's writes commit together, or roll back on a storage failure
        own_commits, // each of the work's statements (or transactions) commits by itself; SQLite still
                     // batches them
        reads,       // the work writes nothing
    };
    // Runs work on a worker; done runs later on context's thread, unless context is gone by then.
    void post(work w, QObject *context, finished done, mode m = mode::transaction);
    // The same, but done runs on the storage thread itself once the work is committed: for work whose
    // end only hands over to another thread (done must not block).
    void post_direct(work w, finished done, mode m);
    // The same for the voice relay's exchanges, which commit one by one, not in the writer's batches.
    void post_voice(work w, QObject *context, finished done);
    static constexpr int VOICE_THREADS = 2;

  private:
    struct job {
        work w;
        QPointer<QObject> context;
        finished done;
        mode m = mode::transaction;
        bool direct = false; // done runs on the storage thread
    };
    void enqueue(job j);
    storage_pool() = default;
    void serve(store &db, handlers &h, bool batches);
    void serve_reads(handlers &h);
    void serve_voice(handlers &h);
    void checkpoints(store &db);
    static void deliver(std::vector<job> &taken, std::vector<QJsonObject> &answers, bool committed);

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<job> jobs_;
    std::condition_variable reads_wake_;
    std::deque<job> reads_;
    bool readers_ = false;
    std::deque<job> voice_jobs_;
    std::condition_variable voice_wake_;
    bool voice_lane_ = false;
    // The writer's batches and the voice connections' transactions take turns on this.
    std::mutex write_turn_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::mutex stop_lock_;
    std::condition_variable stop_wake_;
};

} // namespace service
