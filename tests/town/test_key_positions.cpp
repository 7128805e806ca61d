// An AZERTY learner walks with the keys where W, A, S and D sit, in the browser and on Android,
// through our platform layer: the page's own script in a real headless Chromium records each key's
// position for the game, and the Java side's answers are those of our Android class.
#include "content/content.h"
#include "platform/android_bridge.h"
#include "platform/key_position.h"
#include "platform/web_bridge.h"
#include "town/town_v2.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <unistd.h>

namespace {

constexpr double FRAME = 1.0 / 60;

void run(town_v2 &town, double seconds) {
    for (int i = 0; i < int(seconds / FRAME); ++i)
        town.tick(FRAME);
}

// A chapter 1 town with the player on the open square, started like the root starts it.
void start(town_v2 &town) {
    content::set_chapter(1);
    town.seed(7);
    town.player = {550, 710};
    town.start();
}

// Restores the process's platform host when a test ends.
struct host_scope {
    explicit host_scope(const platform::host &h) : before(platform::current()) { platform::set_current(h); }
    ~host_scope() { platform::set_current(before); }
    platform::host before;
};

// The Java side as platform/android/…/KeyPosition.java answers: the scan code of the last event
// that typed a character, else of the last event.
class recording_java : public fake_android_bridge {
  public:
    void record(int scan, QChar typed) {
        last = scan;
        by_character.insert(typed.toLower().unicode(), scan);
    }
    QVariant call(const QString &target, const QString &method, const QVariantList &args,
                  bool *java_exception) override {
        fake_android_bridge::call(target, method, args, java_exception);
        if (method == QLatin1String(key_position::ANDROID_BY_CHARACTER))
            return by_character.value(QChar(char16_t(args.value(0).toInt())).toLower().unicode(), last);
        return last;
    }
    QMap<char16_t, int> by_character;
    int last = 0;
};

QKeyEvent key(QEvent::Type type, int qt_key, const QString &text) {
    return QKeyEvent(type, qt_key, Qt::NoModifier, text);
}

// What the page records for the game, event by event: [type, key, kelvano_key_code as the game
// sees it]. Empty when no Chromium runs here.
QJsonArray browser_records(QString *error) {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) return *error = QStringLiteral("no chromium"), QJsonArray();
    QTemporaryDir dir, profile;
    const QString script = QStringLiteral(KELVANO_SOURCE_DIR "/platform/web/kelvano_keys.js");
    QFile page(dir.filePath(QStringLiteral("page.html")));
    if (!page.open(QIODevice::WriteOnly)) return *error = QStringLiteral("no page"), QJsonArray();
    page.write(QStringLiteral(R"(<!doctype html><html><head><script src="file://%1"></script>
<script>
  // The game's own listeners come later, as its script loads after the page's.
  const seen = [];
  for (const type of ["keydown", "keyup"])
    window.addEventListener(type, e => seen.push([type, e.key, window.kelvano_key_code]), true);
</script></head><body><canvas id="screen"></canvas><pre id="out"></pre><script>
  const screen = document.getElementById("screen");
  // AZERTY: Z where W is, Q where A is; a W (where Z is) that must not walk; a virtual key.
  for (const [type, key, code] of [["keydown", "z", "KeyW"], ["keydown", "q", "KeyA"], ["keyup", "z", "KeyW"],
                                   ["keyup", "q", "KeyA"], ["keydown", "w", "KeyZ"], ["keydown", "d", ""]])
    screen.dispatchEvent(new KeyboardEvent(type, {key, code, bubbles: true}));
  window.dispatchEvent(new Event("blur"));
  seen.push(["blur", "", window.kelvano_key_code]);
  document.getElementById("out").textContent = JSON.stringify(seen);
</script></body></html>)")
                   .arg(script)
                   .toUtf8());
    page.close();
    QStringList args{QStringLiteral("--headless"),
                     QStringLiteral("--disable-gpu"),
                     QStringLiteral("--disable-quic"),
                     QStringLiteral("--no-first-run"),
                     QStringLiteral("--disable-background-networking"),
                     QStringLiteral("--disable-component-update"),
                     QStringLiteral("--disable-sync"),
                     QStringLiteral("--user-data-dir=") + profile.path(),
                     QStringLiteral("--dump-dom"),
                     QUrl::fromLocalFile(page.fileName()).toString()};
    if (geteuid() == 0) args.prepend(QStringLiteral("--no-sandbox"));
    QProcess browser;
    browser.start(chromium, args);
    if (!browser.waitForFinished(60000)) {
        browser.kill();
        browser.waitForFinished();
        return *error = QStringLiteral("chromium did not finish"), QJsonArray();
    }
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    const qsizetype from = dom.indexOf(QLatin1String("<pre id=\"out\">")),
                    to = dom.indexOf(QLatin1String("</pre>"));
    if (from < 0 || to < from) return *error = QStringLiteral("no result in: ") + dom.left(400), QJsonArray();
    QString json = dom.mid(from + 14, to - from - 14);
    json.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return QJsonDocument::fromJson(json.toUtf8()).array();
}

int qt_key_of(const QString &key) {
    return key.isEmpty() ? 0 : Qt::Key_A + (key.at(0).toUpper().unicode() - 'A');
}

} // namespace

class test_key_positions : public QObject {
    Q_OBJECT

  private slots:
    void browser_page_and_town() {
        QString error;
        const QJsonArray seen = browser_records(&error);
        if (seen.isEmpty() && error == QLatin1String("no chromium")) QSKIP("no chromium here");
        QVERIFY2(!seen.isEmpty(), qPrintable(error));
        // The page's script ran before the game's listener on every event, and forgets on blur.
        const QStringList expected{"keydown z KeyW", "keydown q KeyA", "keyup z KeyW", "keyup q KeyA",
                                   "keydown w KeyZ", "keydown d ",     "blur  "};
        QStringList got;
        for (const QJsonValue &v : seen)
            got.append(v[0].toString() + QLatin1Char(' ') + v[1].toString() + QLatin1Char(' ') +
                       v[2].toString());
        QCOMPARE(got, expected);

        // The game reads each record while it handles that event: Z and Q walk up and left.
        platform::host web = platform::current();
        web.kind = platform::kind::web;
        auto page = std::make_shared<fake_web_bridge>();
        web.web = page;
        host_scope scope(web);
        town_v2 town;
        start(town);
        auto deliver = [&](int i) {
            const QJsonArray r = seen.at(i).toArray();
            page->variables.insert(key_position::PAGE_KEY_CODE, r[2].toString());
            const QKeyEvent e = key(r[0] == QLatin1String("keydown") ? QEvent::KeyPress : QEvent::KeyRelease,
                                    qt_key_of(r[1].toString()), r[1].toString());
            return town.key_event(e);
        };
        const QPointF start = town.player;
        QVERIFY(deliver(0));
        QVERIFY(deliver(1));
        run(town, 0.3);
        QVERIFY2(town.player.x() < start.x() - 10 && town.player.y() < start.y() - 10, "up and to the left");
        deliver(2);
        deliver(3);
        const QPointF stopped = town.player;
        run(town, 0.3);
        QCOMPARE(town.player, stopped);
        // W sits where Z is: no walking. A key without a position goes by its meaning.
        QVERIFY(!deliver(4));
        QVERIFY(deliver(5));
        run(town, 0.3);
        QVERIFY(town.player.x() > stopped.x() + 10);
    }

    // Android: the activity has recorded Z (at W) and Q (at A) before the game handles the first;
    // each event is still read at its own position, and releasing Z leaves nothing held.
    void android_keys_pressed_together() {
        platform::host android = platform::current();
        android.kind = platform::kind::android;
        auto java = std::make_shared<recording_java>();
        android.android = java;
        host_scope scope(android);
        town_v2 town;
        start(town);

        java->record(17, u'z');
        java->record(30, u'q');
        QVERIFY(town.key_event(key(QEvent::KeyPress, Qt::Key_Z, QStringLiteral("z"))));
        QVERIFY(town.key_event(key(QEvent::KeyPress, Qt::Key_Q, QStringLiteral("q"))));
        const QPointF start = town.player;
        run(town, 0.3);
        QVERIFY2(town.player.x() < start.x() - 10 && town.player.y() < start.y() - 10, "up and to the left");
        java->record(17, u'z');
        java->record(30, u'q');
        town.key_event(key(QEvent::KeyRelease, Qt::Key_Z, QStringLiteral("z")));
        town.key_event(key(QEvent::KeyRelease, Qt::Key_Q, QStringLiteral("q")));
        const QPointF stopped = town.player;
        run(town, 0.3);
        QCOMPARE(town.player, stopped);
        QVERIFY(java->calls.contains(QStringLiteral("org.kelvano.game.KeyPosition::scanCodeFor")));
    }
};

QTEST_MAIN(test_key_positions)
#include "test_key_positions.moc"
