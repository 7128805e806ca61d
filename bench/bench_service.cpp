// kelvano-service under simulated learners over HTTPS on loopback: each signs in, fetches "me",
// sends an answer or a word event every 2-4 s and a leaderboard now and then. Prints p50/p99 latency
// and requests per second for 250 and 2000 learners on SQLite, on PostgreSQL (a throw-away cluster)
// and with two service processes on one PostgreSQL.
//   bench_service [--clients 250,2000] [--seconds 30] [--only sqlite|postgresql|two] [--think MS] [--knee]
//                 [--db-connections N]
// --think sets the mean pause between a learner's requests (default 3000, spread 2000-4000 ms);
// --think 0 sends flat out and shows the capacity. --knee raises the load step by step (250
// learners, 8 s a step unless told) up to flat out and prints where p99 passes 25 ms.
#include "bench/service_bench.h"
#include "service/course_book.h"
#include "service/handlers.h"
#include "service/secrets.h"
#include "service/store.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/service_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unistd.h>

using test_support::postgres_cluster;
using test_support::service_process;

namespace {

const QString PASSWORD = QStringLiteral("bench-password");
// Mean pause between a learner's requests; 0 sends flat out, to find the service's capacity. The
// knee search changes it between its steps.
std::atomic<int> g_think_ms{3000};
// The p99 a load must keep to count as served in time.
constexpr double TARGET_P99_MS = 25;

struct lesson_step {
    QString question, right;
};

struct script {
    std::vector<lesson_step> steps;
    QStringList words;
};

using bench::tally;

// One learner: signs in, fetches "me", then answers, word events and a leaderboard now and then.
class learner : public bench::wire_client {
  public:
    learner(int n, quint16 port, const QSslConfiguration &tls, const script &s, tally &t, int start_ms)
        : wire_client(port, tls, t), n_(n), script_(s), rng_(quint32(n * 7919 + 1)) {
        later(start_ms);
    }

  private:
    enum class step { login, me, act };

    void next() override {
        if (step_ == step::login)
            return send("POST", QStringLiteral("action=login"),
                        {{"username", QStringLiteral("learner%1").arg(n_)}, {"password", PASSWORD}}, true);
        if (step_ == step::me) return send("GET", QStringLiteral("action=me"), {}, false);
        const int roll = int(rng_.bounded(100));
        if (roll < 8) return send("GET", QStringLiteral("action=leaderboard"), {}, false);
        const QString event_id = QString::number(rng_.generate64(), 16) + QString::number(n_);
        if (roll < 60) {
            const lesson_step &s = script_.steps[rng_.bounded(quint32(script_.steps.size()))];
            const QString reply = rng_.bounded(10) < 7 ? s.right : QStringLiteral("bilmiyorum");
            return send("POST", QStringLiteral("action=answer"),
                        {{"question", s.question}, {"answer", reply}, {"round_id", round_}, {"event_id", event_id}}, false);
        }
        const QString word = script_.words[rng_.bounded(quint32(script_.words.size()))];
        const QString choice = rng_.bounded(10) < 7 ? word : script_.words[rng_.bounded(quint32(script_.words.size()))];
        send("POST", QStringLiteral("action=word_answer"),
             {{"word", word}, {"choice", choice}, {"hint", rng_.bounded(10) == 0}, {"event_id", event_id}}, false);
    }

    void done(const QJsonObject &answer, double ms) override {
        const bool ok = answer.value(QStringLiteral("ok")).toBool();
        if (!ok) tally_.note(answer.value(QStringLiteral("error")).toString());
        {
            QMutexLocker l(&tally_.lock);
            if (step_ == step::login) tally_.login_ms.push_back(ms);
            else if (tally_.measuring) tally_.ms.push_back(ms);
        }
        if (step_ == step::login) {
            if (!ok) return later(1000);
            token_ = answer.value(QStringLiteral("token")).toString().toLatin1();
            ++tally_.signed_in;
            step_ = step::me;
            return later(0);
        }
        if (step_ == step::me) {
            round_ = answer.value(QStringLiteral("round")).toObject().value(QStringLiteral("id")).toString();
            step_ = step::act;
        }
        // Spread over 2/3 to 4/3 of the mean, so that the learners do not fall into step.
        const int think = g_think_ms;
        later(think == 0 ? 0 : think * 2 / 3 + int(rng_.bounded(quint32(std::max(1, think * 2 / 3)))));
    }

    int n_;
    const script &script_;
    QRandomGenerator rng_;
    QString round_;
    step step_ = step::login;
};

// Accounts learner0 … learnerN-1 share one Argon2id hash, so setting up 2000 takes no time.
bool make_learners(const QString &data, const QString &db_url, int count) {
    QString error;
    auto db = service::store::open(data, db_url, &error);
    if (!db || db->migrate(&error) < 0) return std::fprintf(stderr, "store: %s\n", qPrintable(error)), false;
    const int have = db->scalar(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE username LIKE 'learner%'")).toInt();
    if (have == 0 && !service::handlers::make_account(*db, QStringLiteral("learner0"), PASSWORD, 0).value("ok").toBool())
        return false;
    const QString hash = db->scalar(QStringLiteral("SELECT password_hash FROM accounts WHERE username = ?"), {QStringLiteral("learner0")}).toString();
    return db->transaction([&] {
        for (int i = std::max(1, have); i < count; ++i) {
            const QString name = QStringLiteral("learner%1").arg(i);
            const QString round = service::secrets::new_id();
            const qint64 id = db->scalar(QStringLiteral("INSERT INTO accounts (username, username_key, password_hash, created_at,"
                                                        " round_id) VALUES (?, ?, ?, 0, ?) RETURNING id"),
                                         {name, name, hash, round})
                                  .toLongLong();
            if (id <= 0 || !db->exec(QStringLiteral("INSERT INTO rounds (id, account_id, number, course, platform, started_at)"
                                                    " VALUES (?, ?, 1, '', '', 0)"),
                                     {round, id}))
                return false;
        }
        return true;
    });
}

using bench::cpu_seconds;
using bench::percentile;

struct window {
    double rps = 0, p50 = 0, p99 = 0, cpu = 0, seconds = 0;
    size_t requests = 0;
};

// One measured stretch of the learners' traffic as it runs now.
window measure(tally &t, const std::vector<service_process *> &services, int seconds) {
    {
        QMutexLocker l(&t.lock);
        t.ms.clear();
    }
    t.measuring = true;
    const double cpu_before = cpu_seconds(services);
    QElapsedTimer clock;
    clock.start();
    QThread::msleep(uint(seconds) * 1000);
    t.measuring = false;
    window w;
    w.seconds = double(clock.elapsed()) / 1000;
    w.cpu = (cpu_seconds(services) - cpu_before) / w.seconds;
    QMutexLocker l(&t.lock);
    w.requests = t.ms.size();
    w.rps = double(w.requests) / w.seconds;
    w.p50 = percentile(t.ms, 0.5);
    w.p99 = percentile(t.ms, 0.99);
    return w;
}

// Raises the offered load step by step (the same learners, shorter pauses) until p99 passes the
// target or the service takes no more, then narrows the step between the last load served in time
// and the first that was not. Prints every step and the knee.
void find_knee(const char *label, tally &t, const std::vector<service_process *> &services, int clients,
               int seconds) {
    auto step = [&](int think_ms) {
        g_think_ms = think_ms;
        QThread::msleep(1000); // the learners settle into the new pause
        const window w = measure(t, services, seconds);
        std::printf("  %-26s pause %5d ms  %7.0f req/s  p50 %6.2f ms  p99 %7.2f ms  service CPU %4.0f%%\n",
                    label, think_ms, w.rps, w.p50, w.p99, w.cpu * 100);
        std::fflush(stdout);
        return w;
    };
    // Offered rates double from 250 a second (pause = learners / rate), then flat out. served: the
    // shortest pause answered in time so far; late: the longest that was not (-1: none yet).
    int served = -1, late = -1;
    window best, first_late;
    auto note = [&](int think, const window &w) {
        if (w.p99 > TARGET_P99_MS)
            late = think, first_late = w;
        else
            served = think, best = w;
    };
    for (int rate = 250; rate <= 64000 && late < 0; rate *= 2) {
        const int think = int(double(clients) * 1000 / rate);
        const window w = step(think);
        note(think, w);
        if (w.rps < 0.5 * rate) break; // far past what the service takes: flat out next
    }
    if (late < 0) note(0, step(0));
    // Two halvings of the pauses between the last load served in time and the first that was not.
    for (int i = 0; i < 2 && late >= 0 && served > late + 1; ++i) {
        const int middle = (served + late) / 2;
        note(middle, step(middle));
    }
    const QByteArray load = bench::load_average();
    if (late < 0)
        std::printf(
            "%-28s knee: none up to flat out, %.0f req/s with p99 %.2f ms (%d learners; load average %s)\n",
            label, best.rps, best.p99, clients, load.constData());
    else if (served < 0)
        std::printf(
            "%-28s knee: below %.0f req/s, where p99 is already %.2f ms (%d learners; load average %s)\n",
            label, first_late.rps, first_late.p99, clients, load.constData());
    else {
        // Flat out: what the service takes at most, and its latency there.
        const window top = late == 0 ? first_late : step(0);
        std::printf("%-28s knee: between %.0f req/s (p99 %.2f ms) and %.0f req/s (p99 %.2f ms), %d learners;"
                    " flat out %.0f req/s (p99 %.2f ms); load average %s\n",
                    label, best.rps, best.p99, first_late.rps, first_late.p99, clients, top.rps, top.p99,
                    load.constData());
    }
    std::fflush(stdout);
}

void run(const char *label, const std::vector<service_process *> &services, int clients, int seconds,
         const script &s, bool knee) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(services.front()->certificate());
    tally t;
    // Sign-ins spread over the ramp: Argon2id is memory-bound, about 40 a second here.
    const int ramp_ms = std::max(5000, clients * 25);
    const int think = g_think_ms;
    auto loops = bench::start_learners(clients, [&](int i) {
        return new learner(i, services[size_t(i) % services.size()]->port(), tls, s, t,
                           int(QRandomGenerator::global()->bounded(ramp_ms)));
    });
    QElapsedTimer wall;
    wall.start();
    while (t.signed_in < clients && wall.elapsed() < ramp_ms + 60000) QThread::msleep(100);
    const double ramp_s = double(wall.elapsed()) / 1000;
    QThread::msleep(3000); // let the last sign-ins settle into the rhythm
    if (knee) {
        find_knee(label, t, services, clients, seconds);
        bench::stop_learners(loops);
        g_think_ms = think;
        return;
    }
    std::fprintf(stderr, "measuring %d s\n", seconds);
    const window w = measure(t, services, seconds);
    bench::stop_learners(loops);
    QMutexLocker l(&t.lock);
    const QByteArray load = bench::load_average();
    std::printf(
        "%-28s %5d learners  %7.0f req/s  p50 %6.2f ms  p99 %7.2f ms  service CPU %3.0f%%  (%zu requests in "
        "%.0f s;"
        " sign-in p50 %.0f ms p99 %.0f ms, %d of %d signed in after %.0f s; %d failures; load average %s)\n",
        label, clients, w.rps, w.p50, w.p99, w.cpu * 100, w.requests, w.seconds, percentile(t.login_ms, 0.5),
        percentile(t.login_ms, 0.99), t.signed_in.load(), clients, ramp_s, t.failures.load(),
        load.constData());
    for (auto it = t.reasons.begin(); it != t.reasons.end(); ++it)
        std::printf("    failure: %s × %d\n", qPrintable(it.key()), it.value());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    // The learners' loops poll thousands of sockets too; Qt's own loop does that cheaper than glib's.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    std::vector<int> sizes = {250, 2000};
    int seconds = 30;
    QString only;
    bool knee = false;
    QString connections; // PostgreSQL connections of each service process; empty: the service's default
    for (int i = 0; i < args.size(); ++i) {
        const QString value = args.value(i + 1);
        if (args[i] == "--knee") {
            // For each database the load at which p99 passes the target, with one size of learners.
            knee = true;
            continue;
        }
        if (args[i] == "--clients") {
            sizes.clear();
            for (const QString &n : value.split(','))
                sizes.push_back(n.toInt());
        } else if (args[i] == "--seconds")
            seconds = value.toInt();
        else if (args[i] == "--only")
            only = value;
        else if (args[i] == "--db-connections")
            connections = value;
        else if (args[i] == "--think")
            g_think_ms = value.toInt();
        ++i;
    }
    if (knee && !args.contains(QStringLiteral("--clients"))) sizes = {250};
    if (knee && !args.contains(QStringLiteral("--seconds"))) seconds = 8;
    service::secrets::init();
    const int most = *std::max_element(sizes.begin(), sizes.end());

    // What the learners say: chapter 1's steps with their right replies, and the course's words.
    script s;
    {
        QString error;
        auto course = service::course_book::load(service::course_book::default_pack(QStringLiteral(KELVANO_BUILD_DIR)), &error);
        if (!course) return std::fprintf(stderr, "course: %s\n", qPrintable(error)), 1;
        for (const QString &venue : {QStringLiteral("market"), QStringLiteral("cafe"), QStringLiteral("salon"), QStringLiteral("bus")})
            for (int n = 0; n < 3; ++n) {
                const QJsonObject st = course->step(venue + QStringLiteral(":%1").arg(n));
                if (st.isEmpty()) continue;
                s.steps.push_back({venue + QStringLiteral(":%1").arg(n),
                                   st.value("choices").toArray().at(st.value("correct").toInt()).toString()});
            }
        s.words = course->words();
    }
    std::printf(
        "kelvano-service bench: %d s measured per row after every learner has signed in; mean pause %d ms;"
        " %d cores here\n",
        seconds, g_think_ms.load(), QThread::idealThreadCount());

    auto options = [&](const QString &data, const QString &db) {
        service_process::options o;
        o.data_dir = data;
        o.tls = true;
        o.db = db;
        if (!db.isEmpty() && !connections.isEmpty())
            o.extra = {QStringLiteral("--db-connections"), connections};
        return o;
    };
    if (only.isEmpty() || only == "sqlite") {
        for (int clients : sizes) {
            QTemporaryDir data;
            if (!make_learners(data.path(), {}, clients)) return 1;
            service_process one(options(data.path(), {}));
            if (!one.running()) return std::fprintf(stderr, "%s\n", qPrintable(one.error())), 1;
            run("SQLite, one process", {&one}, clients, seconds, s, knee);
        }
    }
    if (only.isEmpty() || only == "postgresql" || only == "two") {
        postgres_cluster cluster;
        if (!cluster.running()) return std::fprintf(stderr, "%s\n", qPrintable(cluster.error())), 1;
        if (!make_learners(QDir::tempPath(), cluster.url(), most)) return 1;
        for (int clients : sizes) {
            if (only.isEmpty() || only == "postgresql") {
                QTemporaryDir data;
                service_process one(options(data.path(), cluster.url()));
                if (!one.running()) return std::fprintf(stderr, "%s\n", qPrintable(one.error())), 1;
                run("PostgreSQL, one process", {&one}, clients, seconds, s, knee);
            }
            if (only.isEmpty() || only == "two") {
                // Two processes on one port, sharing the certificate of the first.
                QTemporaryDir data;
                service_process first(options(data.path(), cluster.url()));
                service_process::options o = options(data.path(), cluster.url());
                o.port = first.port();
                service_process second(o);
                if (!first.running() || !second.running()) return std::fprintf(stderr, "two processes do not start\n"), 1;
                run("PostgreSQL, two processes", {&first, &second}, clients, seconds, s, knee);
            }
        }
    }
    return 0;
}
