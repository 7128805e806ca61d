// Writes save files on a thread of its own, so that no frame waits for the disk.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

class profile_writer {
  public:
    profile_writer();
    // Everything queued is on disk before the writer goes.
    ~profile_writer();
    profile_writer(const profile_writer &) = delete;
    profile_writer &operator=(const profile_writer &) = delete;

    // Queues data to be written whole over path (atomically and durably). A write to the same path
    // that has not begun yet is replaced: the last state wins. One being written finishes first.
    void write(const QString &path, const QByteArray &data);
    // Waits until every queued write is done; false when one of them failed and was not followed
    // by a good write to its path (the failure stays to be taken).
    bool flush();
    // Paths whose newest write failed, once each, since the last call.
    QStringList take_failures();
    // Nothing queued nor being written.
    bool idle();

  private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<std::pair<QString, QByteArray>> queue_;
    bool busy_ = false;
    bool stop_ = false;
    QStringList failed_;
#ifndef __EMSCRIPTEN__
    std::thread thread_;
#endif
};
