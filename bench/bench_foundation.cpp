// Pack digest throughput against sha256sum, a full profile's store + restore, and a large service
// progress document.
#include "bench/bench_support.h"
#include "content/content.h"
#include "content/module_manager.h"
#include "progress/profile.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Writes 20 chunks of 1 MiB, then hashes the same file seven times in process and seven times with
// the external tool, and compares the medians. The file stays in the given directory afterwards.
void digest_throughput(const QString &dir) {
    const QString path = dir + "/pack20mb.bin";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The fixed seed gives the same bytes on every run, so figures from different runs stay
    // comparable.
    QRandomGenerator rng(7);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < 20; ++i) {
        // fillRange counts 32-bit words, not bytes: 1048576 / 4 = 262144. The chunk starts
        // uninitialised, so its size must stay a multiple of 4 to be filled to the end.
        rng.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
        f.write(chunk);
    }
    f.close();
    std::vector<double> ours, tool;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        const QString d = module_manager::sha256_file(path);
        ours.push_back(t.nsecsElapsed() / 1e6);
        QProcess p;
        t.restart();
        // The tool's time includes starting the process and waiting for its exit, not just the
        // hashing.
        p.start("sha256sum", {path});
        p.waitForFinished();
        tool.push_back(t.nsecsElapsed() / 1e6);
        // sha256sum prints the digest before the file name, so a prefix comparison is enough.
        if (!QString(p.readAllStandardOutput()).startsWith(d)) std::printf("digest mismatch!\n");
    }
    // A ratio above 1 means module_manager is the slower one: 13 ms against 10 ms gives 1.30, just
    // on target.
    const double a = median(ours), b = median(tool);
    std::printf("pack digest, 20 MB: module_manager %.1f ms, sha256sum %.1f ms, ratio %.2f (target <= 1.30)\n", a, b, a / b);
}

void profile_store_restore(test_support::sandbox &game) {
    // A course as large as the real one: every venue, 27 quests, 156 words.
    QJsonObject lessons, quests;
    QJsonArray words;
    for (const auto &id : content::all_ids()) {
        QJsonArray steps;
        // The word key, id_step, is built the same way as the entries of p.learned below; change
        // both together.
        for (int s = 0; s < 3; ++s)
            steps.append(QJsonObject{{"say", "x"}, {"words", QJsonObject{{QString("%1_%2").arg(id).arg(s), "m"}}}});
        lessons.insert(id, steps);
    }
    for (int q = 0; q < 27; ++q) quests.insert(QString("quest_%1").arg(q), QJsonObject{{"points", 15}});
    // The last element climbs by one every 16 words: w = 0 gives 1, w = 155 gives 1 + 9 = 10.
    for (int w = 0; w < 156; ++w) words.append(QJsonArray{QString("word_%1").arg(w), "meaning", 1 + w / 16});
    const QByteArray course = QJsonDocument(QJsonObject{{"pair", "en-tr"}, {"learning", "tr"}, {"lessons", lessons},
                                                        {"quests", quests}, {"words", words}})
                                  .toJson();
    game.put_catalog(R"({"en-tr": {"sha256": "0", "bytes": 1, "url": ""}})");
    game.put("modules/en-tr/course.json", course);
    game.start();

    const QString path = game.root() + "/save/profile.json";
    profile p(path);
    p.completed = content::all_ids();
    for (const auto &id : content::all_ids()) {
        p.steps.insert(id, 3);
        for (int s = 0; s < 3; ++s) {
            p.attempts.insert(profile::step_key(id, s), 1);
            p.rewarded.append(profile::step_key(id, s));
            p.learned.append(QString("%1_%2").arg(id).arg(s));
        }
    }
    for (int q = 0; q < 27; ++q) {
        p.discovery.insert(QString("quest_%1").arg(q), 3);
        p.discovery_rewards.append(QString("quest_%1").arg(q));
    }
    for (int w = 0; w < 156; ++w) {
        p.word_progress.insert(QString("word_%1").arg(w), {3, w});
        p.word_rewards.append(QString("word_%1").arg(w));
    }
    std::vector<double> store_ms, restore_ms;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        p.store();
        store_ms.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        // A new profile each round means that whatever q holds was read back from the file p has
        // just stored. Its construction counts towards the restore time.
        profile q(path);
        q.restore();
        restore_ms.push_back(t.nsecsElapsed() / 1e6);
        // 96 is 3 steps for each of 32 ids, so a change in the number of content::all_ids() needs
        // a new figure here; 156 matches the word loop above.
        if (q.rewarded.size() != 96 || q.word_rewards.size() != 156) std::printf("restore lost data!\n");
    }
    // The total is the sum of the two medians, not the median of the summed rounds.
    std::printf("profile with every list full: store %.2f ms (with fsync), restore %.2f ms, together %.2f ms "
                "(target < 5)\n",
                median(store_ms), median(restore_ms), median(store_ms) + median(restore_ms));
}

// A service document far larger than a real one (which holds about a hundred answers).
void apply_cloud_large() {
    QJsonArray answers, quests, words;
    for (int i = 0; i < 100000; ++i) {
        // Three answers share a venue: i = 7 gives venue_2:1. No two answers have the same key,
        // which the count of 100000 below depends on.
        answers.append(QJsonObject{{"question", QString("venue_%1:%2").arg(i / 3).arg(i % 3)},
                                   {"attempts", 1}, {"points", 10}, {"solved", 1}});
        quests.append(QJsonObject{{"quest", QString("quest_%1").arg(i)}, {"state", 3}, {"points", 15}});
        words.append(QJsonObject{{"word", QString("word_%1").arg(i)}, {"correct", 3}, {"points", 5}});
    }
    const QJsonObject document{{"content_revision", 8}, {"answers", answers}, {"quests", quests}, {"words", words},
                               {"score", 100}};
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        // Each round merges into an empty profile, made before the clock starts; reusing one would
        // time a merge into entries already there.
        profile p;
        QElapsedTimer t;
        t.start();
        p.apply_cloud(document);
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (p.rewarded.size() != 100000) std::printf("apply_cloud lost answers!\n");
    }
    std::printf("apply_cloud, 100 000 answers, quests and words each: %.0f ms (target < 2000)\n", median(ms));
}

} // namespace

// The sandbox is shared by the first two benchmarks, and profile_store_restore is the one that
// starts it. Failed checks only print a line; the exit code stays 0, so read the output.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    test_support::sandbox game;
    digest_throughput(game.root());
    profile_store_restore(game);
    apply_cloud_large();
    return 0;
}
