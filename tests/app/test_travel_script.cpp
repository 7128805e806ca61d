// Travel played through the window by the QA script driver on the game as built: both topics of a
// street walker, a bus journey from chapter 2 to 3 from the stop's conversation, and the garden gate
// both ways, each checked on screen and in the save file.
#include "content/content.h"
#include "tests/app/built_game.h"
#include "town/street_chat.h"

#include <QHash>
#include <QLocale>
#include <QTest>

namespace {
// The brand panel writes the neighbourhood's name in capitals by Turkish rules (i → İ).
QString upper(const QString &name) { return QLocale(QLocale::Turkish).toUpper(name); }
} // namespace

class test_travel_script : public QObject {
    Q_OBJECT
  private slots:
    void street_bus_and_gate() {
        built_game game([](profile &p) {
            p.chapter = 2;
            for (int n = 2; n <= 8; ++n) p.set_chapter_unlocked(n, true);
        });
        if (!game.available) QSKIP("the course pack is not built in this build folder");
        QCOMPARE(content::chapter(), 2);

        QString script = QStringLiteral("expect_text %1\n").arg(upper(content::name_for(2)));
        // The same walker twice: the second visit brings the other topic.
        QHash<QString, int> visits;
        for (int visit = 0; visit < 2; ++visit) {
            const int topic = street_chat::next_topic(visits, 2, 4);
            const street_chat::street_line line = street_chat::line(2, 4, topic);
            QVERIFY(!line.empty());
            script += QStringLiteral("# walker 4, topic %1\n"
                                     "click_walker 4\n"
                                     "wait 10\n"
                                     "expect_text %2\n"
                                     "click_text %3\n"
                                     "tick 5\n"
                                     "expect_text %4\n")
                          .arg(topic)
                          .arg(line.say, line.answer, line.reply);
            if (visit == 0) script += QStringLiteral("screenshot street-chat\n");
            script += QStringLiteral("click_text See you · Back to town\ntick 30\n");
        }
        const content::venue_record station = content::venue(QStringLiteral("station"));
        script += QStringLiteral("# the bus from the station to chapter 3\n"
                                 "click %1 %2\n"
                                 "wait 10\n"
                                 "click_text Travel to another neighbourhood →\n"
                                 "click_text %3 · Board bus →\n"
                                 "wait 3\n"
                                 "screenshot journey\n"
                                 "wait 6\n"
                                 "expect_text New stop: %3\n"
                                 "expect_profile chapter 3\n")
                      .arg(station.door.x())
                      .arg(station.door.y())
                      .arg(content::name_for(3));
        // Into the garden through its gate and out again; each side's gate lies in its rectangle.
        script += QStringLiteral("# the garden gate both ways\n"
                                 "click 130 380\n"
                                 "wait 10\n"
                                 "expect_profile chapter 4\n"
                                 "expect_text %1\n"
                                 "click 200 630\n"
                                 "wait 10\n"
                                 "expect_profile chapter 3\n"
                                 "expect_text %2\n")
                      .arg(upper(content::name_for(4)), upper(content::name_for(3)));

        const QStringList failures = game.play(script);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QCOMPARE(content::chapter(), 3);
        QVERIFY(QFile::exists(game.save.filePath(QStringLiteral("journey.png"))));
    }
};

QTEST_MAIN(test_travel_script)
#include "test_travel_script.moc"
