// Voice: the filter's speed, the delay a call adds from mouth to ear, and the relay's latency under
// many simultaneous calls, all on loopback.
//   bench_voice [--seconds N] [--pairs N] [--only encode|delay|relay] [--storage sqlite|postgresql]
//               [--together]
// encode: 0.3-s pieces of 48 kHz stereo capture encoded one after another on one thread, as the
//   exchange does; how many times faster than real time.
// delay: two calls through the service, the talker's input a tone burst every 1.2 s; from the
//   moment a burst reaches the capture buffer to the moment the listener's speaker plays it.
// relay: N pairs of learners (2N clients) each exchanging every 0.2 s, one side of a pair talking
//   at a time (0.2-s frames), turns swapping every 2 s; latency of every exchange, and where the
//   slowest of them spent their time (the service's stamps of each stage, KELVANO_VOICE_TRACE).
//   The clients' exchanges are spread over the period as a population of games would be; with
//   --together every client sends at the same moment, the worst burst the service can meet.
#include "bench/service_bench.h"
#include "online/account_client.h"
#include "service/handlers.h"
#include "service/secrets.h"
#include "service/store.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/service_process.h"
#include "voice/qt_voice_audio.h"
#include "voice/voice_call.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <time.h>
#include <vector>

#include "bench/bench_support.h"

using test_support::service_process;

namespace {

const QString PASSWORD = QStringLiteral("bench-password");

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void bench_encode(double audio_seconds) {
    constexpr double rate = 48000;
    constexpr int piece = 14400; // 0.3 s
    std::mt19937 gen(7);
    std::normal_distribution<float> hiss(0.0f, 0.02f);
    std::vector<voice_pair> speech(piece * 10);
    for (size_t i = 0; i < speech.size(); ++i) {
        const float v = float(0.3 * std::sin(2 * std::numbers::pi * 220 * double(i) / rate)) + hiss(gen);
        speech[i] = {v, v * 0.9f};
    }
    const int pieces = int(audio_seconds / 0.3);
    std::vector<double> factors;
    qint64 bytes = 0;
    for (int round = 0; round < 5; ++round) {
        voice_dsp dsp;
        QElapsedTimer clock;
        clock.start();
        for (int p = 0; p < pieces; ++p)
            bytes += dsp.encode(std::span(speech).subspan(size_t(p % 10) * piece, piece), rate).size();
        const double spent = double(clock.nsecsElapsed()) / 1e9;
        factors.push_back(pieces * 0.3 / spent);
    }
    std::printf(
        "encode at 48000/s: %.0fx real time (median of 5 rounds of %.0f s audio; %.1f us per 0.3-s piece)"
        " [target >= 500x]\n",
        median(factors), pieces * 0.3, 0.3e6 / median(factors));
    if (bytes == 0) std::printf("(no output?)\n");
}

// Accounts voice0 … voiceN-1 with one shared password hash and a token each, and a voice channel
// for every pair (2k, 2k+1): set up in the store before the service starts.
bool prepare(const QString &data, const QString &url, int pairs, QStringList *tokens, QStringList *channels,
             std::vector<qint64> *ids) {
    QString error;
    auto db = service::store::open(data, url, &error);
    if (!db || db->migrate(&error) < 0) return std::fprintf(stderr, "store: %s\n", qPrintable(error)), false;
    if (!service::handlers::make_account(*db, QStringLiteral("voice0"), PASSWORD, 0).value("ok").toBool())
        return false;
    const QString hash =
        db->scalar(QStringLiteral("SELECT password_hash FROM accounts WHERE username = 'voice0'")).toString();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return db->transaction([&] {
        for (int i = 0; i < 2 * pairs; ++i) {
            const QString name = QStringLiteral("voice%1").arg(i);
            qint64 id =
                db->scalar(QStringLiteral("SELECT id FROM accounts WHERE username = ?"), {name}).toLongLong();
            if (id <= 0)
                id = db->scalar(QStringLiteral(
                                    "INSERT INTO accounts (username, username_key, password_hash, created_at)"
                                    " VALUES (?, ?, ?, 0) RETURNING id"),
                                {name, name, hash})
                         .toLongLong();
            const QString token = service::secrets::new_token();
            if (id <= 0 ||
                !db->exec(
                    QStringLiteral(
                        "INSERT INTO tokens (hash, account_id, created_at, expires_at) VALUES (?, ?, ?, ?)"),
                    {service::secrets::token_digest(token), id, now, now + 86400}))
                return false;
            tokens->append(token);
            ids->push_back(id);
            if (i % 2 == 1) {
                const QString channel = service::secrets::new_id();
                if (!db->exec(
                        QStringLiteral(
                            "INSERT INTO channels (id, kind, a, b, opened_at) VALUES (?, 'voice', ?, ?, ?)"),
                        {channel, id - 1, id, now}))
                    return false;
                channels->append(channel);
            }
        }
        return true;
    });
}

qint64 monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// One measured exchange as its client saw it, on the clock the service stamps its stages with.
struct sent_exchange {
    int client;
    qint64 seq, sent_ns, heard_ns;
};

struct tally {
    QMutex lock;
    std::vector<double> ms;
    std::vector<sent_exchange> exchanges;
    std::atomic<int> failures{0};
    std::atomic<qint64> frames_heard{0};
    std::atomic<bool> measuring{false};
};

// One side of a pair: a kept-alive connection, one exchange every 0.2 s.
class relay_client : public QObject {
  public:
    // first_ms: when the first exchange goes, from now.
    relay_client(int n, quint16 port, QByteArray token, QString channel, tally &t, int first_ms)
        : n_(n), port_(port), token_(std::move(token)), channel_(std::move(channel)), tally_(t) {
        QObject::connect(&socket_, &QTcpSocket::readyRead, this, [this] { read(); });
        QObject::connect(&socket_, &QTcpSocket::connected, this,
                         [this] { socket_.write(std::exchange(pending_, {})); });
        // Precise: a coarse timer of 0.2 s snaps to the same few moments of each second in every
        // client, and 2N requests arriving at once are a load no population of games makes.
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(200);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { exchange(); });
        QTimer::singleShot(first_ms, Qt::PreciseTimer, this, [this] {
            clock_.start();
            timer_.start();
        });
        QByteArray frame(3200, Qt::Uninitialized); // 0.2 s
        for (int i = 0; i < 1600; ++i) {
            const qint16 v = qint16(8000 * std::sin(2 * std::numbers::pi * 300 * i / 8000.0));
            frame[2 * i] = char(v & 0xff);
            frame[2 * i + 1] = char((v >> 8) & 0xff);
        }
        audio_ = QString::fromLatin1(frame.toBase64());
    }

  private:
    void exchange() {
        if (busy_) return; // never more than one waiting, as in the game
        busy_ = true;
        // The two of a pair take turns of 2 s.
        const bool talking = (clock_.elapsed() / 2000) % 2 == n_ % 2;
        const QByteArray body = QJsonDocument(QJsonObject{{"channel", channel_},
                                                          {"audio", talking ? audio_ : QString()},
                                                          {"seq", ++seq_},
                                                          {"after", after_},
                                                          {"turn_taking", true}})
                                    .toJson(QJsonDocument::Compact);
        const QByteArray req =
            "POST /kelvano/api/index.php?action=voice_exchange&pair=en-tr HTTP/1.1\r\nHost: localhost\r\n"
            "Content-Type: application/json\r\nAuthorization: Bearer " +
            token_ + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        buffer_.clear();
        sent_.start();
        sent_ns_ = monotonic_ns();
        if (socket_.state() == QAbstractSocket::UnconnectedState) {
            pending_ = req;
            socket_.connectToHost(QStringLiteral("127.0.0.1"), port_);
            return;
        }
        socket_.write(req);
    }
    void read() {
        buffer_ += socket_.readAll();
        const std::optional<QJsonObject> whole = bench::whole_answer(buffer_);
        if (!whole) return;
        const double ms = double(sent_.nsecsElapsed()) / 1e6;
        const qint64 heard_ns = monotonic_ns();
        const QJsonObject &answer = *whole;
        buffer_.clear();
        busy_ = false;
        if (!answer.value("ok").toBool()) ++tally_.failures;
        for (const QJsonValue &f : answer.value("frames").toArray()) {
            after_ = std::max(after_, f.toObject().value("id").toInteger());
            if (tally_.measuring) ++tally_.frames_heard;
        }
        if (tally_.measuring) {
            QMutexLocker l(&tally_.lock);
            tally_.ms.push_back(ms);
            tally_.exchanges.push_back({n_, seq_, sent_ns_, heard_ns});
        }
    }

    int n_;
    quint16 port_;
    QByteArray token_;
    QString channel_, audio_;
    tally &tally_;
    QTcpSocket socket_;
    QTimer timer_;
    QElapsedTimer clock_, sent_;
    QByteArray buffer_, pending_;
    qint64 seq_ = 0, after_ = 0, sent_ns_ = 0;
    bool busy_ = false;
};

// The service's stamps (account seq routed picked checked turn committed answered sent), joined
// with the clients' own: each stage's share of the median exchange and of the slowest 1%.
void print_stages(const QString &trace_file, const std::vector<qint64> &ids, const tally &t, double p99) {
    QFile f(trace_file);
    if (!f.open(QIODevice::ReadOnly)) return void(std::printf("  (no stage stamps)\n"));
    QHash<QPair<qint64, qint64>, std::vector<qint64>> stamps;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> v = line.split(' ');
        if (v.size() != 9) continue;
        std::vector<qint64> at;
        for (int i = 2; i < 9; ++i)
            at.push_back(v[i].toLongLong());
        stamps.insert({v[0].toLongLong(), v[1].toLongLong()}, at);
    }
    const char *names[] = {"to the HTTP thread",
                           "waiting for a relay or worker thread",
                           "token and channel read",
                           "waiting for the write turn",
                           "frame stored and committed",
                           "sweep, read back, answer",
                           "back to the HTTP thread, written",
                           "to the client"};
    constexpr int N = 8;
    std::vector<double> all[N], slow[N];
    int joined = 0;
    for (const sent_exchange &e : t.exchanges) {
        const auto it = stamps.constFind({ids[size_t(e.client)], e.seq});
        if (it == stamps.constEnd()) continue;
        ++joined;
        const std::vector<qint64> &s = *it; // routed picked checked turn committed answered sent
        const bool stored = s[3] != 0;
        const double ms[N] = {double(s[0] - e.sent_ns) / 1e6,
                              double(s[1] - s[0]) / 1e6,
                              double(s[2] - s[1]) / 1e6,
                              stored ? double(s[3] - s[2]) / 1e6 : 0,
                              stored ? double(s[4] - s[3]) / 1e6 : 0,
                              double(s[5] - (stored ? s[4] : s[2])) / 1e6,
                              double(s[6] - s[5]) / 1e6,
                              double(e.heard_ns - s[6]) / 1e6};
        const bool is_slow = double(e.heard_ns - e.sent_ns) / 1e6 >= p99;
        for (int i = 0; i < N; ++i) {
            all[i].push_back(ms[i]);
            if (is_slow) slow[i].push_back(ms[i]);
        }
    }
    std::printf("  stages of %d exchanges (ms): median / p99 of each; mean in the slowest 1%% (%zu)\n",
                joined, slow[0].size());
    for (int i = 0; i < N; ++i) {
        double mean = 0;
        for (double v : slow[i])
            mean += v / double(slow[i].size());
        std::printf("    %-36s %6.2f / %6.2f   %6.2f\n", names[i], median(all[i]), percentile(all[i], 0.99),
                    mean);
    }
}

// url: a PostgreSQL server, or empty for SQLite in the data folder.
void bench_relay(int pairs, int seconds, const QString &url, bool together) {
    QTemporaryDir data;
    QStringList tokens, channels;
    std::vector<qint64> ids;
    if (!prepare(data.path(), url, pairs, &tokens, &channels, &ids))
        return void(std::printf("relay: setup failed\n"));
    const QString trace = data.filePath(QStringLiteral("stages.txt"));
    qputenv("KELVANO_VOICE_TRACE", trace.toLocal8Bit());
    service_process::options o;
    o.data_dir = data.path();
    o.db = url;
    service_process service(o);
    qunsetenv("KELVANO_VOICE_TRACE");
    if (!service.running())
        return void(std::printf("relay: the service did not start: %s\n", qPrintable(service.error())));
    tally t;
    const int threads = 2;
    std::vector<std::unique_ptr<QThread>> loops;
    const qint64 start_ns = monotonic_ns() + 500000000; // together: every client's first exchange
    for (int k = 0; k < threads; ++k) {
        auto thread = std::make_unique<QThread>();
        auto *holder = new QObject;
        holder->moveToThread(thread.get());
        QObject::connect(thread.get(), &QThread::finished, holder, &QObject::deleteLater);
        thread->start();
        QMetaObject::invokeMethod(holder, [&, holder, k] {
            for (int i = k; i < 2 * pairs; i += threads)
                (new relay_client(i, service.port(), tokens[i].toLatin1(), channels[i / 2], t,
                                  together ? int(start_ns - monotonic_ns()) / 1000000
                                           : int(QRandomGenerator::global()->bounded(200))))
                    ->setParent(holder);
        });
        loops.push_back(std::move(thread));
    }
    QThread::sleep(3); // connections made, the rhythm settled
    t.measuring = true;
    QElapsedTimer window;
    window.start();
    QThread::sleep(unsigned(seconds));
    t.measuring = false;
    const double measured = double(window.elapsed()) / 1000;
    QThread::msleep(1500); // the service writes its stamps about once a second
    for (auto &thread : loops) {
        thread->quit();
        thread->wait();
    }
    QMutexLocker l(&t.lock);
    std::printf("relay, %d pairs (%d clients, every 0.2 s%s) on %s: %zu exchanges in %.1f s (%.0f/s), p50 "
                "%.1f ms, p99 %.1f ms,"
                " max %.1f ms, %d refused, %lld frames relayed [target p99 < 25 ms]\n",
                pairs, 2 * pairs, together ? ", all at once" : "", url.isEmpty() ? "SQLite" : "PostgreSQL",
                t.ms.size(), measured, double(t.ms.size()) / measured, percentile(t.ms, 0.5),
                percentile(t.ms, 0.99), percentile(t.ms, 1.0), t.failures.load(),
                qlonglong(t.frames_heard.load()));
    // The arrivals' spread over the 0.2-s period: evenly spread, each 10 ms holds 5%.
    std::vector<double> share(20);
    for (const sent_exchange &e : t.exchanges)
        share[size_t((e.sent_ns / 10000000) % 20)] += 100.0 / double(t.exchanges.size());
    std::printf("  busiest 10 ms of the period: %.1f%% of the sends\n",
                *std::max_element(share.begin(), share.end()));
    service.stop(); // its last stamps reach the file
    print_stages(trace, ids, t, percentile(t.ms, 0.99));
}

// Mouth to ear between two calls in one process: ada's microphone is a tone burst of 0.2 s every
// 1.2 s; each burst's start is timed from when it reaches her capture buffer until bora's speaker
// plays it (after the audio queued before it).
void bench_delay(int seconds) {
    service_process service;
    if (!service.running() || !service.add_user("ada", PASSWORD) || !service.add_user("bora", PASSWORD))
        return void(std::printf("delay: the service did not start\n"));
    struct side {
        account_client client;
        qt_voice_audio audio;
        voice_call call{[this](QString a, QJsonObject b) { return client.request(a, b); },
                        [this] { return qint64(client.account_id()); }, &audio};
    } ada, bora;
    auto wait = [](QCoro::Task<QJsonObject> t) { return QCoro::waitFor(std::move(t)); };
    int ids[2] = {};
    side *both[2] = {&ada, &bora};
    for (int i = 0; i < 2; ++i) {
        side &s = *both[i];
        s.audio.devices = false;
        s.client.enabled = true;
        s.client.qa_mode = true;
        s.client.account_url = service.account_url();
        s.client.service_url = service.service_url();
        wait(s.client.login(i ? "bora" : "ada", PASSWORD));
        ids[i] = s.client.account_id();
        wait(s.client.request("room_join", {{"room", 1}}));
        wait(s.client.request("presence", {{"x", 100}, {"y", 100}}));
    }
    const QJsonObject asked =
        wait(ada.client.request("social_request", {{"target", ids[1]}, {"kind", "voice"}}));
    wait(bora.client.request("social_reply",
                             {{"id", QString::number(asked.value("id").toInteger())}, {"accept", true}}));
    const QString channel = wait(ada.client.request("presence", {{"x", 100}, {"y", 100}}))
                                .value("channels")
                                .toArray()
                                .at(0)
                                .toObject()
                                .value("id")
                                .toString();
    if (channel.isEmpty()) return void(std::printf("delay: no channel\n"));

    constexpr double rate = 48000, period = 1.2, burst = 0.2; // a period longer than any delay
    voice_input in;
    in.rate = rate;
    in.frames.resize(size_t(rate * period));
    for (size_t i = 0; i < size_t(rate * burst); ++i) {
        const float v = float(0.4 * std::sin(2 * std::numbers::pi * 600 * double(i) / rate));
        in.frames[i] = {v, v};
    }
    for (side *s : both)
        s->call.set_voice_mode(1); // both may talk: the delay alone is measured
    QElapsedTimer clock;
    ada.call.start_voice(channel, false, in);
    clock.start(); // the input's first sample reaches the buffer on the first tick from here
    bora.call.start_voice(channel, true);
    bora.call.open_voice_audio(std::nullopt);

    std::vector<double> delays;
    qint64 heard_samples = 0;
    bool in_sound = false;
    qint64 quiet = 0;
    QObject::connect(&bora.call, &voice_call::received, &bora.call, [&](const std::vector<float> &samples) {
        // The speaker had this much queued before the frame; it plays the frame after that.
        const double now = double(clock.nsecsElapsed()) / 1e9;
        const double queued =
            double(qt_voice_audio::SPEAKER_SAMPLES - bora.audio.speaker_room() - int(samples.size())) / 8000;
        for (size_t i = 0; i < samples.size(); ++i, ++heard_samples) {
            const bool loud = std::abs(samples[i]) > 0.05;
            if (loud && !in_sound && quiet > 800) {
                const double heard_at = now + queued + double(i) / 8000;
                // The burst began in the input at a whole period; the latest such moment before.
                const double spoken_at = std::floor((heard_at - 0.05) / period) * period;
                delays.push_back(heard_at - spoken_at);
            }
            if (loud) {
                in_sound = true;
                quiet = 0;
            } else if (++quiet > 80) {
                in_sound = false;
            }
        }
    });
    qint64 last = 0;
    QEventLoop loop;
    QTimer frame;
    QObject::connect(&frame, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed() / 1000;
        const double dt = double(now - last) / 1e6;
        last = now;
        ada.call.tick(dt, true);
        bora.call.tick(dt, true);
        if (now > qint64(seconds) * 1000000) loop.quit();
    });
    frame.start(16);
    loop.exec();
    if (!delays.empty()) delays.erase(delays.begin()); // the first burst waits for the call to settle
    std::vector<double> extra;
    for (double d : delays)
        extra.push_back((d - 0.5) * 1000);
    std::printf("mouth to ear on loopback: %zu bursts, p50 %.0f ms, p95 %.0f ms; beyond the 0.2-s period and "
                "the 0.3-s frame:"
                " p50 %.0f ms, p95 %.0f ms [target p95 < 50 ms]\n",
                delays.size(), percentile(delays, 0.5) * 1000, percentile(delays, 0.95) * 1000,
                percentile(extra, 0.5), percentile(extra, 0.95));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    qputenv("PULSE_SERVER", "unix:/nonexistent"); // no devices: the null speaker and replacement input
    double seconds = 20;
    int pairs = 100;
    QString only, storage;
    const bool together = app.arguments().contains(QLatin1String("--together"));
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds")) seconds = args[i + 1].toDouble();
        if (args[i] == QLatin1String("--pairs")) pairs = args[i + 1].toInt();
        if (args[i] == QLatin1String("--only")) only = args[i + 1];
        if (args[i] == QLatin1String("--storage")) storage = args[i + 1];
    }
    service::secrets::init();
    if (only.isEmpty() || only == QLatin1String("encode")) bench_encode(600);
    if (only.isEmpty() || only == QLatin1String("delay")) bench_delay(int(seconds));
    if (only.isEmpty() || only == QLatin1String("relay")) {
        if (storage != QLatin1String("postgresql")) bench_relay(pairs, int(seconds), {}, together);
        if (storage != QLatin1String("sqlite")) {
            test_support::postgres_cluster cluster;
            if (!cluster.running())
                std::printf("relay on PostgreSQL: no cluster: %s\n", qPrintable(cluster.error()));
            else
                bench_relay(pairs, int(seconds), cluster.url(), together);
        }
    }
    return 0;
}
