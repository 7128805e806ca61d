// Finding, verifying, mounting and downloading course packs.
#include "content/chapter_content.h"
#include "content/module_manager.h"
#include "kelvano_config.h"
#include "platform/resource_tree.h"
#include "tests/support/test_support.h"
#include "tools/packlib/zip_writer.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <unistd.h>

using test_support::read_file;
using test_support::write_file;

namespace {

// A one-answer HTTPS server on the loopback address with a throw-away certificate.
class pack_server : public QObject {
  public:
    // Tests set status, body and truncate before a request arrives; serve() reads them when it
    // answers, so they must not change while a download is running.
    int status = 200;
    QByteArray body;
    bool truncate = false; // announce the full length but close early
    // Counts answered requests, so a test can show that a refused address caused none: the count
    // is the same before and after install().
    int requests = 0;

    // Makes a key and a self-signed certificate in cert_dir with the openssl command, loads both
    // and listens. Gives false when openssl is absent, fails or takes over a minute, or when
    // listening fails. Call prefix() and client_tls() after this has succeeded, since the port and
    // the certificate are set here.
    bool start(const QString &cert_dir) {
        QProcess openssl;
        // -nodes leaves the key without a passphrase, so QSslKey can read it as it is. The
        // subjectAltName entry names the IP address because the client checks the certificate
        // against the host in the URL, which is 127.0.0.1.
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                  cert_dir + "/key.pem", "-out", cert_dir + "/cert.pem", "-days", "2",
                                  "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) return false;
        cert = QSslCertificate(read_file(cert_dir + "/cert.pem"));
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(cert);
        config.setPrivateKey(QSslKey(read_file(cert_dir + "/key.pem"), QSsl::Rsa));
        server.setSslConfiguration(config);
        // One signal can stand for several waiting connections, so the loop takes them until none
        // is left. QSslServer queues QSslSocket objects, which makes the static_cast valid.
        connect(&server, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (auto *socket = static_cast<QSslSocket *>(server.nextPendingConnection()))
                serve(socket);
        });
        return server.listen(QHostAddress::LocalHost);
    }
    QString prefix() const {
        return QString("https://127.0.0.1:%1/kelvano/modules/").arg(server.serverPort());
    }
    // Replaces the default authorities with this one certificate. Being self-signed, it would
    // otherwise fail verification in the client.
    QSslConfiguration client_tls() const {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setCaCertificates({cert});
        return c;
    }

  private:
    QSslServer server;
    QSslCertificate cert;

    void serve(QSslSocket *socket) {
        // A request may arrive in pieces. The shared buffer collects them over several readyRead
        // signals and lives as long as the connected lambda; the answer waits for the blank line
        // that ends the headers.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (!buffer->contains("\r\n\r\n")) return;
            ++requests;
            // Content-Length announces body.size() either way. With truncate on, a body of 1000
            // bytes is announced as 1000, but 500 are sent before the connection closes.
            const QByteArray sent = truncate ? body.left(body.size() / 2) : body;
            socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + sent);
            socket->flush();
            socket->disconnectFromHost();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    }
};

// Builds a catalog with one en-tr entry. The digest is taken from the given pack, so an altered
// pack still agrees with its own catalog. A negative bytes means the real size; install() passes a
// smaller one to test the download limit.
QByteArray catalog_for(const QByteArray &pack, const QString &url, qint64 bytes = -1) {
    const QString digest = QCryptographicHash::hash(pack, QCryptographicHash::Sha256).toHex();
    return QJsonDocument(QJsonObject{{"en-tr", QJsonObject{{"sha256", digest},
                                                           {"bytes", double(bytes < 0 ? pack.size() : bytes)},
                                                           {"url", url}}}})
        .toJson();
}

// The fixture course as a pack, with some of its files replaced.
QByteArray fixture_pack_with(const QString &name, const QByteArray &text) {
    const QString course = QStringLiteral(KELVANO_TEST_FIXTURES "/course/");
    zip_writer zip;
    zip.add("modules/en-tr/course.json", read_file(course + "course.json"));
    for (const QString &file : QDir(course + "data").entryList({"*.json"}, QDir::Files))
        zip.add("data/" + file, read_file(course + "data/" + file));
    // Comes last, after the fixture's own entry of the same path, and the tests count on the later
    // text being the one that is read. An empty name adds nothing and gives the plain fixture
    // course.
    if (!name.isEmpty()) zip.add(name, text);
    return zip.archive();
}

} // namespace

// A typical test lays out its files in a sandbox (a catalog, then packs in the native, shipped or
// per-user place), calls start() and then mount() or install(), and looks at the resource tree and
// the files left behind. Mounted packs and download settings are held outside this object, so a
// test that needs files makes its own sandbox first. The server is shared by the rows of
// install(), which set its fields anew each time.
class test_module_manager : public QObject {
    Q_OBJECT
    QTemporaryDir certs;
    pack_server server;

  private slots:
    // Runs once before the tests; if it fails, for example because openssl is missing, Qt Test
    // runs none of them.
    void initTestCase() { QVERIFY(server.start(certs.path())); }

    void catalog_must_be_an_object() {
        test_support::sandbox game;
        QVERIFY(module_manager::catalog().isEmpty());
        QVERIFY(!module_manager::mount());
        game.put_catalog("[1,2]");
        game.start();
        QVERIFY(module_manager::catalog().isEmpty());
        // A good pack now lies in the native place, but with an array for a catalog there is no
        // entry to check it against, so it stays unmounted.
        game.install_native_pack();
        QVERIFY(!module_manager::mount());
    }

    void asset_paths() {
        QCOMPARE(module_manager::asset("speech/x.mp3"), QStringLiteral("modules/en-tr/speech/x.mp3"));
    }

    void native_path_by_platform_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::addRow("development: above the resource tree")
            << int(platform::kind::development) << "/base/modules/en-tr.pck";
        // A portable copy has res/ beside the executable; a system install has share/kelvano/res.
        QTest::addRow("desktop: beside the resource tree")
            << int(platform::kind::desktop) << "/base/modules/en-tr.pck";
        QTest::addRow("android: beside the executable")
            << int(platform::kind::android) << "/opt/game/modules/en-tr.pck";
        QTest::addRow("web: the shipped pack where the page preloaded it")
            << int(platform::kind::web) << "/base/res/bundled/en-tr.pck";
    }
    void native_path_by_platform() {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        platform::host h;
        // The three folders differ, so the result tells which one was used: /base/res leads to
        // /base/modules for desktop and development and to /base/res/bundled on the web, while
        // Android starts from /opt/game. No file needs to exist, as the path is just worked out.
        h.kind = platform::kind(kind);
        h.resource_root = "/base/res";
        h.executable_dir = "/opt/game";
        h.user_data_dir = "/home/u/data";
        platform::set_current(h);
        QCOMPARE(module_manager::native_path("en-tr"), expected);
        // The host is shared state; the default one goes back so that later tests do not inherit
        // these invented folders.
        platform::set_current({});
    }

    void shipped_pack_is_copied_and_mounted() {
        test_support::sandbox game;
        game.install_fixture_catalog();
        game.install_shipped_pack();
        game.start();
        const QString user_pack = module_manager::user_pack_path("en-tr");
        // This cannot match the catalog digest, so mount() has to overwrite it with the shipped
        // pack.
        write_file(user_pack, "stale copy");
        QVERIFY(module_manager::mount());
        QCOMPARE(read_file(user_pack), read_file(test_support::fixture_pack()));
        QVERIFY(resource_tree::exists("modules/en-tr/course.json"));
        QCOMPARE(module_manager::data().value("pair").toString(), QStringLiteral("en-tr"));
    }

    // The web holds the resource tree in memory and the per-user folder in the browser's storage: a
    // copy there would hold the pack twice in memory and once more on every save.
    void web_mounts_the_shipped_pack_once_without_a_copy() {
        test_support::sandbox game(platform::kind::web);
        game.install_fixture_catalog();
        game.install_shipped_pack();
        game.start();
        QVERIFY(module_manager::mount());
        QCOMPARE(resource_tree::mounted_packs(), QStringList{game.res() + "/bundled/en-tr.pck"});
        QVERIFY(!QFileInfo::exists(module_manager::user_pack_path("en-tr")));
        QVERIFY(resource_tree::exists("modules/en-tr/course.json"));
        QVERIFY(module_manager::mount()); // again: the same single mount
        QCOMPARE(resource_tree::mounted_packs().size(), 1);
    }

    void matching_user_pack_is_not_copied_again() {
        test_support::sandbox game;
        game.install_fixture_catalog();
        game.install_shipped_pack();
        game.start();
        const QString user_pack = module_manager::user_pack_path("en-tr");
        write_file(user_pack, read_file(test_support::fixture_pack()));
        const QDateTime before = QFileInfo(user_pack).lastModified();
        // Without the pause a rewrite could carry the same timestamp and go unnoticed.
        QTest::qWait(20);
        QVERIFY(module_manager::mount());
        QCOMPARE(QFileInfo(user_pack).lastModified(), before);
    }

    void native_pack_comes_first() {
        test_support::sandbox game;
        game.install_fixture_catalog();
        game.install_native_pack();
        // Both places hold a valid pack, so the order of the candidates alone decides which is
        // mounted.
        write_file(module_manager::user_pack_path("en-tr"), read_file(test_support::fixture_pack()));
        game.start();
        QVERIFY(module_manager::mount());
        QCOMPARE(resource_tree::mounted_packs(), QStringList{module_manager::native_path("en-tr")});
    }

    // Each pack file is read whole once to be verified, whatever names lead to it.
    void every_pack_file_is_digested_once_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("user_copy");
        QTest::addColumn<int>("reads");
        QTest::addRow("web: one path for both") << int(platform::kind::web) << "none" << 1;
        QTest::addRow("desktop: the same file under two names")
            << int(platform::kind::development) << "link" << 1;
        // Three files hold the same bytes here, counting the shipped one, but the expected count
        // covers the native and per-user packs.
        QTest::addRow("desktop: two copies") << int(platform::kind::development) << "copy" << 2;
    }
    void every_pack_file_is_digested_once() {
        QFETCH(int, kind);
        QFETCH(QString, user_copy);
        QFETCH(int, reads);
        test_support::sandbox game{platform::kind(kind)};
        game.install_fixture_catalog();
        // With a shipped pack the per-user pack is checked as well as the native one.
        game.install_shipped_pack();
        game.start();
        const QString native = module_manager::native_path("en-tr");
        const QString user_pack = module_manager::user_pack_path("en-tr");
        QDir().mkpath(QFileInfo(native).absolutePath());
        write_file(native, read_file(test_support::fixture_pack()));
        QDir().mkpath(QFileInfo(user_pack).absolutePath());
        // A hard link gives one file two names, so comparing paths would not reveal that both are
        // the same; the check needs the file's identity.
        if (user_copy == "link") QCOMPARE(::link(qPrintable(native), qPrintable(user_pack)), 0);
        if (user_copy == "copy") QVERIFY(QFile::copy(native, user_pack));
        QVERIFY(module_manager::mount());
        QCOMPARE(module_manager::packs_digested(), reads);
    }

    // A later run takes the digest from the per-user folder while the file stays the same; a pack
    // changed since, even to the same size, is read again and refused.
    void digests_are_kept_across_runs() {
        test_support::sandbox game;
        game.install_fixture_catalog();
        game.install_native_pack();
        QThread::msleep(150); // a file changed just now is not vouched for
        game.start();
        QVERIFY(module_manager::mount());
        QCOMPARE(module_manager::packs_digested(), 1);
        // Shutdown followed by start plays the part of a new run: the digest count begins again at
        // zero, while the files in the sandbox remain.
        resource_tree::shutdown();
        game.start();
        QVERIFY(module_manager::mount());
        QCOMPARE(module_manager::packs_digested(), 0);
        QVERIFY(resource_tree::exists("modules/en-tr/course.json"));

        QByteArray damaged = read_file(test_support::fixture_pack());
        // XOR with a nonzero value is sure to change the byte, 0x00 to 0x55 for instance, and the
        // length stays the same, so size alone cannot reveal the damage.
        damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
        write_file(game.native_modules() + "/en-tr.pck", damaged);
        resource_tree::shutdown();
        game.start();
        QVERIFY(!module_manager::mount());
        QCOMPARE(module_manager::packs_digested(), 1);
        // Nor is a file written just after it was read vouched for: it is read on every start.
        resource_tree::shutdown();
        game.start();
        QVERIFY(!module_manager::mount());
        QCOMPARE(module_manager::packs_digested(), 1);
    }

    void damaged_packs_are_skipped() {
        test_support::sandbox game;
        game.install_fixture_catalog();
        QByteArray damaged = read_file(test_support::fixture_pack());
        damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
        write_file(game.native_modules() + "/en-tr.pck", damaged);
        // The native copy keeps its full length with one byte changed; this one is cut to 100
        // bytes. Both candidates fail, so nothing may be left mounted.
        write_file(module_manager::user_pack_path("en-tr"), damaged.left(100));
        game.start();
        QVERIFY(!module_manager::mount());
        QVERIFY(resource_tree::mounted_packs().isEmpty());
        QVERIFY(module_manager::data().isEmpty());
    }

    void pack_files_never_replace_the_program_files() {
        test_support::sandbox game;
        game.install_fixture_catalog();
        game.install_native_pack();
        game.put("data/chapter2.json", R"({"program": true})");
        game.start();
        QVERIFY(module_manager::mount());
        QCOMPARE(read_file(game.res() + "/data/chapter2.json"), QByteArray(R"({"program": true})"));
        QCOMPARE(resource_tree::read("data/chapter2.json"), QByteArray(R"({"program": true})"));
        // The clash is settled per file: chapter2.json comes from the program, while chapter3.json
        // from the pack is still reachable.
        QVERIFY(resource_tree::exists("data/chapter3.json"));
    }

    void course_for_another_pair_is_rejected() {
        test_support::sandbox game;
        game.install_fixture_catalog();
        // No pack is installed; the course file is put straight into the resource tree, so data()
        // has to check it without a successful mount(). The folder says en-tr and the file en-de,
        // which is enough to refuse it.
        game.put("modules/en-tr/course.json", R"({"pair": "en-de", "learning": "tr"})");
        game.start();
        QVERIFY(!module_manager::mount());
        QVERIFY(module_manager::data().isEmpty());
        QVERIFY(module_manager::data().isEmpty());
        game.put("modules/en-tr/course.json", "not json");
        QVERIFY(module_manager::data().isEmpty());
    }

    void unplayable_pack_is_not_mounted_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("playable");
        const QString course = "modules/en-tr/course.json";
        // Trailing spaces are legal JSON, so a padded file still parses and its size alone makes
        // it unplayable: "{}" plus the padding is two bytes over the limit.
        const QByteArray padding(qsizetype(kelvano_config::max_data_file_bytes), ' ');
        QTest::addRow("the fixture course as it is") << QString() << QByteArray() << true;
        QTest::addRow("empty course file") << course << QByteArray() << false;
        QTest::addRow("course file not JSON") << course << QByteArray("{\"pair\": ") << false;
        QTest::addRow("course file not an object") << course << QByteArray(R"(["en-tr"])") << false;
        // A course needs at least one lesson: a missing lessons object and an empty one are
        // refused alike.
        QTest::addRow("course without lessons")
            << course << QByteArray(R"({"pair": "en-tr", "learning": "tr"})") << false;
        QTest::addRow("course with no lesson")
            << course << QByteArray(R"({"pair": "en-tr", "lessons": {}})") << false;
        QTest::addRow("course past the size limit")
            << course << QByteArray(R"({"pair": "en-tr", "lessons": {"market": []}})") + padding << false;
        QTest::addRow("chapter file not JSON") << "data/chapter3.json" << QByteArray("{") << false;
        QTest::addRow("chapter file not an object") << "data/chapter2.json" << QByteArray("7") << false;
        QTest::addRow("chapter file past the size limit") << "data/chapter4.json"
                                                          << "{}" + padding << false;
        QTest::addRow("another chapter file, readable") << "data/chapter8.json" << QByteArray("{}") << true;
    }
    void unplayable_pack_is_not_mounted() {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(bool, playable);
        test_support::sandbox game;
        const QByteArray pack = fixture_pack_with(name, text);
        // Both candidates hold it: neither may be mounted, and the second is not read again.
        write_file(game.native_modules() + "/en-tr.pck", pack);
        write_file(module_manager::user_pack_path("en-tr"), pack);
        // The catalog is made from the altered pack, so size and digest agree and the contents are
        // the one ground left for refusal.
        game.put_catalog(catalog_for(pack, module_manager::download_prefix() + "en-tr.pck"));
        game.start();
        QCOMPARE(module_manager::mount(), playable);
        QCOMPARE(module_manager::course_loaded(), playable);
        QCOMPARE(module_manager::data().isEmpty(), !playable);
        QCOMPARE(module_manager::mount(), playable);
        if (!playable) {
            // A refused pack leaves nothing in the tree: neither its course file nor its chapter
            // files may be found.
            QVERIFY(resource_tree::mounted_packs().isEmpty());
            QVERIFY(!resource_tree::exists("modules/en-tr/course.json"));
            QVERIFY(chapter_content::data(2).isEmpty());
        } else {
            QCOMPARE(resource_tree::mounted_packs().size(), 1);
            QVERIFY(!chapter_content::data(2).isEmpty());
        }
    }

    void broken_shipped_pack_is_not_copied() {
        test_support::sandbox game;
        game.install_fixture_catalog();
        QByteArray damaged = read_file(test_support::fixture_pack());
        damaged[damaged.size() / 3] = char(damaged[damaged.size() / 3] ^ 0x55);
        game.put("bundled/en-tr.pck", damaged);
        game.start();
        QVERIFY(!module_manager::mount());
        // The shipped pack is checked before it is copied, so no per-user file appears.
        QVERIFY(!QFileInfo::exists(module_manager::user_pack_path("en-tr")));
        // A damaged per-user copy is not replaced by the damaged shipped one either.
        write_file(module_manager::user_pack_path("en-tr"), "old");
        QVERIFY(!module_manager::mount());
        QCOMPARE(read_file(module_manager::user_pack_path("en-tr")), QByteArray("old"));
    }

    void install_data() {
        QTest::addColumn<QString>("case_name");
        // These names select the branches in install() and have to match them exactly.
        QTest::addRow("success") << "success";
        QTest::addRow("plain http address") << "http";
        QTest::addRow("address outside the prefix") << "outside";
        QTest::addRow("status 404") << "404";
        QTest::addRow("digest mismatch") << "digest";
        QTest::addRow("body over the limit") << "too_large";
        QTest::addRow("body exactly at the limit") << "at_limit";
        QTest::addRow("truncated body") << "truncated";
    }
    void install() {
        QFETCH(QString, case_name);
        test_support::sandbox game;
        module_manager::set_download_prefix(server.prefix());
        module_manager::set_tls_configuration(server.client_tls());
        const QByteArray pack = read_file(test_support::fixture_pack());
        QString url = server.prefix() + "en-tr.pck";
        server.status = 200;
        server.body = pack;
        server.truncate = false;
        qint64 bytes = pack.size();
        bool expected = false;
        // A failing branch breaks one thing, so the refusal can be laid to it. "http" and
        // "outside" keep host and port and alter the scheme or the path. "digest" sends one byte
        // too many, well within the allowance of 1024, so the digest is what fails. "too_large"
        // states the size less 1025, which puts the limit one byte below the real body.
        if (case_name == "success")
            expected = true;
        else if (case_name == "http")
            url.replace("https://", "http://");
        else if (case_name == "outside")
            url = QString("https://127.0.0.1:%1/other/en-tr.pck").arg(QUrl(server.prefix()).port());
        else if (case_name == "404")
            server.status = 404;
        else if (case_name == "digest")
            server.body = pack + "x";
        else if (case_name == "too_large")
            bytes = pack.size() - 1025;
        else if (case_name == "at_limit") {
            // The catalog understates the size by exactly the allowance: still accepted.
            bytes = pack.size() - 1024;
            expected = true;
        } else if (case_name == "truncated")
            server.truncate = true;
        game.put_catalog(catalog_for(pack, url, bytes));
        game.start();
        // Repeated after start(), so that install() runs with the loopback prefix and its
        // certificate even if start() sets its own.
        module_manager::set_download_prefix(server.prefix());
        module_manager::set_tls_configuration(server.client_tls());
        const int requests_before = server.requests;

        QObject host;
        // The server lives in this same thread. waitFor() runs an event loop until the coroutine
        // ends, and that loop is what lets the server answer; a plain blocking wait would hang.
        const bool ok = QCoro::waitFor(module_manager::install(&host, "en-tr"));
        QCOMPARE(ok, expected);
        // An address that fails the prefix check must be turned down before a request goes out.
        if (case_name == "http" || case_name == "outside") QCOMPARE(server.requests, requests_before);
        if (expected) {
            QVERIFY(resource_tree::exists("modules/en-tr/course.json"));
            QCOMPARE(read_file(module_manager::user_pack_path("en-tr")), pack);
            QVERIFY(!QFileInfo::exists(module_manager::download_path("en-tr")));
        } else {
            QVERIFY(!resource_tree::exists("modules/en-tr/course.json"));
            // No partial or wrong body may reach the per-user path, where a later mount() would
            // look for a pack.
            QVERIFY(!QFileInfo::exists(module_manager::user_pack_path("en-tr")));
        }
    }

    void lesson_order_follows_the_file() {
        test_support::sandbox game;
        game.put_catalog(R"({"en-tr": {"sha256": "0", "bytes": 1, "url": ""}})");
        game.put(
            "modules/en-tr/course.json",
            R"({"pair": "en-tr", "note": {"lessons": {"x": []}}, "lessons": {"zeta": [], "alpha": [{"a": {"b": 1}}], "mid": []},)"
            R"( "quests": {"q\u00e7": {"source": "x"}, "b": {}}, "venues": "not an object"})");
        game.start();
        QCOMPARE(module_manager::lesson_order(), QStringList({"zeta", "alpha", "mid"}));
        QCOMPARE(module_manager::key_order("quests"), QStringList({"qç", "b"}));
        // A value that is not an object has no keys, so the list is empty.
        QVERIFY(module_manager::key_order("venues").isEmpty());
    }
};

// Gives the tests a QCoreApplication, and so an event loop, without needing a display.
QTEST_GUILESS_MAIN(test_module_manager)
#include "test_module_manager.moc"
