// Travel through the game as built, with the real course and pictures: both street walkers of every
// neighbourhood, each with its two topics; a bus journey from chapter 2 to 3; the garden gate both
// ways. Without the built course the test has nothing to play and says so.
#include "content/chapter_content.h"
#include "content/content.h"
#include "content/module_manager.h"
#include "platform/resource_tree.h"
#include "tests/app/built_game.h"
#include "town/street_chat.h"
#include "town/town_v2.h"
#include "town/travel_overlays.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// One long slot plays everything in a single game, and its parts build on each other: the walkers,
// then the bus from chapter 2, which leaves the learner in chapter 3, where the gate part begins.
// The helpers work on root, which belongs to the game local to that slot, so they are usable only
// while it runs.
class test_playthrough_travel : public QObject {
    Q_OBJECT

    main_v2 *root = nullptr;

    // Steps the game by a fixed sixtieth of a second and lets Qt handle its events after each
    // step. 60 frames are therefore one second of game time, however long the machine takes.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            root->tick(1.0 / 60);
            QApplication::processEvents();
        }
    }
    // Matches the whole text of visible labels and buttons only, so a page that is hidden but not
    // yet deleted does not count.
    bool shows(const QString &text) const {
        for (auto *l : root->findChildren<QLabel *>())
            if (l->isVisible() && l->text() == text) return true;
        for (auto *b : root->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->text() == text) return true;
        return false;
    }
    // Gives the first visible match or null. Callers click the result directly, so the page with
    // that button has to be up first.
    QAbstractButton *button(const QString &text) const {
        for (auto *b : root->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->text() == text) return b;
        return nullptr;
    }
    // Does nothing unless KELVANO_KEEP_SCREENSHOTS names a folder, so an ordinary run writes no
    // pictures.
    void keep(stage &view, const QString &name) {
        const QString folder = qEnvironmentVariable("KELVANO_KEEP_SCREENSHOTS");
        if (!folder.isEmpty()) view.grab().save(QDir(folder).filePath(name));
    }

  private slots:
    void travel() {
        built_game game;
        if (!game.available) QSKIP("the course pack is not built in this build folder");
        root = game.root;
        QVERIFY(!root->module_missing);
        stage &view = game.view;
        town_v2 &town = *root->town;
        for (int n = 2; n <= 8; ++n)
            root->profile->set_chapter_unlocked(n, true);

        // Both walkers of every neighbourhood, twice each: their two topics.
        for (int chapter = 1; chapter <= 8; ++chapter) {
            // The chapter is set in content and in the profile before configure_chapter, which
            // takes no argument and so has to find it already changed. The player is then put at
            // the new starting point and the page rebuilt.
            content::set_chapter(chapter);
            root->profile->chapter = chapter;
            town.configure_chapter();
            town.player = content::spawn_for(chapter);
            root->build_ui();
            frames(1);
            for (int visit = 0; visit < 4; ++visit) {
                // Visits 0 to 3 give walkers 4, 5, 4, 5 and topics 0, 0, 1, 1. The topic is not
                // passed to open_street_chat: the game must move on to the second one by itself
                // when a walker is met again.
                const int walker = 4 + visit % 2;
                const int topic = visit / 2;
                const street_chat::street_line line = street_chat::line(chapter, walker, topic);
                const QString where =
                    QStringLiteral("chapter %1 walker %2 topic %3").arg(chapter).arg(walker).arg(topic);
                QVERIFY2(!line.empty(), qPrintable(where));
                root->open_street_chat(walker);
                QVERIFY2(town.approach.active(), qPrintable(where));
                // Waits up to 1800 frames, 30 seconds of game time, for the approach to end in the
                // chat. If it runs out, the check of the spoken line below fails and names the
                // chapter, walker and topic.
                for (int i = 0; i < 60 * 30 && root->active_tab != QLatin1String("street_chat"); ++i)
                    frames(1);
                frames(3);
                QVERIFY2(shows(line.say), qPrintable(where));
                // Every line has its recording, in both voices.
                for (const char *kind : {"say", "answer", "reply"})
                    for (const char *sex : {"female", "male"})
                        QVERIFY2(resource_tree::exists(street_chat::clip(
                                     chapter, walker, topic, QLatin1String(kind), QLatin1String(sex))),
                                 qPrintable(where + QLatin1Char(' ') + QLatin1String(kind)));
                root->answer_buttons.value(0)->click();
                frames(3);
                QVERIFY2(shows(line.reply), qPrintable(where));
                if (chapter == 3 && visit == 0) keep(view, QStringLiteral("street-chat.png"));
                button(QStringLiteral("See you · Back to town"))->click();
                // Half a second back in town before the next walker is approached.
                frames(30);
            }
        }

        // A bus journey from chapter 2 to 3, from the stop's conversation.
        content::set_chapter(2);
        root->profile->chapter = 2;
        town.configure_chapter();
        root->build_ui();
        // Opens the stop directly, without walking to its door.
        root->_open_venue(QStringLiteral("station"));
        button(QStringLiteral("Travel to another neighbourhood →"))->click();
        button(content::name_for(3) + QStringLiteral(" · Board bus →"))->click();
        QVERIFY(root->journey);
        // Three seconds in, the picture shows the bus still on its way; with the five that follow,
        // the journey has eight seconds to end in chapter 3.
        frames(60 * 3);
        keep(view, QStringLiteral("bus-journey-game.png"));
        frames(60 * 5);
        QCOMPARE(content::chapter(), 3);
        QCOMPARE(town.player, content::spawn_for(3));
        QVERIFY(shows(QStringLiteral("New stop: ") + content::name_for(3)));

        // Through the garden gate and back.
        root->_open_venue(QStringLiteral("garden_gate"));
        frames(60);
        QCOMPARE(content::chapter(), 4);
        QCOMPARE(town.player, content::spawn_for(4));
        // The same venue id serves both sides: opened in chapter 3 it leads to 4, and opened in
        // chapter 4 it leads back.
        root->_open_venue(QStringLiteral("garden_gate"));
        frames(60);
        QCOMPARE(content::chapter(), 3);
        // The way back ends at a fixed point, while the other arrivals are compared with
        // spawn_for.
        QCOMPARE(town.player, QPointF(170, 490));
    }
};

QTEST_MAIN(test_playthrough_travel)
#include "test_playthrough_travel.moc"
