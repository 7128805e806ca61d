/*
 * Pins down the rules that tie an avatar's number to its name, age band, sex and drawing. Numbers
 * 0 to 19 are adults and 20 to 39 are youths; in both bands even numbers are female and odd ones
 * male, so adding or taking away 20 changes the band and keeps the place in it. The tests call the
 * catalogue's functions directly, mostly with rows from a matching _data function. Out-of-range
 * numbers are treated differently by each function: titles clamp them, the band change wraps them
 * and the permission check refuses them.
 */
#include "town/avatar_catalog.h"

#include <QTest>

class test_avatar_catalog : public QObject {
    Q_OBJECT

  private slots:
    // The position in the list is the number, so inserting or moving a name shifts every avatar
    // after it.
    void names_follow_the_id_order() {
        const QStringList expected =
            QStringLiteral("Ada Alex Lina Ben Clara David Mila Leo Zoe Marc Nora Noah Eva Tom Iris Lucas "
                           "Sofia Eli Lea Paul Elif Can Maya Arda Emma Eren Lily Deniz Nina Owen Alice "
                           "Emir Sena Finn Lucy Liam Duru Theo Ivy Max")
                .split(QLatin1Char(' '));
        // Checked first because the loop indexes the list up to COUNT; a shorter list would be
        // read past its end.
        QCOMPARE(expected.size(), avatar_catalog::COUNT);
        for (int id = 0; id < avatar_catalog::COUNT; ++id)
            QCOMPARE(avatar_catalog::name(id), expected[id]);
    }

    void title_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("prefix");
        QTest::addRow("youth en begins with the age") << 20 << "en"
                                                      << "Elif · Age 10 · ";
        QTest::addRow("youth tr begins with the age") << 20 << "tr"
                                                      << "Elif · 10 yaş · ";
        QTest::addRow("any other language is English") << 33 << "de"
                                                       << "Finn · Age 10 · ";
        QTest::addRow("above the range clamps to 39") << 45 << "en"
                                                      << "Max · Age 15 · ";
        // Clamped to 0, which is an adult, so no age follows the name.
        QTest::addRow("below the range clamps to 0") << -4 << "tr"
                                                     << "Ada · ";
    }
    // Compares just the start of the title, which leaves the description after it free to change.
    void title() {
        QFETCH(int, id);
        QFETCH(QString, language);
        QFETCH(QString, prefix);
        QVERIFY2(avatar_catalog::title(id, language).startsWith(prefix),
                 qPrintable(avatar_catalog::title(id, language)));
    }

    void youth_titles_carry_their_age() {
        const QMap<int, int> ages{{20, 10}, {21, 10}, {32, 10}, {33, 10}, {22, 11}, {23, 11}, {34, 11},
                                  {35, 11}, {24, 12}, {25, 12}, {36, 12}, {37, 12}, {26, 13}, {27, 13},
                                  {28, 14}, {29, 14}, {38, 14}, {30, 15}, {31, 15}, {39, 15}};
        // A map keeps one entry per key, so a number listed twice above would leave fewer than 20
        // and be noticed here.
        QCOMPARE(ages.size(), 20);
        for (auto it = ages.begin(); it != ages.end(); ++it) {
            const QString name = avatar_catalog::name(it.key());
            QVERIFY(avatar_catalog::title(it.key(), "en")
                        .startsWith(name + QStringLiteral(" · Age %1 · ").arg(*it)));
            QVERIFY(avatar_catalog::title(it.key(), "tr")
                        .startsWith(name + QStringLiteral(" · %1 yaş · ").arg(*it)));
        }
        // Adults show no age, and their Turkish title still has to differ from the English one.
        for (int id = 0; id < 20; ++id) {
            QVERIFY(!avatar_catalog::title(id, "en").contains(QStringLiteral("Age ")));
            QVERIFY(avatar_catalog::title(id, "tr") != avatar_catalog::title(id, "en"));
        }
    }

    // The expected number keeps its place within the band: 7 becomes 27 for a child and 27 becomes
    // 7 for an adult. A negative number wraps, so -3 gives 17.
    void first_for_age_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("age");
        QTest::addColumn<int>("expected");
        QTest::addRow("negative id, adult") << -3 << 30 << 17;
        QTest::addRow("adult id, child") << 7 << 12 << 27;
        QTest::addRow("youth id, adult") << 27 << 30 << 7;
        QTest::addRow("no age declared counts as young") << 0 << 0 << 20;
        QTest::addRow("age 18 is adult") << 39 << 18 << 19;
    }
    void first_for_age() {
        QFETCH(int, id);
        QFETCH(int, age);
        QFETCH(int, expected);
        QCOMPARE(avatar_catalog::first_for_age(id, age), expected);
    }

    // The band has to fit the age, with the border between 17 and 18. Age 0 means none was given
    // and counts as young. Number 40 is refused even for a child, as it lies past the last youth.
    void allowed_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("expected");
        QTest::addRow("adult at 18") << 19 << 18 << true;
        QTest::addRow("adult at 17") << 0 << 17 << false;
        QTest::addRow("youth at 17") << 39 << 17 << true;
        QTest::addRow("youth at 30") << 20 << 30 << false;
        QTest::addRow("youth, no age yet") << 20 << 0 << true;
        QTest::addRow("id 40") << 40 << 10 << false;
        QTest::addRow("id -1") << -1 << 30 << false;
    }
    void allowed() {
        QFETCH(int, id);
        QFETCH(int, age);
        QFETCH(bool, expected);
        QCOMPARE(avatar_catalog::allowed(id, age), expected);
    }

    void groups_and_sex() {
        QCOMPARE(avatar_catalog::group(0), (QList<int>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18}));
        QCOMPARE(avatar_catalog::group(1, 12), (QList<int>{21, 23, 25, 27, 29, 31, 33, 35, 37, 39}));
        // An age of 0 passed explicitly gives the youths, while leaving the age out, as in the
        // first check, gives the adults.
        QCOMPARE(avatar_catalog::group(1, 0).first(), 21);
        for (int id : avatar_catalog::group(0, 10))
            QCOMPARE(avatar_catalog::sex(id), QStringLiteral("female"));
        for (int id : avatar_catalog::group(1))
            QCOMPARE(avatar_catalog::sex(id), QStringLiteral("male"));
    }

    // A key is a direction and a pose joined by an underscore, where 2 is left and 3 is right.
    // Avatar 4 is mirrored for pose 1 but not for pose 0 or standing.
    void mirrored_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("expected");
        QTest::addRow("4 walking left, pose 1") << 4 << "2_1" << true;
        QTest::addRow("4 walking left, pose 0") << 4 << "2_0" << false;
        QTest::addRow("4 standing left") << 4 << "2_idle" << false;
        // For these four avatars all five left-facing poses are mirrored, which makes 20 rows.
        for (int id : {31, 35, 36, 38})
            for (const char *pose : {"idle", "0", "1", "2", "3"})
                QTest::addRow("%d left %s", id, pose) << id << QStringLiteral("2_%1").arg(pose) << true;
        QTest::addRow("31 facing right") << 31 << "3_idle" << false;
        QTest::addRow("a listed key on another avatar") << 30 << "2_1" << false;
        // The whole key has to match; the direction alone is not enough.
        QTest::addRow("a partial key") << 31 << "2_" << false;
    }
    void mirrored() {
        QFETCH(int, id);
        QFETCH(QString, key);
        QFETCH(bool, expected);
        QCOMPARE(avatar_catalog::mirrored(id, key), expected);
    }
};

QTEST_GUILESS_MAIN(test_avatar_catalog)
#include "test_avatar_catalog.moc"
