// The built service over HTTP and HTTPS on loopback: the wire form, the page, TLS and SIGKILL.
#include "tests/service/http_client.h"
#include "tests/support/service_process.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrlQuery>
#include <memory>
#include <vector>

using test_support::service_process;

namespace {
service_process::options fixture_course() {
    service_process::options o;
    o.pack = test_support::fixture_pack();
    return o;
}

// One raw HTTP/1.1 call on a connection of its own, so that any number of them can be in flight
// at once (the network manager holds six per host).
struct raw_call {
    QTcpSocket socket;
    QByteArray received;
    QJsonObject answer;
    bool done = false;

    raw_call(quint16 port, const QByteArray &path, const QJsonObject &body, const QString &token = {}) {
        const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
        QByteArray request =
            "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
        if (!token.isEmpty()) request += "Authorization: Bearer " + token.toLatin1() + "\r\n";
        request += "Content-Length: " + QByteArray::number(payload.size()) + "\r\n\r\n" + payload;
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { read(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write(request);
    }
    void read() {
        received += socket.readAll();
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = received.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qsizetype length =
            at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        if (received.size() < end + 4 + length) return;
        answer = QJsonDocument::fromJson(received.mid(end + 4, length)).object();
        done = true;
    }
};
} // namespace

class test_service_http : public QObject {
    Q_OBJECT

    std::unique_ptr<service_process> service_;
    http_client http_;
    QString token_;

    QString course(const QString &action) const { return service_->service_url() + "?action=" + action + "&pair=en-tr"; }
    QString account(const QString &action) const { return service_->account_url() + "?action=" + action; }
    QString sign_in(const QString &name, const QString &password) {
        return http_.post(account("login"), {{"username", name}, {"password", password}}).value("token").toString();
    }

  private slots:
    void initTestCase() {
        service_ = std::make_unique<service_process>(fixture_course());
        QVERIFY2(service_->running(), qPrintable(service_->error()));
        QVERIFY(service_->add_user("alice", "alice-password"));
        QVERIFY(!service_->add_user("alice", "other-password")); // taken
        token_ = sign_in("alice", "alice-password");
        QCOMPARE(token_.size(), 64);
    }

    void me_with_either_header() {
        // "me" is a GET without a body; the token may come as a bearer or as the session header.
        const QJsonObject a = http_.get(course("me"), token_);
        QVERIFY(a.value("ok").toBool());
        QCOMPARE(a.value("user").toObject().value("username").toString(), QStringLiteral("alice"));
        const http_answer b = http_.call(course("me"), "GET", {}, {{"X-DV-Session", token_.toLatin1()}});
        QCOMPARE(b.status, 200);
        QCOMPARE(b.json().value("user").toObject().value("username").toString(), QStringLiteral("alice"));
    }

    void refusals_on_the_wire_data() {
        QTest::addColumn<QString>("path");   // after the base
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("signed_in");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("status");
        const QString me = "/kelvano/api/index.php?action=me&pair=en-tr";
        const QString answer = "/kelvano/api/index.php?action=answer&pair=en-tr";
        QTest::addRow("no token") << me << QByteArray("GET") << QByteArray() << false << "login_required" << 401;
        QTest::addRow("body over 64 KiB") << answer << QByteArray("POST") << QByteArray(65 * 1024, ' ') << true << "body_too_large" << 413;
        QTest::addRow("malformed JSON") << answer << QByteArray("POST") << QByteArray("{\"question\": ") << true << "invalid_json" << 400;
        QTest::addRow("JSON array") << answer << QByteArray("POST") << QByteArray("[1,2]") << true << "invalid_json" << 400;
        QTest::addRow("unknown action") << "/kelvano/api/index.php?action=teleport&pair=en-tr" << QByteArray("POST") << QByteArray("{}") << true << "unknown_action" << 404;
        QTest::addRow("no pair") << "/kelvano/api/index.php?action=me" << QByteArray("GET") << QByteArray() << true << "unknown_pair" << 400;
        QTest::addRow("other pair") << "/kelvano/api/index.php?action=me&pair=de-tr" << QByteArray("GET") << QByteArray() << true << "unknown_pair" << 400;
        QTest::addRow("later action")
            << "/kelvano/api/index.php?action=social_profile&pair=en-tr" << QByteArray("POST")
            << QByteArray("{\"x\":1}") << true << "not_available" << 501;
        QTest::addRow("login of a 10000-character name") << "/api/index.php?action=login" << QByteArray("POST")
                                                       << QByteArray("{\"username\":\"" + QByteArray(10000, 'n') + "\",\"password\":\"p\"}") << false
                                                       << "invalid_field" << 400;
        QTest::addRow("DELETE") << me << QByteArray("DELETE") << QByteArray() << true << "method_not_allowed" << 405;
    }
    void refusals_on_the_wire() {
        QFETCH(QString, path);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        QFETCH(bool, signed_in);
        QFETCH(QString, error);
        QFETCH(int, status);
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (signed_in) headers.append({"Authorization", "Bearer " + token_.toLatin1()});
        const http_answer a = http_.call(service_->base() + path, method, body, headers);
        QCOMPARE(a.json().value("ok").toBool(true), false);
        QCOMPARE(a.json().value("error").toString(), error);
        QCOMPARE(a.status, status);
        QVERIFY(http_.get(course("me"), token_).value("answers").toArray().isEmpty());
    }

    void logout_revokes() {
        const QString t = sign_in("alice", "alice-password");
        QVERIFY(http_.get(course("me"), t).value("ok").toBool());
        // "logout" with no body is a POST of "{}".
        const http_answer out = http_.call(account("logout"), "POST", "{}", {{"Authorization", "Bearer " + t.toLatin1()}});
        QVERIFY(out.json().value("ok").toBool());
        QCOMPARE(http_.get(course("me"), t).value("error").toString(), QStringLiteral("login_required"));
        QVERIFY(http_.get(course("me"), token_).value("ok").toBool()); // other sessions stay
    }

    void answered_events_survive_sigkill() {
        const QString round = http_.get(course("me"), token_).value("round").toObject().value("id").toString();
        const QStringList replies = {"elma istiyorum", "iki", "hayır teşekkürler", "çay lütfen", "evet"};
        const QStringList questions = {"market:0", "market:1", "market:2", "cafe:0", "cafe:1"};
        for (int i = 0; i < questions.size(); ++i) {
            const QJsonObject a = http_.post(course("answer"), {{"question", questions[i]}, {"answer", replies[i]},
                                                                {"round_id", round}, {"event_id", QStringLiteral("kill%1").arg(i)}},
                                             token_);
            QVERIFY(a.value("ok").toBool());
        }
        service_->kill();
        QVERIFY(service_->restart(true));
        const QJsonObject me = http_.get(course("me"), token_);
        QCOMPARE(me.value("answers").toArray().size(), 5);
        QCOMPARE(me.value("score").toInt(), 50);
        // A repeat after the restart still counts once.
        const QJsonObject again = http_.post(course("answer"), {{"question", "cafe:1"}, {"answer", "evet"}, {"round_id", round},
                                                                {"event_id", "kill4"}},
                                             token_);
        QCOMPARE(again.value("score").toInt(), 50);
        QCOMPARE(http_.get(course("me"), token_).value("score").toInt(), 50);
    }

    void concurrent_events_committed_together() {
        // Requests arriving together share one commit; each is answered only once it is stored.
        QVERIFY(service_->add_user("erin", "erin-password"));
        const QString token = sign_in("erin", "erin-password");
        const QStringList words = {"elma", "ekmek", "çay", "kalkış", "kask"};
        QList<QNetworkReply *> replies;
        for (int i = 0; i < words.size(); ++i) {
            QNetworkRequest r{QUrl(course("word_answer"))};
            r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
            r.setRawHeader("Authorization", "Bearer " + token.toLatin1());
            const QJsonObject body{{"word", words[i]}, {"choice", words[i]}, {"hint", false}, {"event_id", QStringLiteral("c%1").arg(i)}};
            replies.append(http_.manager.post(r, QJsonDocument(body).toJson(QJsonDocument::Compact)));
        }
        for (QNetworkReply *r : replies) {
            if (!r->isFinished()) QVERIFY(QTest::qWaitFor([r] { return r->isFinished(); }, 20000));
            QVERIFY(QJsonDocument::fromJson(r->readAll()).object().value("ok").toBool());
            r->deleteLater();
        }
        service_->kill();
        QVERIFY(service_->restart(true));
        const QJsonObject me = http_.get(course("me"), token);
        QCOMPARE(me.value("score").toInt(), 25);
        QCOMPARE(me.value("words").toArray().size(), 5);
    }

    void slow_sign_ins_hold_up_nothing() {
        // A crowd of sign-ins, several times what the machine hashes at once, keeps Argon2id busy for
        // a while; an event sent behind them is answered while most of them still wait for theirs.
        QVERIFY(service_->add_user("gul", "gul-password"));
        const QString token = sign_in("gul", "gul-password");
        const QString round = http_.get(course("me"), token).value("round").toObject().value("id").toString();
        // Deep enough that a loaded machine's slow commit of the event is not outlasted by the queue.
        const int crowd = std::max(16, 8 * QThread::idealThreadCount());
        std::vector<std::unique_ptr<raw_call>> sign_ins;
        for (int i = 0; i < crowd; ++i)
            sign_ins.push_back(
                std::make_unique<raw_call>(service_->port(), "/api/index.php?action=login",
                                           QJsonObject{{"username", "gul"}, {"password", "gul-password"}}));
        auto answered = [&] {
            return int(
                std::count_if(sign_ins.begin(), sign_ins.end(), [](const auto &c) { return c->done; }));
        };
        // Once one is answered, the service has read them all: the rest wait for a hash of their own.
        QVERIFY(QTest::qWaitFor([&] { return answered() > 0; }, 30000));
        raw_call event(service_->port(), "/kelvano/api/index.php?action=answer&pair=en-tr",
                       {{"question", "market:0"},
                        {"answer", "elma istiyorum"},
                        {"round_id", round},
                        {"event_id", "crowd1"}},
                       token);
        QVERIFY(QTest::qWaitFor([&] { return event.done; }, 30000));
        const int before_event = answered();
        QVERIFY2(event.answer.value("ok").toBool(), QJsonDocument(event.answer).toJson().constData());
        QCOMPARE(event.answer.value("score").toInt(), 10);
        QVERIFY2(
            before_event < crowd / 2,
            qPrintable(
                QStringLiteral("%1 of %2 sign-ins answered before the event").arg(before_event).arg(crowd)));
        // Every sign-in of the crowd is still answered, each with a session of its own.
        QVERIFY(QTest::qWaitFor([&] { return answered() == crowd; }, 60000));
        QSet<QString> tokens;
        for (const auto &c : sign_ins) {
            QVERIFY(c->answer.value("ok").toBool());
            tokens.insert(c->answer.value("token").toString());
        }
        QCOMPARE(int(tokens.size()), crowd);
    }

    void clients_that_hang_up_before_their_answer_harm_nothing() {
        // Sign-ins wait for a password hash and an event for its commit; their clients go before the
        // answers do. The service drops those answers and goes on serving.
        QVERIFY(service_->add_user("hana", "hana-password"));
        const QString token = sign_in("hana", "hana-password");
        const int crowd = std::max(8, 2 * QThread::idealThreadCount());
        {
            std::vector<std::unique_ptr<raw_call>> gone;
            for (int i = 0; i < crowd; ++i)
                gone.push_back(std::make_unique<raw_call>(service_->port(), "/api/index.php?action=login",
                                                          QJsonObject{{"username", "hana"}, {"password", "hana-password"}}));
            gone.push_back(std::make_unique<raw_call>(
                service_->port(), "/kelvano/api/index.php?action=answer&pair=en-tr",
                QJsonObject{{"question", "market:0"}, {"answer", "elma istiyorum"}, {"event_id", "gone1"}}, token));
            for (auto &c : gone)
                QVERIFY(c->socket.waitForBytesWritten(5000) || c->socket.bytesToWrite() == 0);
            QTest::qWait(50);
        }
        // Queued behind the hashes of those that went, so it is answered after their answers were due.
        QVERIFY(!sign_in("hana", "hana-password").isEmpty());
        QVERIFY(service_->running());
        QVERIFY(http_.get(course("me"), token).value("ok").toBool());
    }

    void web_page() {
        const http_answer page = http_.call(service_->base() + "/", "GET");
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("<form method=\"post\" action=\"/register\">"));
        QVERIFY(page.body.contains("<td>alice</td>"));
        QCOMPARE(http_.call(service_->base() + "/nothing-here", "GET").status, 404);
    }

    void https_with_the_local_certificate() {
        service_process::options o = fixture_course();
        o.tls = true;
        service_process tls(o);
        QVERIFY2(tls.running(), qPrintable(tls.error()));
        QVERIFY(tls.base().startsWith("https://127.0.0.1:"));
        QVERIFY(QFile::exists(tls.certificate()));
        QVERIFY(!(QFile(tls.data_dir() + "/tls/localhost.key").permissions() & QFileDevice::ReadOther));

        // Trusted only when told to trust the service's own certificate.
        http_client strict;
        QCOMPARE(strict.call(tls.service_url() + "?action=me&pair=en-tr", "GET").error, QNetworkReply::SslHandshakeFailedError);
        http_client trusting;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.addCaCertificates(tls.certificate());
        trusting.tls = conf;
        QVERIFY(tls.add_user("bob", "bob-password"));
        const QJsonObject login = trusting.post(tls.account_url() + "?action=login", {{"username", "bob"}, {"password", "bob-password"}});
        QVERIFY(login.value("ok").toBool());
        QVERIFY(trusting.get(tls.service_url() + "?action=me&pair=en-tr", login.value("token").toString()).value("ok").toBool());

        // The certificate is made once and kept.
        const QByteArray first = test_support::read_file(tls.certificate());
        QVERIFY(tls.restart());
        QCOMPARE(test_support::read_file(tls.certificate()), first);
    }

    void plain_http_only_on_loopback() {
        QProcess p;
        QTemporaryDir dir;
        p.start(service_process::executable(), {"serve", "--data", dir.path(), "--listen", "0.0.0.0:0", "--plain-http",
                                                "--pack", test_support::fixture_pack()});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("loopback"));
    }

    void browser_pages_of_the_named_origins_only() {
        service_process::options o = fixture_course();
        const QByteArray page = "http://127.0.0.1:8080";
        o.extra = {"--web-origin", QString::fromLatin1(page), "--web-origin", "https://kelvano.example"};
        service_process web(o);
        QVERIFY2(web.running(), qPrintable(web.error()));
        QVERIFY(web.add_user("dilek", "dilek-password"));
        const QString me = web.service_url() + "?action=me&pair=en-tr";
        const QString login = web.account_url() + "?action=login";

        // The browser's question first: the game's own headers, GET and POST, no credentials.
        const http_answer asked = http_.call(me, "OPTIONS", {},
                                             {{"Origin", page}, {"Access-Control-Request-Method", "POST"},
                                              {"Access-Control-Request-Headers", "content-type,x-dv-client"}});
        QCOMPARE(asked.status, 204);
        QCOMPARE(asked.header("Access-Control-Allow-Origin"), page);
        QVERIFY(asked.header("Access-Control-Allow-Headers").contains("X-DV-Client"));
        QCOMPARE(asked.header("Access-Control-Allow-Methods"), QByteArray("GET, POST"));
        QVERIFY(asked.header("Access-Control-Allow-Credentials").isNull());

        // Answers, refusals among them, name the page back; a sign-in as well.
        const http_answer refused = http_.call(me, "GET", {}, {{"Origin", page}});
        QCOMPARE(refused.json().value("error").toString(), QStringLiteral("login_required"));
        QCOMPARE(refused.header("Access-Control-Allow-Origin"), page);
        QCOMPARE(refused.header("Vary"), QByteArray("Origin"));
        const http_answer signed_in = http_.call(login, "POST", R"({"username":"dilek","password":"dilek-password"})",
                                                 {{"Origin", "https://kelvano.example"}});
        QVERIFY(signed_in.json().value("ok").toBool());
        QCOMPARE(signed_in.header("Access-Control-Allow-Origin"), QByteArray("https://kelvano.example"));

        // Any other page, or none, is not named: the browser keeps the answer from its script.
        for (const QByteArray &other : {QByteArray("http://127.0.0.1:8081"), QByteArray("https://kelvano.example.evil"),
                                       QByteArray("null"), QByteArray()}) {
            QList<std::pair<QByteArray, QByteArray>> h;
            if (!other.isEmpty()) h.append({"Origin", other});
            QVERIFY2(http_.call(me, "GET", {}, h).header("Access-Control-Allow-Origin").isNull(), other.constData());
            const http_answer question = http_.call(me, "OPTIONS", {}, h);
            QCOMPARE(question.status, 405);
            QVERIFY(question.header("Access-Control-Allow-Origin").isNull());
        }
        QVERIFY(http_.call(service_->service_url() + "?action=me&pair=en-tr", "GET", {}, {{"Origin", page}})
                    .header("Access-Control-Allow-Origin")
                    .isNull()); // a service told of no page
    }

    void web_origins_in_their_one_form_data() {
        QTest::addColumn<QString>("origin");
        QTest::addRow("plain HTTP elsewhere") << "http://kelvano.example";
        QTest::addRow("a path") << "https://kelvano.example/";
        QTest::addRow("a user") << "https://me@kelvano.example";
        QTest::addRow("another scheme") << "ftp://kelvano.example";
        QTest::addRow("no host") << "https://";
        QTest::addRow("the wildcard") << "*";
        QTest::addRow("upper case") << "https://Kelvano.example";
    }
    void web_origins_in_their_one_form() {
        QFETCH(QString, origin);
        QProcess p;
        QTemporaryDir dir;
        p.start(service_process::executable(), {"serve", "--data", dir.path(), "--listen", "127.0.0.1:0", "--plain-http",
                                                "--pack", test_support::fixture_pack(), "--web-origin", origin});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
    }

    // A poll finds its learner by the token inside its own statements: each way of not being a
    // signed-in learner in a room still gets its own refusal, whatever the body.
    void presence_tells_who_may_poll() {
        QVERIFY(service_->add_user("deniz", "deniz-password"));
        const QString deniz = sign_in("deniz", "deniz-password"), gone = sign_in("deniz", "deniz-password");
        QVERIFY(http_.post(account("logout"), {}, gone).value("ok").toBool());
        const QJsonObject inside{{"x", 10}, {"y", 10}}, outside{{"x", 5000}, {"y", 10}};
        auto poll = [&](const QString &token, const QJsonObject &body) {
            QList<std::pair<QByteArray, QByteArray>> h;
            if (!token.isEmpty()) h.append({"Authorization", "Bearer " + token.toLatin1()});
            const http_answer a = http_.call(course("presence"), "POST", QJsonDocument(body).toJson(), h);
            return QStringLiteral("%1 %2").arg(a.status).arg(a.json().value("error").toString());
        };
        const QString nobody = QStringLiteral("401 login_required"), away = QStringLiteral("409 not_in_room");
        const struct {
            QString token;
            QJsonObject body;
            QString answer;
        } before[] = {{{}, inside, nobody},
                      {{}, outside, nobody},
                      {gone, inside, nobody},
                      {QString(64, QLatin1Char('a')), inside, nobody},
                      {deniz.left(10), outside, nobody},
                      {deniz, inside, away},
                      {deniz, outside, QStringLiteral("400 outside_town")}};
        for (const auto &c : before)
            QCOMPARE(poll(c.token, c.body), c.answer);
        QVERIFY(http_.post(course("room_join"), {{"room", 3}}, deniz).value("ok").toBool());
        QCOMPARE(poll(deniz, inside), QStringLiteral("200 "));
        QCOMPARE(poll(gone, inside), nobody);
        QVERIFY(http_.post(course("room_leave"), {{"leave", true}}, deniz).value("ok").toBool());
        QCOMPARE(poll(deniz, inside), away);
    }

    void two_learners_in_one_room() {
        QVERIFY(service_->add_user("bora", "bora-password"));
        QVERIFY(service_->add_user("ceyda", "ceyda-password"));
        const QString bora = sign_in("bora", "bora-password"), ceyda = sign_in("ceyda", "ceyda-password");
        auto post = [&](const QString &token, const char *action, const QJsonObject &body) {
            return http_.post(course(action), body, token);
        };
        for (const QString &t : {bora, ceyda}) {
            QVERIFY(post(t, "profile_save", {{"birth_date", "1990-01-01"}}).value("ok").toBool());
            QCOMPARE(post(t, "room_join", {{"room", 1}, {"youth", false}, {"chapter", 1}}).value("cohort").toString(), QStringLiteral("adult"));
            QVERIFY(post(t, "presence", {{"x", 400}, {"y", 300}, {"fx", 1}, {"fy", 0}}).value("ok").toBool());
        }
        const QJsonArray peers = post(bora, "presence", {{"x", 410}, {"y", 300}}).value("peers").toArray();
        QCOMPARE(peers.size(), 1);
        QCOMPARE(peers.at(0).toObject().value("username").toString(), QStringLiteral("ceyda"));
        const qint64 ceyda_id = peers.at(0).toObject().value("uid").toInteger();
        const QJsonObject asked = post(bora, "social_request", {{"target", ceyda_id}, {"kind", "text"}});
        QVERIFY(asked.value("ok").toBool());
        const QJsonObject request = post(ceyda, "presence", {{"x", 1}, {"y", 1}}).value("requests").toArray().at(0).toObject();
        QCOMPARE(request.value("username").toString(), QStringLiteral("bora"));
        QVERIFY(post(ceyda, "social_reply", {{"id", QString::number(request.value("id").toInteger())}, {"accept", true}}).value("ok").toBool());
        const QString channel = post(bora, "presence", {{"x", 1}, {"y", 1}}).value("channels").toArray().at(0).toObject().value("id").toString();
        QVERIFY(!channel.isEmpty());
        QCOMPARE(post(ceyda, "text_exchange", {{"channel", channel}, {"text", "Selam!"}, {"after", 0}, {"nonce", "k1"}})
                     .value("messages").toArray().size(), 1);
        const QJsonArray got = post(bora, "text_exchange", {{"channel", channel}, {"text", ""}, {"after", 0}}).value("messages").toArray();
        QCOMPARE(got.at(0).toObject().value("text").toString(), QStringLiteral("Selam!"));
        const http_answer outside = http_.call(course("presence"), "POST", QJsonDocument(QJsonObject{{"x", 5000}, {"y", 1}}).toJson(),
                                               {{"Authorization", "Bearer " + bora.toLatin1()}});
        QCOMPARE(outside.status, 400);
        QCOMPARE(outside.json().value("error").toString(), QStringLiteral("outside_town"));
        // The management's commands read the same store while the service runs.
        QVERIFY(post(bora, "report", {{"target", ceyda_id}, {"reason", "Review requested by a player."}}).value("ok").toBool());
        auto management = [&](const QStringList &args) {
            QProcess p;
            p.start(service_process::executable(), args);
            return std::pair{p.waitForFinished(30000) ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput())};
        };
        const auto [listed, text] = management({"reports", "--data", service_->data_dir()});
        QCOMPARE(listed, 0);
        QVERIFY2(text.contains("bora about ceyda: Review requested by a player.") && text.contains("1 ceyda: Selam!"), qPrintable(text));
        QCOMPARE(management({"set-teacher", "--data", service_->data_dir(), "nobody-here"}).first, 1);
        // A folder without the service's store is a failure, not an empty listing; nothing is made there.
        const QString mistyped = service_->data_dir() + "/not-the-data";
        QCOMPARE(management({"reports", "--data", mistyped}).first, 1);
        QCOMPARE(management({"set-teacher", "--data", mistyped, "Bora"}).first, 1);
        QVERIFY(!QFileInfo::exists(mistyped + "/kelvano.sqlite"));
        QCOMPARE(management({"set-teacher", "--data", service_->data_dir(), "Bora"}).first, 0);
        QCOMPARE(http_.get(course("me"), bora).value("profile").toObject().value("teacher").toBool(), true);
        QCOMPARE(post(bora, "room_join", {{"room", 1}, {"youth", true}, {"chapter", 1}}).value("cohort").toString(), QStringLiteral("youth"));
        QCOMPARE(post(bora, "room_leave", {{"leave", true}}).value("ok").toBool(), true);
        QCOMPARE(post(ceyda, "presence", {{"x", 1}, {"y", 1}}).value("channels").toArray().size(), 0);
    }

    void voice_exchange_stages_traced() {
        // With KELVANO_VOICE_TRACE the service writes one line per exchange: who, seq and the
        // stamps of its stages in the order they happen.
        QTemporaryDir dir;
        const QString trace = dir.filePath("stages.txt");
        qputenv("KELVANO_VOICE_TRACE", trace.toLocal8Bit());
        service_process traced(fixture_course());
        qunsetenv("KELVANO_VOICE_TRACE");
        QVERIFY2(traced.running(), qPrintable(traced.error()));
        QVERIFY(traced.add_user("deniz", "deniz-password") && traced.add_user("emre", "emre-password"));
        auto url = [&](const char *action) {
            return traced.service_url() + "?action=" + action + "&pair=en-tr";
        };
        auto login = [&](const char *name, const char *password) {
            return http_.post(traced.account_url() + "?action=login",
                              {{"username", name}, {"password", password}});
        };
        const QJsonObject deniz_login = login("deniz", "deniz-password"),
                          emre_login = login("emre", "emre-password");
        const QString deniz = deniz_login.value("token").toString(),
                      emre = emre_login.value("token").toString();
        const qint64 deniz_id = deniz_login.value("user").toObject().value("id").toInteger();
        const qint64 emre_id = emre_login.value("user").toObject().value("id").toInteger();
        for (const QString &t : {deniz, emre}) {
            QVERIFY(http_.post(url("profile_save"), {{"birth_date", "1990-01-01"}}, t).value("ok").toBool());
            QVERIFY(http_.post(url("room_join"), {{"room", 1}, {"youth", false}, {"chapter", 1}}, t)
                        .value("ok")
                        .toBool());
            QVERIFY(http_.post(url("presence"), {{"x", 400}, {"y", 300}}, t).value("ok").toBool());
        }
        const QJsonObject asked =
            http_.post(url("social_request"), {{"target", emre_id}, {"kind", "voice"}}, deniz);
        QVERIFY(http_
                    .post(url("social_reply"),
                          {{"id", QString::number(asked.value("id").toInteger())}, {"accept", true}}, emre)
                    .value("ok")
                    .toBool());
        const QJsonArray channels =
            http_.post(url("presence"), {{"x", 1}, {"y", 1}}, deniz).value("channels").toArray();
        QCOMPARE(channels.size(), 1);
        const QString channel = channels.at(0)["id"].toString();
        const QString audio = QString::fromLatin1(QByteArray(3200, 'x').toBase64());
        QVERIFY(http_
                    .post(url("voice_exchange"),
                          {{"channel", channel}, {"audio", audio}, {"seq", 1}, {"after", 0}}, deniz)
                    .value("ok")
                    .toBool());

        // The first exchange's line is written at once.
        QTRY_VERIFY(QFileInfo(trace).size() > 0);
        QFile f(trace);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> v = f.readLine().trimmed().split(' ');
        QCOMPARE(v.size(), 9);
        QCOMPARE(v[0].toLongLong(), deniz_id);
        QCOMPARE(v[1].toLongLong(), 1);
        for (int i = 2; i < 9; ++i) {
            QVERIFY2(v[i].toLongLong() > 0, qPrintable(QString::number(i)));
            if (i > 2) QVERIFY2(v[i].toLongLong() >= v[i - 1].toLongLong(), qPrintable(QString::number(i)));
        }
    }
};

QTEST_GUILESS_MAIN(test_service_http)
#include "test_service_http.moc"
