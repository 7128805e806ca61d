// Run modes, the save folder table, web origins and the export probe.
#include "app/startup.h"
#include "content/content.h"
#include "content/module_manager.h"
#include "kelvano_config.h"
#include "platform/resource_tree.h"
#include "tests/support/test_support.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <unistd.h>

class test_startup : public QObject {
    Q_OBJECT
    platform::host host_of(platform::kind kind, const QStringList &args = {}) {
        platform::host h;
        h.kind = kind;
        h.resource_root = "/proj/res";
        h.executable_dir = "/opt/kelvano";
        h.user_data_dir = "/home/u/.local/share/kelvano";
        h.arguments = args;
        return h;
    }

  private slots:
    void arguments() {
        const auto o = startup::parse({"--qa-dir=/a", "--other", "--qa-dir=/b"});
        QVERIFY(o.qa_mode);
        QVERIFY(!o.export_probe);
        QCOMPARE(o.qa_dir, QStringLiteral("/b"));
        QVERIFY(startup::parse({"--qa-export-probe"}).export_probe);
        QVERIFY(!startup::parse({"--qa-export-probe=1"}).export_probe);
        QCOMPARE(startup::parse({}).qa_mode, kelvano_config::qa);
        // QA runs stay offline, windowed and without updater.
        QVERIFY(!startup::online_enabled(o));
        QVERIFY(!startup::full_screen_at_start(host_of(platform::kind::desktop), o));
        QVERIFY(!startup::wants_updater(host_of(platform::kind::android), o));
        if (!kelvano_config::qa) {
            QVERIFY(startup::full_screen_at_start(host_of(platform::kind::desktop), startup::parse({})));
            QVERIFY(!startup::full_screen_at_start(host_of(platform::kind::web), startup::parse({})));
            QVERIFY(startup::wants_updater(host_of(platform::kind::android), startup::parse({})));
            QVERIFY(!startup::wants_updater(host_of(platform::kind::desktop), startup::parse({})));
        }
    }

    void qa_service_only_in_qa_builds() {
        const QStringList args{"--qa-dir=/a", "--qa-service=http://127.0.0.1:8443"};
        QCOMPARE(startup::parse(args, true).qa_service, QStringLiteral("http://127.0.0.1:8443"));
        // A released build takes no service from its command line.
        QVERIFY(startup::parse(args, false).qa_service.isEmpty());
        const auto to = startup::loopback_addresses("http://127.0.0.1:8443");
        QVERIFY(to);
        QCOMPARE(to->account, QStringLiteral("http://127.0.0.1:8443/api/index.php"));
        QCOMPARE(to->course, QStringLiteral("http://127.0.0.1:8443/kelvano/api/index.php"));
        for (const char *bad : {"http://localhost:8443", "http://127.0.0.1:8443/", "http://127.0.0.1", "http://127.0.0.1:99999"})
            QVERIFY2(!startup::loopback_addresses(bad), bad);
        // The build setting switches the service on, except in a QA run.
        QVERIFY(startup::online_enabled(startup::parse({}, false), true));
        QVERIFY(!startup::online_enabled(startup::parse({}, false), false));
        QVERIFY(!startup::online_enabled(startup::parse(args, false), true));
    }

    void save_folder_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("folder");
        QTest::addRow("development") << int(platform::kind::development) << QStringList() << "/proj/Kayitlar";
        QTest::addRow("desktop") << int(platform::kind::desktop) << QStringList() << "/opt/kelvano/Kayitlar-en-tr";
        QTest::addRow("installed desktop") << -1 << QStringList() << "/home/u/.local/share/kelvano/Kayitlar-en-tr";
        QTest::addRow("installed with qa dir") << -1 << QStringList{"--qa-dir=/tmp/qa"} << "/tmp/qa";
        QTest::addRow("android") << int(platform::kind::android) << QStringList() << "/home/u/.local/share/kelvano/Kayitlar-en-tr";
        QTest::addRow("web") << int(platform::kind::web) << QStringList() << "/home/u/.local/share/kelvano/Kayitlar-en-tr";
        QTest::addRow("android with qa dir") << int(platform::kind::android) << QStringList{"--qa-dir=/tmp/qa"} << "/tmp/qa";
        QTest::addRow("last qa dir wins") << int(platform::kind::desktop) << QStringList{"--qa-dir=/tmp/a", "--qa-dir=/tmp/b"} << "/tmp/b";
    }
    void save_folder() {
        QFETCH(int, kind);
        QFETCH(QStringList, args);
        QFETCH(QString, folder);
        // -1: a desktop build whose executable's folder is not its own to write (/usr/bin)
        platform::host h = host_of(kind < 0 ? platform::kind::desktop : platform::kind(kind), args);
        h.portable = kind >= 0;
        QCOMPARE(startup::save_folder(h, startup::parse(args)), folder);
    }

    // The same table, with the host found on disk: where the executable lives decides.
    void save_folder_of_a_detected_host_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("beside");
        QTest::addRow("portable copy, writable folder") << "portable" << true;
        QTest::addRow("portable copy, read-only folder") << "read-only" << false;
        QTest::addRow("system install (bin/ and share/kelvano/)") << "system" << false;
    }
    void save_folder_of_a_detected_host() {
        QFETCH(QString, layout);
        QFETCH(bool, beside);
        QTemporaryDir root, data;
        const QByteArray old_data = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        QString exe_dir = root.path() + "/opt";
        const QString own_dir = exe_dir;
        QDir().mkpath(exe_dir + "/res");
        if (layout == "system") {
            exe_dir = root.path() + "/usr/bin";
            QDir().mkpath(exe_dir);
            QDir().mkpath(root.path() + "/usr/share/kelvano/res");
        } else if (layout == "read-only") {
            // Root writes through permission bits; /proc takes no new file from anyone.
            if (geteuid() == 0) exe_dir = "/proc";
            else QVERIFY(QFile::setPermissions(exe_dir, QFile::ReadOwner | QFile::ExeOwner));
        }
        const platform::host h = platform::detect_desktop(exe_dir + "/kelvano", {});
        QFile::setPermissions(own_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (old_data.isNull()) qunsetenv("XDG_DATA_HOME");
        else qputenv("XDG_DATA_HOME", old_data);
        QCOMPARE(h.kind, platform::kind::desktop);
        QCOMPARE(h.portable, beside);
        QCOMPARE(h.resource_root, layout == "system" ? root.path() + "/usr/share/kelvano/res" : exe_dir + "/res");
        QCOMPARE(startup::save_folder(h, startup::parse({})),
                 (beside ? exe_dir : data.path() + "/kelvano") + "/Kayitlar-en-tr");
        // The probe of a writable folder leaves nothing behind.
        if (layout == "portable") QCOMPARE(QDir(exe_dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"res"});
    }

    void web_origins() {
        const QString host = kelvano_config::service_host;
        const auto site = startup::site_addresses("https://www." + host);
        QVERIFY(site);
        QCOMPARE(site->account, "https://www." + host + "/api/index.php");
        QCOMPARE(site->course, "https://www." + host + "/kelvano/api/index.php");
        QVERIFY(startup::site_addresses("https://" + host));
        QVERIFY(!startup::site_addresses("http://" + host));
        QVERIFY(!startup::site_addresses("https://evil." + host));
        QVERIFY(!startup::site_addresses("https://" + host + ".evil.org"));

        QVERIFY(startup::session_qa_addresses(QJsonObject{{"origin", "http://127.0.0.1:8080"}}));
        QCOMPARE(startup::session_qa_addresses(QJsonObject{{"origin", "http://127.0.0.1:8080"}})->account,
                 QStringLiteral("http://127.0.0.1:8080/api/index.php"));
        QVERIFY(!startup::session_qa_addresses(QJsonObject{{"origin", "http://10.0.0.1:8080"}}));
        QVERIFY(!startup::session_qa_addresses(QJsonObject{{"origin", "https://127.0.0.1:8080"}}));
        QVERIFY(!startup::session_qa_addresses(QJsonObject{{"origin", "http://127.0.0.1:8080@evil.org"}}));
        QVERIFY(!startup::session_qa_addresses(QJsonValue("http://127.0.0.1:8080")));
        QVERIFY(!startup::session_qa_addresses(QJsonValue(QJsonValue::Undefined)));
    }

    void export_probe_without_folder() {
        test_support::sandbox game;
        QCOMPARE(startup::run_export_probe({"--qa-export-probe"}), 1);
    }

    void export_probe_without_module() {
        test_support::sandbox game;
        const QString dir = game.root() + "/qa/deeper";
        QCOMPARE(startup::run_export_probe({"--qa-export-probe", "--qa-dir=" + dir}), 1);
        const QJsonObject r =
            QJsonDocument::fromJson(test_support::read_file(dir + "/export-probe.json")).object();
        QCOMPARE(r.value("mounted").toBool(true), false);
        QCOMPARE(r.value("scenes").toBool(false), true);
        QCOMPARE(r.value("speech").toBool(false), true);
        QCOMPARE(r.value("ok").toBool(true), false);
        QCOMPARE(r.value("version").toString(), QString(kelvano_config::version));
        QVERIFY(!r.contains("lessons") && !r.contains("words") && !r.contains("quests"));
    }

    void export_probe_with_fixture_course() {
        test_support::sandbox game;
        game.install_fixture_catalog();
        game.install_native_pack();
        game.start();
        const QJsonObject r = startup::export_probe_report();
        QCOMPARE(r.value("mounted").toBool(), true);
        QCOMPARE(r.value("chapter_data").toBool(), true);
        QCOMPARE(r.value("speech").toBool(), true); // the fixture carries the seven samples
        QCOMPARE(r.value("scenes").toBool(), false);
        QCOMPARE(r.value("lessons").toInt(), 2);
        QCOMPARE(r.value("words").toInt(), 6);
        QCOMPARE(r.value("quests").toInt(), 4);
        QCOMPARE(r.value("ok").toBool(true), false);
    }

    void export_probe_report_not_writable() {
        test_support::sandbox game;
        test_support::write_file(game.root() + "/blocker", "file");
        QCOMPARE(startup::run_export_probe({"--qa-export-probe", "--qa-dir=" + game.root() + "/blocker"}), 1);
    }

    void export_probe_on_a_full_disk() {
        // The built game passes the probe; on a full disk its report is lost, and so is the pass.
        const QString build = QStringLiteral(KELVANO_BUILD_DIR);
        if (!QFile::exists(build + "/modules/en-tr.pck")) QSKIP("the build made no course pack");
        for (const bool full : {false, true}) {
            QTemporaryDir user, qa;
            platform::host h;
            h.kind = platform::kind::development;
            h.resource_root = build + "/res";
            h.executable_dir = build;
            h.user_data_dir = user.path();
            platform::set_current(h);
            module_manager::reset();
            resource_tree::init(h.resource_root);
            int status = -1;
            {
                std::optional<test_support::full_disk> disk;
                if (full) disk.emplace();
                status = startup::run_export_probe({"--qa-export-probe", "--qa-dir=" + qa.path()});
            }
            QCOMPARE(status, full ? 1 : 0);
            QCOMPARE(QFileInfo::exists(qa.filePath("export-probe.json")), !full);
            QVERIFY(QDir(qa.path()).entryList(QDir::Files | QDir::Hidden).size() == (full ? 0 : 1));
            resource_tree::shutdown();
            module_manager::reset();
            platform::set_current({});
        }
    }

    void start_notice() {
        QCOMPARE(startup::start_notice(true, "en", 1),
                 QStringLiteral("The save could not be read. A fresh session is open."));
        QCOMPARE(startup::start_notice(false, "tr", 1),
                 QStringLiteral("Çınar Meydanı'a hoş geldin. Yere tıkla, bir dükkânı keşfet."));
        // A restart in a later chapter names the square the learner is in, never chapter 1's.
        for (int chapter = 2; chapter <= 8; ++chapter) {
            for (const char *language : {"tr", "en"}) {
                const QString notice = startup::start_notice(false, language, chapter);
                QVERIFY2(notice.contains(content::name_for(chapter)), qPrintable(notice));
                QVERIFY2(!notice.contains(content::name_for(1)), qPrintable(notice));
            }
        }
        QCOMPARE(startup::start_notice(false, "en", 2),
                 "Welcome to " + content::name_for(2) + ". Click the ground and explore a shop.");
    }
};

QTEST_GUILESS_MAIN(test_startup)
#include "test_startup.moc"
