// What the service benchmarks share: a learner's kept-alive TLS connection sending one request at a
// time, the tally of answers, percentiles and the service processes' CPU.
#pragma once

#include "tests/support/service_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace bench {

// Microseconds on the machine's monotonic clock, the one the service stamps a poll's stages with.
inline qint64 monotonic_us() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// A header's value in an answer's head (lower-case name), or empty.
inline QByteArray header_value(const QByteArray &head, const QByteArray &name) {
    const qsizetype at = head.toLower().indexOf("\r\n" + name + ':');
    if (at < 0) return {};
    const qsizetype from = at + 3 + name.size(), end = head.indexOf('\r', from);
    return head.mid(from, end < 0 ? -1 : end - from).trimmed();
}

// One whole HTTP answer at the start of what a connection has read: its JSON body, or nothing
// while the answer is still coming in.
inline std::optional<QJsonObject> whole_answer(const QByteArray &buffer) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return std::nullopt;
    const QByteArray head = buffer.left(end).toLower();
    const qsizetype at = head.indexOf("content-length:");
    const qsizetype length =
        at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
    if (buffer.size() < end + 4 + length) return std::nullopt;
    return QJsonDocument::fromJson(buffer.mid(end + 4, length)).object();
}

struct tally {
    QMutex lock;
    std::vector<double> ms;       // the measured requests, while measuring
    std::vector<double> login_ms; // sign-ins
    std::atomic<int> failures{0};
    std::atomic<int> measured_failures{0}; // of failures, those inside the measured window
    QMap<QString, int> reasons;
    std::atomic<bool> measuring{false};
    std::atomic<int> signed_in{0};
    std::atomic<int> connects{0}, measured_connects{0}; // TLS connections opened (in the window)

    void note(const QString &why) {
        QMutexLocker l(&lock);
        ++failures;
        if (measuring) ++measured_failures;
        reasons[why] += 1;
    }
};

// One connection, one request at a time; done() gets each answer and its time. A dropped connection
// calls next() again after half a second.
class wire_client : public QObject {
  public:
    wire_client(quint16 port, const QSslConfiguration &tls, tally &t) : tally_(t), port_(port) {
        socket_.setSslConfiguration(tls);
        socket_.setPeerVerifyName(QStringLiteral("localhost"));
        QObject::connect(&socket_, &QSslSocket::readyRead, this, [this] { read(); });
        QObject::connect(&socket_, &QSslSocket::disconnected, this, [this] { dropped(); });
        QObject::connect(&socket_, &QSslSocket::encrypted, this,
                         [this] { socket_.write(std::exchange(pending_, {})); });
        QObject::connect(&socket_, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e != QAbstractSocket::RemoteHostClosedError)
                tally_.note(QStringLiteral("socket error %1").arg(int(e)));
            QMetaObject::invokeMethod(
                this,
                [this] {
                    socket_.abort();
                    dropped();
                },
                Qt::QueuedConnection);
        });
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            busy_ = true;
            next();
        });
    }
    // The socket outlives nothing: its last signals must not reach a half-destroyed client.
    ~wire_client() override { QObject::disconnect(&socket_, nullptr, this, nullptr); }

  protected:
    virtual void next() = 0;
    virtual void done(const QJsonObject &answer, double ms) = 0;

    void send(const QByteArray &method, const QString &query, const QJsonObject &body, bool account) {
        const QByteArray payload =
            body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
        QByteArray req = method + ' ' + (account ? "/api/index.php?" : "/kelvano/api/index.php?") +
                         query.toUtf8() + (account ? "" : "&pair=en-tr") +
                         " HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n";
        if (!token_.isEmpty())
            req += "Authorization: Bearer " + token_ + "\r\nX-DV-Session: " + token_ + "\r\n";
        req += "Content-Length: " + QByteArray::number(payload.size()) + "\r\n\r\n" + payload;
        buffer_.clear();
        clock_.start();
        sent_us_ = monotonic_us();
        // The handshake is part of the first request's time, as it is for the game.
        if (socket_.state() == QAbstractSocket::UnconnectedState) {
            pending_ = req;
            ++tally_.connects;
            if (tally_.measuring) ++tally_.measured_connects;
            socket_.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port_);
            return;
        }
        socket_.write(req);
    }
    void later(int ms) { timer_.start(ms); }
    // Learners' own clocks are independent: coarse timers on one client thread would gather their
    // requests into bursts that many separate devices never send.
    void precise_timing() { timer_.setTimerType(Qt::PreciseTimer); }

    tally &tally_;
    QByteArray token_;
    // The last answer's head, and when its request was sent and its answer read (monotonic_us).
    QByteArray head_;
    qint64 sent_us_ = 0, read_us_ = 0;

  private:
    void read() {
        buffer_ += socket_.readAll();
        const std::optional<QJsonObject> answer = whole_answer(buffer_);
        if (!answer) return;
        const double ms = double(clock_.nsecsElapsed()) / 1e6;
        read_us_ = monotonic_us();
        head_ = buffer_.left(buffer_.indexOf("\r\n\r\n"));
        buffer_.clear();
        busy_ = false;
        done(*answer, ms);
    }
    void dropped() {
        if (busy_) {
            busy_ = false;
            timer_.start(500);
        }
    }

    quint16 port_;
    QSslSocket socket_;
    QTimer timer_;
    QElapsedTimer clock_;
    QByteArray buffer_, pending_;
    bool busy_ = false;
};

// Learners 0 … count-1 made by make(i) on eight client threads, so that no single client loop limits
// the load; the threads end (and their learners with them) when the returned list is cleared.
template <typename make_fn> std::vector<std::unique_ptr<QThread>> start_learners(int count, make_fn make) {
    const int threads = 8;
    std::vector<std::unique_ptr<QThread>> loops;
    for (int k = 0; k < threads; ++k) {
        auto thread = std::make_unique<QThread>();
        auto *holder = new QObject;
        holder->moveToThread(thread.get());
        QObject::connect(thread.get(), &QThread::finished, holder, &QObject::deleteLater);
        thread->start();
        QMetaObject::invokeMethod(holder, [count, make, holder, k] {
            for (int i = k; i < count; i += threads)
                make(i)->setParent(holder);
        });
        loops.push_back(std::move(thread));
    }
    return loops;
}

inline void stop_learners(std::vector<std::unique_ptr<QThread>> &loops) {
    for (auto &thread : loops) {
        thread->quit();
        thread->wait();
    }
    loops.clear();
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// User and system CPU seconds the service processes have used so far.
inline double cpu_seconds(const std::vector<test_support::service_process *> &services) {
    double total = 0;
    for (const test_support::service_process *s : services) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(s->pid()));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
        total += double(f.value(11).toLongLong() + f.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }
    return total;
}

inline QByteArray load_average() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0) : QByteArray("?");
}

} // namespace bench
