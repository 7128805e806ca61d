// The platform host, the resource tree with mounted packs, and the zip writer behind the packs.
#include "platform/durable_file.h"
#include "platform/platform.h"
#include "platform/resource_tree.h"
#include "tests/support/test_support.h"
#include "tools/packlib/zip_writer.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using test_support::write_file;

class test_platform : public QObject {
    Q_OBJECT
  private slots:
    void detects_the_build_tree() {
        QTemporaryDir dir;
        const auto shipped = platform::detect_desktop(dir.path() + "/kelvano", {"--x"});
        QCOMPARE(shipped.kind, platform::kind::desktop);
        QCOMPARE(shipped.resource_root, dir.path() + "/res");
        QCOMPARE(shipped.arguments, QStringList{"--x"});
        QVERIFY(!shipped.user_data_dir.isEmpty());
        write_file(dir.path() + "/CMakeCache.txt", "");
        QCOMPARE(platform::detect_desktop(dir.path() + "/kelvano", {}).kind, platform::kind::development);
    }

    void packs_mount_after_the_program_files() {
        QTemporaryDir dir;
        write_file(dir.path() + "/res/data/a.txt", "program");
        zip_writer zip;
        zip.add("data/a.txt", "pack");
        zip.add("data/b.txt", QByteArray(5000, 'b'));
        zip.add("speech/ç.mp3", "ID3");
        QVERIFY(zip.write(dir.path() + "/one.pck"));
        QVERIFY(resource_tree::init(dir.path() + "/res"));
        QVERIFY(!resource_tree::exists("data/b.txt"));
        QVERIFY(resource_tree::mount_pack(dir.path() + "/one.pck"));
        QCOMPARE(resource_tree::read("data/a.txt"), QByteArray("program"));
        QCOMPARE(resource_tree::read("data/b.txt"), QByteArray(5000, 'b'));
        QCOMPARE(resource_tree::read("/speech/ç.mp3"), QByteArray("ID3"));
        QCOMPARE(resource_tree::list("data"), QStringList({"a.txt", "b.txt"}));
        bool ok = true;
        QVERIFY(resource_tree::read("data/missing.txt", &ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(!resource_tree::exists("data")); // folders are not files
        write_file(dir.path() + "/broken.pck", "not a zip");
        QVERIFY(!resource_tree::mount_pack(dir.path() + "/broken.pck"));
        resource_tree::shutdown();
    }

    void reads_are_bounded() {
        QTemporaryDir dir;
        write_file(dir.path() + "/res/data/small.json", R"({"a": 1})");
        zip_writer zip;
        // 64 MiB of spaces deflate to a small pack: the length comes from the pack's directory.
        zip.add("data/huge.json", "{}" + QByteArray(64 << 20, ' '));
        zip.add("data/list.json", "[1]");
        QVERIFY(zip.write(dir.path() + "/one.pck"));
        QVERIFY(QFileInfo(dir.path() + "/one.pck").size() < (1 << 20));
        QVERIFY(resource_tree::init(dir.path() + "/res"));
        QVERIFY(resource_tree::mount_pack(dir.path() + "/one.pck"));

        resource_tree::read_status status;
        QVERIFY(resource_tree::read_limited("data/huge.json", 1 << 20, &status).isEmpty());
        QCOMPARE(status, resource_tree::read_status::too_large);
        QCOMPARE(resource_tree::read_limited("data/small.json", 8, &status), QByteArray(R"({"a": 1})"));
        QCOMPARE(status, resource_tree::read_status::ok);
        QVERIFY(resource_tree::read_limited("data/small.json", 7, &status).isEmpty());
        QCOMPARE(status, resource_tree::read_status::too_large);
        resource_tree::read_limited("data/none.json", 8, &status);
        QCOMPARE(status, resource_tree::read_status::missing);

        const auto huge = resource_tree::read_json_object("data/huge.json");
        QCOMPARE(huge.status, resource_tree::read_status::too_large);
        QVERIFY(!huge.parsed);
        QVERIFY(!resource_tree::read_json_object("data/list.json").parsed);
        QCOMPARE(resource_tree::read_json_object("data/small.json").object.value("a").toInt(), 1);

        QVERIFY(resource_tree::unmount_pack(dir.path() + "/one.pck"));
        QVERIFY(!resource_tree::exists("data/list.json"));
        QVERIFY(resource_tree::mounted_packs().isEmpty());
        resource_tree::shutdown();
    }

    void durable_read_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("readable");
        QTest::addRow("regular file") << "file" << true;
        QTest::addRow("link to a regular file") << "link" << true;
        QTest::addRow("missing") << "missing" << false;
        QTest::addRow("FIFO without a writer") << "fifo" << false;
        QTest::addRow("folder") << "folder" << false;
    }
    void durable_read() {
        QFETCH(QString, kind);
        QFETCH(bool, readable);
        QTemporaryDir dir;
        const QString path = dir.filePath("queue.json");
        write_file(dir.filePath("real.json"), "[1]");
        if (kind == "file") write_file(path, "[1]");
        else if (kind == "link") QVERIFY(QFile::link(dir.filePath("real.json"), path));
        else if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else if (kind == "folder") QVERIFY(QDir().mkpath(path));
        // A plain open of a FIFO with no writer would wait for ever.
        const std::optional<QByteArray> text = durable_file::read(path);
        QCOMPARE(text.has_value(), readable);
        if (readable) QCOMPARE(*text, QByteArray("[1]"));
    }

    void durable_write_never_follows_a_link() {
        QTemporaryDir dir;
        const QString path = dir.filePath("save.json");
        write_file(dir.filePath("elsewhere"), "keep");
        QVERIFY(QFile::link(dir.filePath("elsewhere"), path + ".tmp"));
        QVERIFY(durable_file::write(path, "new"));
        QCOMPARE(test_support::read_file(dir.filePath("elsewhere")), QByteArray("keep"));
        QCOMPARE(test_support::read_file(path), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(path + ".tmp"));
        // A failed rename (a folder in the way) leaves no temporary file either.
        QVERIFY(QDir().mkpath(dir.filePath("folder.json")));
        QVERIFY(!durable_file::write(dir.filePath("folder.json"), "x"));
        QVERIFY(!QFileInfo::exists(dir.filePath("folder.json.tmp")));
    }

    void zip_is_deterministic() {
        zip_writer a, b;
        a.add("z.json", "{}");
        a.add("a.mp3", "x");
        b.add("a.mp3", "x");
        b.add("z.json", "{}");
        QCOMPARE(a.archive(), b.archive());
    }
};

QTEST_GUILESS_MAIN(test_platform)
#include "test_platform.moc"
