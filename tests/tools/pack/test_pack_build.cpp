// The whole pack build on a small source folder: layout, catalog, mounting, playable and levelled
// recordings, a stable digest, the speech cache, and bad input that leaves the old pack alone.
#include "activities/speech.h"
#include "platform/resource_tree.h"
#include "tools/pack/pack_build.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The catalog's url is this text followed by the pack's file name.
const QString PREFIX = QStringLiteral("https://host.example/kelvano/modules/");

// A file that cannot be read looks like an empty one, and two missing files would compare equal.
// The layout test therefore holds the size against r.bytes first.
QByteArray read_all(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY leaves just this helper: the test is marked as failed, but its next lines still
// run.
void write(const QString &path, const QByteArray &data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// QFile::copy neither creates folders nor overwrites, so the parent is made first and the target
// has to be new. Empty folders are not carried over.
bool copy_tree(const QString &from, const QString &to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target)) return false;
    }
    return true;
}

} // namespace

// All tests work below one temporary folder. Each build gets a root of its own, while caches are
// shared by name, and that sharing decides what the counts of rendered and cached recordings mean.
class test_pack_build : public QObject {
    Q_OBJECT
    QTemporaryDir work_;

    QString source() const { return QFINDTESTDATA("source"); }

    // Separate roots keep one build's output from being mistaken for another's. Two builds given
    // the same cache name reuse each other's recordings.
    pack_options options(const QString &name, const QString &cache = QStringLiteral("cache"),
                         const QString &from = {}) const {
        pack_options o;
        const QString root = work_.filePath(name);
        o.source = from.isEmpty() ? source() : from;
        o.out = root + QStringLiteral("/out");
        o.res = root + QStringLiteral("/res");
        o.modules = root + QStringLiteral("/modules");
        o.cache = work_.filePath(cache);
        o.prefix = PREFIX;
        return o;
    }

    // Prints the errors of a build that should succeed. Tests that expect a failure call
    // build_pack directly and inspect the errors themselves.
    pack_result build(const pack_options &o) {
        const pack_result r = build_pack(o);
        if (!r.ok) qWarning("%s", qPrintable(r.errors.join('\n')));
        return r;
    }

  private slots:
    // A failure here stops the class, so a machine without the tools gets one clear message
    // instead of a failure in test after test.
    void initTestCase() {
        QVERIFY(work_.isValid());
        QVERIFY2(!QStandardPaths::findExecutable("espeak-ng").isEmpty(),
                 "espeak-ng is needed (Debian package espeak-ng)");
        QVERIFY2(!QStandardPaths::findExecutable("lame").isEmpty(), "lame is needed (Debian package lame)");
    }

    void lays_out_pack_copies_and_catalog() {
        const pack_options o = options("layout");
        const pack_result r = build(o);
        QVERIFY(r.ok);
        // Holds because this is the first test to use the default cache. A test placed before it
        // with the same cache would leave recordings behind and break the zero.
        QCOMPARE(r.stats.cached, 0);
        QVERIFY(r.stats.rendered > 0);
        QCOMPARE(r.recordings, 91);
        // course.json, seven chapter files and the recordings.
        QCOMPARE(r.entries, 1 + 7 + 91);

        // The pack is written to three places, and all copies must be byte for byte the same,
        // since the catalog describes them with a single digest.
        const QByteArray pack = read_all(o.out + "/en-tr.pck");
        QCOMPARE(qint64(pack.size()), r.bytes);
        QCOMPARE(read_all(o.modules + "/en-tr.pck"), pack);
        QCOMPARE(read_all(o.res + "/bundled/en-tr.pck"), pack);

        const QJsonObject entry =
            QJsonDocument::fromJson(read_all(o.res + "/module_catalog.json")).object()["en-tr"].toObject();
        // The hash is computed anew from the file on disk, so both the catalog and the returned
        // digest are held against the real bytes.
        QCOMPARE(entry["sha256"].toString(),
                 QString(QCryptographicHash::hash(pack, QCryptographicHash::Sha256).toHex()));
        QCOMPARE(entry["sha256"].toString(), r.digest);
        QCOMPARE(qint64(entry["bytes"].toDouble()), qint64(pack.size()));
        QCOMPARE(entry["url"].toString(), PREFIX + "en-tr.pck");
    }

    void pack_mounts_and_its_recordings_play_level() {
        const pack_options o = options("mount");
        QVERIFY(build(o).ok);
        // Starts from an empty resource folder, so what is read below can come from the mounted
        // pack alone.
        QTemporaryDir res;
        QVERIFY(resource_tree::init(res.path()));
        QVERIFY(resource_tree::mount_pack(o.out + "/en-tr.pck"));

        const QJsonObject course =
            QJsonDocument::fromJson(resource_tree::read("modules/en-tr/course.json")).object();
        QCOMPARE(course["pair"].toString(), QString("en-tr"));
        QCOMPARE(course["quests"].toObject().size(), 2);
        for (int n = 2; n <= 8; ++n)
            QVERIFY(resource_tree::exists(QString("data/chapter%1.json").arg(n)));
        const QJsonObject two = QJsonDocument::fromJson(resource_tree::read("data/chapter2.json")).object();
        QCOMPARE(two["street"].toObject().keys(), QStringList({"maple"}));

        // A short word and a long sentence come out at the same loudness (the synthesiser alone
        // spreads them over about 4 dB).
        const loudness_settings target;
        // The list mixes single words with sentences and male with female voices; one name has a
        // Turkish letter, so lookup by a non-ASCII path is covered too.
        for (const char *name : {"word_kalkış.mp3", "word_su.mp3", "discovery_accept_answer_male.mp3",
                                 "street_oakwood_0_1_say_female.mp3", "market_1_answer_female.mp3"}) {
            bool ok = false;
            const QByteArray mp3 =
                resource_tree::read(QString("modules/en-tr/speech/") + QString::fromUtf8(name), &ok);
            QVERIFY2(ok, name);
            // Decoded as the game decodes it.
            const std::optional<pcm_audio> audio = decode_mp3(mp3);
            QVERIFY2(audio, name);
            QCOMPARE(audio->channels, 1);
            QCOMPARE(audio->rate, 22050);
            // Guards against a file that decodes properly but holds next to no sound.
            QVERIFY2(audio->seconds() > 0.2, name);
            const pcm_clip pcm{audio->rate, audio->samples};
            const double level = speech_level_dbfs(pcm, target);
            // The limit is wider than in the loudness tests because the level is measured after
            // MP3 encoding and decoding.
            QVERIFY2(std::abs(level - target.target_rms_dbfs) < 1.0,
                     qPrintable(QString("%1: %2 dBFS").arg(name).arg(level)));
        }
        // The tree is shared by the whole process, so it is closed before the temporary folder
        // below it is removed.
        resource_tree::shutdown();
    }

    // Three builds separate two claims: the cache returns what was rendered before, and rendering
    // from nothing gives the same bytes again.
    void same_sources_give_the_same_digest() {
        const pack_result first = build(options("first", "shared"));
        QVERIFY(first.ok);
        // Again with the warm cache: nothing is spoken anew.
        const pack_result again = build(options("again", "shared"));
        QVERIFY(again.ok);
        QCOMPARE(again.stats.rendered, 0);
        // What the first build rendered, the second must find in the cache, so both counts have to
        // match.
        QCOMPARE(again.stats.cached, first.stats.rendered);
        QCOMPARE(again.digest, first.digest);
        // From nothing, in another cache: the recordings themselves are reproducible.
        const pack_result clean = build(options("clean", "fresh"));
        QVERIFY(clean.ok);
        QVERIFY(clean.stats.rendered > 0);
        QCOMPARE(clean.digest, first.digest);
    }

    // Uses its own copy of the sources and its own cache, so the count after the edit is not
    // blurred by other tests.
    void only_changed_lines_are_made_again() {
        QTemporaryDir copy;
        QVERIFY(copy_tree(source(), copy.path()));
        const pack_result before = build(options("before", "partial", copy.path()));
        QVERIFY(before.ok);
        QByteArray quests = read_all(copy.filePath("quests.json"));
        // If the sentence were no longer in the file, nothing would change here and the count of
        // one new recording below would fail.
        quests.replace("Altı ekmek getir.", "Altı ekmek getirir misin?");
        write(copy.filePath("quests.json"), quests);
        const pack_result after = build(options("after", "partial", copy.path()));
        QVERIFY(after.ok);
        QCOMPARE(after.stats.rendered, 1);
        QVERIFY(after.digest != before.digest);
    }

    void bad_sources_leave_the_old_pack() {
        QTemporaryDir copy;
        QVERIFY(copy_tree(source(), copy.path()));
        // Both builds use the same options, so the second one aims at the very files the first one
        // wrote.
        const pack_options o = options("keep", "cache", copy.path());
        const pack_result good = build(o);
        QVERIFY(good.ok);
        const QByteArray pack = read_all(o.out + "/en-tr.pck");
        const QByteArray catalog = read_all(o.res + "/module_catalog.json");

        // The same word listed twice is an error in the sources. It has to be found before any
        // output is touched, or the comparisons below would see changed files.
        write(copy.filePath("words.json"), R"([["su", "water", 1], ["su", "water", 1]])");
        const pack_result bad = build_pack(o);
        QVERIFY(!bad.ok);
        QVERIFY(bad.errors.join('\n').contains("appears twice"));
        QCOMPARE(read_all(o.out + "/en-tr.pck"), pack);
        QCOMPARE(read_all(o.modules + "/en-tr.pck"), pack);
        QCOMPARE(read_all(o.res + "/module_catalog.json"), catalog);
    }

    void synthesiser_gone_mid_build_fails_cleanly() {
        const QString cache = work_.filePath("vanished");
        recorder rec(cache);
        const QByteArray path = qgetenv("PATH");
        // Pointing PATH at a folder that does not exist hides the synthesiser from this process
        // although it is installed.
        qputenv("PATH", work_.filePath("nothing-here").toUtf8());
        QMap<QString, QByteArray> out;
        QString error;
        const bool ok = rec.record({{"a.mp3", "merhaba", "female"}, {"b.mp3", "evet", "male"}}, &out, &error);
        // Restored before the checks, because a failing QVERIFY returns at once and would leave
        // the later tests without their tools.
        qputenv("PATH", path);
        QVERIFY(!ok);
        QVERIFY2(error.contains("espeak-ng could not be started"), qPrintable(error));
        // A failed run must hand out no partial result and leave nothing in the cache, where a
        // later build would take it for a finished recording.
        QVERIFY(out.isEmpty());
        QVERIFY(QDir(cache).isEmpty());
    }

    // Here the whole build runs, not the recorder alone, and the message differs: the tool is
    // reported as not available instead of failing to start, and no pack is written.
    void missing_synthesiser_is_reported() {
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", work_.filePath("nothing-here").toUtf8());
        const pack_result r = build_pack(options("no_tools"));
        qputenv("PATH", path);
        QVERIFY(!r.ok);
        QVERIFY2(r.errors.join('\n').contains("espeak-ng is not available"), qPrintable(r.errors.join('\n')));
        QVERIFY(!QFile::exists(work_.filePath("no_tools/out/en-tr.pck")));
    }
};

// Nothing here draws or opens a window, so a core application is enough and the tests run without
// a display.
QTEST_GUILESS_MAIN(test_pack_build)
#include "test_pack_build.moc"
