// The service's web page in headless Chromium, driven over the DevTools protocol: the page is
// accessible, an account made there signs in (in the game and on the site itself), and the ranking
// lists it.
#include "tests/service/http_client.h"
#include "tests/support/service_process.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QWebSocket>
#include <unistd.h>

using test_support::service_process;

namespace {

// One page of a headless Chromium, spoken to over its DevTools socket.
class browser {
  public:
    // Each failure writes *error and returns false through the comma operator, so error must point
    // at a string; success leaves it alone. The steps depend on one another: stderr gives the
    // port, the port serves the list of targets, and the list gives the page's socket address.
    bool start(QString *error) {
        QStringList args{"--headless",    "--disable-gpu",  "--disable-quic", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update", "--disable-sync",
                         "--user-data-dir=" + profile_.path(), "--remote-debugging-port=0", "--window-size=1000,1400",
                         "about:blank"};
        // Chromium refuses to run as root with its sandbox on, so the flag is added for effective
        // uid 0 and for no other user.
        if (geteuid() == 0) args.prepend("--no-sandbox");
        process_.start(QStringLiteral("chromium"), args);
        if (!process_.waitForStarted(10000)) return *error = "chromium does not start (Debian package chromium)", false;
        // Port 0 in the arguments lets the browser pick a free port, so the real one has to be
        // read from the line it prints.
        static const QRegularExpression listening("DevTools listening on ws://127\\.0\\.0\\.1:(\\d+)/");
        QByteArray err;
        QDeadlineTimer deadline(30000);
        quint16 port = 0;
        while (!port && !deadline.hasExpired() && process_.state() == QProcess::Running) {
            // waitForReadyRead watches standard output, QProcess's default channel, yet stderr is
            // collected during the same wait. The 200 ms limit keeps the loop looking at it, and
            // at the deadline and the process state.
            process_.waitForReadyRead(200);
            // The line can arrive in pieces, so the whole text so far is matched again each time;
            // it also goes into the error message.
            err += process_.readAllStandardError();
            const auto m = listening.match(QString::fromUtf8(err));
            if (m.hasMatch()) port = quint16(m.captured(1).toUInt());
        }
        if (!port) return *error = "no DevTools address: " + QString::fromUtf8(err), false;
        http_client http;
        const QJsonArray targets = QJsonDocument::fromJson(http.call(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port), "GET").body).array();
        QString page;
        // There is no break, so the last target of type "page" wins if there are several.
        for (const auto &t : targets)
            if (t.toObject().value("type").toString() == "page") page = t.toObject().value("webSocketDebuggerUrl").toString();
        if (page.isEmpty()) return *error = "no page target", false;
        // Connected before the socket opens, so no message is missed. Replies and events land in
        // one list, in order of arrival.
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString &m) {
            inbox_.append(QJsonDocument::fromJson(m.toUtf8()).object());
        });
        // The loop ends on the connection or after 10 seconds, whichever is first, so the socket's
        // state is what tells success from a timeout.
        QEventLoop loop;
        QObject::connect(&socket_, &QWebSocket::connected, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        socket_.open(QUrl(page));
        loop.exec();
        if (socket_.state() != QAbstractSocket::ConnectedState) return *error = "cannot reach the page", false;
        // Page events are not sent until the domain is enabled, and load() waits for one of them.
        command("Page.enable");
        return true;
    }
    // The browser must be gone before the members are destroyed, because profile_ removes the
    // folder it is using.
    ~browser() {
        socket_.close();
        process_.kill();
        process_.waitForFinished(5000);
    }

    // Ids start at 1, and an event has no id and reads as 0, so an event is never taken for a
    // reply. An error reply or a timeout gives an empty object.
    QJsonObject command(const QString &method, const QJsonObject &params = {}) {
        const int id = ++last_id_;
        socket_.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"id", id}, {"method", method}, {"params", params}}).toJson(QJsonDocument::Compact)));
        return wait([id](const QJsonObject &m) { return m.value("id").toInt() == id; }).value("result").toObject();
    }
    // Takes the first match out of the inbox and leaves the others for later calls. qWait runs the
    // event loop, which is what lets the socket's handler fill the inbox. After 20 seconds the
    // result is an empty object.
    QJsonObject wait(const std::function<bool(const QJsonObject &)> &match) {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            for (int i = 0; i < inbox_.size(); ++i)
                if (match(inbox_.at(i))) return inbox_.takeAt(i);
            QTest::qWait(10);
        }
        return {};
    }
    // Navigates (or runs script that navigates) and waits for the new page's load event.
    void load(const std::function<void()> &go) {
        // An old load event left in the inbox would end the wait at once, so the inbox is emptied
        // before go() and not after it.
        inbox_.clear();
        go();
        // The event may arrive while go() still waits for its own reply; it then stays in the
        // inbox and is found here. A timeout is not reported, so the checks after load() have to
        // notice it.
        wait([](const QJsonObject &m) { return m.value("method").toString() == "Page.loadEventFired"; });
    }
    // The reply nests one result in another: command() takes off the outer one and this the inner
    // one. returnByValue puts the value itself in the reply instead of a handle to an object in
    // the page.
    QJsonValue eval(const QString &script) {
        return command("Runtime.evaluate", {{"expression", script}, {"returnByValue", true}})
            .value("result").toObject().value("value");
    }

  private:
    // Declared before process_, so it is destroyed after it. A new folder each time means no
    // cookies or cache from an earlier run.
    QTemporaryDir profile_;
    QProcess process_;
    QWebSocket socket_;
    QList<QJsonObject> inbox_;
    int last_id_ = 0;
};

} // namespace

class test_service_page : public QObject {
    Q_OBJECT

  private slots:
    // The steps build on one another: dora is refused, then registered, then signs in on the site
    // and last through the game's address, so their order matters.
    void create_an_account_and_see_the_ranking() {
        service_process::options o;
        o.pack = test_support::fixture_pack();
        service_process service(o);
        QVERIFY2(service.running(), qPrintable(service.error()));
        QVERIFY(service.add_user("alice", "alice-password"));
        browser b;
        QString error;
        QVERIFY2(b.start(&error), qPrintable(error));

        b.load([&] { b.command("Page.navigate", {{"url", service.base() + "/"}}); });
        QCOMPARE(b.eval("document.documentElement.lang").toString(), QStringLiteral("en"));
        // Every field has its label, the styles came from the service's own sheet, and the ranking has alice.
        QCOMPARE(b.eval("[...document.querySelectorAll('input')].every(i => i.labels.length === 1)").toBool(), true);
        // every() is also true for an empty list, so this count shows that there were fields to
        // check.
        QCOMPARE(b.eval("document.querySelectorAll('input').length").toInt(), 5); // sign-in 2, new account 3
        QCOMPARE(b.eval("getComputedStyle(document.querySelector('button')).borderRadius").toString(), QStringLiteral("6.4px"));
        QCOMPARE(b.eval("document.querySelector('tbody').innerText.includes('alice')").toBool(), true);

        // The page's own check: two different passwords.
        b.load([&] {
            // The braces keep f out of the page's global scope. The click submits the form, and
            // the answer is a new page whose load event ends load().
            b.eval("{ const f = document.querySelector('form[action=\"/register\"]');"
                   "f.username.value = 'dora'; f.password.value = 'dora-password';"
                   "f.password_again.value = 'dora-passw0rd'; f.querySelector('button').click(); }");
        });
        QCOMPARE(b.eval("document.querySelector('.message').getAttribute('role')").toString(), QStringLiteral("alert"));
        QVERIFY(b.eval("document.querySelector('.message').innerText").toString().contains("The two passwords differ"));
        // A refused form comes back with the name filled in and the password empty.
        QCOMPARE(b.eval("document.querySelector('form[action=\"/register\"]').username.value").toString(), QStringLiteral("dora"));
        QCOMPARE(b.eval("document.querySelector('form[action=\"/register\"]').password.value").toString(), QString());

        b.load([&] {
            b.eval("{ const f = document.querySelector('form[action=\"/register\"]');"
                   "f.username.value = 'dora'; f.password.value = 'dora-password';"
                   "f.password_again.value = 'dora-password'; f.querySelector('button').click(); }");
        });
        QCOMPARE(b.eval("document.querySelector('.message').getAttribute('role')").toString(), QStringLiteral("status"));
        QVERIFY(b.eval("document.querySelector('.message').innerText").toString().contains("Your account is ready"));
        // dora has answered nothing yet, so an account is listed as soon as it exists.
        QCOMPARE(b.eval("document.querySelector('tbody').innerText.includes('dora')").toBool(), true);
        // The password never comes back in the page.
        QCOMPARE(b.eval("document.documentElement.outerHTML.includes('dora-password')").toBool(), false);

        // The picture is taken only when the variable names a folder; the protocol sends it as
        // base64 text.
        const QString shot = qEnvironmentVariable("KELVANO_SCREENSHOT_DIR");
        if (!shot.isEmpty()) {
            const QByteArray png = QByteArray::fromBase64(b.command("Page.captureScreenshot").value("data").toString().toLatin1());
            test_support::write_file(shot + "/service-page.png", png);
        }

        // Signed in on the site: the page names the account, and the session cookie stays out of
        // the page's scripts.
        b.load([&] {
            b.eval("{ const f = document.querySelector('form[action=\"/signin\"]');"
                   "f.username.value = 'dora'; f.password.value = 'dora-password'; f.querySelector('button').click(); }");
        });
        QVERIFY(b.eval("document.body.innerText").toString().contains("Signed in on the site as dora"));
        // The check before this one shows that the session is live, so an empty string means a
        // hidden cookie and not a missing one.
        QCOMPARE(b.eval("document.cookie").toString(), QString());
        b.load([&] { b.eval("document.querySelector('form[action=\"/signout\"] button').click();"); });
        // A DOM node does not travel by value, so !! turns it into a plain true or false.
        QCOMPARE(b.eval("!!document.querySelector('form[action=\"/signin\"]')").toBool(), true);

        // The account is real: the game's sign-in takes it.
        http_client http;
        // This client shares nothing with the browser, so the name and password alone have to be
        // enough.
        QVERIFY(http.post(service.account_url() + "?action=login", {{"username", "dora"}, {"password", "dora-password"}})
                    .value("ok").toBool());
    }
};

QTEST_GUILESS_MAIN(test_service_page)
#include "test_service_page.moc"
