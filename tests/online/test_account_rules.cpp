// The account client's rules that need no service: the address check, the header lines, the
// revision of an event, and what a disabled or signed-out client does (nothing, and at once).
#include "content/module_manager.h"
#include "online/account_client.h"
#include "platform/service_trust.h"
#include "platform/web_bridge.h"
#include "tests/support/test_support.h"

#include <QCoroTask>
#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

class test_account_rules : public QObject {
    Q_OBJECT

  private slots:
    void address_check_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("qa_mode");
        QTest::addColumn<bool>("qa_build");
        QTest::addColumn<bool>("valid");
        const QString h = QStringLiteral("kelvano.example");
        QTest::addRow("https on the host")
            << "https://kelvano.example/api/index.php" << h << false << false << true;
        QTest::addRow("https on its www form")
            << "https://www.kelvano.example/kelvano/api/index.php" << h << false << false << true;
        QTest::addRow("plain http on the host")
            << "http://kelvano.example/api/index.php" << h << false << false << false;
        QTest::addRow("host without the slash") << "https://kelvano.example" << h << false << false << false;
        QTest::addRow("a longer host")
            << "https://kelvano.example.net/api/index.php" << h << false << false << false;
        QTest::addRow("another host's sub-domain")
            << "https://kelvano.example@other.example/" << h << false << false << false;
        QTest::addRow("other sub-domain")
            << "https://api.kelvano.example/api/index.php" << h << false << false << false;
        QTest::addRow("host with its port") << "https://localhost:8443/api/index.php"
                                            << "localhost:8443" << false << false << true;
        QTest::addRow("host without its port") << "https://localhost/api/index.php"
                                               << "localhost:8443" << false << false << false;
        QTest::addRow("host with another port") << "https://localhost:84430/api/index.php"
                                                << "localhost:8443" << false << false << false;
        QTest::addRow("loopback outside QA")
            << "http://127.0.0.1:8080/api/index.php" << h << false << true << false;
        QTest::addRow("loopback in QA")
            << "http://127.0.0.1:8080/api/index.php" << h << true << false << true;
        QTest::addRow("loopback origin alone in QA") << "http://127.0.0.1:8080" << h << true << false << true;
        QTest::addRow("loopback without a port")
            << "http://127.0.0.1/api/index.php" << h << true << true << false;
        QTest::addRow("loopback port as a user name")
            << "http://127.0.0.1:8080@other.example/" << h << true << true << false;
        QTest::addRow("loopback as a longer address")
            << "http://127.0.0.10:8080/" << h << true << true << false;
        QTest::addRow("https on loopback") << "https://127.0.0.1:8443/" << h << true << true << false;
        QTest::addRow("emulator in QA, plain build")
            << "http://10.0.2.2:8080/api/index.php" << h << true << false << false;
        QTest::addRow("emulator in QA, QA build")
            << "http://10.0.2.2:8080/api/index.php" << h << true << true << true;
        QTest::addRow("emulator outside QA, QA build")
            << "http://10.0.2.2:8080/api/index.php" << h << false << true << false;
        QTest::addRow("empty") << "" << h << true << true << false;
    }
    void address_check() {
        QFETCH(QString, base);
        QFETCH(QString, host);
        QFETCH(bool, qa_mode);
        QFETCH(bool, qa_build);
        QFETCH(bool, valid);
        QCOMPARE(account_client::address_valid(base, qa_mode, qa_build, host), valid);
    }

    void header_lines_data() {
        QTest::addColumn<bool>("web");
        QTest::addColumn<bool>("account");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("lines");
        const QStringList common{"Content-Type: application/json", "X-Kelvano-Avatars: 40",
                                 "X-Kelvano-Chapters: 8"};
        QTest::addRow("account, no token")
            << false << true << "" << (common + QStringList{"X-DV-Client: mirel"});
        QTest::addRow("course, no token")
            << false << false << "" << (common + QStringList{"X-DV-Client: kelvano"});
        QTest::addRow("course, token")
            << false << false << "t0k"
            << (common +
                QStringList{"X-DV-Client: kelvano", "Authorization: Bearer t0k", "X-DV-Session: t0k"});
        QTest::addRow("account, token")
            << false << true << "t0k"
            << (common + QStringList{"X-DV-Client: mirel", "Authorization: Bearer t0k", "X-DV-Session: t0k"});
        QTest::addRow("web build, token")
            << true << false << "t0k" << (common + QStringList{"X-DV-Client: kelvano"});
    }
    void header_lines() {
        QFETCH(bool, web);
        QFETCH(bool, account);
        QFETCH(QString, token);
        QFETCH(QStringList, lines);
        account_client client;
        client.token = token;
        QCOMPARE(client.headers(web, account), lines);
    }

    void default_addresses_are_the_service_host() {
        account_client client;
        const QString host = QString::fromUtf8(kelvano_config::service_host);
        QCOMPARE(client.account_url, "https://" + host + "/api/index.php");
        QCOMPARE(client.service_url, "https://" + host + "/kelvano/api/index.php");
        QVERIFY(account_client::address_valid(client.account_url, false, false, client.service_host));
        QVERIFY(!client.enabled);
        QCOMPARE(client.pair, QStringLiteral("en-tr"));
    }

    void event_ids_are_fresh_hex() {
        const QString a = account_client::random_id();
        const QString b = account_client::random_id();
        QCOMPARE(a.size(), 32);
        QVERIFY(QRegularExpression("\\A[0-9a-f]{32}\\z").match(a).hasMatch());
        QVERIFY(a != b);
    }

    void retried_list() {
        for (const char *a :
             {"me", "login", "leaderboard", "global_leaderboard", "presence", "voice_exchange",
              "social_request", "social_reply", "notices_ack", "text_exchange", "profile_save", "room_join",
              "room_leave", "channel_end", "block", "friend_remove", "social_profile"})
            QVERIFY2(account_client::retried(a), a);
        for (const char *a : {"logout", "report", "answer", "begin_round", "word_answer", "quest_event", ""})
            QVERIFY2(!account_client::retried(a), a);
    }

    // A disabled client or an address that fails the check never reaches the network.
    void refused_before_the_network_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("qa_mode");
        QTest::addColumn<bool>("account");
        QTest::addColumn<QString>("error");
        QTest::addRow("disabled, course") << false << true << false << "service_not_enabled";
        QTest::addRow("disabled, account") << false << true << true << "service_not_enabled";
        QTest::addRow("loopback outside QA, course") << true << false << false << "invalid_service";
        QTest::addRow("loopback outside QA, account") << true << false << true << "invalid_service";
    }
    void refused_before_the_network() {
        QFETCH(bool, enabled);
        QFETCH(bool, qa_mode);
        QFETCH(bool, account);
        QFETCH(QString, error);
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort());
        account_client client;
        client.enabled = enabled;
        client.qa_mode = qa_mode;
        client.account_url = origin + "/api/index.php";
        client.service_url = origin + "/kelvano/api/index.php";
        for (const char *action : {"me", "login", "answer", "report", "logout"}) {
            const QJsonObject body = QString(action) == "me" ? QJsonObject() : QJsonObject{{"event_id", "x"}};
            const QJsonObject r = QCoro::waitFor(client.request(action, body, account));
            QCOMPARE(r, (QJsonObject{{"ok", false}, {"error", error}}));
        }
        QCoreApplication::processEvents();
        QVERIFY(!listener.hasPendingConnections());
    }

    // An address that passes the check but is no URL never leaves the client.
    void request_that_cannot_start() {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        account_client client;
        client.enabled = true;
        client.qa_mode = true;
        client.service_url = QStringLiteral("http://127.0.0.1:%1/bad%zzpath").arg(listener.serverPort());
        QCOMPARE(QCoro::waitFor(client.request("me")), (QJsonObject{{"ok", false}, {"error", "connection"}}));
        QCoreApplication::processEvents();
        QVERIFY(!listener.hasPendingConnections());
    }

    void web_build_keeps_no_credentials() {
        const platform::host saved = platform::current();
        platform::host web = saved;
        web.kind = platform::kind::web;
        web.web = std::make_shared<fake_web_bridge>();
        platform::set_current(web);
        account_client client;
        QCOMPARE(account_client::platform(), QStringLiteral("web"));
        platform::set_current(saved);
        QVERIFY(client.web);
        client.token = "t0k";
        QVERIFY(!client.headers(client.web, false).join('\n').contains("t0k"));
        QCOMPARE(account_client::platform(), QStringLiteral("windows"));
    }

    void service_certificates_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("count");
        QTest::addRow("a PEM certificate") << QString(KELVANO_TEST_FIXTURES "/tls/test-ca.pem") << 1;
        QTest::addRow("no file named") << QString() << 0;
        QTest::addRow("a missing file") << QString(KELVANO_TEST_FIXTURES "/tls/none.pem") << 0;
        QTest::addRow("a file that holds no certificate")
            << QString(KELVANO_TEST_FIXTURES "/course/course.json") << 0;
    }
    void service_certificates() {
        QFETCH(QString, file);
        QFETCH(int, count);
        const QList<QSslCertificate> extra = service_trust::read(file);
        QCOMPARE(extra.size(), count);
        const QList<QSslCertificate> system = QSslConfiguration::defaultConfiguration().caCertificates();
        QNetworkRequest request;
        service_trust::trust(request, extra);
        const QList<QSslCertificate> trusted = request.sslConfiguration().caCertificates();
        QCOMPARE(trusted.size(), system.size() + count);
        for (const QSslCertificate &c : extra)
            QVERIFY(trusted.contains(c));
        // The system's own trust is left as it was.
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates().size(), system.size());
    }

    void signed_out_events_are_dropped() {
        QTemporaryDir dir;
        account_client client;
        client.enabled = true;
        client.storage = dir.path();
        client.event("answer", {{"question", "bakery:0"}, {"answer", "x"}});
        client.begin_round();
        QVERIFY(client.queue().isEmpty());
        QVERIFY(!client.draining());
        QVERIFY(QDir(dir.path()).isEmpty());
        QCOMPARE(client.pending_file(42), QDir(dir.path()).filePath("accounts/42/pending-en-tr.json"));
        client.storage.clear();
        QCOMPARE(client.pending_file(42), QString());
    }

    void revision_of_an_event_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("revision");
        QTest::addRow("answer in chapter 2") << "answer" << QJsonObject{{"question", "bakery:1"}} << 2;
        QTest::addRow("answer in chapter 1") << "answer" << QJsonObject{{"question", "market:1"}} << 1;
        QTest::addRow("answer without a colon") << "answer" << QJsonObject{{"question", "bakery"}} << 2;
        QTest::addRow("quest in two chapters: the higher")
            << "quest_event" << QJsonObject{{"quest", "fx_delivery"}} << 3;
        QTest::addRow("quest in chapter 2") << "quest_event" << QJsonObject{{"quest", "fx_find"}} << 2;
        QTest::addRow("unknown quest") << "quest_event" << QJsonObject{{"quest", "nowhere"}} << 1;
        QTest::addRow("word in chapter 3") << "word_answer" << QJsonObject{{"word", "kask"}} << 3;
        QTest::addRow("word in chapter 2") << "word_answer" << QJsonObject{{"word", "kalkış"}} << 2;
        QTest::addRow("meaning is not the word") << "word_answer" << QJsonObject{{"word", "helmet"}} << 1;
        QTest::addRow("word reset") << "word_reset" << QJsonObject{} << 1;
        QTest::addRow("round start") << "begin_round" << QJsonObject{{"question", "bakery:1"}} << 1;
    }
    void revision_of_an_event() {
        QFETCH(QString, action);
        QFETCH(QJsonObject, body);
        QFETCH(int, revision);
        test_support::sandbox game;
        game.install_fixture_catalog();
        game.install_native_pack();
        game.start();
        QVERIFY(module_manager::mount());
        QCOMPARE(account_client::required_revision(action, body), revision);
    }

    void tick_without_session_does_nothing() {
        account_client client;
        client.enabled = true;
        client.tick(3.0);
        QCOMPARE(client.retry_time(), 3.0);
        client.tick(2.5);
        QCOMPARE(client.retry_time(), 0.0);
        QVERIFY(!client.draining());
    }
};

QTEST_GUILESS_MAIN(test_account_rules)
#include "test_account_rules.moc"
