// The site's sign-in in a browser, over HTTP on loopback: the session cookie and when it counts, the
// game's sign-in and sign-out on the service's own page, and the web build's files served beside it.
#include "service/web_root.h"
#include "tests/service/http_client.h"
#include "tests/support/service_process.h"
#include "tests/support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkCookieJar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <memory>

using test_support::service_process;
using headers = QList<std::pair<QByteArray, QByteArray>>;

namespace {

// Every cookie is sent by hand here, so the client keeps none.
class no_cookies : public QNetworkCookieJar {
  public:
    // With nothing kept and nothing added, a request carries exactly the Cookie header its test
    // wrote, and a test can send an ended session again.
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// A failed QVERIFY leaves only this function. The test is marked as failed, but the caller goes on
// to its next line.
void write(const QString &path, const QByteArray &data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray compact(const QJsonObject &o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// One GET with the path sent exactly as written (the network manager would tidy "..").
QByteArray raw_get(quint16 port, const QByteArray &path) {
    // Returns just the status line, such as "HTTP/1.1 404 Not Found", or nothing if the connection
    // fails.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(5000)) return {};
    // HTTP/1.1 requires a Host line, and Connection: close tells the server not to wait for
    // another request.
    s.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray got;
    // The status line may come in pieces, so reading goes on until its line end has arrived or 5
    // seconds pass without data.
    while (!got.contains("\r\n") && s.waitForReadyRead(5000))
        got += s.readAll();
    return got.left(got.indexOf("\r\n"));
}

} // namespace

// One plain HTTP service and one web folder serve all the slots; the TLS test starts a service of
// its own. Sessions add up in the store, so a slot that ends a session signs in for a new one
// first.
class test_site_session : public QObject {
    Q_OBJECT

    QTemporaryDir web_;
    // Created in initTestCase, once the web folder has its files. It is declared after web_ and so
    // is destroyed before that folder is removed.
    std::unique_ptr<service_process> service_;
    http_client http_;
    QByteArray own_; // the service's own origin as a browser names it
    // Filled by the first data row that needs it and shared by the others, so it must not be
    // signed out.
    QByteArray bob_; // a site session of bob's

    QString course(const QString &action) const {
        return service_->service_url() + "?action=" + action + "&pair=en-tr";
    }
    QString account(const QString &action) const { return service_->account_url() + "?action=" + action; }

    // The site's sign-in form as the service's own page sends it; the whole Set-Cookie value.
    QByteArray sign_in_on_site(const QString &name, const QString &password, int *status = nullptr) {
        // The Origin is the service's own, because the form is refused with 403 from any other
        // origin tried here. status may be left out; the result is empty when the reply sets no
        // cookie.
        QUrlQuery form;
        form.addQueryItem("username", name);
        form.addQueryItem("password", password);
        const http_answer a =
            http_.call(service_->base() + "/signin", "POST", form.toString(QUrl::FullyEncoded).toLatin1(),
                       {{"Content-Type", "application/x-www-form-urlencoded"}, {"Origin", own_}});
        if (status) *status = a.status;
        return a.header("Set-Cookie");
    }
    // Cuts the attributes off: "kelvano_session=abc; Path=/; HttpOnly" becomes
    // "kelvano_session=abc", which is what a Cookie header takes.
    static QByteArray cookie_of(const QByteArray &set_cookie) {
        return set_cookie.left(set_cookie.indexOf(';'));
    }
    // Leaves the value alone, so the example above becomes "abc".
    static QByteArray id_of(const QByteArray &set_cookie) {
        const QByteArray c = cookie_of(set_cookie);
        return c.mid(c.indexOf('=') + 1);
    }
    // The tests ask this to learn whether a session counts: the reply names the user or gives
    // login_required.
    http_answer me(const headers &h) { return http_.call(course("me"), "GET", {}, h); }

  private slots:
    void initTestCase() {
        // The network manager takes ownership of the jar, so it is not deleted here.
        http_.manager.setCookieJar(new no_cookies);
        // Following the redirect would hide the 303 and its Set-Cookie behind the page it leads
        // to.
        http_.manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        QVERIFY(web_.isValid());
        QDir(web_.path()).mkpath("site");
        write(web_.path() + "/site/kelvano.html", "<!doctype html><title>game</title>");
        // The length is given because the text starts with a zero byte, where a plain C string
        // would end. The zero byte and the nine characters after it make 10.
        write(web_.path() + "/site/kelvano.wasm", QByteArray("\0asm plain", 10));
        // The stored copy differs from the plain file on purpose, so a test can tell which of the
        // two was sent.
        write(web_.path() + "/site/kelvano.wasm.br", "stored brotli");
        write(web_.path() + "/secret.txt", "outside");
        // The link lies inside the served folder and its target outside, so a check of the path's
        // text alone would let it through.
        QVERIFY(QFile::link(web_.path() + "/secret.txt", web_.path() + "/site/escape.txt"));
        service_process::options o;
        o.pack = test_support::fixture_pack();
        // The extra origin is one the service is told to allow. A data row below uses it to show
        // that the session cookie still does not count from there.
        o.extra = {"--web-root", web_.path() + "/site", "--web-origin", "http://localhost:9"};
        service_ = std::make_unique<service_process>(o);
        QVERIFY2(service_->running(), qPrintable(service_->error()));
        QVERIFY(service_->add_user("alice", "alice-password"));
        QVERIFY(service_->add_user("bob", "bob-password"));
        // The address includes the port, which is known only once the service runs.
        own_ = service_->base().toLatin1();
    }

    void the_site_sign_in_sets_an_http_only_cookie_whose_digest_is_stored() {
        int status = 0;
        // A successful form answers with 303, which makes a browser fetch the next page with GET,
        // so a reload does not send the password again.
        const QByteArray set = sign_in_on_site("alice", "alice-password", &status);
        QCOMPARE(status, 303);
        QVERIFY2(set.startsWith("kelvano_session="), set.constData());
        for (const char *part : {"; Path=/", "; HttpOnly", "; SameSite=Strict", "; Max-Age="})
            QVERIFY2(set.contains(part), part);
        QVERIFY(!set.contains("Secure")); // plain HTTP on loopback
        const QByteArray id = id_of(set);
        QCOMPARE(id.size(), 64);
        // A second sign-in must get an id of its own, not the one already in use.
        QVERIFY(id_of(sign_in_on_site("alice", "alice-password")) != id);

        // The store holds the id's digest, never the id.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        // The test opens the service's SQLite file while the service runs, hence the read-only
        // option and a connection name of its own.
        db.setDatabaseName(QDir(service_->data_dir()).filePath("kelvano.sqlite"));
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT hash FROM tokens"));
        QStringList stored;
        while (q.next())
            stored << q.value(0).toString();
        QVERIFY(!stored.contains(QString::fromLatin1(id)));
        // What is stored is the SHA-256 of the id's text, written in hex. Hashing decoded bytes
        // instead of the text would not match.
        QVERIFY(stored.contains(
            QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex())));
        // Qt wants no query and no handle left on a connection when it is removed, so both are
        // replaced by empty ones before removeDatabase.
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("peek");

        // The site's page names the visitor.
        const http_answer page = http_.call(service_->base() + "/", "GET", {}, {{"Cookie", cookie_of(set)}});
        // The cookie alone is enough for the site's page. It needs no X-DV-Client header, unlike
        // the game's requests further down.
        QVERIFY(page.body.contains("<strong>alice</strong>"));
        QVERIFY(page.body.contains("/kelvano/play/kelvano.html"));
    }

    // The shared service speaks plain HTTP, where the cookie has no Secure attribute, so this test
    // needs a service with TLS.
    void over_tls_the_cookie_is_secure() {
        service_process::options o;
        o.pack = test_support::fixture_pack();
        o.tls = true;
        service_process tls(o);
        QVERIFY2(tls.running(), qPrintable(tls.error()));
        QVERIFY(tls.add_user("carol", "carol-password"));
        http_client https;
        https.manager.setCookieJar(new no_cookies);
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        // The service's own certificate is added to the known ones; the connection is still
        // checked and not merely accepted.
        conf.addCaCertificates(tls.certificate());
        https.tls = conf;
        const http_answer a = https.call(tls.account_url() + "?action=login", "POST",
                                         compact({{"username", "carol"}, {"password", "carol-password"}}),
                                         {{"X-DV-Client", "mirel"}, {"Origin", tls.base().toLatin1()}});
        // Secure is expected as the last attribute, so adding another one after it would break
        // this check.
        QVERIFY2(a.header("Set-Cookie").endsWith("; Secure"), a.header("Set-Cookie").constData());
        // The browser names the page https://HOST: a plain-HTTP origin is another one.
        const QByteArray cookie = cookie_of(a.header("Set-Cookie"));
        // The same cookie is used twice. Without an Origin header it counts, so the refusal that
        // follows comes from the origin and not from a bad session.
        QVERIFY(https
                    .call(tls.service_url() + "?action=me&pair=en-tr", "GET", {},
                          {{"Cookie", cookie}, {"X-DV-Client", "kelvano"}})
                    .json()
                    .value("ok")
                    .toBool());
        QCOMPARE(https
                     .call(tls.service_url() + "?action=me&pair=en-tr", "GET", {},
                           {{"Cookie", cookie},
                            {"X-DV-Client", "kelvano"},
                            {"Origin", "http" + tls.base().toLatin1().mid(5)}})
                     .json()
                     .value("error")
                     .toString(),
                 "login_required");
    }

    void refused_sign_ins_set_no_cookie_data() {
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        // An empty origin stands for the service's own, which is known only when the test runs.
        // This row fails on the password, while the two after it have the right password and fail
        // on the origin.
        QTest::addRow("wrong password") << QByteArray() << "nope-nope-nope" << 401;
        QTest::addRow("form of another site")
            << QByteArray("https://elsewhere.example") << "alice-password" << 403;
        // Browsers send the word null as the Origin of a sandboxed page, so it must not pass for a
        // missing header.
        QTest::addRow("sandboxed page") << QByteArray("null") << "alice-password" << 403;
    }
    void refused_sign_ins_set_no_cookie() {
        QFETCH(QByteArray, origin);
        QFETCH(QString, password);
        QFETCH(int, status);
        // The password is percent-encoded because the body is a form and not JSON.
        const QByteArray body = "username=alice&password=" + QUrl::toPercentEncoding(password);
        headers h{{"Content-Type", "application/x-www-form-urlencoded"}};
        h.append({"Origin", origin.isEmpty() ? own_ : origin});
        const http_answer a = http_.call(service_->base() + "/signin", "POST", body, h);
        QCOMPARE(a.status, status);
        // isNull means that the header is absent, where an empty value would still be a header.
        QVERIFY(a.header("Set-Cookie").isNull());
        // The refusal is a page for a person to read, with its message marked as an alert.
        QVERIFY(a.body.contains("role=\"alert\""));
    }

    void the_cookie_counts_only_for_the_games_own_requests_data() {
        QTest::addColumn<headers>("extra");
        QTest::addColumn<bool>("signed_in");
        // Browsers leave Origin out of a same-origin GET, so a missing one cannot be a reason to
        // refuse.
        QTest::addRow("game's header, no Origin") << headers{{"X-DV-Client", "kelvano"}} << true;
        QTest::addRow("game's header, own Origin")
            << headers{{"X-DV-Client", "kelvano"}, {"Sec-Fetch-Site", "same-origin"}} << true;
        // An image, a link or a form cannot add a header of its own, so the game's header shows
        // that a script made the request.
        QTest::addRow("no game header (image, link, form)") << headers{} << false;
        QTest::addRow("page of another site, even an allowed one")
            << headers{{"X-DV-Client", "kelvano"}, {"Origin", "http://localhost:9"}} << false;
        QTest::addRow("sandboxed page") << headers{{"X-DV-Client", "kelvano"}, {"Origin", "null"}} << false;
        QTest::addRow("fetch from another site")
            << headers{{"X-DV-Client", "kelvano"}, {"Sec-Fetch-Site", "cross-site"}} << false;
        // A sibling site counts as the same site for SameSite=Strict, so the browser would send
        // the cookie; the service has to refuse it by Sec-Fetch-Site.
        QTest::addRow("fetch from a sibling site")
            << headers{{"X-DV-Client", "kelvano"}, {"Sec-Fetch-Site", "same-site"}} << false;
    }
    void the_cookie_counts_only_for_the_games_own_requests() {
        QFETCH(headers, extra);
        QFETCH(bool, signed_in);
        // Signs in once for all rows, and also works when a single row is run alone.
        if (bob_.isEmpty()) bob_ = cookie_of(sign_in_on_site("bob", "bob-password"));
        const QByteArray cookie = bob_;
        headers h{{"Cookie", cookie}};
        h.append(extra);
        const http_answer a = me(h);
        // Every row sends the same valid cookie, so only the extra headers decide the outcome.
        QCOMPARE(a.json().value("ok").toBool(), signed_in);
        if (signed_in)
            QCOMPARE(a.json().value("user").toObject().value("username").toString(), "bob");
        else
            QCOMPARE(a.json().value("error").toString(), "login_required");
        // An action that changes the account follows the same rule.
        const http_answer round = http_.call(
            course("begin_round"), "POST",
            compact(
                {{"course", "tr"},
                 {"platform", "web"},
                 {"event_id", QString::fromLatin1(QCryptographicHash::hash(cookie + QTest::currentDataTag(),
                                                                           QCryptographicHash::Md5)
                                                      .toHex())}}),
            h);
        // The event id is a hash of the cookie and the row's name. Each row thus sends an event of
        // its own and cannot be answered as the repeat of another.
        QCOMPARE(round.json().value("ok").toBool(), signed_in);
        // Never credentials for another origin.
        QVERIFY(a.header("Access-Control-Allow-Credentials").isNull());
    }

    void the_game_on_the_page_signs_in_and_out_through_the_cookie() {
        const QJsonObject password{{"username", "alice"}, {"password", "alice-password"}};
        const QByteArray json = QJsonDocument(password).toJson(QJsonDocument::Compact);
        // The Origin header is the difference between the two kinds of client here: with it the
        // sign-in answers with a cookie, and without it, as in the native game below, with a
        // token.
        const headers game{{"X-DV-Client", "mirel"}, {"Origin", own_}};
        const http_answer login = http_.call(account("login"), "POST", json, game);
        QVERIFY(login.json().value("ok").toBool());
        // The cookie is HttpOnly, which would be pointless if the same reply handed the token to
        // the script.
        QVERIFY2(!login.json().contains("token"), login.body.constData()); // kept from the page's script
        const QByteArray set = login.header("Set-Cookie");
        QVERIFY(set.contains("; HttpOnly"));
        // The requests for course data name another client than the sign-in does, and carry no
        // Origin, as a browser's own GET would.
        const headers signed_in{{"Cookie", cookie_of(set)}, {"X-DV-Client", "kelvano"}};
        QCOMPARE(me(signed_in).json().value("user").toObject().value("username").toString(), "alice");

        // The native game keeps its token and gets no cookie.
        const http_answer native = http_.call(account("login"), "POST", json, {{"X-DV-Client", "mirel"}});
        QCOMPARE(native.json().value("token").toString().size(), 64);
        QVERIFY(native.header("Set-Cookie").isNull());

        // Sign-out ends the session in the store and in the browser.
        const http_answer out =
            http_.call(account("logout"), "POST", "{}",
                       {{"Cookie", cookie_of(set)}, {"X-DV-Client", "mirel"}, {"Origin", own_}});
        QVERIFY(out.json().value("ok").toBool());
        // An empty value together with Max-Age=0 makes the browser drop its cookie at once.
        QVERIFY(out.header("Set-Cookie").startsWith("kelvano_session=;"));
        QVERIFY(out.header("Set-Cookie").contains("Max-Age=0"));
        // The old cookie is sent once more by hand, so this refusal comes from the store and not
        // from a browser that has forgotten it.
        QCOMPARE(me(signed_in).json().value("error").toString(), "login_required");
        // The native session is another one and stays.
        QVERIFY(http_.get(course("me"), native.json().value("token").toString()).value("ok").toBool());
    }

    void the_site_sign_out_form_ends_the_session_only_from_the_page() {
        // A fresh session and not bob_, because it is ended here while the data rows go on using
        // the shared one.
        const QByteArray cookie = cookie_of(sign_in_on_site("bob", "bob-password"));
        const headers game{{"Cookie", cookie}, {"X-DV-Client", "kelvano"}};
        const headers form{{"Cookie", cookie}, {"Content-Type", "application/x-www-form-urlencoded"}};
        // The foreign origin is tried first: after its 403 the session must still work, which
        // could not be seen once the real sign-out had ended it.
        http_answer other = http_.call(
            service_->base() + "/signout", "POST", {},
            headers(form) << std::pair<QByteArray, QByteArray>{"Origin", "https://elsewhere.example"});
        QCOMPARE(other.status, 403);
        QVERIFY(me(game).json().value("ok").toBool());
        const http_answer out =
            http_.call(service_->base() + "/signout", "POST", {},
                       headers(form) << std::pair<QByteArray, QByteArray>{"Origin", own_});
        // The form answers with a redirect as the sign-in does, and its cookie tells the browser
        // to forget the session.
        QCOMPARE(out.status, 303);
        QVERIFY(out.header("Set-Cookie").contains("Max-Age=0"));
        QCOMPARE(me(game).json().value("error").toString(), "login_required");
    }

    void the_web_build_is_served_from_its_folder_only() {
        const QString base = service_->base() + "/kelvano/play/";
        // The bare folder address gives the game's page.
        const http_answer page = http_.call(base, "GET");
        QCOMPARE(page.status, 200);
        QCOMPARE(page.header("Content-Type"), QByteArray("text/html; charset=utf-8"));
        QVERIFY(page.body.contains("<title>game</title>"));
        const http_answer br =
            http_.call(base + "kelvano.wasm", "GET", {}, {{"Accept-Encoding", "gzip, deflate, br"}});
        // The type is that of the plain file; the compression is told in Content-Encoding alone.
        QCOMPARE(br.header("Content-Type"), QByteArray("application/wasm"));
        QCOMPARE(br.header("Content-Encoding"), QByteArray("br"));
        // Accept-Encoding was set by hand, and Qt then leaves the body undecoded, so the stored
        // bytes arrive as they are even though they are not real brotli.
        QCOMPARE(br.body, QByteArray("stored brotli"));
        // q=0 means that the client refuses this encoding, so finding "br" somewhere in the header
        // is not enough to send the stored copy.
        const http_answer plain =
            http_.call(base + "kelvano.wasm", "GET", {}, {{"Accept-Encoding", "gzip, br;q=0"}});
        QVERIFY(plain.header("Content-Encoding").isNull());
        QCOMPARE(plain.body, QByteArray("\0asm plain", 10));
        // The page exists but answers only to reading: POST gets the same 404 as a missing file.
        QCOMPARE(http_.call(base + "kelvano.html", "POST", "{}").status, 404);
        // Dots, percent-encoded dots, a link out of the folder, a hidden name and a missing file
        // all give 404, so the reply does not tell which of them exist.
        for (const QByteArray path :
             {"/kelvano/play/../../secret.txt", "/kelvano/play/%2e%2e/%2E%2E/secret.txt",
              "/kelvano/play/escape.txt", "/kelvano/play/.hidden", "/kelvano/play/nothing.js"})
            QVERIFY2(raw_get(service_->port(), path).contains(" 404 "), path.constData());
        // The game's exit lands on the site's page.
        QVERIFY(http_.call(service_->base() + "/kelvano/", "GET").body.contains("action=\"/signin\""));
    }

    void a_web_root_path_never_leaves_the_folder_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("found"); // file name under the root, or empty
        // An empty path means the folder itself and finds the game's page.
        QTest::addRow("folder") << ""
                                << "kelvano.html";
        QTest::addRow("page") << "kelvano.html"
                              << "kelvano.html";
        QTest::addRow("up") << "../secret.txt"
                            << "";
        // This one would end up inside the folder again, yet it is refused: ".." is not resolved,
        // it is turned down.
        QTest::addRow("up inside") << "x/../kelvano.html"
                                   << "";
        QTest::addRow("absolute") << "/etc/passwd"
                                  << "";
        QTest::addRow("link out") << "escape.txt"
                                  << "";
        QTest::addRow("empty part") << "a//b"
                                    << "";
        // A backslash parts folders on Windows, so this spelling of the way up is tried too.
        QTest::addRow("backslash") << "..\\secret.txt"
                                   << "";
        QTest::addRow("missing") << "kelvano.js"
                                 << "";
    }
    // Calls the lookup directly, with no HTTP parsing before it to tidy the path. It uses the
    // files and the link that initTestCase made.
    void a_web_root_path_never_leaves_the_folder() {
        QFETCH(QString, path);
        QFETCH(QString, found);
        const auto f = service::web_root::find(web_.path() + "/site", path, {});
        // An empty found column means that the lookup must give nothing at all, not a path that
        // fails later.
        QCOMPARE(f.has_value(), !found.isEmpty());
        if (f) QCOMPARE(QFileInfo(f->path).fileName(), found);
    }
};

QTEST_GUILESS_MAIN(test_site_session)
#include "test_site_session.moc"
