// Venue tables, answer matching, vocabulary and chapter files.
#include "content/chapter_content.h"
#include "content/content.h"
#include "content/module_manager.h"
#include "tests/support/test_support.h"

#include <QJsonArray>
#include <QtTest>

// Checks how answers are matched, what the venue and chapter tables hold, and how lookups behave
// once a fixture course is in place. Qt Test runs the private slots as tests; a slot ending in
// _data fills the rows that its partner fetches with QFETCH. Matching and table tests call content
// directly, while course tests build a sandbox, install catalog and pack, and then start it. The
// current chapter is kept behind content::set_chapter, outside this object, so the venue and
// completion tests select it themselves.
class test_content : public QObject {
    Q_OBJECT
    QJsonObject step() {
        // Index 1 makes "Bir çay, lütfen." the right choice. The accept list adds an unaccented
        // spelling and a shorter answer, neither of which is among the choices.
        return {{"choices", QJsonArray{"Güle güle.", "Bir çay, lütfen.", "Evet."}},
                {"correct", 1},
                {"accept", QJsonArray{"bir cay lutfen", "Çay lütfen"}}};
    }

  private slots:
    void normalize_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addRow("case and dotted capital") << "İSTANBUL Irmak" << "istanbul irmak";
        // Marks vanish without leaving a space, so a;b:c. joins up as abc.
        QTest::addRow("punctuation removed") << "Evet, lütfen! Ne? a;b:c." << "evet lütfen ne abc";
        QTest::addRow("curly apostrophe") << "Ayşe’nin" << "ayşenin";
        QTest::addRow("ends trimmed, runs of spaces") << "  bir   çay  " << "bir çay";
        // The text is not trimmed again after the stop is taken out, so the space before it ends
        // up last and stays. A row of accepts() depends on this.
        QTest::addRow("space before final stop stays") << "Çay lütfen ." << "çay lütfen ";
    }
    void normalize() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(content::normalize(text), expected);
    }

    void accepts_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("right");
        QTest::addRow("the right choice") << "Bir çay, lütfen." << true;
        QTest::addRow("other case and punctuation") << "BİR ÇAY LÜTFEN" << true;
        QTest::addRow("an accept variant") << "bir cay lutfen" << true;
        QTest::addRow("accept variant with marks") << "Çay, lütfen!" << true;
        QTest::addRow("a wrong choice") << "Güle güle." << false;
        // Normalizes to "bir çay lütfen " with a trailing space, which equals none of the stored
        // answers.
        QTest::addRow("space before the stop") << "Bir çay, lütfen ." << false;
        QTest::addRow("no fuzzy match") << "Bir çay lütfe" << false;
        QTest::addRow("empty") << "" << false;
    }
    void accepts() {
        QFETCH(QString, answer);
        QFETCH(bool, right);
        QCOMPARE(content::accepts(step(), answer), right);
    }

    // Index 7 lies outside the three choices, so no choice counts as right, not even the one that
    // did before; the accept list is still consulted on its own.
    void accepts_bad_correct_index() {
        QJsonObject s = step();
        s["correct"] = 7;
        QVERIFY(!content::accepts(s, "Bir çay, lütfen."));
        QVERIFY(content::accepts(s, "bir cay lutfen"));
    }

    void tables() {
        QCOMPARE(content::all_ids().size(), 32);
        QCOMPARE(content::chapter_ids(3), QStringList({"museum", "postoffice", "cycle", "garden_stop"}));
        QVERIFY(content::chapter_ids(9).isEmpty());
        QCOMPARE(content::spawn_for(9), QPointF(550, 710));
        QCOMPARE(content::name_for(0), QStringLiteral("Çınar Meydanı"));
        QCOMPARE(content::background_for(4), QStringLiteral("botanical"));
        // The label is not the index: chapter 4 shows a word and chapter 6 shows 5.
        QCOMPARE(content::shown_number(4, "en"), QStringLiteral("GARDEN"));
        QCOMPARE(content::shown_number(6, "tr"), QStringLiteral("5"));
        QVERIFY(content::outdoor("lily_pond"));
        QVERIFY(!content::outdoor("museum"));
        QVERIFY(content::stop("station"));
        QVERIFY(!content::stop("glasshouse"));
    }

    void venues_follow_the_current_chapter() {
        test_support::sandbox game;
        content::set_chapter(2);
        QCOMPARE(content::venues().size(), 4);
        QCOMPARE(content::venues().at(0).id, QStringLiteral("bakery"));
        // Lookup by id covers the current chapter; an id it lacks gives an empty venue.
        QVERIFY(content::venue("market").empty());
        QCOMPARE(content::venue("florist").door, QPointF(1180, 470));
        // Without course texts the id stands in as the name.
        QCOMPARE(content::venue("florist").name, QStringLiteral("florist"));
        content::set_chapter(42);
        QCOMPARE(content::venues().at(0).id, QStringLiteral("bakery"));
    }

    void completed_count_counts_the_current_chapter() {
        const QStringList done = content::chapter_ids(1);
        content::set_chapter(2);
        QCOMPARE(content::completed_count(done), 0);
        content::set_chapter(1);
        QCOMPARE(content::completed_count(done), 4);
        QVERIFY(content::chapter_completed(done, 1));
        // mid(1) drops the first id, and three of four is not complete. Unlike completed_count,
        // this call is told which chapter to check.
        QVERIFY(!content::chapter_completed(done.mid(1), 1));
    }

    void course_lookups() {
        test_support::sandbox game;
        game.install_fixture_catalog();
        game.install_native_pack();
        game.start();
        QCOMPARE(content::venue("market").name, QStringLiteral("Pazar"));
        QCOMPARE(content::venue("market").person, QStringLiteral("Ayşe"));
        QCOMPARE(content::lessons_for("tr").size(), 2);
        QVERIFY(content::lessons_for("en").isEmpty());
        const auto vocab = content::vocabulary("tr");
        // "ne" occurs in two steps; the first meaning wins.
        QCOMPARE(vocab.value("ne"), QStringLiteral("what"));
        QCOMPARE(vocab.value("şekerli"), QStringLiteral("with sugar"));
        QVERIFY(content::vocabulary("en").isEmpty());
    }

    void chapter_files() {
        test_support::sandbox game;
        game.install_fixture_catalog();
        game.install_native_pack();
        game.start();
        QVERIFY(module_manager::mount());
        QCOMPARE(chapter_content::quest_chapter("fx_delivery"), 2);
        // The first chapter file that lists a quest decides its kind.
        QCOMPARE(chapter_content::quest_kind("fx_delivery"), QStringLiteral("deliver"));
        QCOMPARE(chapter_content::quest_kind("fx_find"), QStringLiteral("find"));
        // This quest has a chapter but no kind, so an empty kind does not mean that the quest is
        // unknown.
        QCOMPARE(chapter_content::quest_chapter("apples"), 1);
        QCOMPARE(chapter_content::quest_kind("apples"), QString());
        // An empty chapter file, and one that is missing, read as empty objects (a pack with a file
        // that cannot be read is not mounted at all).
        QVERIFY(chapter_content::data(4).isEmpty());
        QVERIFY(chapter_content::data(7).isEmpty());
        QVERIFY(chapter_content::ends_with_delivery("park"));
        QVERIFY(chapter_content::ends_with_delivery("fx_delivery"));
        QVERIFY(!chapter_content::ends_with_delivery("fx_find"));
    }
};

QTEST_GUILESS_MAIN(test_content)
#include "test_content.moc"
