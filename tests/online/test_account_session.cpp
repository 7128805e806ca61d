// The account session and the progress event queue against the real service on loopback:
// sign-in, the drain and its order, the pending file, and the faults the game must ride out.
#include "tests/online/http_peer.h"
#include "tests/online/online_fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>

using namespace online_test;
using test_support::service_process;

namespace {

QJsonObject word(const QString &w, bool right = true) {
    return {{"word", w}, {"choice", right ? w : QStringLiteral("çay")}, {"hint", false}};
}
QJsonObject answer(const QString &question, const QString &text = QStringLiteral("Elma istiyorum.")) {
    return {{"question", question}, {"answer", text}};
}

} // namespace

class test_account_session : public QObject {
    Q_OBJECT
    std::unique_ptr<test_support::sandbox> game;
    std::unique_ptr<service_process> service;
    std::unique_ptr<QTemporaryDir> save;
    int users = 0;

    // A new account on the service for each test, so that no test sees another's progress.
    QString new_user() {
        const QString name = QStringLiteral("learner%1").arg(++users);
        if (!service->add_user(name, PASSWORD)) return {};
        return name;
    }
    std::unique_ptr<account_client> new_client() {
        auto c = std::make_unique<account_client>();
        point_at(*c, *service);
        c->storage = save->path();
        return c;
    }

  private slots:
    void initTestCase() {
        // The client reads the course's chapter files to hold back events the service cannot take yet.
        const QString error = start_course_and_service(game, service);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void init() {
        save = std::make_unique<QTemporaryDir>();
        if (!service->running()) QVERIFY(service->restart(true));
    }

    void sign_in_and_out() {
        const QString name = new_user();
        auto client = new_client();
        QSignalSpy updated(client.get(), &account_client::updated);

        QJsonObject r;
        const int before = client->generation();
        r = QCoro::waitFor(client->login(name, "wrong password"));
        QCOMPARE(r.value("ok").toBool(), false);
        QCOMPARE(r.value("error").toString(), QStringLiteral("invalid_credentials"));
        QVERIFY(!client->signed_in());
        QVERIFY(client->token.isEmpty());
        QVERIFY(client->generation() > before);

        r = QCoro::waitFor(client->login(name, PASSWORD));
        QVERIFY2(r.value("ok").toBool(),
                 qPrintable(r.value("error").toString())); // the answer holds the token
        QVERIFY(client->signed_in());
        QCOMPARE(client->user().value("username").toString(), name);
        QVERIFY(!client->token.isEmpty());
        QCOMPARE(client->cloud().value("user").toObject().value("id").toInt(), client->account_id());
        QCOMPARE(client->content_revision(), 8);
        QCOMPARE(client->score(), 0);
        QCOMPARE(client->pending_path(),
                 QDir(save->path())
                     .filePath(QStringLiteral("accounts/%1/pending-en-tr.json").arg(client->account_id())));
        QVERIFY(updated.count() > 0);

        const int gen = client->generation();
        client->clear_session();
        QCOMPARE(client->generation(), gen + 1);
        QVERIFY(!client->signed_in());
        QVERIFY(client->token.isEmpty());
        QVERIFY(client->cloud().isEmpty());
        QVERIFY(client->pending_path().isEmpty());
        QVERIFY(client->round_id().isEmpty());
    }

    void leaderboards() {
        const QString name = new_user();
        auto client = new_client();
        QVERIFY(sign_in(*client, name));
        for (bool all : {false, true}) {
            const QJsonObject r = QCoro::waitFor(client->leaderboard(all));
            QVERIFY2(r.value("ok").toBool(), QJsonDocument(r).toJson().constData());
            bool found = false;
            for (const QJsonValue &row : r.value("rows").toArray())
                found = found || row.toObject().value("username").toString() == name;
            QVERIFY(found);
        }
    }

    // Events of one frame go in one drain, in order; an answer before any round starts one with
    // its own event id, and the next answer shares that round.
    void events_drain_in_order() {
        const QString name = new_user();
        auto client = new_client();
        const int id = sign_in(*client, name);
        QVERIFY(id);
        QSignalSpy updated(client.get(), &account_client::updated);
        const QString round_before = client->round_id();

        client->event("word_answer", word("elma"));
        client->event("answer", answer("market:0"));
        client->event("answer", answer("market:0", "Güle güle."));
        client->event("word_reset", {});
        QCOMPARE(client->queue().size(), 4);
        QVERIFY(!client->draining());
        const QStringList queued = event_ids(client->queue());
        QCOMPARE(event_ids(read_array(client->pending_path())), queued);
        for (const QJsonValue &e : client->queue()) {
            QCOMPARE(e.toObject().value("owner").toInt(), id);
            QCOMPARE(e.toObject().value("revision").toInt(), 1);
        }

        QVERIFY(settle(*client));
        QVERIFY(client->queue().isEmpty());
        QCOMPARE(read_array(client->pending_path()), QJsonArray());
        // The round start made for the first answer is the only event the client added.
        const QStringList rounds = stored_events(*service, id, "begin_round");
        QCOMPARE(rounds.size(), round_before.isEmpty() ? 1 : 0);
        QStringList sent = stored_events(*service, id);
        if (!rounds.isEmpty()) {
            QCOMPARE(sent.indexOf(rounds.first()), 1);
            sent.removeAll(rounds.first());
        }
        QCOMPARE(sent, queued);
        QVERIFY(!client->round_id().isEmpty());
        QCOMPARE(attempts_of(*client, "market:0"), 2);
        QCOMPARE(client->score(), 15); // a new word and a first right answer
        QCOMPARE(updated.count(), 4);
    }

    void queued_round_start_gives_the_round() {
        const QString name = new_user();
        auto client = new_client();
        const int id = sign_in(*client, name);
        QVERIFY(id);
        client->event("answer", answer("market:1"));
        QVERIFY(settle(*client));
        const QString first_round = client->round_id();
        QVERIFY(!first_round.isEmpty());
        client->begin_round();
        QCOMPARE(client->queue().first().toObject().value("body").toObject().value("platform").toString(),
                 QStringLiteral("windows"));
        QVERIFY(settle(*client));
        QVERIFY(!client->round_id().isEmpty());
        QVERIFY(client->round_id() != first_round);
        QCOMPARE(QCoro::waitFor(client->request("me")).value("round").toObject().value("id").toString(),
                 client->round_id());
    }

    // The service's refusal keeps the event first in line; those behind it wait.
    void refused_event_blocks_the_queue() {
        const QString name = new_user();
        auto client = new_client();
        const int id = sign_in(*client, name);
        QVERIFY(id);
        QSignalSpy errors(client.get(), &account_client::connection_error);
        client->event("word_answer", word("nosuchword"));
        client->event("word_answer", word("ekmek"));
        QVERIFY(settle(*client));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(), QStringLiteral("unknown_word"));
        QCOMPARE(client->queue().size(), 2);
        QCOMPARE(read_array(client->pending_path()).size(), 2);

        client->tick(4.0);
        QVERIFY(!client->draining());
        client->tick(1.5);
        QVERIFY(client->draining());
        QVERIFY(settle(*client));
        QCOMPARE(errors.count(), 2);
        QCOMPARE(client->queue().size(), 2);
        QVERIFY(stored_events(*service, id).isEmpty());
    }

    // A sign-out while a send is out: its late answer changes nothing, the file keeps the events,
    // and the next sign-in sends them with the same ids, each counted once.
    void sign_out_during_a_drain() {
        const QString name = new_user();
        auto client = new_client();
        const int id = sign_in(*client, name);
        QVERIFY(id);
        for (int i = 0; i < 5; ++i)
            client->event("answer", answer("market:2", QString::number(i)));
        const QStringList queued = event_ids(client->queue());
        const QString path = client->pending_path();
        QCoreApplication::processEvents();
        QVERIFY(client->draining());
        client->clear_session();
        QVERIFY(client->queue().isEmpty());
        QVERIFY(!client->draining());
        run_for(300); // the late answers arrive and are dropped
        QVERIFY(client->queue().isEmpty());
        QCOMPARE(client->score(), 0);
        const QJsonArray left = read_array(path);
        QVERIFY(!left.isEmpty());
        QCOMPARE(event_ids(left), queued.mid(queued.size() - left.size()));

        QVERIFY(sign_in(*client, name));
        QVERIFY(settle(*client));
        QVERIFY(client->queue().isEmpty());
        QCOMPARE(read_array(path), QJsonArray());
        QCOMPARE(stored_events(*service, id, "answer"), queued);
        QCOMPARE(attempts_of(*client, "market:2"), 5);
    }

    void answer_for_another_account_ends_the_session() {
        const QString ada = new_user();
        const QString bora = new_user();
        auto a = new_client();
        auto b = new_client();
        const int ada_id = sign_in(*a, ada);
        QVERIFY(ada_id);
        QVERIFY(sign_in(*b, bora));
        // A sign-in answer that names one account and carries another's token.
        const QJsonObject forged{
            {"ok", true}, {"user", QJsonObject{{"id", ada_id}, {"username", ada}}}, {"token", b->token}};
        const QJsonObject r = QCoro::waitFor(a->accept_session(forged));
        QCOMPARE(r.value("error").toString(), QStringLiteral("progress_unavailable"));
        QVERIFY(!a->signed_in());
        QVERIFY(a->token.isEmpty());

        // "me" itself says so when asked directly.
        QVERIFY(sign_in(*a, ada));
        a->token = b->token;
        QCOMPARE(QCoro::waitFor(a->refresh()).value("error").toString(), QStringLiteral("account_changed"));
        QVERIFY(!a->signed_in());
    }

    // The web build: the browser would carry the site's own sign-in; without one, "me" says so
    // and the client stays signed out, holding no token.
    void browser_session_without_a_site_sign_in() {
        const QString name = new_user();
        auto client = new_client();
        client->web = true;
        const QJsonObject login = QCoro::waitFor(client->login(name, PASSWORD));
        QCOMPARE(login.value("error").toString(), QStringLiteral("progress_unavailable"));
        QVERIFY(client->token.isEmpty());
        const QJsonObject r = QCoro::waitFor(client->resume_browser_session());
        QCOMPARE(r.value("error").toString(), QStringLiteral("login_required"));
        QVERIFY(!client->signed_in());
        QVERIFY(client->token.isEmpty());
    }

    void login_required_ends_the_session() {
        const QString name = new_user();
        auto client = new_client();
        QVERIFY(sign_in(*client, name));
        QVERIFY(QCoro::waitFor(client->request("logout", {}, true)).value("ok").toBool());
        QCOMPARE(QCoro::waitFor(client->refresh()).value("error").toString(),
                 QStringLiteral("login_required"));
        QVERIFY(!client->signed_in());
    }

    // The game is closed with events unsent; the next run of the game sends them.
    void pending_file_outlives_the_client() {
        const QString name = new_user();
        auto client = new_client();
        const int id = sign_in(*client, name);
        QVERIFY(id);
        QSignalSpy errors(client.get(), &account_client::connection_error);
        service->kill();
        client->event("word_answer", word("çay"));
        client->event("quest_event", {{"quest", "apples"}, {"event", "accept"}});
        client->event("answer", answer("cafe:0"));
        QVERIFY(settle(*client));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(), QStringLiteral("connection"));
        const QString path = client->pending_path();
        const QJsonArray stored = read_array(path);
        QCOMPARE(stored, client->queue());
        QCOMPARE(stored.size(), 3);
        const QJsonObject first = stored.first().toObject();
        QCOMPARE(first.value("owner").toInt(), id);
        QCOMPARE(first.value("action").toString(), QStringLiteral("word_answer"));
        QCOMPARE(first.value("revision").toInt(), 1);
        QCOMPARE(first.value("body").toObject().value("word").toString(), QStringLiteral("çay"));
        QVERIFY(!QFileInfo::exists(path + ".tmp"));
        const QStringList queued = event_ids(stored);
        client.reset();

        QVERIFY(service->restart(true));
        auto again = new_client();
        QVERIFY(sign_in(*again, name));
        QVERIFY(settle(*again));
        QCOMPARE(read_array(path), QJsonArray());
        QStringList sent = stored_events(*service, id);
        sent.removeAll(stored_events(*service, id, "begin_round").value(0));
        QCOMPARE(sent, queued);
    }

    void garbage_pending_file_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("not JSON") << QByteArray("\x01garbage{[");
        QTest::addRow("an object") << QByteArray(R"({"owner":1})");
        QTest::addRow("empty") << QByteArray();
    }
    void garbage_pending_file() {
        QFETCH(QByteArray, content);
        const QString name = new_user();
        auto client = new_client();
        QVERIFY(sign_in(*client, name));
        const int id = client->account_id();
        const QString path = client->pending_path();
        client->clear_session();
        QDir().mkpath(QFileInfo(path).absolutePath());
        test_support::write_file(path, content);

        QVERIFY(sign_in(*client, name));
        QVERIFY(client->queue().isEmpty());
        // What was there is kept aside, not overwritten by the next save.
        QCOMPARE(test_support::read_file(path + ".unreadable"), content);
        client->event("word_answer", word("ekmek"));
        QVERIFY(settle(*client));
        QCOMPARE(read_array(path), QJsonArray());
        QCOMPARE(stored_events(*service, id, "word_answer").size(), 1);
    }

    // Entries this client could not have made for this account are dropped unsent; the rest go.
    void foreign_entries_in_the_pending_file() {
        const QString name = new_user();
        auto client = new_client();
        const int id = sign_in(*client, name);
        QVERIFY(id);
        const QString path = client->pending_path();
        client->clear_session();
        auto entry = [](double owner, const QString &action, const QString &event_id) {
            return QJsonObject{
                {"owner", owner},
                {"action", action},
                {"body",
                 QJsonObject{{"word", "elma"}, {"choice", "elma"}, {"hint", false}, {"event_id", event_id}}}};
        };
        const QString good1 = account_client::random_id();
        const QString good2 = account_client::random_id();
        QJsonArray file{entry(id + 1, "word_answer", account_client::random_id()),
                        entry(id, "report", account_client::random_id()),
                        42,
                        entry(id, "word_answer", good1),
                        QJsonObject{{"owner", id}, {"action", "word_answer"}, {"body", "x"}},
                        entry(double(id) + 0.0, "word_answer", good2)};
        test_support::write_file(path, QJsonDocument(file).toJson());
        QVERIFY(sign_in(*client, name));
        QVERIFY(settle(*client));
        QCOMPARE(read_array(path), QJsonArray());
        QCOMPARE(stored_events(*service, id), (QStringList{good1, good2}));
    }

    // The service dies in the middle of a drain: the client runs on and keeps what was not
    // taken; after a restart every event is counted once, in order.
    void service_killed_during_a_drain() {
        const QString name = new_user();
        auto client = new_client();
        const int id = sign_in(*client, name);
        QVERIFY(id);
        QSignalSpy errors(client.get(), &account_client::connection_error);
        for (int i = 0; i < 40; ++i)
            client->event("answer", answer("cafe:1", QString::number(i)));
        const QStringList queued = event_ids(client->queue());
        QVERIFY(run_until([&] { return stored_events(*service, id, "answer").size() >= 3; }, 10000));
        service->kill();
        QVERIFY(settle(*client));
        QCOMPARE(errors.count(), 1);
        QVERIFY(!client->queue().isEmpty());
        QCOMPARE(event_ids(read_array(client->pending_path())), event_ids(client->queue()));
        QCOMPARE(event_ids(client->queue()), queued.mid(queued.size() - client->queue().size()));

        QVERIFY(service->restart(true));
        client->tick(5.1);
        QVERIFY(settle(*client));
        QVERIFY(client->queue().isEmpty());
        QCOMPARE(stored_events(*service, id, "answer"), queued);
        QCOMPARE(attempts_of(*client, "cafe:1"), 40);
    }

    // A page instead of the API, and an answer past the size limit: the event waits.
    void html_and_oversized_answers_keep_the_event() {
        const QString name = new_user();
        auto client = new_client();
        const int id = sign_in(*client, name);
        QVERIFY(id);
        QSignalSpy errors(client.get(), &account_client::connection_error);
        const QString api = client->service_url;

        client->service_url = service->base() + "/";
        client->event("word_answer", word("kalkış"));
        QVERIFY(settle(*client));
        QCOMPARE(errors.takeFirst().first().toString(), QStringLiteral("invalid_response"));
        QCOMPARE(client->queue().size(), 1);

        http_peer big;
        big.script = {
            {http_peer::act::answer, http_peer::http(200, QByteArray(200000, ' ') + R"({"ok":true})")}};
        client->service_url = big.origin() + "/kelvano/api/index.php";
        client->tick(5.1);
        QVERIFY(settle(*client));
        QCOMPARE(errors.takeFirst().first().toString(), QStringLiteral("connection"));
        QCOMPARE(client->queue().size(), 1);
        QCOMPARE(big.seen.size(), 2);

        client->service_url = api;
        client->tick(5.1);
        QVERIFY(settle(*client));
        QVERIFY(client->queue().isEmpty());
        QCOMPARE(stored_events(*service, id, "word_answer").size(), 1);
    }

    // Events about content the service has not published yet wait in place.
    void preview_events_wait_for_the_revision() {
        service_process::options o = fixture_service();
        o.content_revision = 2;
        auto early = std::make_unique<service_process>(o);
        QVERIFY2(early->running(), qPrintable(early->error()));
        QVERIFY(early->add_user("previewer", PASSWORD));
        account_client client;
        point_at(client, *early);
        client.storage = save->path();
        const int id = sign_in(client, "previewer");
        QVERIFY(id);
        QCOMPARE(client.content_revision(), 2);
        client.event("word_answer", word("elma"));
        client.event("word_answer", word("kask"));   // chapter 3
        client.event("word_answer", word("kalkış")); // chapter 2
        QCOMPARE(client.queue().at(1).toObject().value("revision").toInt(), 3);
        const QStringList queued = event_ids(client.queue());
        QVERIFY(settle(client));
        QCOMPARE(event_ids(client.queue()), QStringList{queued[1]});
        QVERIFY(client.has_preview_pending());
        QVERIFY(!client.has_sendable_pending());
        QCOMPARE(stored_events(*early, id), (QStringList{queued[0], queued[2]}));
        client.tick(5.1);
        QVERIFY(!client.draining());

        // The service publishes chapter 3; the next sign-in sees it and sends the rest.
        o.data_dir = early->data_dir();
        QVERIFY(early->stop());
        o.content_revision = 3;
        service_process later(o);
        QVERIFY2(later.running(), qPrintable(later.error()));
        point_at(client, later);
        QVERIFY(sign_in(client, "previewer"));
        QVERIFY(settle(client));
        QVERIFY(client.queue().isEmpty());
        QVERIFY(!client.has_preview_pending());
        QCOMPARE(stored_events(later, id), (QStringList{queued[0], queued[2], queued[1]}));
    }

    // Our own certificate is trusted for the service host, and only with the build's CA file.
    void trusted_service_certificate() {
        service_process::options o = fixture_service();
        o.tls = true;
        service_process secure(o);
        QVERIFY2(secure.running(), qPrintable(secure.error()));
        QVERIFY(secure.add_user("tls", PASSWORD));
        auto client_for = [&](const QString &ca) {
            auto c = std::make_unique<account_client>();
            c->enabled = true;
            c->service_host = QStringLiteral("localhost:%1").arg(secure.port());
            c->account_url = "https://" + c->service_host + "/api/index.php";
            c->service_url = "https://" + c->service_host + "/kelvano/api/index.php";
            c->set_service_ca(ca);
            return c;
        };
        auto trusting = client_for(secure.certificate());
        QVERIFY(sign_in(*trusting, "tls"));
        QCOMPARE(trusting->cloud().value("content_revision").toInt(), 8);
        auto plain = client_for({});
        QCOMPARE(QCoro::waitFor(plain->login("tls", PASSWORD)).value("error").toString(),
                 QStringLiteral("connection"));
        plain->set_service_ca(secure.certificate());
        QVERIFY(sign_in(*plain, "tls"));
        // The certificate vouches for the service host only.
        auto elsewhere = client_for(secure.certificate());
        elsewhere->service_host = QStringLiteral("kelvano.example");
        elsewhere->qa_mode = true;
        elsewhere->account_url = secure.base() + "/api/index.php";
        QCOMPARE(QCoro::waitFor(elsewhere->login("tls", PASSWORD)).value("error").toString(),
                 QStringLiteral("invalid_service"));
    }

    void no_secret_is_printed() {
        const QString name = new_user();
        auto client = new_client();
        QVERIFY(sign_in(*client, name));
        const QString token = client->token;
        // Every QA print the client makes, on a service that fails in each way it can.
        http_peer peer;
        peer.script = {{http_peer::act::close, {}}, {http_peer::act::answer, http_peer::http(200, "<html>")}};
        QByteArray out;
        {
            std::fflush(stdout);
            QTemporaryFile file;
            QVERIFY(file.open());
            const int saved = ::dup(1);
            ::dup2(file.handle(), 1);
            client->account_url = peer.origin() + "/api/index.php";
            QCoro::waitFor(client->login(name, PASSWORD));
            client->account_url = service->account_url();
            QVERIFY(sign_in(*client, name));
            client->service_url = peer.origin() + "/kelvano/api/index.php";
            client->event("word_answer", word("elma"));
            settle(*client);
            QCoro::waitFor(client->request("me"));
            std::fflush(stdout);
            ::dup2(saved, 1);
            ::close(saved);
            file.seek(0);
            out = file.readAll();
        }
        QVERIFY(out.contains("QA HTTP transport retry: login"));
        QVERIFY(out.contains("QA HTTP parse failure"));
        QVERIFY(!out.contains(PASSWORD.toUtf8()));
        QVERIFY(!out.contains(token.toUtf8()));
        QVERIFY(!out.contains(client->token.toUtf8()));
    }
};

QTEST_GUILESS_MAIN(test_account_session)
#include "test_account_session.moc"
