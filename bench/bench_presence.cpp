// Rooms under simulated learners over HTTPS on loopback: each joins a room and polls "presence" every
// 1.5 s while walking about. Prints p50/p99 of "presence" and the service's CPU per learner at 250,
// 1000 and 2000 learners, on SQLite (one process) and on PostgreSQL (two processes on one port).
//   bench_presence [--learners 250,1000,2000] [--seconds 20] [--only sqlite|two] [--stages on]
// --stages on: where the time of a poll goes, from the service's stamps.
// Rooms are filled 32 at a time (the service runs with --room-capacity 32, so that 2000 learners find a
// place in the 64 rooms of eight chapters, four rooms and two cohorts): every poll answers a full room.
#include "bench/service_bench.h"
#include "service/handlers.h"
#include "service/secrets.h"
#include "service/store.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/service_process.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QThread>
#include <array>
#include <cstdio>
#include <map>

using test_support::postgres_cluster;
using test_support::service_process;

namespace {

constexpr int ROOM_SIZE = 32;
constexpr int POLL_MS = 1500;
constexpr int RAMP_MS_PER_LEARNER = 10;

struct seat {
    int chapter, room;
    bool youth;
};

// Learner n's room: rooms fill one after the other, youth and adult ones alternating.
seat seat_of(int n) {
    const int g = n / ROOM_SIZE;
    return {(g / 8) % 8 + 1, (g / 2) % 4 + 1, g % 2 == 1};
}

class learner : public bench::wire_client {
  public:
    learner(int n, quint16 port, const QSslConfiguration &tls, QByteArray token, bench::tally &t,
            int start_ms)
        : wire_client(port, tls, t), seat_(seat_of(n)), rng_(quint32(n * 7919 + 3)) {
        token_ = std::move(token);
        x_ = 200 + rng_.bounded(1200);
        y_ = 200 + rng_.bounded(500);
        precise_timing();
        later(start_ms);
    }

  private:
    void next() override {
        if (!joined_)
            return send("POST", QStringLiteral("action=room_join"),
                        {{"room", seat_.room}, {"youth", seat_.youth}, {"chapter", seat_.chapter}}, false);
        // A few steps each way between polls, as a walking learner sends.
        x_ = std::clamp(x_ + rng_.bounded(121) - 60, 0.0, 1600.0);
        y_ = std::clamp(y_ + rng_.bounded(81) - 40, 0.0, 900.0);
        due_ += POLL_MS; // the next beat, even when a coarse timer fires a little early
        send("POST", QStringLiteral("action=presence"), {{"x", x_}, {"y", y_}, {"fx", 1}, {"fy", 0}}, false);
    }

    void done(const QJsonObject &answer, double ms) override {
        const bool ok = answer.value(QStringLiteral("ok")).toBool();
        if (!ok) tally_.note(answer.value(QStringLiteral("error")).toString());
        if (!joined_) {
            if (!ok) return later(1000);
            joined_ = true;
            ++tally_.signed_in;
            // The game polls on a fixed beat from its own start, not a fixed pause after each answer.
            beat_.start();
            due_ = int(rng_.bounded(POLL_MS));
            return later(due_);
        }
        {
            QMutexLocker l(&tally_.lock);
            if (tally_.measuring) {
                tally_.ms.push_back(ms);
                peers_seen_ += answer.value(QStringLiteral("peers")).toArray().size();
                if (stages_on_) note_stages(ms);
            }
        }
        // A poll still waiting when the next is due skips that beat, as the game's busy rule does.
        while (due_ <= beat_.elapsed())
            due_ += POLL_MS;
        later(int(due_ - beat_.elapsed()));
    }

    // The service's stamps of this poll (entry, place started, ended and back, view started, ended and
    // back, sent) between the client's own sending and reading.
    void note_stages(double ms) {
        const QList<QByteArray> at = bench::header_value(head_, "x-kelvano-stages").split(',');
        if (at.size() != 8) return;
        std::array<qint64, 10> t{};
        t[0] = sent_us_;
        for (int i = 0; i < 8; ++i)
            t[size_t(i) + 1] = at[i].toLongLong();
        t[9] = read_us_;
        stages_.push_back({ms, t});
    }

  public:
    static inline qint64 peers_seen_ = 0; // under the tally's lock
    static inline bool stages_on_ = false;
    struct stamped {
        double ms;
        std::array<qint64, 10> t;
    };
    static inline std::vector<stamped> stages_; // under the tally's lock
  private:
    seat seat_;
    QRandomGenerator rng_;
    double x_ = 0, y_ = 0;
    bool joined_ = false;
    QElapsedTimer beat_;
    qint64 due_ = 0;
};

// Accounts with ready tokens, so that no Argon2id sign-in slows the start: half of the rooms are youth
// rooms and their learners are young.
std::vector<QByteArray> make_learners(const QString &data, const QString &db_url, int count) {
    QString error;
    auto db = service::store::open(data, db_url, &error);
    if (!db || db->migrate(&error) < 0) {
        std::fprintf(stderr, "store: %s\n", qPrintable(error));
        return {};
    }
    std::vector<QByteArray> tokens;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const bool ok = db->transaction([&] {
        db->exec(QStringLiteral("DELETE FROM presence"));
        db->exec(QStringLiteral("DELETE FROM tokens"));
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("walker%1").arg(i);
            QVariant id =
                db->scalar(QStringLiteral("SELECT id FROM accounts WHERE username_key = ?"), {name});
            if (!id.isValid())
                id = db->scalar(
                    QStringLiteral("INSERT INTO accounts (username, username_key, password_hash, created_at,"
                                   " birth_date, round_id) VALUES (?, ?, '-', 0, ?, '') RETURNING id"),
                    {name, name,
                     seat_of(i).youth ? QStringLiteral("2014-05-01") : QStringLiteral("1990-05-01")});
            const QString token = service::secrets::new_token();
            if (!id.isValid() ||
                !db->exec(
                    QStringLiteral(
                        "INSERT INTO tokens (hash, account_id, created_at, expires_at) VALUES (?, ?, ?, ?)"),
                    {service::secrets::token_digest(token), id, now, now + 86400}))
                return false;
            tokens.push_back(token.toLatin1());
        }
        return true;
    });
    if (!ok) {
        std::fprintf(stderr, "store: %s\n", qPrintable(db->last_error()));
        return {};
    }
    return tokens;
}

// Where the time of a poll goes: each stage's p50 and p99 over all measured polls, and its mean over
// the slowest 1 %, so that the stage behind the tail shows.
void print_stages(const std::vector<learner::stamped> &polls) {
    if (polls.empty()) return;
    struct stage {
        const char *name;
        size_t from, to;
    };
    // t: 0 client sent, 1 service entry, 2/3/4 place started/ended/back, 5/6/7 view started/ended/back,
    // 8 service wrote, 9 client read
    const stage stages[] = {
        {"client to handler", 0, 1}, {"place queued", 1, 2},     {"place ran", 2, 3},
        {"place commit+back", 3, 4}, {"view queued", 1, 5},      {"view ran", 5, 6},
        {"view back", 6, 7},         {"handler to write", 1, 8}, {"written to client", 8, 9}};
    std::vector<double> all;
    std::map<qint64, int> arrivals; // polls reaching the service in each 10 ms
    for (const auto &p : polls) {
        all.push_back(p.ms);
        ++arrivals[p.t[1] / 10000];
    }
    int busiest = 0;
    for (const auto &[slot, n] : arrivals)
        busiest = std::max(busiest, n);
    const qint64 span = arrivals.empty() ? 1 : arrivals.rbegin()->first - arrivals.begin()->first + 1;
    std::printf("    arrivals per 10 ms: mean %.1f, busiest %d\n", double(polls.size()) / double(span),
                busiest);
    const double slow = bench::percentile(all, 0.99);
    std::printf("    stage (ms)            p50      p99   mean of the slowest 1%%\n");
    for (const stage &s : stages) {
        std::vector<double> v;
        double tail = 0;
        int n = 0;
        for (const auto &p : polls) {
            const double d = double(p.t[s.to] - p.t[s.from]) / 1000;
            v.push_back(d);
            if (p.ms >= slow) tail += d, ++n;
        }
        std::printf("    %-20s %7.2f  %7.2f  %7.2f\n", s.name, bench::percentile(v, 0.5),
                    bench::percentile(v, 0.99), n ? tail / n : 0.0);
    }
}

void run(const char *label, const std::vector<service_process *> &services,
         const std::vector<QByteArray> &tokens, int seconds) {
    const int learners = int(tokens.size());
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(services.front()->certificate());
    bench::tally t;
    learner::peers_seen_ = 0;
    learner::stages_.clear();
    // Learners arrive as a class does, at a steady 100 a second (2000 within 20 s), not all at once.
    const int ramp_ms = learners * RAMP_MS_PER_LEARNER;
    auto loops = bench::start_learners(learners, [&](int i) {
        return new learner(i, services[size_t(i) % services.size()]->port(), tls, tokens[size_t(i)], t,
                           i * RAMP_MS_PER_LEARNER);
    });
    QElapsedTimer wall;
    wall.start();
    while (t.signed_in < learners && wall.elapsed() < ramp_ms + 60000)
        QThread::msleep(100);
    QThread::msleep(2 * POLL_MS); // every learner polls a few times before the window opens
    t.measuring = true;
    const double cpu_before = bench::cpu_seconds(services);
    QElapsedTimer window;
    window.start();
    QThread::sleep(seconds);
    t.measuring = false;
    const double measured = double(window.elapsed()) / 1000;
    const double cpu = (bench::cpu_seconds(services) - cpu_before) / measured;
    bench::stop_learners(loops);
    QMutexLocker l(&t.lock);
    std::printf(
        "%-26s %5d learners  presence p50 %6.2f ms  p99 %7.2f ms  %6.0f polls/s  service CPU %5.1f%%"
        " = %.3f%% per learner  (%.1f peers a poll; %d of %d in rooms; %d failures, %d of them measured;"
        " %d connections, %d of them in the window; load average %s)\n",
        label, learners, bench::percentile(t.ms, 0.5), bench::percentile(t.ms, 0.99),
        double(t.ms.size()) / measured, cpu * 100, cpu * 100 / learners,
        t.ms.empty() ? 0.0 : double(learner::peers_seen_) / double(t.ms.size()), t.signed_in.load(), learners,
        t.failures.load(), t.measured_failures.load(), t.connects.load(), t.measured_connects.load(),
        bench::load_average().constData());
    if (learner::stages_on_) print_stages(learner::stages_);
    for (auto it = t.reasons.begin(); it != t.reasons.end(); ++it)
        std::printf("    failure: %s × %d\n", qPrintable(it.key()), it.value());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    std::vector<int> sizes = {250, 1000, 2000};
    int seconds = 20;
    QString only;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--learners") {
            sizes.clear();
            for (const QString &n : args[i + 1].split(','))
                sizes.push_back(n.toInt());
        } else if (args[i] == "--seconds")
            seconds = args[i + 1].toInt();
        else if (args[i] == "--only")
            only = args[i + 1];
        else if (args[i] == "--stages" && args[i + 1] == "on")
            learner::stages_on_ = true;
    }
    // The service processes inherit it and stamp each poll's stages into its answer.
    if (learner::stages_on_) qputenv("KELVANO_PRESENCE_STAGES", "1");
    service::secrets::init();
    std::printf("kelvano-service presence bench: %d s measured per row, a poll every %d ms, rooms of %d; %d "
                "cores here\n",
                seconds, POLL_MS, ROOM_SIZE, QThread::idealThreadCount());
    auto options = [](const QString &data, const QString &db) {
        service_process::options o;
        o.data_dir = data;
        o.tls = true;
        o.db = db;
        o.extra = {QStringLiteral("--room-capacity"), QString::number(ROOM_SIZE)};
        return o;
    };
    if (only.isEmpty() || only == "sqlite") {
        for (int n : sizes) {
            QTemporaryDir data;
            const auto tokens = make_learners(data.path(), {}, n);
            if (tokens.empty()) return 1;
            service_process one(options(data.path(), {}));
            if (!one.running()) return std::fprintf(stderr, "%s\n", qPrintable(one.error())), 1;
            run("SQLite, one process", {&one}, tokens, seconds);
        }
    }
    if (only.isEmpty() || only == "two") {
        postgres_cluster cluster;
        if (!cluster.running()) return std::fprintf(stderr, "%s\n", qPrintable(cluster.error())), 1;
        for (int n : sizes) {
            QTemporaryDir data;
            const auto tokens = make_learners(data.path(), cluster.url(), n);
            if (tokens.empty()) return 1;
            service_process first(options(data.path(), cluster.url()));
            service_process::options o = options(data.path(), cluster.url());
            o.port = first.port();
            service_process second(o);
            if (!first.running() || !second.running())
                return std::fprintf(stderr, "two processes do not start\n"), 1;
            run("PostgreSQL, two processes", {&first, &second}, tokens, seconds);
        }
    }
    return 0;
}
