// Word game rules: asking order, level locks, answering and rewards, reset, the offered meanings.
#include "activities/word_game.h"
#include "progress/profile.h"
#include "tests/support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>
#include <memory>

using word_game::answer_result;

// Lets answer_result be a column type in feedback_data. The macro has to stand at global scope,
// outside the unnamed namespace below.
Q_DECLARE_METATYPE(answer_result)

namespace {

// A sandbox game whose course holds just these words.
std::unique_ptr<test_support::sandbox> course_with(const QJsonArray &words) {
    // The catalog and the course are put in place before start. The caller keeps the returned
    // sandbox for as long as it uses word_game, which is given no course of its own in any call
    // and works on the sandbox's.
    auto game = std::make_unique<test_support::sandbox>();
    game->put_catalog(R"({"en-tr": {"sha256": "0", "bytes": 1, "url": ""}})");
    game->put_course({{"learning", "tr"}, {"words", words}});
    game->start();
    return game;
}

// Three level-1 words, two level-2 words, two locked level-8 words.
QJsonArray basic_words() {
    // Each entry is id, meaning, level. The order matters too: the tests expect words of one level
    // to be offered in this order.
    return {QJsonArray{"elma", "apple", 1},  QJsonArray{"ekmek", "bread", 1},
            QJsonArray{"çay", "tea", 1},     QJsonArray{"kalkış", "departure", 2},
            QJsonArray{"kask", "helmet", 2}, QJsonArray{"orman", "forest", 8},
            QJsonArray{"göl", "lake", 8}};
}

// Keeps the order of the list, so comparisons through it check order as well as content.
QStringList ids(const QList<word_game::word_entry> &list) {
    QStringList out;
    for (const auto &w : list)
        out.append(w.id);
    return out;
}

// Writes three correct answers and due 0 straight into the profile. Unlike answer it leaves
// word_tick, last_word and word_rewards alone, so a test can set up mastered words without
// disturbing the asking order or the points.
void master(profile &p, const QString &id) {
    p.word_progress.insert(id, {3, 0});
}

} // namespace

// The tests share no state: those that need words build a course and most start from a blank
// profile. The rules meet in that profile: answer moves word_tick, last_word, word_progress and
// word_rewards, next_word chooses from them, and reset clears all but the rewards.
class test_word_game : public QObject {
    Q_OBJECT

  private slots:
    void word_list_skips_malformed_entries() {
        auto game =
            course_with({QJsonArray{"elma", "apple", 1}, QJsonArray{"elma", "again", 1},
                         QJsonArray{"", "empty", 1}, QJsonArray{"iki", "two"}, QJsonArray{"üç", "three", 0},
                         QJsonArray{"yarım", "half", 1.5}, "not an entry", QJsonArray{"dört", "four", 3}});
        // The six are the repeated id, the empty id, the missing level, level 0, level 1.5 and the
        // plain string. The message has to be announced before the call that logs it, and QTest
        // fails the test if it never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("6 entries"));
        QCOMPARE(ids(word_game::words()), QStringList({"elma", "dört"}));
        // Of two entries with one id the first wins, so the meaning is not "again".
        QCOMPARE(word_game::find("elma").meaning, QString("apple"));
        QVERIFY(word_game::find("iki").empty());
        // The path is built from the id alone: this course has no such word.
        QCOMPARE(word_game::clip("kalkış"), QString("modules/en-tr/speech/word_kalkış.mp3"));
    }

    void no_course_means_no_words() {
        test_support::sandbox game;
        profile p;
        QVERIFY(word_game::words().isEmpty());
        QVERIFY(word_game::next_word(p).empty());
        QVERIFY(!word_game::answer(p, "elma", "elma", false).valid);
    }

    void first_words_in_list_order() {
        auto game = course_with(basic_words());
        profile p;
        QCOMPARE(word_game::next_word(p).id, QString("elma"));
        // The answer moves the tick from 0 to 1, and a correct word falls due three ticks later,
        // hence count 1 and due 4 below.
        const answer_result r = word_game::answer(p, "elma", "elma", false);
        QVERIFY(r.valid && r.correct && r.earned && !r.mastered);
        QCOMPARE(r.count, 1);
        QCOMPARE(p.word_progress.value("elma"), (word_state{1, 4}));
        QCOMPARE(p.word_tick, 1);
        QCOMPARE(p.last_word, QString("elma"));
        QCOMPARE(word_game::next_word(p).id, QString("ekmek"));
    }

    void due_orders_the_pool_but_never_repeats() {
        auto game = course_with(basic_words());
        profile p;
        // With this word mastered the level 1 pool is just elma and ekmek.
        master(p, "çay");
        p.word_tick = 4;
        word_game::answer(p, "elma", "elma", false);  // tick 5, due 8
        // The choice is a real word with another meaning, which makes the answer valid but wrong.
        // A miss falls due one tick later, a correct answer three: 6 + 1 = 7 against 5 + 3 = 8.
        word_game::answer(p, "ekmek", "elma", false); // tick 6, due 7
        QCOMPARE(p.word_progress.value("elma").due, 8);
        QCOMPARE(p.word_progress.value("ekmek").due, 7);
        // The missed word comes first, but not straight after itself.
        QCOMPARE(word_game::next_word(p).id, QString("elma"));
        // Without a last word only the due ticks decide, and 7 comes before 8.
        p.last_word.clear();
        QCOMPARE(word_game::next_word(p).id, QString("ekmek"));
        // A pool of one keeps its word.
        master(p, "elma");
        // ekmek is now both the last word and the only one left at its level; the rule against
        // repeats gives way, and the game neither stops nor jumps to level 2.
        p.last_word = "ekmek";
        QCOMPARE(word_game::next_word(p).id, QString("ekmek"));
    }

    void lower_levels_first_and_locks() {
        auto game = course_with(basic_words());
        profile p;
        for (const auto &id : {"elma", "ekmek", "çay"})
            master(p, id);
        QCOMPARE(word_game::next_word(p).id, QString("kalkış"));
        // With levels 1 and 2 mastered, only the two level 8 words remain, and a new profile has
        // them locked.
        master(p, "kalkış");
        master(p, "kask");
        // Level 8 waits for chapter 3.
        QVERIFY(word_game::next_word(p).empty());
        QCOMPARE(word_game::ending(p), word_game::set_end::chapter_three_locked);
        p.set_chapter_unlocked(3, true);
        QCOMPARE(word_game::next_word(p).id, QString("orman"));
        // ending reports the next closed chapter even though orman and göl are still to be
        // learned, so it does not tell whether words are left; next_word does.
        QCOMPARE(word_game::ending(p), word_game::set_end::chapter_four_locked);
        p.set_chapter_unlocked(4, true);
        QCOMPARE(word_game::ending(p), word_game::set_end::all_mastered);
        // Only available words count as mastered.
        master(p, "orman");
        // orman keeps its progress when chapter 3 closes again, but mastered leaves it out.
        p.set_chapter_unlocked(3, false);
        QCOMPARE(ids(word_game::mastered(p)), QStringList({"elma", "ekmek", "çay", "kalkış", "kask"}));
    }

    // The rows sit on the edges of the bands. Up to level 7 nothing is needed, from 8 on chapter
    // 3, and from 11, 13, 15, 18 and 22 one more chapter, 4 to 8 in turn. That chapter replaces
    // the one of the band before: level 13 needs 3 and 5, not 4.
    void level_locks_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QList<int>>("needs");
        QTest::addRow("level 1") << 1 << QList<int>{};
        QTest::addRow("level 7") << 7 << QList<int>{};
        QTest::addRow("level 8") << 8 << QList<int>{3};
        QTest::addRow("level 10") << 10 << QList<int>{3};
        QTest::addRow("level 11") << 11 << QList<int>{3, 4};
        QTest::addRow("level 12") << 12 << QList<int>{3, 4};
        QTest::addRow("level 13") << 13 << QList<int>{3, 5};
        QTest::addRow("level 14") << 14 << QList<int>{3, 5};
        QTest::addRow("level 15") << 15 << QList<int>{3, 6};
        QTest::addRow("level 17") << 17 << QList<int>{3, 6};
        QTest::addRow("level 18") << 18 << QList<int>{3, 7};
        QTest::addRow("level 21") << 21 << QList<int>{3, 7};
        QTest::addRow("level 22") << 22 << QList<int>{3, 8};
        QTest::addRow("level 40") << 40 << QList<int>{3, 8};
    }
    // Checks each row three ways: open with everything unlocked, closed when any one needed
    // chapter is missing, and open with just the needed ones. The middle step alone would not
    // notice a lock that asks for too much.
    void level_locks() {
        QFETCH(int, level);
        QFETCH(QList<int>, needs);
        profile p;
        for (int n = 2; n <= 8; ++n)
            p.set_chapter_unlocked(n, true);
        QVERIFY(word_game::level_open(p, level));
        for (int n : needs) {
            profile q;
            for (int m = 2; m <= 8; ++m)
                q.set_chapter_unlocked(m, m != n);
            // Unlocks all chapters from 2 to 8 except n, so a closed level can only be due to n.
            QVERIFY2(!word_game::level_open(q, level), qPrintable(QString("open without chapter %1").arg(n)));
        }
        profile fresh;
        for (int n : needs)
            fresh.set_chapter_unlocked(n, true);
        QVERIFY(word_game::level_open(fresh, level));
    }

    void hint_scores_nothing() {
        auto game = course_with(basic_words());
        profile p;
        // Starting at 9 the answer makes the tick 10. A correct answer with a hint comes back
        // after one tick like a miss, so it is due at 11, with its count still 0.
        p.word_tick = 9;
        const answer_result r = word_game::answer(p, "elma", "elma", true);
        QVERIFY(r.valid && r.correct && r.hint && !r.earned);
        QCOMPARE(r.count, 0);
        QCOMPARE(p.word_progress.value("elma"), (word_state{0, 11}));
        QVERIFY(p.word_rewards.isEmpty());
        QCOMPARE(p.points(), 0);
    }

    void third_answer_masters_and_word_leaves() {
        auto game = course_with(basic_words());
        profile p;
        // Two correct answers already, so the next one reaches the three that mastery takes.
        p.word_progress.insert("ekmek", {2, 0});
        const answer_result r = word_game::answer(p, "ekmek", "ekmek", false);
        QVERIFY(r.mastered && r.earned);
        QCOMPARE(r.count, 3);
        // The mastery text takes the place of the points text, although this answer also earned
        // its reward.
        QCOMPARE(word_game::feedback(r, "bread", "en"), QString("Correct! 3 / 3 · Added to mastered words."));
        QCOMPARE(ids(word_game::mastered(p)), QStringList{"ekmek"});
        // Otherwise the rule against repeats could be what keeps ekmek away in the first round.
        p.last_word.clear();
        // Six rounds are exactly what elma and çay need to reach three answers each, so a word is
        // still on offer in every round.
        for (int i = 0; i < 6; ++i) {
            const auto w = word_game::next_word(p);
            QVERIFY(w.id != "ekmek");
            word_game::answer(p, w.id, w.id, false);
        }
        // A mastered word is not answered again, and nothing changes.
        const profile before = p;
        QVERIFY(!word_game::answer(p, "ekmek", "ekmek", false).valid);
        QCOMPARE(p.word_tick, before.word_tick);
        QCOMPARE(p.last_word, before.last_word);
    }

    // Both ids must belong to the word list: an unknown choice makes the answer invalid, not
    // wrong.
    void invalid_answers_change_nothing_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("choice");
        QTest::addRow("unknown word") << "yok"
                                      << "elma";
        QTest::addRow("unknown choice") << "elma"
                                        << "yok";
        QTest::addRow("empty ids") << ""
                                   << "";
    }
    void invalid_answers_change_nothing() {
        QFETCH(QString, id);
        QFETCH(QString, choice);
        auto game = course_with(basic_words());
        profile p;
        // A value that is not the default, so that clearing or overwriting last_word would show.
        p.last_word = "çay";
        QVERIFY(!word_game::answer(p, id, choice, false).valid);
        QVERIFY(p.word_progress.isEmpty() && p.word_rewards.isEmpty());
        QCOMPARE(p.word_tick, 0);
        QCOMPARE(p.last_word, QString("çay"));
    }

    void reward_once_across_reset() {
        auto game = course_with(basic_words());
        profile p;
        answer_result r = word_game::answer(p, "elma", "elma", false);
        QCOMPARE(word_game::feedback(r, "apple", "en"), QString("Correct! +5 points. "));
        QCOMPARE(p.points(), 5);
        // A miss leaves progress without a reward, so the reset has both kinds of word to deal
        // with.
        word_game::answer(p, "ekmek", "çay", false);

        word_game::reset(p);
        QVERIFY(p.word_progress.isEmpty());
        QCOMPARE(p.word_tick, 0);
        QCOMPARE(p.last_word, QString());
        // The rewards outlive the reset, and that is what stops a learner from earning the same
        // points twice.
        QCOMPARE(p.word_rewards, QStringList{"elma"});
        QCOMPARE(word_game::next_word(p).id, QString("elma"));

        // The count starts again from 1, but elma is still among the rewards, so nothing is earned
        // and the points stay at 5.
        r = word_game::answer(p, "elma", "elma", false);
        QVERIFY(r.correct && !r.earned);
        QCOMPARE(r.count, 1);
        QCOMPARE(word_game::feedback(r, "apple", "en"), QString("Correct! Correct again · no extra points."));
        QCOMPARE(p.points(), 5);
        QCOMPARE(p.word_rewards, QStringList{"elma"});
    }

    void feedback_data() {
        QTest::addColumn<answer_result>("result");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        // The fields in order are valid, correct, earned, mastered, count, hint. The results are
        // written by hand, so no course or profile is needed to check the texts.
        const answer_result wrong{true, false, false, false, 1, false};
        const answer_result wrong_hint{true, false, false, false, 0, true};
        const answer_result hint{true, true, false, false, 0, true};
        const answer_result earned{true, true, true, false, 1, false};
        QTest::addRow("wrong") << wrong << "en"
                               << "Correct meaning: apple. This word will return for more practice.";
        QTest::addRow("wrong, Turkish") << wrong << "tr"
                                        << "Doğru karşılık: apple. Bu kelime tekrar karşına çıkacak.";
        QTest::addRow("wrong after hint") << wrong_hint << "en"
                                          << "Correct meaning: apple. Meaning hint used; no points or "
                                             "mastery increase. This word will return for "
                                             "more practice.";
        QTest::addRow("right after hint") << hint << "en"
                                          << "Correct! Meaning hint used; no points or mastery increase.";
        // The space at the end belongs to the expected text.
        QTest::addRow("earned, Turkish") << earned << "tr"
                                         << "Doğru! +5 puan. ";
    }
    void feedback() {
        QFETCH(answer_result, result);
        QFETCH(QString, language);
        QFETCH(QString, text);
        QCOMPARE(word_game::feedback(result, "apple", language), text);
    }

    // Level 1 has exactly three other words, so over many rounds each of them should turn up as a
    // wrong choice and none from level 2 or 8 should.
    void choices_from_the_same_level() {
        auto game =
            course_with({QJsonArray{"a", "m_a", 1}, QJsonArray{"b", "m_b", 1}, QJsonArray{"c", "m_c", 1},
                         QJsonArray{"d", "m_d", 1}, QJsonArray{"e", "m_e", 2}, QJsonArray{"f", "m_f", 2},
                         QJsonArray{"g", "m_g", 2}, QJsonArray{"x", "m_x", 8}});
        // A fixed seed makes the 200 rounds the same in every run, so the sets below cannot come
        // out incomplete by chance on some runs.
        QRandomGenerator rng(11);
        QSet<QString> wrong_seen;
        QSet<int> positions;
        for (int i = 0; i < 200; ++i) {
            const QStringList got = ids(word_game::choices(word_game::find("a"), &rng));
            QCOMPARE(got.size(), 3);
            QCOMPARE(QSet<QString>(got.begin(), got.end()).size(), 3);
            positions.insert(int(got.indexOf("a")));
            for (const auto &id : got)
                if (id != "a") wrong_seen.insert(id);
        }
        // Comparing whole sets checks both sides at once: the right answer appears at each of the
        // three places, and nothing outside the expected wrong words is seen.
        QCOMPARE(positions, (QSet<int>{0, 1, 2}));
        QCOMPARE(wrong_seen, (QSet<QString>{"b", "c", "d"}));

        // A locked word still lends its meaning to its own level.
        game.reset();
        // The old sandbox is gone before this one is built; the assignment alone would create the
        // new one while the old still existed.
        game = course_with({QJsonArray{"a", "m_a", 8}, QJsonArray{"b", "m_b", 8}, QJsonArray{"c", "m_c", 8}});
        QCOMPARE(QSet<QString>({"a", "b", "c"}), [&] {
            // The list is kept in a variable because begin and end must come from the same list.
            // choices takes no profile, so chapter locks cannot affect it.
            const QStringList l = ids(word_game::choices(word_game::find("b"), &rng));
            return QSet<QString>(l.begin(), l.end());
        }());
    }

    void small_levels_borrow_from_the_nearest() {
        // Level 5 holds two words; the nearest level is 4, then 6, then 1.
        auto game =
            course_with({QJsonArray{"a", "m_a", 1}, QJsonArray{"b", "m_b", 4}, QJsonArray{"c", "m_c", 5},
                         QJsonArray{"d", "m_d", 5}, QJsonArray{"e", "m_e", 6}, QJsonArray{"f", "m_f", 9}});
        QRandomGenerator rng(3);
        for (int i = 0; i < 50; ++i) {
            // For c, d shares its level and fills one wrong place. b at 4 and e at 6 are both one
            // level away, and the lower one wins, so the set is the same in every round.
            const QStringList got = ids(word_game::choices(word_game::find("c"), &rng));
            QCOMPARE(QSet<QString>(got.begin(), got.end()), (QSet<QString>{"c", "d", "b"}));
        }
        // A level of one word asked while the list has just two words: two buttons.
        game.reset();
        game = course_with({QJsonArray{"a", "m_a", 1}, QJsonArray{"b", "m_b", 2}});
        QCOMPARE(word_game::choices(word_game::find("a"), &rng).size(), 2);
        QJsonArray single;
        // Appended rather than put in braces: braces around a single QJsonArray can be read as a
        // copy of it, which would give a flat list instead of a list with one entry.
        single.append(QJsonArray{"a", "m_a", 1});
        game.reset();
        game = course_with(single);
        QCOMPARE(ids(word_game::choices(word_game::find("a"), &rng)), QStringList{"a"});
        // An empty word entry, such as find returns for an unknown id, has no choices.
        QVERIFY(word_game::choices({}, &rng).isEmpty());
    }

    // Meanings are compared without case and outer spaces, so "Hello " equals "hello". The two
    // words meaning yes also exclude each other as a pair of wrong choices, which leaves exactly
    // three meanings for three buttons.
    void same_meaning_is_never_a_wrong_choice() {
        auto game = course_with({QJsonArray{"merhaba", "hello", 1}, QJsonArray{"selam", "Hello ", 1},
                                 QJsonArray{"evet", "yes", 1}, QJsonArray{"tamam", "yes", 1},
                                 QJsonArray{"hayır", "no", 1}});
        QRandomGenerator rng(5);
        for (int i = 0; i < 100; ++i) {
            const auto got = word_game::choices(word_game::find("merhaba"), &rng);
            QCOMPARE(got.size(), 3);
            QStringList meanings;
            for (const auto &w : got)
                meanings.append(w.meaning.trimmed().toLower());
            QCOMPARE(QSet<QString>(meanings.begin(), meanings.end()).size(), 3);
            QVERIFY(!ids(got).contains("selam"));
        }
    }
};

QTEST_GUILESS_MAIN(test_word_game)
#include "test_word_game.moc"
