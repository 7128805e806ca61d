// The Android updater: the manifest's rules, the check timing on the frame clock, a download from
// the real service over HTTPS with the Java side played by the bridge fake, and the package checks.
#include "online/app_updater.h"
#include "platform/android_bridge.h"
#include "tests/online/online_fixture.h"
#include "tests/support/service_process.h"
#include "tests/support/test_support.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Answers the questions the updater asks about the screen. The defaults describe a moment when an
// automatic offer may appear: a profile, the quests tab, no chapter trip and no voice chat. A test
// then changes one field to see what that condition alone does.
struct fake_root : app_updater::root {
    bool profile = true;
    bool in_english = true;
    QString tab = u"quests"_s;
    bool trip = false;
    bool voice = false;
    bool has_profile() const override { return profile; }
    bool english() const override { return in_english; }
    QString active_tab() const override { return tab; }
    bool chapter_trip_under_way() const override { return trip; }
    bool voice_channel_open() const override { return voice; }
};

// Must be the exact address the updater builds for the host kelvano.example, because the tests
// that set that host expect a manifest with this URL to be accepted.
const QString URL = u"https://kelvano.example/kelvano/downloads/Kelvano-en-tr-Android.apk"_s;
// Only its form counts: 64 hexadecimal digits. No test compares it with the digest of a downloaded
// file.
const QString SHA = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s;

// A manifest entry that passes every rule, so a test can spoil one field and know what caused the
// refusal. Version 7 is above the installed version 5 that most tests use, so it counts as an
// update.
QJsonObject good_android(const QString &url = URL) {
    return QJsonObject{{u"available"_s, true}, {u"version_code"_s, 7},
                       {u"bytes"_s, 1000},     {u"package"_s, u"com.dorvik.kelvano.entr"_s},
                       {u"apk_url"_s, url},    {u"version_name"_s, u"1.2.0"_s},
                       {u"sha256"_s, SHA}};
}

// Adds the outer object that receive_manifest() expects. valid_manifest() takes the inner android
// object alone.
QByteArray manifest_of(const QJsonObject &android) {
    return QJsonDocument(QJsonObject{{u"game"_s, u"kelvano"_s}, {u"android"_s, android}}).toJson();
}

// The Java side of an installed game (version code `installed`, signed by `signer`) and of a
// candidate package at `path`.
struct java_side {
    // Shared with the updater, so a test can still change answers and read the recorded calls
    // after the updater has been built.
    std::shared_ptr<fake_android_bridge> bridge = std::make_shared<fake_android_bridge>();
    // Answers are looked up by the text of the call, so each key must match what the updater
    // calls, arguments included. One package object serves both getPackageInfo queries, which
    // keeps the version code and the signatures consistent.
    void install(int installed, const QByteArray &signer = "ours") {
        auto &b = *bridge;
        b.answers[u"activity::getPackageName"_s] = u"com.dorvik.kelvano.entr"_s;
        b.answers[u"activity::getPackageManager"_s] = u"pm"_s;
        // make_object() returns the name of the new object, and that name is the prefix for
        // answers to methods called on it.
        const QString sig = b.make_object({});
        b.answers[sig + u"::toByteArray"_s] = signer;
        const QString own = b.make_object({{u"packageName"_s, u"com.dorvik.kelvano.entr"_s},
                                           {u"versionCode"_s, installed},
                                           {u"signatures"_s, b.make_array({sig})}});
        b.answers[u"pm::getPackageInfo(com.dorvik.kelvano.entr,0)"_s] = own;
        b.answers[u"pm::getPackageInfo(com.dorvik.kelvano.entr,64)"_s] = own;
    }
    // Describes the downloaded file as Android's package reader would report it; the bytes on disk
    // are not looked at. The path becomes part of the call's key, so it must be spelled exactly as
    // the updater passes it.
    void candidate(const QString &path, const QString &package, int code, const QList<QByteArray> &signers) {
        auto &b = *bridge;
        QVariantList sigs;
        for (const QByteArray &s : signers) {
            // A null QByteArray puts a null element into the signature array, which is a different
            // case from a signature object with other bytes.
            if (s.isNull()) {
                sigs.append(QVariant());
                continue;
            }
            const QString sig = b.make_object({});
            b.answers[sig + u"::toByteArray"_s] = s;
            sigs.append(sig);
        }
        QVariantMap fields{{u"versionCode"_s, code}, {u"signatures"_s, b.make_array(sigs)}};
        // An empty name leaves the field out altogether, so the "no package name" row tests an
        // absent value and not an empty string.
        if (!package.isEmpty()) fields.insert(u"packageName"_s, package);
        b.answers[u"pm::getPackageArchiveInfo(%1,64)"_s.arg(path)] = b.make_object(fields);
    }
};

// The real service over HTTPS with `apk` published as version 7 by its own command.
struct published_service {
    // TLS is switched on because the manifest rules refuse a package URL on http.
    test_support::service_process service{[] {
        test_support::service_process::options o = online_test::fixture_service();
        o.tls = true;
        return o;
    }()};
    // Uses service.port(), so it has to stay declared after service: members are initialised in
    // the order of their declaration.
    QString host = u"localhost:%1"_s.arg(service.port());
    QString error;

    // A constructor cannot fail a test by itself, so problems are kept in error, and the tests
    // check that it is empty before they go on.
    explicit published_service(const QByteArray &apk) {
        if (!service.running()) {
            error = service.error();
            return;
        }
        // Removed with its contents when the constructor returns. That is why the publish command
        // is waited for here: it reads the package from this directory.
        QTemporaryDir build;
        const QString apk_path = build.filePath(u"Kelvano.apk"_s);
        QFile f(apk_path);
        // A short write also counts as a failure, otherwise a truncated package would be published
        // with a matching size and digest.
        if (!f.open(QIODevice::WriteOnly) || f.write(apk) != apk.size()) {
            error = u"cannot write the package"_s;
            return;
        }
        // The publish command is another process. Without the close, the last bytes could still be
        // in QFile's buffer when it reads the file.
        f.close();
        QProcess publish;
        // The host, port included, is the one point() gives to the updater. The package URL in the
        // manifest therefore equals the one the updater expects; with another host the manifest
        // would be refused.
        publish.start(test_support::service_process::executable(),
                      {u"publish-android"_s, u"--data"_s, service.data_dir(), apk_path, u"--version-code"_s,
                       u"7"_s, u"--version-name"_s, u"1.2.0"_s, u"--host"_s, host});
        if (!publish.waitForFinished(60000) || publish.exitCode() != 0)
            error = QString::fromUtf8(publish.readAllStandardError());
    }
    // The published copy inside the service's data directory. Overwriting it changes what is
    // downloaded but not the size and digest already written to the manifest.
    QString served_file() const { return service.data_dir() + u"/downloads/Kelvano-en-tr-Android.apk"_s; }
    // Both settings are needed before the first request: the host selects the service, and the
    // certificate lets the updater accept its TLS connection.
    void point(app_updater &u) const {
        u.service_host = host;
        u.set_service_ca(service.certificate());
    }
};

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table for the
// slot of the same name, which then runs once per row. Tests build their own updater and data
// directory, so no state passes from one to the next.
class test_app_updater : public QObject {
    Q_OBJECT

    QString dialog_text(const app_updater &u) {
        // A message may be in the dialog's text or in its status, so both are joined. Without a
        // dialog the result is empty, which lets failure messages call this without a check.
        return u.dialog ? u.dialog->text + u.dialog->status : QString();
    }

  private slots:
    // A row replaces one field of the good manifest with a value; an empty key leaves the manifest
    // as it is.
    void manifest_rules_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("valid");
        QTest::addRow("as published") << QString() << QJsonValue() << true;
        // Together with the rows for 0 and 2100000001 this fixes the accepted range at 1 to
        // 2100000000, both ends included.
        QTest::addRow("version code at the maximum") << u"version_code"_s << QJsonValue(2100000000) << true;
        // JSON has a single number type, so 12.0 is the whole number 12 and passes, while 1.5
        // below is refused instead of being cut to 1.
        QTest::addRow("version code as a float without a fraction")
            << u"version_code"_s << QJsonValue(12.0) << true;
        QTest::addRow("version code 0") << u"version_code"_s << QJsonValue(0) << false;
        QTest::addRow("version code -1") << u"version_code"_s << QJsonValue(-1) << false;
        QTest::addRow("version code over the maximum")
            << u"version_code"_s << QJsonValue(2100000001) << false;
        QTest::addRow("version code 1.5") << u"version_code"_s << QJsonValue(1.5) << false;
        QTest::addRow("version code as text") << u"version_code"_s << QJsonValue(u"12"_s) << false;
        // Every ordering comparison with NaN is false, so a rule written as "refuse if below 1 or
        // above the maximum" would let it through.
        QTest::addRow("version code NaN") << u"version_code"_s << QJsonValue(std::nan("")) << false;
        // 512 * 1024 * 1024 = 536870912, so a package of exactly 512 MiB is already too large.
        QTest::addRow("bytes over the maximum") << u"bytes"_s << QJsonValue(536870912) << false;
        QTest::addRow("bytes 0") << u"bytes"_s << QJsonValue(0) << false;
        QTest::addRow("another package") << u"package"_s << QJsonValue(u"com.other.game"_s) << false;
        QTest::addRow("package url on http")
            << u"apk_url"_s
            << QJsonValue(u"http://kelvano.example/kelvano/downloads/Kelvano-en-tr-Android.apk"_s) << false;
        // This host begins with the right name, so a comparison of prefixes would accept it.
        QTest::addRow("package url on another host")
            << u"apk_url"_s
            << QJsonValue(u"https://kelvano.example.evil/kelvano/downloads/Kelvano-en-tr-Android.apk"_s)
            << false;
        // The added question mark leaves the host and path unchanged, yet the URL is refused: it
        // has to match character for character.
        QTest::addRow("package url one character off") << u"apk_url"_s << QJsonValue(URL + u"?"_s) << false;
        QTest::addRow("empty version name") << u"version_name"_s << QJsonValue(u""_s) << false;
        QTest::addRow("digest in upper case") << u"sha256"_s << QJsonValue(SHA.toUpper()) << true;
        QTest::addRow("digest one digit short") << u"sha256"_s << QJsonValue(SHA.left(63)) << false;
        // 63 good digits and a "g" make the right length of 64, so this row fails on the alphabet,
        // whereas the row above it fails on the length.
        QTest::addRow("digest not hexadecimal") << u"sha256"_s << QJsonValue(SHA.left(63) + u"g"_s) << false;
    }
    void manifest_rules() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, valid);
        QJsonObject a = good_android();
        // insert() replaces the value already stored under the key, so the other fields stay
        // valid.
        if (!key.isEmpty()) a.insert(key, value);
        QCOMPARE(app_updater::valid_manifest(a, URL), valid);
    }

    // The notice column holds only the beginning of the expected text. In these rows an offer
    // comes only from a valid manifest whose version is above the installed one.
    void reading_the_manifest_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("installed");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("offered");
        // The android part is good, so only the game's name can cause the refusal.
        QJsonObject wrong_game{{u"game"_s, u"other"_s}, {u"android"_s, good_android()}};
        QJsonObject text_true = good_android();
        // The text "true" is not the JSON value true. It reads as nothing published yet, which is
        // a different notice from an invalid manifest.
        text_true.insert(u"available"_s, u"true"_s);
        QJsonObject bad = good_android();
        bad.insert(u"version_code"_s, 0);
        QTest::addRow("not JSON") << QByteArray("<html>") << 5
                                  << u"Update information could not be verified."_s << false;
        QTest::addRow("another game") << QJsonDocument(wrong_game).toJson() << 5
                                      << u"Update information could not be verified."_s << false;
        QTest::addRow("available as text")
            << manifest_of(text_true) << 5
            << u"No Android update has been published yet. Installed game version: 9.9"_s << false;
        QTest::addRow("invalid") << manifest_of(bad) << 5
                                 << u"Update information is invalid; no file was downloaded."_s << false;
        QTest::addRow("installed version unreadable")
            << manifest_of(good_android()) << 0 << u"Could not read installed Android version."_s << false;
        // Installed 7 against published 7: an equal version is current, not an update.
        QTest::addRow("already current")
            << manifest_of(good_android()) << 7 << u"You're up to date!"_s << false;
        QTest::addRow("newer") << manifest_of(good_android()) << 5
                               << u"New version: 1.2.0\nDownload the APK here"_s << true;
    }
    void reading_the_manifest() {
        QFETCH(QByteArray, body);
        QFETCH(int, installed);
        QFETCH(QString, notice);
        QFETCH(bool, offered);
        QTemporaryDir data;
        fake_root root;
        java_side java;
        java.install(installed);
        // An entry in throwing makes the named call fail whatever its arguments are. The value 0
        // in the table only marks this row; the failing call is what makes the version unreadable.
        if (installed == 0) java.bridge->throwing.append(u"pm::getPackageInfo"_s);
        app_updater u(&root, java.bridge, data.path());
        // Appears in the notice of the "available as text" row as the installed game version 9.9.
        u.version_name = u"9.9"_s;
        u.service_host = u"kelvano.example"_s;
        u.english = true;
        u.receive_manifest(body, true);
        QVERIFY(u.dialog);
        QVERIFY2(dialog_text(u).startsWith(notice), qPrintable(dialog_text(u)));
        QCOMPARE(u.dialog->kind == u"offer"_s, offered);
        QCOMPARE(u.update_available, offered);
        QVERIFY(u.dialog->touch_sized);
    }

    // Checks against a port nobody listens on: every automatic fetch fails at once.
    void automatic_checks_and_their_retries() {
        QTemporaryDir data;
        fake_root root;
        java_side java;
        java.install(5);
        app_updater u(&root, java.bridge, data.path());
        u.service_host = u"127.0.0.1:1"_s;
        // Moves the updater's clock by the given seconds, then runs the event loop until a started
        // check has ended. The waiting adds nothing to that clock, so the times below are exact.
        auto step = [&](double seconds) {
            u.tick(seconds);
            QVERIFY(online_test::run_until([&] { return !u.checking; }));
        };
        u.check_later();
        QVERIFY(u.automatic_monitoring);
        root.tab = u"notebook"_s; // no offer may appear: only the timer and retries start checks
        step(5.9);
        // The last check starts one whole interval in the past, so the five-minute rule does not
        // hold back the first one. At 5.9 s nothing has been checked yet.
        QCOMPARE(u.last_check_msec, qint64(-app_updater::CHECK_INTERVAL_MS));
        step(0.1);
        // 5.9 s + 0.1 s = 6000 ms, when the first check runs and fails. Its retry is set 30 s
        // later, at 6000 + 30000 = 36000.
        QCOMPARE(u.last_check_msec, qint64(6000));
        QCOMPARE(u.automatic_retries, 1);
        QCOMPARE(u.automatic_retry_at, qint64(36000));
        // The retries run at 36, 66 and 96 s. The failures at 6, 36 and 66 s each schedule another
        // try and raise the count to 1, 2 and 3; the one at 96 s finds the retries used up.
        step(30);
        QCOMPARE(u.automatic_retries, 2);
        step(30);
        QCOMPARE(u.automatic_retries, 3);
        step(30);
        QCOMPARE(u.automatic_retry_at, qint64(0)); // the fourth failure schedules none
        QCOMPARE(u.last_check_msec, qint64(96000));
        // Automatic failures stay silent.
        QVERIFY(!u.dialog);
        // The five-minute rule waits for a screen where an offer may appear.
        step(300);
        // The clock stands at 96 + 300 = 396 s. Five minutes have passed, so only the notebook tab
        // still holds the check back.
        QCOMPARE(u.last_check_msec, qint64(96000));
        root.tab = u"quests"_s;
        step(0.02);
        // The first tick on the quests tab starts the check at 396000 + 20 ms. Its failure sets no
        // new retry, or the 100 s step below would have moved last_check_msec.
        QCOMPARE(u.last_check_msec, qint64(396020));
        // A return to the foreground checks only 130 s after the last check.
        root.tab = u"notebook"_s;
        u.focus_regained();
        step(100);
        // At 496020 only 100 s have passed since the last check, so the return to the foreground
        // starts none.
        QCOMPARE(u.last_check_msec, qint64(396020));
        step(30);
        u.focus_regained();
        step(0.02);
        // 396020 + 100000 + 30000 + 20 = 526040, which is 130.02 s after the last check, so this
        // return does start one.
        QCOMPARE(u.last_check_msec, qint64(526040));
        // A manual check that fails says so.
        QCoro::waitFor(u.check_updates(true));
        QVERIFY(dialog_text(u).startsWith(u"Could not check for updates."_s));
    }

    void when_an_offer_may_appear() {
        QTemporaryDir data;
        fake_root root;
        // No bridge is needed, since the decision depends on the root and on whether a dialog is
        // open.
        app_updater u(&root, nullptr, data.path());
        QVERIFY(u.can_offer_automatically());
        for (const QString &tab : {u"profile"_s, u"account"_s, u"lobby"_s, u"quests"_s}) {
            root.tab = tab;
            QVERIFY(u.can_offer_automatically());
        }
        root.tab = u"notebook"_s;
        QVERIFY(!u.can_offer_automatically());
        // Each condition is put back before the next is broken, so a refusal has exactly one
        // cause.
        root.tab = u"quests"_s;
        root.trip = true;
        QVERIFY(!u.can_offer_automatically());
        root.trip = false;
        root.voice = true;
        QVERIFY(!u.can_offer_automatically());
        root.voice = false;
        root.profile = false;
        QVERIFY(!u.can_offer_automatically());
        root.profile = true;
        u.press(u"close"_s);
        // The body is not JSON, and a manual check reports that in a dialog. An open dialog of
        // this kind must block an automatic offer, which would otherwise replace it.
        u.receive_manifest("x", true); // a notice dialog
        QVERIFY(!u.can_offer_automatically());
    }

    void an_automatic_offer_waits_for_the_learner_and_comes_once() {
        QTemporaryDir data;
        fake_root root;
        java_side java;
        java.install(5);
        app_updater u(&root, java.bridge, data.path());
        u.service_host = u"kelvano.example"_s;
        u.english = true;
        // The voice chat holds the offer back, so the automatic check leaves it pending and shows
        // only a short notice.
        root.voice = true;
        u.receive_manifest(manifest_of(good_android()), false);
        QVERIFY(u.automatic_pending);
        QVERIFY(dialog_text(u).startsWith(u"An update is ready. Open Settings to install it."_s));
        // The notice has to go first: an open dialog blocks an offer too, and the next step is
        // meant to show that the voice chat alone does.
        u.close_dialog();
        u.tick(0.02);
        QVERIFY(!u.dialog); // still in the voice chat
        root.voice = false;
        // No new manifest arrives here. The tick itself turns the pending update into an offer
        // once the voice chat has ended.
        u.tick(0.02);
        QVERIFY(u.dialog && u.dialog->kind == u"offer"_s);
        // The version is remembered when it is offered, which is how a later automatic check knows
        // to leave version 7 alone.
        QCOMPARE(u.offered_version_code, qint64(7));
        u.press(u"later"_s);
        QVERIFY(!u.dialog);
        // The same version, declined, is never offered again by an automatic check.
        u.receive_manifest(manifest_of(good_android()), false);
        u.tick(0.02);
        QVERIFY(!u.dialog);
        // A manual check offers it.
        u.receive_manifest(manifest_of(good_android()), true);
        QVERIFY(u.dialog && u.dialog->kind == u"offer"_s);
    }

    // The error column names the check that stops the package; empty means it passes. The
    // installed game is version 5 signed by "ours", and the manifest promises version 7.
    void package_checks_data() {
        QTest::addColumn<QString>("package");
        QTest::addColumn<int>("code");
        QTest::addColumn<QList<QByteArray>>("signers");
        QTest::addColumn<QString>("throws");
        QTest::addColumn<QString>("error");
        const QString ours = u"com.dorvik.kelvano.entr"_s;
        QTest::addRow("ours, newer") << ours << 7 << QList<QByteArray>{"ours"} << QString() << QString();
        QTest::addRow("archive unreadable")
            << ours << 7 << QList<QByteArray>{"ours"} << u"pm::getPackageArchiveInfo"_s << u"package_read"_s;
        QTest::addRow("another package name")
            << u"com.other"_s << 7 << QList<QByteArray>{"ours"} << QString() << u"identity"_s;
        QTest::addRow("no package name")
            << QString() << 7 << QList<QByteArray>{"ours"} << QString() << u"identity"_s;
        // Version 8 is newer than the installed 5 but is not the promised 7, so being newer is not
        // enough.
        QTest::addRow("another version than the manifest")
            << ours << 8 << QList<QByteArray>{"ours"} << QString() << u"version"_s;
        QTest::addRow("no signatures") << ours << 7 << QList<QByteArray>{} << QString() << u"certificates"_s;
        // The number of signatures is compared before their bytes: two copies of the right one
        // give "certificates", not "signer".
        QTest::addRow("two signatures against one")
            << ours << 7 << QList<QByteArray>{"ours", "ours"} << QString() << u"certificates"_s;
        QTest::addRow("another signer")
            << ours << 7 << QList<QByteArray>{"theirs"} << QString() << u"signer"_s;
        // One element against one installed signature passes the count, so the null is refused
        // when the signers are compared.
        QTest::addRow("a null signature")
            << ours << 7 << QList<QByteArray>{QByteArray()} << QString() << u"signer"_s;
    }
    void package_checks() {
        QFETCH(QString, package);
        QFETCH(int, code);
        QFETCH(QList<QByteArray>, signers);
        QFETCH(QString, throws);
        QFETCH(QString, error);
        QTemporaryDir data;
        java_side java;
        java.install(5);
        app_updater u(nullptr, java.bridge, data.path());
        // Set directly, without a received manifest, because check_package() compares the
        // archive's version code with this one.
        u.metadata = good_android();
        // The bridge finds its answer by the path's text, so the absolute form is used, as the
        // updater passes it.
        java.candidate(QFileInfo(u.candidate_path()).absoluteFilePath(), package, code, signers);
        if (!throws.isEmpty()) java.bridge->throwing.append(throws);
        QCOMPARE(u.check_package(), error.isEmpty());
        QCOMPARE(u.package_error, error);
    }
    void package_checks_need_android() {
        QTemporaryDir data;
        // A null bridge means the program is not running on Android, so no package can be checked
        // and the error is "platform".
        app_updater u(nullptr, nullptr, data.path());
        QVERIFY(!u.check_package());
        QCOMPARE(u.package_error, u"platform"_s);
        // Elsewhere the installed version is the build's own.
        u.build_version_code = 12;
        QCOMPARE(u.installed_version_code(), qint64(12));
    }

    // An empty action means that no activity may be started. An empty status means that the status
    // is not compared.
    void installing_data() {
        QTest::addColumn<int>("sdk");
        QTest::addColumn<bool>("may_install");
        QTest::addColumn<QString>("throws");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("status");
        // From SDK 26 on, Android asks for permission per installing app, so the first step is the
        // settings page. The SDK 25 row also has no permission but goes straight to the installer.
        QTest::addRow("Android 8 without permission")
            << 26 << false << QString() << u"android.settings.MANAGE_UNKNOWN_APP_SOURCES"_s
            << u"Allow installs from this app, then return and press Install."_s;
        QTest::addRow("Android 8 with permission")
            << 26 << true << QString() << u"android.intent.action.VIEW"_s << QString();
        QTest::addRow("Android 7") << 25 << false << QString() << u"android.intent.action.VIEW"_s
                                   << QString();
        // The failure comes before an intent is given its action, whereas in the next row the
        // intent is complete and only starting it fails.
        QTest::addRow("file provider fails")
            << 30 << true << u"androidx.core.content.FileProvider::getUriForFile"_s << QString()
            << u"Could not open installer. Try downloading again."_s;
        QTest::addRow("installer does not open")
            << 30 << true << u"activity::startActivity"_s << u"android.intent.action.VIEW"_s
            << u"Could not open the Android installer."_s;
    }
    void installing() {
        QFETCH(int, sdk);
        QFETCH(bool, may_install);
        QFETCH(QString, throws);
        QFETCH(QString, action);
        QFETCH(QString, status);
        QTemporaryDir data;
        java_side java;
        java.install(5);
        auto &b = *java.bridge;
        b.answers[u"android.os.Build$VERSION::SDK_INT"_s] = sdk;
        b.answers[u"pm::canRequestPackageInstalls"_s] = may_install;
        // Constructors answer with a plain name, so later calls on the object are recorded under
        // it, as in "intent::setAction(...)".
        b.answers[u"android.content.Intent::<init>"_s] = u"intent"_s;
        b.answers[u"java.io.File::<init>"_s] = u"file"_s;
        b.answers[u"androidx.core.content.FileProvider::getUriForFile"_s] = u"content-uri"_s;
        b.answers[u"android.net.Uri::parse"_s] = u"settings-uri"_s;
        if (!throws.isEmpty()) b.throwing.append(throws);
        fake_root root;
        app_updater u(&root, java.bridge, data.path());
        u.english = true;
        u.service_host = u"127.0.0.1:1"_s; // nothing listens: the download fails and its dialog stays
        // Has to follow the line that sets service_host, because package_url() is built from it.
        u.metadata = good_android(u.package_url());
        u.download();
        QVERIFY(online_test::run_until([&] { return !u.downloading; }));
        QVERIFY(u.dialog);
        // Set by hand because the download above failed on purpose; only the step after a verified
        // download is tested here.
        u.verified = true;
        // Drops the calls made so far, so the checks below see only what install() does.
        b.calls_with_args.clear();
        u.install();
        QCoreApplication::processEvents();
        u.tick(0.02);
        if (!action.isEmpty())
            QVERIFY2(b.calls_with_args.contains(u"intent::setAction(%1)"_s.arg(action)),
                     qPrintable(b.calls_with_args.join(u' ')));
        if (action == u"android.intent.action.VIEW"_s) {
            // The installer is another app and cannot read the game's private files by path. The
            // file is therefore shared as a content URI, and the provider's authority must be the
            // package name followed by ".fileprovider".
            QVERIFY(b.calls_with_args.contains(
                u"androidx.core.content.FileProvider::getUriForFile(activity,com.dorvik.kelvano.entr.fileprovider,file)"_s));
            QVERIFY(b.calls_with_args.contains(
                u"intent::setDataAndType(content-uri,application/vnd.android.package-archive)"_s));
            QVERIFY(b.calls_with_args.contains(u"intent::addFlags(1)"_s));
        }
        // The settings page and the installer both go through startActivity. The call is recorded
        // even when it throws, so the "installer does not open" row expects it as well.
        QCOMPARE(b.calls_with_args.contains(u"activity::startActivity(intent)"_s), !action.isEmpty());
        if (!status.isEmpty()) QCOMPARE(u.dialog->status, status);
    }

    // The whole way, from the real service over HTTPS: published with the service's own command,
    // checked by hand, downloaded, verified and handed to the installer.
    void downloads_from_the_service_data() {
        // The signer and candidate_code columns are what the bridge reports about the file, not
        // what its bytes hold. Those rows pass the size and digest checks and fail only at the
        // package check.
        QTest::addColumn<QString>("served"); // what the service holds in place of the published package
        QTest::addColumn<QByteArray>("signer");
        QTest::addColumn<int>("candidate_code");
        QTest::addColumn<QString>("status");
        QTest::addRow("as published") << QString() << QByteArray("ours") << 7
                                      << u"Download verified. You can open the Android installer."_s;
        QTest::addRow("one byte short")
            << u"short"_s << QByteArray("ours") << 7 << u"The downloaded file does not match"_s;
        QTest::addRow("one byte long")
            << u"long"_s << QByteArray("ours") << 7 << u"The downloaded file does not match"_s;
        QTest::addRow("same size, other bytes")
            << u"other"_s << QByteArray("ours") << 7 << u"The downloaded file does not match"_s;
        QTest::addRow("signed by another signer")
            << QString() << QByteArray("theirs") << 7
            << u"The APK version, app identity or signature could not be verified."_s;
        QTest::addRow("an older build inside")
            << QString() << QByteArray("ours") << 4
            << u"The APK version, app identity or signature could not be verified."_s;
    }
    void downloads_from_the_service() {
        QFETCH(QString, served);
        QFETCH(QByteArray, signer);
        QFETCH(int, candidate_code);
        QFETCH(QString, status);
        QByteArray apk(300000, '\0');
        for (int i = 0; i < apk.size(); ++i)
            apk[i] = char((i * 7919) >> 3);
        published_service site(apk);
        QVERIFY2(site.error.isEmpty(), qPrintable(site.error));
        // The file is changed after publishing, so the manifest still describes the original. The
        // sizes become 299999 and 300001 bytes, or stay at 300000.
        if (!served.isEmpty()) {
            QByteArray other = apk;
            if (served == u"short"_s) other.chop(1);
            if (served == u"long"_s) other.append('x');
            // Flips one bit of one byte. The size still matches, so only the digest can reveal the
            // change.
            if (served == u"other"_s) other[100] = char(other[100] ^ 1);
            // Closed at the end of this block, so the changed bytes are on disk before the
            // download begins.
            QFile f(site.served_file());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(other);
        }

        QTemporaryDir data;
        fake_root root;
        java_side java;
        java.install(5);
        auto &b = *java.bridge;
        b.answers[u"android.os.Build$VERSION::SDK_INT"_s] = 30;
        // With the permission already given, a verified package goes to the installer without the
        // detour to the settings.
        b.answers[u"pm::canRequestPackageInstalls"_s] = true;
        b.answers[u"android.content.Intent::<init>"_s] = u"intent"_s;
        b.answers[u"androidx.core.content.FileProvider::getUriForFile"_s] = u"content-uri"_s;
        app_updater u(&root, java.bridge, data.path());
        site.point(u);
        // Prepared before the download, since the package is checked as soon as the file is
        // complete. The path can be worked out although the file does not exist yet.
        java.candidate(QFileInfo(u.candidate_path()).absoluteFilePath(), u"com.dorvik.kelvano.entr"_s,
                       candidate_code, {signer});

        QCoro::waitFor(u.check_updates(true));
        QVERIFY2(u.dialog && u.dialog->kind == u"offer"_s, qPrintable(dialog_text(u)));
        QCOMPARE(u.metadata.value(u"bytes"_s).toInt(), apk.size());
        u.press(u"download"_s);
        QVERIFY(u.downloading);
        // A manual check while the download runs brings its dialog back instead of checking.
        const int serial = u.dialog->serial;
        QCoro::waitFor(u.check_updates(true));
        // The kind stays "download" while the serial grows: the dialog was shown again, and no new
        // offer took its place.
        QVERIFY(u.dialog->kind == u"download"_s && u.dialog->serial > serial);
        QVERIFY(online_test::run_until(
            [&] {
                // The download is driven by frames as well as by the event loop, so the wait ticks
                // the updater as a running game would.
                u.tick(0.016);
                return !u.downloading;
            },
            20000));
        // One more frame, for work that the end of the download leaves to the next tick.
        u.tick(0.016);
        QVERIFY2(u.dialog->status.startsWith(status), qPrintable(u.dialog->status));
        // The served bytes, the signer and the version inside must all be right; a single wrong
        // one changes every result below.
        const bool good = served.isEmpty() && signer == "ours" && candidate_code == 7;
        QCOMPARE(u.verified, good);
        // A refused file is deleted, so it cannot be installed later by mistake.
        QCOMPARE(QFile::exists(u.candidate_path()), good);
        // The test never presses "install": after a good download the installer opens by itself,
        // and the button remains for opening it again.
        QCOMPARE(b.calls_with_args.contains(u"activity::startActivity(intent)"_s), good);
        QStringList buttons;
        for (const auto &button : u.dialog->buttons)
            buttons.append(button.action);
        QCOMPARE(buttons,
                 good ? QStringList({u"later"_s, u"install"_s}) : QStringList({u"close"_s, u"retry"_s}));
        if (good) {
            QCOMPARE(u.dialog->progress, 100);
            QCOMPARE(u.package_error, QString());
        }
    }

    void a_lost_connection_leaves_no_candidate_and_offers_again() {
        // Large enough that the download is still running when the service goes away.
        published_service site(QByteArray(64 << 20, 'k'));
        QVERIFY2(site.error.isEmpty(), qPrintable(site.error));

        QTemporaryDir data;
        fake_root root;
        java_side java;
        java.install(5);
        app_updater u(&root, java.bridge, data.path());
        site.point(u);
        // An automatic check leads straight to the offer here, because the root's defaults allow
        // one.
        QCoro::waitFor(u.check_updates(false));
        QVERIFY(u.dialog && u.dialog->kind == u"offer"_s);
        u.press(u"download"_s);
        QVERIFY(online_test::run_until([&] {
            u.tick(0.016);
            // Waits until some bytes are on disk, so the service is stopped in the middle of the
            // transfer and not before it.
            return QFileInfo(u.candidate_path()).size() > 0;
        }));
        site.service.kill();
        QVERIFY(online_test::run_until(
            [&] {
                u.tick(0.016);
                return !u.downloading;
            },
            30000));
        QVERIFY(!QFile::exists(u.candidate_path()));
        QVERIFY(u.dialog->status.startsWith(u"Download failed."_s));
        // Offered again by the next automatic check.
        QCOMPARE(u.offered_version_code, qint64(0));
        u.close_dialog();
        // The service is gone, so the manifest is rebuilt from the metadata the updater still
        // holds.
        u.receive_manifest(manifest_of(u.metadata), false);
        QVERIFY(u.dialog && u.dialog->kind == u"offer"_s);
    }

    void cancelling_removes_the_candidate() {
        QTemporaryDir data;
        java_side java;
        java.install(5);
        fake_root root;
        app_updater u(&root, java.bridge, data.path());
        u.service_host = u"127.0.0.1:1"_s;
        u.metadata = good_android(u.package_url());
        u.download();
        QVERIFY(u.downloading);
        // The file is created when the download starts, before any data arrives, so cancelling has
        // something to remove even this early.
        QVERIFY(QFile::exists(u.candidate_path()));
        // The event loop has not run since download(), so the refused connection has not been
        // reported yet and the download still counts as running. The checks below also show that
        // cancelling takes effect at once.
        u.press(u"cancel"_s);
        QVERIFY(!u.downloading);
        QVERIFY(!u.dialog);
        QVERIFY(!QFile::exists(u.candidate_path()));
    }

    // Each row has one bad argument, and the others are acceptable. The limits for the version
    // code are the ones the updater applies to a manifest.
    void publishing_refuses_bad_input_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addRow("version code 0")
            << QStringList{u"--version-code"_s, u"0"_s, u"--version-name"_s, u"1"_s};
        QTest::addRow("version code too large")
            << QStringList{u"--version-code"_s, u"2100000001"_s, u"--version-name"_s, u"1"_s};
        QTest::addRow("version code not a number")
            << QStringList{u"--version-code"_s, u"1.5"_s, u"--version-name"_s, u"1"_s};
        // The name is a single space, so a name of blanks counts as empty.
        QTest::addRow("empty version name")
            << QStringList{u"--version-code"_s, u"3"_s, u"--version-name"_s, u" "_s};
        QTest::addRow("host with a path") << QStringList{
            u"--version-code"_s, u"3"_s, u"--version-name"_s, u"1"_s, u"--host"_s, u"evil.example/x?"_s};
    }
    void publishing_refuses_bad_input() {
        QFETCH(QStringList, args);
        QTemporaryDir data;
        const QString apk = data.filePath(u"a.apk"_s);
        {
            // The inner block closes the file before the command, a separate process, reads it.
            QFile f(apk);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("PK");
        }
        QProcess p;
        // The command works on a data directory directly, so no service has to be running.
        p.start(test_support::service_process::executable(),
                QStringList{u"publish-android"_s, u"--data"_s, data.path(), apk} + args);
        QVERIFY(p.waitForFinished(20000));
        // A refusal has to show in three ways: a failing exit code, a message on standard error,
        // and no version file left behind that could announce the package.
        QVERIFY(p.exitCode() != 0);
        QVERIFY(!p.readAllStandardError().isEmpty());
        QVERIFY(!QFile::exists(data.filePath(u"downloads/version-en-tr.json"_s)));
    }
};

// Creates a QCoreApplication without a GUI, so the tests run without a display but still have the
// event loop that the network and process calls depend on.
QTEST_GUILESS_MAIN(test_app_updater)
#include "test_app_updater.moc"
