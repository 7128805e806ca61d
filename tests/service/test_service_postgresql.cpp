// The built service on a throw-away PostgreSQL cluster: every action once, SIGKILL, and two
// service processes sharing one database and one port.
#include "service/store.h"
#include "tests/service/http_client.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/service_process.h"
#include "tests/support/test_support.h"

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using test_support::postgres_cluster;
using test_support::service_process;

// The slots share one cluster, and those that start services add users under names of their own,
// so one slot's accounts do not collide with another's. Qt Test runs the slots in the order they
// are declared.
class test_service_postgresql : public QObject {
    Q_OBJECT

    std::unique_ptr<postgres_cluster> cluster_;
    http_client http_;

    // Reads cluster_, so it can be called only after initTestCase. The port is left at its
    // default; a test that wants two processes on one port sets it itself.
    service_process::options on_cluster() const {
        service_process::options o;
        o.pack = test_support::fixture_pack();
        o.db = cluster_->url();
        return o;
    }
    // Course actions carry the language pair in the address, while sign-in goes to account_url()
    // without one.
    static QString course(const service_process &s, const QString &action) {
        return s.service_url() + "?action=" + action + "&pair=en-tr";
    }

  private slots:
    // A failure here makes Qt Test skip the slots, so none of them runs without a cluster.
    void initTestCase() {
        cluster_ = std::make_unique<postgres_cluster>();
        QVERIFY2(cluster_->running(), qPrintable(cluster_->error()));
    }

    // Alice's score adds up as 10 for market:0, nothing for either try at market:1, 5 for the word
    // and 15 for the quest, 30 in all. The second half expects the same 30 from a process that was
    // killed and started again.
    void every_action_and_sigkill() {
        service_process s(on_cluster());
        QVERIFY2(s.running(), qPrintable(s.error()));
        QVERIFY(s.add_user("alice", "alice-password"));
        QVERIFY(s.add_user("bob", "bob-password"));
        const QString login = s.account_url() + "?action=login";
        QCOMPARE(http_.post(login, {{"username", "alice"}, {"password", "wrong"}}).value("error").toString(),
                 QStringLiteral("invalid_credentials"));
        const QString token = http_.post(login, {{"username", "alice"}, {"password", "alice-password"}}).value("token").toString();
        QCOMPARE(token.size(), 64);
        // The answers below name the round they belong to, so its id is fetched first.
        const QString round = http_.get(course(s, "me"), token).value("round").toObject().value("id").toString();
        // Every action goes out with alice's token. Each event_id is new, apart from the p8 that
        // is sent twice on purpose.
        auto post = [&](const char *action, QJsonObject body) { return http_.post(course(s, action), body, token); };

        QCOMPARE(post("answer", {{"question", "market:0"}, {"answer", "elma istiyorum"}, {"round_id", round}, {"event_id", "p1"}})
                     .value("score").toInt(), 10);
        // The score stays at the 10 from p1, so this answer adds nothing.
        QCOMPARE(post("answer", {{"question", "market:1"}, {"answer", "üç"}, {"round_id", round}, {"event_id", "p2"}})
                     .value("score").toInt(), 10);
        // A second try at the same question, with another answer and another event id, earns 0
        // points.
        QCOMPARE(post("answer", {{"question", "market:1"}, {"answer", "iki"}, {"round_id", round}, {"event_id", "p3"}})
                     .value("points").toInt(), 0);
        QCOMPARE(post("word_answer", {{"word", "elma"}, {"choice", "elma"}, {"hint", false}, {"event_id", "p4"}})
                     .value("score").toInt(), 15);
        QCOMPARE(post("word_reset", {{"event_id", "p5"}}).value("ok").toBool(), true);
        QCOMPARE(post("quest_event", {{"quest", "cake"}, {"event", "accept"}, {"event_id", "p6"}}).value("state").toInt(), 1);
        QCOMPARE(post("quest_event", {{"quest", "cake"}, {"event", "inspect"}, {"object", "cream_cake"}, {"event_id", "p7"}})
                     .value("score").toInt(), 30);
        QCOMPARE(post("profile_save", {{"avatar", 3}}).value("profile").toObject().value("has_avatar").toBool(), true);
        QCOMPARE(post("profile_save", {{"birth_date", "2000-05-05"}}).value("ok").toBool(), true);
        // The first birth date stays: a different one is refused by name, and the read after the
        // restart still finds the year 2000.
        QCOMPARE(post("profile_save", {{"birth_date", "2001-05-05"}}).value("error").toString(), QStringLiteral("birth_date_locked"));
        const QJsonObject begun = post("begin_round", {{"course", "tr"}, {"platform", "windows"}, {"event_id", "p8"}});
        QCOMPARE(begun.value("score").toInt(), 30);
        // A repeat of p8 must give the same reply, round id included, so a client that lost the
        // first reply can ask again. The round number of 2 further down shows that only one round
        // was begun.
        QCOMPARE(post("begin_round", {{"course", "tr"}, {"platform", "windows"}, {"event_id", "p8"}}), begun);

        // SIGKILL leaves the process no time to write anything out, so whatever is found after the
        // restart was already in the database.
        s.kill();
        QVERIFY(s.restart());
        // The token from before the kill is used again without a new sign-in, so sessions outlive
        // the process too.
        const QJsonObject me = http_.get(course(s, "me"), token);
        QCOMPARE(me.value("score").toInt(), 30);
        QCOMPARE(me.value("round_number").toInt(), 2);
        QCOMPARE(me.value("round").toObject().value("id").toString(), begun.value("round_id").toString());
        // word_reset put the count of correct answers back to 0 but left the 5 points earned.
        QCOMPARE(me.value("words").toArray().at(0).toObject(), (QJsonObject{{"word", "elma"}, {"correct", 0}, {"points", 5}}));
        // accept left the quest at state 1 and inspect took it to 3; its 15 points are the step
        // from 15 to 30 above.
        QCOMPARE(me.value("quests").toArray().at(0).toObject(), (QJsonObject{{"quest", "cake"}, {"state", 3}, {"points", 15}}));
        QCOMPARE(me.value("profile").toObject().value("birth_date").toString(), QStringLiteral("2000-05-05"));
        const QJsonArray rows = http_.get(course(s, "leaderboard"), token).value("rows").toArray();
        // Only alice and bob have accounts at this point, because the slots that add more users
        // come later. Bob has answered nothing and is listed all the same.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).toObject().value("username").toString(), QStringLiteral("alice"));
        QCOMPARE(rows.at(0).toObject().value("score").toInt(), 30);
    }

    void nested_transactions_on_either_database() {
        // A transaction inside one that has not written yet runs without a savepoint; either way a
        // refused inner one leaves nothing and the outer one goes on.
        using service::store;
        QTemporaryDir dir;
        // The same steps run on SQLite first and on PostgreSQL second, as both must end with the
        // same rows.
        for (const QString &url : {QString(), cluster_->url()}) {
            QString error;
            auto db = store::open(dir.path(), url, &error);
            QVERIFY2(db, qPrintable(error));
            // The table must start empty, since every expected list below is the full content of
            // the table.
            QVERIFY(db->exec("DROP TABLE IF EXISTS nest"));
            QVERIFY(db->exec("CREATE TABLE nest (k TEXT PRIMARY KEY)"));
            // k is the primary key, so a repeated letter would fail the insert. Each letter is
            // used once across the steps.
            auto put = [&](const char *k) {
                return db->exec("INSERT INTO nest (k) VALUES (?)", {QString::fromLatin1(k)});
            };
            // The callback's result decides: true keeps the transaction, false rolls it back.
            // put() runs before keep is looked at, so a refused inner transaction has a row to
            // undo. The steps write !inner(..., false) because a refusal comes back as false.
            auto inner = [&](const char *k, bool keep) {
                return db->transaction([&] { return put(k) && keep; });
            };
            // kept is everything the table holds after the step, not just what the step added, so
            // the steps cannot be reordered or dropped without changing the lists after them.
            struct step {
                const char *name;
                std::function<bool()> outer;
                QStringList kept;
            };
            const std::vector<step> steps = {
                {"inner refused first", [&] { return !inner("a", false) && put("b"); }, {"b"}},
                {"inner refused after a write",
                 [&] { return put("c") && !inner("d", false) && put("e"); },
                 {"b", "c", "e"}},
                {"inner refused after a lock",
                 [&] {
                     // row_lock() supplies the ending that suits the open database. The outer
                     // transaction holds a lock here but has written nothing when the inner one is
                     // refused, and g must still go in.
                     return db->exec(QStringLiteral("SELECT k FROM nest WHERE k = ?") + db->row_lock("nest"),
                                     {"b"}) &&
                            !inner("f", false) && put("g");
                 },
                 {"b", "c", "e", "g"}},
                {"inner kept, outer refused",
                 [&] { return inner("h", true) && false; },
                 {"b", "c", "e", "g"}},
                {"inner broken by an error",
                 [&] {
                     // After a failed statement PostgreSQL refuses every further one until a
                     // rollback. put("j") can therefore succeed only if the inner transaction was
                     // really rolled back, which takes i away as well.
                     return !db->transaction([&] {
                         return put("i") && db->exec("INSERT INTO nowhere VALUES (?)", {1});
                     }) && put("j");
                 },
                 {"b", "c", "e", "g", "j"}},
                {"read, then inner refused",
                 [&] {
                     // A plain read comes first here, with no lock and no write; the refusal of k
                     // must not stop l from being written.
                     return db->exec("SELECT k FROM nest WHERE k = ?", {"b"}) && !inner("k", false) &&
                            put("l");
                 },
                 {"b", "c", "e", "g", "j", "l"}},
            };
            for (const step &s : steps) {
                // The result is not checked, because one step refuses its outer transaction on
                // purpose: h is kept by the inner one and still has to vanish with the outer one.
                // The table's content is the evidence.
                db->transaction(s.outer);
                // Without ORDER BY the rows could come in any order, and the comparison below is
                // between ordered lists.
                const auto rows = db->query("SELECT k FROM nest ORDER BY k");
                QVERIFY(rows);
                QStringList kept;
                for (const auto &r : *rows)
                    kept.append(r.at(0).toString());
                // The message names the step and the database, since one slot covers every step on
                // both.
                QVERIFY2(kept == s.kept, qPrintable(QStringLiteral("%1 on %2: %3")
                                                        .arg(s.name, url.isEmpty() ? "SQLite" : "PostgreSQL",
                                                             kept.join(','))));
            }
            QVERIFY(db->exec("DROP TABLE nest"));
        }
    }

    void through_the_unix_socket() {
        // The form the README gives for a database on the same machine; migrate, then serve.
        QProcess migrate;
        QTemporaryDir data;
        // migrate runs as a process of its own with its own data folder, so only the database is
        // common to it and the service started below.
        migrate.start(service_process::executable(), {"migrate", "--data", data.path(), "--db", cluster_->socket_url()});
        QVERIFY(migrate.waitForFinished(30000));
        QVERIFY2(migrate.exitCode() == 0, migrate.readAllStandardError().constData());
        // Only the start of the output is compared, and the number has to move with the schema
        // version.
        QVERIFY(migrate.readAllStandardOutput().startsWith("schema version 3"));
        // Keeps the fixture pack and replaces just the address, so the service itself also goes
        // through the socket.
        service_process::options o = on_cluster();
        o.db = cluster_->socket_url();
        service_process s(o);
        QVERIFY2(s.running(), qPrintable(s.error()));
        QVERIFY(s.add_user("dora", "dora-password"));
        QVERIFY(http_.post(s.account_url() + "?action=login", {{"username", "dora"}, {"password", "dora-password"}})
                    .value("ok").toBool());
    }

    void two_processes_one_database() {
        service_process first(on_cluster());
        QVERIFY2(first.running(), qPrintable(first.error()));
        service_process::options o = on_cluster();
        o.port = first.port(); // both on one address
        service_process second(o);
        QVERIFY2(second.running(), qPrintable(second.error()));
        // Equal ports show that the second process did not move to another one, which would make
        // the checks below meaningless.
        QCOMPARE(second.port(), first.port());
        QVERIFY(first.add_user("carol", "carol-password"));

        // A token made by one process is good at the other; an event is counted once whichever
        // process takes its repeats.
        const QString token = http_.post(first.account_url() + "?action=login", {{"username", "carol"}, {"password", "carol-password"}})
                                  .value("token").toString();
        const QJsonObject event{{"word", "çay"}, {"choice", "çay"}, {"hint", false}, {"event_id", "shared"}};
        // Six repeats on a shared port give both processes a chance to take some of them. The
        // score has to be 5 every time, the worth of one correct word.
        for (int i = 0; i < 6; ++i) QCOMPARE(http_.post(course(first, "word_answer"), event, token).value("score").toInt(), 5);
        first.kill();
        // With the first process gone only the second can answer. It still knows the event, so the
        // record of it is in the database and not in one process's memory.
        QCOMPARE(http_.post(course(second, "word_answer"), event, token).value("score").toInt(), 5);
        const QJsonObject me = http_.get(course(second, "me"), token);
        // Seven requests were sent, and the word counts as answered correctly once.
        QCOMPARE(me.value("words").toArray().at(0).toObject().value("correct").toInt(), 1);
    }

    // Unlike the test before, each process keeps its own port here, so the test decides which of
    // them gets a request.
    void one_room_across_processes() {
        service_process first(on_cluster());
        QVERIFY2(first.running(), qPrintable(first.error()));
        service_process second(on_cluster());
        QVERIFY2(second.running(), qPrintable(second.error()));
        QVERIFY(first.add_user("ece", "ece-password"));
        QVERIFY(first.add_user("fikret", "fikret-password"));
        // Both sign in at the first process, yet fikret's token is used only at the second.
        auto sign_in = [&](const char *name, const QString &password) {
            return http_.post(first.account_url() + "?action=login", {{"username", name}, {"password", password}}).value("token").toString();
        };
        const QString ece = sign_in("ece", "ece-password"), fikret = sign_in("fikret", "fikret-password");
        // Each learner talks to a different process; the room is the database's.
        auto at = [&](const service_process &s, const QString &token, const char *action, const QJsonObject &body) {
            return http_.post(course(s, action), body, token);
        };
        // Both learners have a birth date on their profile before they ask to join the room.
        QVERIFY(at(first, ece, "profile_save", {{"birth_date", "1995-01-01"}}).value("ok").toBool());
        QVERIFY(at(second, fikret, "profile_save", {{"birth_date", "1996-01-01"}}).value("ok").toBool());
        QVERIFY(at(first, ece, "room_join", {{"room", 2}, {"youth", false}, {"chapter", 1}}).value("ok").toBool());
        QVERIFY(at(second, fikret, "room_join", {{"room", 2}, {"youth", false}, {"chapter", 1}}).value("ok").toBool());
        // ece reports her position first, so that fikret's call has somebody to find. A caller is
        // not among its own peers, hence the size of 1.
        QVERIFY(at(first, ece, "presence", {{"x", 100}, {"y", 100}}).value("ok").toBool());
        const QJsonArray peers = at(second, fikret, "presence", {{"x", 200}, {"y", 200}}).value("peers").toArray();
        QCOMPARE(peers.size(), 1);
        QCOMPARE(peers.at(0).toObject().value("username").toString(), QStringLiteral("ece"));
        // The 200 was reported to the second process and is read here through the first.
        QCOMPARE(at(first, ece, "presence", {{"x", 100}, {"y", 100}}).value("peers").toArray().at(0).toObject().value("x").toInt(), 200);

        // presence carries the whole exchange: it gives ece the uid to ask, shows fikret the
        // request, and after his reply shows ece the channel. Each step needs an id from the one
        // before.
        const qint64 fikret_id = at(first, ece, "presence", {{"x", 100}, {"y", 100}}).value("peers").toArray().at(0).toObject().value("uid").toInteger();
        QVERIFY(at(first, ece, "social_request", {{"target", fikret_id}, {"kind", "text"}}).value("ok").toBool());
        const QJsonObject request = at(second, fikret, "presence", {{"x", 1}, {"y", 1}}).value("requests").toArray().at(0).toObject();
        // presence gives the request's id as a number, while the reply sends it as a string.
        QVERIFY(at(second, fikret, "social_reply", {{"id", QString::number(request.value("id").toInteger())}, {"accept", true}}).value("ok").toBool());
        const QString channel = at(first, ece, "presence", {{"x", 1}, {"y", 1}}).value("channels").toArray().at(0).toObject().value("id").toString();
        QVERIFY(!channel.isEmpty());
        // One nonce sent to both processes is stored once; ids rise across processes.
        const QJsonObject text{{"channel", channel}, {"text", "Günaydın"}, {"after", 0}, {"nonce", "g1"}};
        // Both sends are answered with ok, so a repeat does not look like a failure to the client.
        QVERIFY(at(first, ece, "text_exchange", text).value("ok").toBool());
        QVERIFY(at(second, ece, "text_exchange", text).value("ok").toBool());
        // after is 0, so the reply holds the channel from its beginning, fikret's new message
        // included: two messages, where a stored repeat would make three.
        const QJsonArray messages = at(second, fikret, "text_exchange", {{"channel", channel}, {"text", "İyi günler"}, {"after", 0}, {"nonce", "g2"}})
                                        .value("messages").toArray();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).toObject().value("text").toString(), QStringLiteral("Günaydın"));
        // An id of 2 shows that the repeated g1 used up no number.
        QCOMPARE(messages.at(1).toObject().value("id").toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(test_service_postgresql)
#include "test_service_postgresql.moc"
