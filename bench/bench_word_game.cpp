// The word game's next_word over a full 156-word list: median time per call. Figures are meant
// for an optimised build (-DCMAKE_BUILD_TYPE=Release).
#include "bench/bench_support.h"
#include "activities/word_game.h"
#include "progress/profile.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1))];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    test_support::sandbox game;
    // As large as the real course: 156 words over levels 1 to 22.
    QJsonArray words;
    for (int w = 0; w < 156; ++w)
        words.append(QJsonArray{QString("kelime_%1").arg(w), QString("meaning %1").arg(w), 1 + w * 22 / 156});
    game.put_catalog(R"({"en-tr": {"sha256": "0", "bytes": 1, "url": ""}})");
    game.put_course({{"learning", "tr"}, {"words", words}});
    game.start();
    if (word_game::words().size() != 156) {
        std::printf("course not loaded\n");
        return 1;
    }

    // Every chapter open, the lower half mastered, the rest part-way with scattered due values:
    // the walk covers the whole list and the pool is a full level.
    profile p;
    for (int n = 2; n <= 8; ++n)
        p.set_chapter_unlocked(n, true);
    QRandomGenerator rng(17);
    for (int w = 0; w < 156; ++w)
        p.word_progress.insert(QString("kelime_%1").arg(w),
                               {w < 78 ? 3 : int(rng.bounded(3)), int(rng.bounded(400))});
    p.word_tick = 400;

    std::vector<double> next_us, play_us;
    QElapsedTimer t;
    for (int i = 0; i < 20000; ++i) {
        t.start();
        const auto w = word_game::next_word(p);
        next_us.push_back(t.nsecsElapsed() / 1e3);
        if (w.empty()) std::printf("no word!\n");
        p.last_word = w.id;
    }
    // A round as the game plays it: ask, draw the choices, answer (wrong, so nothing is mastered).
    for (int i = 0; i < 5000; ++i) {
        t.start();
        const auto w = word_game::next_word(p);
        const auto c = word_game::choices(w, &rng);
        word_game::answer(p, w.id, c.first().id == w.id ? c.last().id : c.first().id, false);
        play_us.push_back(t.nsecsElapsed() / 1e3);
    }
    std::printf("next_word, 156 words: median %.2f us, p99 %.2f us per call (target < 20 us)\n",
                median(next_us), percentile(next_us, 0.99));
    std::printf("next_word + choices + answer: median %.2f us per question\n", median(play_us));
    return 0;
}
