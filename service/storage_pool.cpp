#include "service/storage_pool.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <future>

namespace service {

namespace {

bool storage_failed(const QJsonObject &answer) {
    return answer.value(QStringLiteral("error")).toString() == QLatin1String("storage");
}

} // namespace

std::unique_ptr<storage_pool> storage_pool::start(const config &c, QString *error) {
    std::unique_ptr<storage_pool> pool(new storage_pool);
    const bool sqlite = c.url.isEmpty();
    const int workers = sqlite ? 1 : std::max(1, c.connections);
    const bool batches = workers == 1;
    const int readers = sqlite ? std::max(1, c.connections) : 0;
    pool->readers_ = readers > 0;
    const int voice = sqlite ? VOICE_THREADS : 0;
    pool->voice_lane_ = voice > 0;
    // SQLite's checkpoints run on a connection of their own, so no request waits for one.
    const int threads = workers + readers + voice + (sqlite ? 1 : 0);
    std::vector<std::future<QString>> opened;
    for (int i = 0; i < threads; ++i) {
        auto promise = std::make_shared<std::promise<QString>>();
        opened.push_back(promise->get_future());
        const bool reader = i >= workers && i < workers + readers;
        const bool relay = i >= workers + readers && i < workers + readers + voice;
        const bool checkpointer = sqlite && i == workers + readers + voice;
        pool->threads_.emplace_back([p = pool.get(), c, promise, checkpointer, reader, relay, batches, sqlite] {
            QString why;
            // Each thread opens its own connection: a Qt SQL connection belongs to the thread that made it.
            auto db = store::open(c.data_dir, c.url, &why, c.durability);
            if (db && sqlite) {
                db->set_auto_checkpoint(checkpointer);
                if (!checkpointer) db->write_turn = &p->write_turn_;
            }
            if (!db) {
                promise->set_value(why.isEmpty() ? QStringLiteral("cannot open the database") : why);
                return;
            }
            if (checkpointer) {
                promise->set_value({});
                p->checkpoints(*db);
                return;
            }
            handlers h(*db, *c.course, c.rules);
            promise->set_value({});
            if (reader)
                p->serve_reads(h);
            else if (relay)
                p->serve_voice(h);
            else
                p->serve(*db, h, batches);
        });
    }
    QString first;
    for (auto &f : opened) {
        const QString why = f.get();
        if (!why.isEmpty() && first.isEmpty()) first = why;
    }
    if (!first.isEmpty()) {
        if (error) *error = first;
        return nullptr; // the destructor stops the threads that did open
    }
    return pool;
}

storage_pool::~storage_pool() {
    {
        std::lock_guard l(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    reads_wake_.notify_all();
    voice_wake_.notify_all();
    { std::lock_guard l(stop_lock_); }
    stop_wake_.notify_all();
    for (std::thread &t : threads_)
        t.join();
}

void storage_pool::post(work w, QObject *context, finished done, mode m) {
    enqueue({std::move(w), context, std::move(done), m});
}

void storage_pool::post_direct(work w, finished done, mode m) {
    enqueue({std::move(w), nullptr, std::move(done), m, true});
}

void storage_pool::enqueue(job j) {
    const bool to_readers = j.m == mode::reads && readers_;
    {
        std::lock_guard l(lock_);
        (to_readers ? reads_ : jobs_).push_back(std::move(j));
    }
    (to_readers ? reads_wake_ : wake_).notify_one();
}

void storage_pool::post_voice(work w, QObject *context, finished done) {
    if (!voice_lane_) return post(std::move(w), context, std::move(done));
    {
        std::lock_guard l(lock_);
        voice_jobs_.push_back({std::move(w), context, std::move(done)});
    }
    voice_wake_.notify_one();
}

void storage_pool::serve_voice(handlers &h) {
    for (;;) {
        std::vector<job> taken;
        {
            std::unique_lock l(lock_);
            voice_wake_.wait(l, [&] { return stopping_ || !voice_jobs_.empty(); });
            if (stopping_ && voice_jobs_.empty()) return;
            taken.push_back(std::move(voice_jobs_.front()));
            voice_jobs_.pop_front();
        }
        // The relay's own transactions have committed by the time it answers.
        std::vector<QJsonObject> answers{taken[0].w(h)};
        deliver(taken, answers, true);
    }
}

void storage_pool::serve(store &db, handlers &h, bool batches) {
    for (;;) {
        std::vector<job> taken;
        {
            std::unique_lock l(lock_);
            wake_.wait(l, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_ && jobs_.empty()) return;
            // One writer takes everything that waits: one commit carries all of it.
            const size_t n = batches ? jobs_.size() : 1;
            for (size_t i = 0; i < n; ++i) {
                taken.push_back(std::move(jobs_.front()));
                jobs_.pop_front();
            }
        }
        std::vector<QJsonObject> answers(taken.size());
        bool committed = true;
        if (batches) {
            committed = db.begin_batch();
            // A savepoint per request: a failed one rolls back alone and leaves the batch usable.
            for (size_t i = 0; committed && i < taken.size(); ++i)
                db.transaction([&] {
                    answers[i] = taken[i].w(h);
                    return !storage_failed(answers[i]);
                });
            committed = committed && db.commit_batch();
        } else if (taken[0].m != mode::transaction) {
            // Reads and single statements need no transaction around them: two round trips fewer.
            answers[0] = taken[0].w(h);
        } else {
            // Refusals keep what they wrote (a failed sign-in is counted); only a storage failure rolls back.
            committed = db.transaction([&] {
                answers[0] = taken[0].w(h);
                return !storage_failed(answers[0]);
            });
        }
        deliver(taken, answers, committed);
    }
}

void storage_pool::serve_reads(handlers &h) {
    for (;;) {
        std::vector<job> taken;
        {
            std::unique_lock l(lock_);
            reads_wake_.wait(l, [&] { return stopping_ || !reads_.empty(); });
            if (stopping_ && reads_.empty()) return;
            taken.push_back(std::move(reads_.front()));
            reads_.pop_front();
        }
        std::vector<QJsonObject> answers{taken[0].w(h)};
        deliver(taken, answers, true);
    }
}

void storage_pool::deliver(std::vector<job> &taken, std::vector<QJsonObject> &answers, bool committed) {
    // Answers go back in one call per receiving object (one per HTTP thread), not one per request.
    std::vector<std::pair<QPointer<QObject>, std::shared_ptr<std::vector<std::pair<finished, QJsonObject>>>>>
        ready;
    for (size_t i = 0; i < taken.size(); ++i) {
        if (taken[i].direct) {
            taken[i].done(answers[i], committed);
            continue;
        }
        auto to = std::find_if(ready.begin(), ready.end(),
                               [&](const auto &r) { return r.first == taken[i].context; });
        if (to == ready.end())
            to = ready.insert(
                ready.end(),
                {taken[i].context, std::make_shared<std::vector<std::pair<finished, QJsonObject>>>()});
        to->second->emplace_back(std::move(taken[i].done), std::move(answers[i]));
    }
    for (auto &[context, list] : ready) {
        if (!context) continue;
        QMetaObject::invokeMethod(
            context.data(),
            [list = list, committed] {
                for (auto &[done, answer] : *list)
                    done(answer, committed);
            },
            Qt::QueuedConnection);
    }
}

void storage_pool::checkpoints(store &db) {
    // Copies the log into the database file every second; in WAL with synchronous=NORMAL this is also
    // what syncs the commits to disk, so a machine crash loses at most about a second.
    std::unique_lock l(stop_lock_);
    for (;;) {
        if (stop_wake_.wait_for(l, std::chrono::seconds(1), [&] {
                std::lock_guard s(lock_);
                return stopping_;
            }))
            break;
        l.unlock();
        db.checkpoint();
        l.lock();
    }
    db.checkpoint();
}

} // namespace service
