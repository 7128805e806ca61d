// The platform host, the resource tree with mounted packs, and the zip writer behind the packs.
#include "platform/durable_file.h"
#include "platform/android_bridge.h"
#include "platform/key_position.h"
#include "platform/platform.h"
#include "platform/resource_tree.h"
#include "platform/web_bridge.h"
#include "tests/support/test_support.h"
#include "tools/packlib/zip_writer.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using test_support::write_file;

// Exercises the platform layer through its public calls, with real files in a temporary folder
// that belongs to one test. The resource tree is shared static state, so a test that uses it runs
// init, then mount_pack, then reads, and ends with shutdown before the next test sets up its own
// root. Packs are built on the spot by the zip writer, so writer and reader are checked against
// each other. Table-driven tests take their rows from the matching _data slot. Key lookups run
// against fake web and Android bridges, so no browser or device is needed.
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
        // An empty file is enough: its presence beside the program is what turns the same path
        // from desktop into development.
        write_file(dir.path() + "/CMakeCache.txt", "");
        QCOMPARE(platform::detect_desktop(dir.path() + "/kelvano", {}).kind, platform::kind::development);
    }

    void packs_mount_after_the_program_files() {
        QTemporaryDir dir;
        write_file(dir.path() + "/res/data/a.txt", "program");
        zip_writer zip;
        // The same name exists in the program's folder with other bytes, so the read below shows
        // which source wins.
        zip.add("data/a.txt", "pack");
        zip.add("data/b.txt", QByteArray(5000, 'b'));
        zip.add("speech/ç.mp3", "ID3");
        QVERIFY(zip.write(dir.path() + "/one.pck"));
        QVERIFY(resource_tree::init(dir.path() + "/res"));
        // Checked before mounting, so the later successful read can only come from the pack.
        QVERIFY(!resource_tree::exists("data/b.txt"));
        QVERIFY(resource_tree::mount_pack(dir.path() + "/one.pck"));
        QCOMPARE(resource_tree::read("data/a.txt"), QByteArray("program"));
        QCOMPARE(resource_tree::read("data/b.txt"), QByteArray(5000, 'b'));
        // Added without a leading slash and read with one: both spellings reach the same entry,
        // and the non-ASCII name survives the zip.
        QCOMPARE(resource_tree::read("/speech/ç.mp3"), QByteArray("ID3"));
        QCOMPARE(resource_tree::list("data"), QStringList({"a.txt", "b.txt"}));
        // Starts as true so that the check below proves the failed read wrote to it.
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
        // The pack stays under 1 MiB while its entry unpacks to 64 MiB and 2 bytes, so a look at
        // the pack's own size could not catch it.
        QVERIFY(QFileInfo(dir.path() + "/one.pck").size() < (1 << 20));
        QVERIFY(resource_tree::init(dir.path() + "/res"));
        QVERIFY(resource_tree::mount_pack(dir.path() + "/one.pck"));

        resource_tree::read_status status;
        QVERIFY(resource_tree::read_limited("data/huge.json", 1 << 20, &status).isEmpty());
        QCOMPARE(status, resource_tree::read_status::too_large);
        // The text is exactly 8 bytes long, so the limit is inclusive: 8 returns it whole, and 7
        // gives nothing at all rather than the first 7 bytes.
        QCOMPARE(resource_tree::read_limited("data/small.json", 8, &status), QByteArray(R"({"a": 1})"));
        QCOMPARE(status, resource_tree::read_status::ok);
        QVERIFY(resource_tree::read_limited("data/small.json", 7, &status).isEmpty());
        QCOMPARE(status, resource_tree::read_status::too_large);
        // The returned bytes are ignored here; an empty result alone could not tell a missing file
        // from one over the limit, the status does.
        resource_tree::read_limited("data/none.json", 8, &status);
        QCOMPARE(status, resource_tree::read_status::missing);

        // Takes no limit from the caller, so the bound is its own. Braces followed by spaces are
        // valid JSON, which leaves the size as the reason for failing.
        const auto huge = resource_tree::read_json_object("data/huge.json");
        QCOMPARE(huge.status, resource_tree::read_status::too_large);
        QVERIFY(!huge.parsed);
        // Valid JSON, but an array at the top: parsed is true for objects only.
        QVERIFY(!resource_tree::read_json_object("data/list.json").parsed);
        QCOMPARE(resource_tree::read_json_object("data/small.json").object.value("a").toInt(), 1);

        // A pack is unmounted by the path it was mounted with, and its entries disappear with it.
        QVERIFY(resource_tree::unmount_pack(dir.path() + "/one.pck"));
        QVERIFY(!resource_tree::exists("data/list.json"));
        QVERIFY(resource_tree::mounted_packs().isEmpty());
        resource_tree::shutdown();
    }

    // A pack's directory of many entries and entries larger than a read's buffer come back whole; a
    // pack cut short, a missing one and a folder are refused.
    void many_entries_and_large_ones_read_back_whole() {
        QTemporaryDir dir;
        zip_writer zip;
        QByteArray big(300 << 10, Qt::Uninitialized); // stored: read past any buffer
        for (int i = 0; i < big.size(); ++i)
            big[i] = char((i * 7919) >> 3);
        zip.add("speech/big.mp3", big);
        // Names and contents vary in length so that a wrong offset shows up. Entry 38 is
        // speech/line_38_x.mp3 (38 % 37 = 1 letter x) and holds "38" 39 times.
        for (int i = 0; i < 600; ++i)
            zip.add(QStringLiteral("speech/line_%1_%2.mp3").arg(i).arg(QString(i % 37, QLatin1Char('x'))),
                    QByteArray::number(i).repeated(1 + i % 50));
        QVERIFY(zip.write(dir.path() + "/many.pck"));
        QVERIFY(resource_tree::init(dir.path() + "/res"));
        QVERIFY(resource_tree::mount_pack(dir.path() + "/many.pck"));
        // The 600 lines plus big.mp3.
        QCOMPARE(resource_tree::list("speech").size(), 601);
        // Every seventh entry is enough: 7 shares no factor with 37 or 50, so the 86 samples still
        // meet each name padding and each repeat count.
        for (int i = 0; i < 600; i += 7)
            QCOMPARE(
                resource_tree::read(
                    QStringLiteral("speech/line_%1_%2.mp3").arg(i).arg(QString(i % 37, QLatin1Char('x')))),
                QByteArray::number(i).repeated(1 + i % 50));
        QCOMPARE(resource_tree::read("speech/big.mp3"), big);
        QVERIFY(resource_tree::unmount_pack(dir.path() + "/many.pck"));

        QFile whole(dir.path() + "/many.pck");
        QVERIFY(whole.open(QIODevice::ReadOnly));
        // A zip keeps its directory and end record at the tail, so losing the last 100 bytes
        // removes what a reader needs first, though the entry data at the front is intact.
        write_file(dir.path() + "/cut.pck", whole.read(whole.size() - 100));
        QVERIFY(!resource_tree::mount_pack(dir.path() + "/cut.pck"));
        QVERIFY(!resource_tree::mount_pack(dir.path() + "/absent.pck"));
        QVERIFY(!resource_tree::mount_pack(dir.path()));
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
    // Puts the row's kind of object at one fixed path and reads it. An empty optional means
    // refused, which differs from a file that is merely empty.
    void durable_read() {
        QFETCH(QString, kind);
        QFETCH(bool, readable);
        QTemporaryDir dir;
        const QString path = dir.filePath("queue.json");
        // Written for each row, but only the link row points at it.
        write_file(dir.filePath("real.json"), "[1]");
        // The "missing" row matches none of these branches, so nothing is created at the path.
        if (kind == "file") write_file(path, "[1]");
        else if (kind == "link") QVERIFY(QFile::link(dir.filePath("real.json"), path));
        else if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else if (kind == "folder") QVERIFY(QDir().mkpath(path));
        // A plain open of a FIFO with no writer would wait for ever.
        const std::optional<QByteArray> text = durable_file::read(path);
        QCOMPARE(text.has_value(), readable);
        if (readable) QCOMPARE(*text, QByteArray("[1]"));
    }

    // The write goes through a neighbour named path + ".tmp" that is then renamed. A link already
    // waiting under that name must be replaced, not written through, or the "keep" in its target
    // would be lost.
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

    // Key positions as each platform reports them; the browser and Android tell them through our
    // page and our Java class, since Qt gives no scan code there.
    void key_positions_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<quint32>("scan");
        QTest::addColumn<QString>("page_code"); // the browser page's record; "-" for none
        QTest::addColumn<int>("android_scan");  // our Java class's answer; -1 for none, -2 raising
        QTest::addColumn<QString>("code");
        // X11 and Wayland numbers lie 8 above the kernel's key codes: W is 17 there, hence 25, and
        // the digit 2 is 3, hence 11 in the Wayland row.
        QTest::addRow("X11 W position") << "xcb" << 25u << "-" << -1 << "KeyW";
        // A real key without a name of its own gives "Other"; the empty string is kept for a
        // position that could not be learnt.
        QTest::addRow("X11 Z position") << "xcb" << 52u << "-" << -1 << "Other";
        QTest::addRow("Wayland 2") << "wayland" << 11u << "-" << -1 << "Digit2";
        QTest::addRow("Windows E") << "windows" << 0x12u << "-" << -1 << "KeyE";
        QTest::addRow("X11 V, the push-to-talk key") << "xcb" << 55u << "-" << -1 << "KeyV";
        QTest::addRow("Windows V") << "windows" << 0x2fu << "-" << -1 << "KeyV";
        QTest::addRow("no scan code") << "offscreen" << 0u << "-" << -1 << "";
        QTest::addRow("macOS: no table") << "cocoa" << 13u << "-" << -1 << "";
        QTest::addRow("browser AZERTY, the key left of E") << "wasm" << 0u << "KeyW" << -1 << "KeyW";
        QTest::addRow("browser, page without the record") << "wasm" << 0u << "-" << -1 << "";
        QTest::addRow("Android, A position (Q on AZERTY)") << "android" << 0u << "-" << 30 << "KeyA";
        QTest::addRow("Android, Java raised") << "android" << 0u << "-" << -2 << "";
    }
    // Builds a host for the row's platform. The browser and Android rows pass scan 0, so their
    // answer has to come through the bridge.
    void key_positions() {
        QFETCH(QString, platform);
        QFETCH(quint32, scan);
        QFETCH(QString, page_code);
        QFETCH(int, android_scan);
        QFETCH(QString, code);
        platform::host host;
        if (platform == QLatin1String("wasm")) {
            host.kind = platform::kind::web;
            auto page = std::make_shared<fake_web_bridge>();
            // With "-" the variable is left unset, which stands for a page that lacks the record.
            if (page_code != QLatin1String("-"))
                page->variables.insert(key_position::PAGE_KEY_CODE, page_code);
            host.web = page;
        } else if (platform == QLatin1String("android")) {
            host.kind = platform::kind::android;
            auto java = std::make_shared<fake_android_bridge>();
            // The fake bridge looks answers up under "class::method", so the key must be put
            // together in just this form.
            const QString method = QString::fromLatin1(key_position::ANDROID_CLASS) + QStringLiteral("::") +
                                   QString::fromLatin1(key_position::ANDROID_METHOD);
            if (android_scan >= 0) java->answers.insert(method, android_scan);
            // A raising Java call must end as an empty code, not as an error that reaches the
            // caller.
            if (android_scan == -2) java->throwing.append(method);
            host.android = java;
        }
        QCOMPARE(key_position::current(scan, platform, host), code);
        // The QA driver presses a key by its position: the code read back is the position pressed.
        if (host.kind == platform::kind::desktop && !code.isEmpty() && code != QLatin1String("Other"))
            QCOMPARE(key_position::to_scan(code, platform), scan);
    }

    // The same two entries added in opposite order must give identical bytes, so the order of the
    // add calls must not show in the archive.
    void zip_is_deterministic() {
        zip_writer a, b;
        a.add("z.json", "{}");
        a.add("a.mp3", "x");
        b.add("a.mp3", "x");
        b.add("z.json", "{}");
        QCOMPARE(a.archive(), b.archive());
    }
};

// Needs only a core application: nothing here opens a window.
QTEST_GUILESS_MAIN(test_platform)
#include "test_platform.moc"
