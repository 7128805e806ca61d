// Scoring, practice rounds, unlocking and the service's progress overlay.
#include "content/content.h"
#include "content/module_manager.h"
#include "progress/profile.h"
#include "tests/support/test_support.h"

#include <QJsonArray>
#include <QtTest>

namespace {
// Checks the scoring and merge rules of profile: a case fills a fresh profile by hand or through
// apply_cloud, then reads points(), steps and the lists back. init builds a sandbox with the
// fixture catalogue and the native pack and mounts the modules before a case runs, and cleanup
// deletes it again. The local cases drive answer_attempt, finish and the quest calls; the cloud
// cases hand apply_cloud a service document, with answer() shaping one entry of its "answers"
// array.
QJsonObject answer(const QString &key, int attempts, int points, int solved) {
    return {{"question", key}, {"attempts", attempts}, {"points", points}, {"solved", solved}};
}
} // namespace

class test_progress_rules : public QObject {
    Q_OBJECT
    test_support::sandbox *game = nullptr;

  private slots:
    void init() {
        game = new test_support::sandbox;
        game->install_fixture_catalog();
        game->install_native_pack();
        game->start();
        QVERIFY(module_manager::mount());
    }
    void cleanup() { delete game; }

    // The first attempt decides the points. The wrong one turns the status from "first" to
    // "retry", so the right one after it is still counted as an attempt but returns false and adds
    // nothing.
    void wrong_then_right_earns_nothing() {
        profile p;
        QCOMPARE(p.scoring_status("market", 0), QStringLiteral("first"));
        QVERIFY(!p.answer_attempt("market", 0, false));
        QCOMPARE(p.scoring_status("market", 0), QStringLiteral("retry"));
        QVERIFY(!p.answer_attempt("market", 0, true));
        // Attempts are keyed "venue:step", so step 0 of the market is "market:0".
        QCOMPARE(p.attempts.value("market:0"), 2);
        QCOMPARE(p.points(), 0);
    }

    void right_first_answer_earns_ten_once() {
        profile p;
        QVERIFY(p.answer_attempt("market", 1, true));
        // A solved step falls to "practice", which is why the same right answer returns false
        // below and the total stays 10 instead of reaching 20.
        QCOMPARE(p.scoring_status("market", 1), QStringLiteral("practice"));
        QVERIFY(!p.answer_attempt("market", 1, true));
        QCOMPARE(p.points(), 10);
    }

    void completed_venue_is_practice() {
        profile p;
        QVERIFY(p.finish("cafe"));
        QVERIFY(!p.finish("cafe"));
        // Step 2 was not answered here; finishing the venue is enough to turn its steps into
        // practice.
        QCOMPARE(p.scoring_status("cafe", 2), QStringLiteral("practice"));
        QVERIFY(!p.answer_attempt("cafe", 2, true));
        QCOMPARE(p.points(), 0);
    }

    void new_round_keeps_points() {
        profile p;
        // The answers must come before the finish loop, because a finished venue is practice and
        // would earn nothing. Four venues of three steps at 10 points give the 120 below.
        for (const auto &v : content::chapter_ids(1))
            for (int s = 0; s < 3; ++s) p.answer_attempt(v, s, true);
        for (const auto &v : content::chapter_ids(1)) p.finish(v);
        QCOMPARE(p.points(), 120);
        p.word_rewards = {"elma"};
        p.start_round();
        // The one rewarded word adds 5 to the 120. The lists behind the 120 are emptied by
        // start_round, so the round has to carry their points over first.
        QCOMPARE(p.points(), 125);
        QCOMPARE(p.round_number, 2);
        QVERIFY(p.completed.isEmpty() && p.steps.isEmpty() && p.attempts.isEmpty());
        for (const auto &v : content::chapter_ids(1))
            for (int s = 0; s < 3; ++s) QCOMPARE(p.scoring_status(v, s), QStringLiteral("first"));
        QVERIFY(p.chapter_unlocked(2)); // flags survive the round
        profile empty;
        empty.start_round(); // allowed with nothing finished
        QCOMPARE(empty.round_number, 2);
    }

    void unlock_cascade() {
        profile p;
        // Filling completed directly bypasses finish, so the single call below has to open the
        // chapters by itself.
        p.completed = content::chapter_ids(1) + content::chapter_ids(2) + content::chapter_ids(3);
        p.unlock_chapter_two();
        QVERIFY(p.chapter_unlocked(2) && p.chapter_unlocked(3));
        // The garden opens with chapter 5, without a visit.
        QVERIFY(p.chapter_unlocked(4) && p.chapter_unlocked(5));
        // No venue of chapter 5 is in completed, so the cascade stops there.
        QVERIFY(!p.chapter_unlocked(6));
        profile skip;
        // With chapter 1 unfinished the chain breaks at its first link: a finished chapter 2 opens
        // neither itself nor chapter 3.
        skip.completed = content::chapter_ids(2);
        skip.unlock_chapter_two();
        QVERIFY(!skip.chapter_unlocked(2) && !skip.chapter_unlocked(3));
    }

    void quests() {
        profile p;
        QVERIFY(!p.accept_discovery("nope"));
        QVERIFY(p.accept_discovery("cake"));
        QVERIFY(!p.accept_discovery("cake"));
        // This quest can be finished straight from the accepted state and pays 15, once.
        QVERIFY(p.finish_discovery("cake"));
        QVERIFY(!p.finish_discovery("cake"));
        QCOMPARE(p.points(), 15);
        QVERIFY(p.accept_discovery("apples"));
        QVERIFY(!p.finish_discovery("apples")); // needs the delivery first
        // State 2 is set by hand in place of the pick that makes the object found; from there
        // finishing pays 20, and 15 + 20 gives the 35 below.
        p.discovery["apples"] = 2;
        QVERIFY(p.finish_discovery("apples"));
        QVERIFY(p.accept_discovery("fx_delivery"));
        QVERIFY(!p.finish_discovery("fx_delivery"));
        QCOMPARE(p.points(), 35);
        p.discovery_rewards.append("gone"); // unknown quests count 0
        QCOMPARE(p.points(), 35);
    }

    void snapshot_and_merge() {
        profile p;
        p.completed = {"market", "bakery"};
        p.steps = {{"bakery", 3}, {"market", 3}};
        p.attempts = {{"bakery:0", 2}, {"market:0", 1}};
        p.rewarded = {"bakery:1", "market:0"};
        p.discovery = {{"fx_find", 1}, {"apples", 1}};
        p.word_progress = {{"kalkış", {2, 4}}, {"elma", {1, 1}}};
        p.word_rewards = {"kalkış", "elma"};
        // The snapshot holds what lies beyond chapter 1: "market", "apples" and "elma" drop out,
        // while "bakery", "fx_find" and "kalkış" stay, in the lists as well as in the keyed maps.
        const QJsonObject s = p.snapshot_chapters(1);
        QCOMPARE(s.value("completed").toArray(), QJsonArray{"bakery"});
        QCOMPARE(s.value("rewarded").toArray(), QJsonArray{"bakery:1"});
        QCOMPARE(s.value("attempts").toObject().keys(), QStringList{"bakery:0"});
        QCOMPARE(s.value("discovery").toObject().keys(), QStringList{"fx_find"});
        QCOMPARE(s.value("words").toObject().keys(), QStringList{"kalkış"});
        QCOMPARE(s.value("word_rewards").toArray(), QJsonArray{"kalkış"});
        profile q;
        q.restore_chapter_two(s);
        // Restoring twice must change nothing more. A restore that merely appended would leave
        // "bakery" in completed twice.
        q.restore_chapter_two(s);
        QCOMPARE(q.completed, QStringList{"bakery"});
        QCOMPARE(q.word_progress.value("kalkış"), (word_state{2, 4}));
        QCOMPARE(q.steps.value("bakery"), 3);
    }

    void cloud_steps_count_from_zero() {
        profile p;
        QJsonObject doc{{"content_revision", 8},
                        {"answers", QJsonArray{answer("market:0", 1, 10, 1), answer("market:2", 2, 0, 1),
                                               answer("cafe:0", 1, 10, 1), answer("cafe:1", 1, 10, 1),
                                               answer("cafe:2", 1, 10, 1)}},
                        {"score", 40}};
        p.apply_cloud(doc);
        // Steps are counted from 0 up to the first gap. The market has steps 0 and 2 solved but
        // not 1, so it stands at 1 and is not completed; the cafe has all three and is.
        QCOMPARE(p.steps.value("market"), 1);
        QCOMPARE(p.steps.value("salon"), 0);
        QVERIFY(!p.completed.contains("market"));
        QVERIFY(p.completed.contains("cafe"));
        QCOMPARE(p.attempts.value("market:2"), 2);
        QCOMPARE(p.points(), 40);
        // This field takes the part of the score that the lists do not explain. Here market:0 and
        // the three cafe steps give 40 of 40, so nothing is left over.
        QCOMPARE(p.previous_round_points, 0);
    }

    void cloud_score_below_the_lists() {
        profile p;
        p.apply_cloud({{"answers", QJsonArray{answer("market:0", 1, 10, 1), answer("market:1", 1, 10, 1)}}, {"score", 5}});
        // The lists give 20 against a score of 5. The difference of -15 is not carried, or
        // points() would fall below what the answers earned.
        QCOMPARE(p.previous_round_points, 0);
        QCOMPARE(p.points(), 20);
        profile q;
        q.apply_cloud({{"score", 75}});
        // With no lists at all the whole score of 75 still has to show in the total.
        QCOMPARE(q.points(), 75);
    }

    void cloud_keeps_preview_chapters() {
        profile p;
        p.chapter = 5;
        p.completed = content::chapter_ids(1) + QStringList{"museum"};
        p.rewarded = {"museum:0", "market:0"};
        p.attempts = {{"museum:0", 1}, {"market:0", 1}};
        p.discovery = {{"fx_find", 1}, {"fx_delivery", 1}};
        for (int n = 2; n <= 5; ++n) p.set_chapter_unlocked(n, true);
        // Revision 2 splits the merge: chapters 1 and 2 follow this document, while progress from
        // chapter 3 on stays as the profile had it.
        QJsonObject doc{{"content_revision", 2},
                        {"score", 30},
                        {"answers", QJsonArray{answer("market:0", 1, 10, 1)}},
                        {"profile", QJsonObject{{"chapter", 2}, {"age", 33}, {"birth_date", "1993-02-03"}}},
                        {"unlocked_chapters", QJsonArray{2, 3}}};
        p.apply_cloud(doc);
        QVERIFY(p.completed.contains("museum"));   // chapter 3 is beyond the service's revision
        QVERIFY(!p.completed.contains("cafe"));    // chapter 1 follows the service
        // The document names chapter 2, yet the player stays in the later chapter reached locally.
        QCOMPARE(p.chapter, 5);
        QVERIFY(p.chapter_unlocked(5));
        QVERIFY(!p.discovery.contains("fx_find"));    // chapter 2: the service's answer wins
        QCOMPARE(p.discovery.value("fx_delivery"), 1); // listed by chapter 3's file: kept
        QCOMPARE(p.points(), 30 + 10);              // the kept museum step comes on top
        QCOMPARE(p.declared_age, 33);
        QCOMPARE(p.birth_date, QStringLiteral("1993-02-03"));
    }

    void cloud_unlocks_only_add() {
        profile p;
        for (int n = 2; n <= 6; ++n) p.set_chapter_unlocked(n, true);
        // The list stops at chapter 3, but an unlock missing from it closes nothing: the local
        // flags stay beside the sent ones.
        p.apply_cloud({{"content_revision", 8}, {"unlocked_chapters", QJsonArray{2, 3}}});
        QVERIFY(p.chapter_unlocked(6));
    }

    void cloud_words_keep_due() {
        profile p;
        p.word_progress = {{"elma", {3, 12}}, {"çay", {2, 5}}};
        p.apply_cloud({{"content_revision", 8}, {"words", QJsonArray{QJsonObject{{"word", "elma"}, {"correct", 1}, {"points", 5}}}}});
        // The first number of a word_state follows the service, 3 becoming 1; the second is not in
        // the document and stays 12.
        QCOMPARE(p.word_progress.value("elma"), (word_state{1, 12}));
        // A word the service does not list drops to 0 correct but keeps its second number.
        QCOMPARE(p.word_progress.value("çay"), (word_state{0, 5}));
        QCOMPARE(p.word_rewards, QStringList{"elma"});
    }

    void cloud_document_is_bounded() {
        // Entries past the bound and ids too long to be real are not taken over.
        QJsonArray answers;
        answers.append(answer(QString(201, 'x'), 1, 10, 1));
        answers.append(answer("market:0", 2, 10, 1));
        // A repeated question must not be rewarded twice; its attempts end at 3, not at the 2 of
        // the entry before.
        answers.append(answer("market:0", 3, 10, 1));
        // The fillers push the last entry to index 100003. It would earn points if it were read,
        // so its absence below shows that reading stopped earlier.
        for (int i = 0; i < 100000; ++i) answers.append(answer(QString("filler:%1").arg(i), 1, 0, 0));
        answers.append(answer("market:1", 1, 10, 1));
        profile p;
        p.apply_cloud({{"content_revision", 8}, {"answers", answers}});
        QCOMPARE(p.rewarded, QStringList{"market:0"});
        QCOMPARE(p.attempts.value("market:0"), 3);
        QVERIFY(!p.attempts.contains("market:1"));
        QVERIFY(!p.attempts.contains(QString(201, 'x')));
        QCOMPARE(p.steps.value("market"), 1);
    }
};

QTEST_GUILESS_MAIN(test_progress_rules)
#include "test_progress_rules.moc"
