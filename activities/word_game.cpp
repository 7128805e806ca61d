/*
 * Teaches the course's vocabulary by multiple choice: entries are read from the course module, and
 * the learner's progress is kept in the profile the caller passes in. One static word list is
 * shared by the functions here and is rebuilt when the module's generation changes. A round runs
 * from next_word(), which picks the word, through choices(), which adds wrong meanings, to
 * answer(), which updates the profile. The answer_result it returns is then what feedback() turns
 * into text.
 */
#include "activities/word_game.h"

#include "content/module_manager.h"
#include "progress/profile.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace word_game {

namespace {

// The parsed list for one module generation. index maps an id to its position in entries, so the
// two must be filled together.
struct word_list {
    int generation = -1;
    QList<word_entry> entries;
    QHash<QString, qsizetype> index;
};

// Callers get a reference to the one static list. A later call that sees a new generation replaces
// its contents, so references to entries must not be held across a change of module.
word_list &cached() {
    static word_list list;
    // data() loads the course on first use and bumps the generation, so ask it before comparing.
    const QJsonObject course = module_manager::data();
    if (list.generation == module_manager::generation()) return list;
    list = {};
    // Stamped before parsing, so a course without words is also remembered and not parsed again on
    // each call.
    list.generation = module_manager::generation();
    int skipped = 0;
    for (const auto &value : course.value(QStringLiteral("words")).toArray()) {
        const QJsonArray a = value.toArray();
        // QJsonArray::at gives an undefined value past the end, so a short entry can be read
        // before its size is tested.
        const QString id = a.at(0).toString();
        const double level = a.at(2).toDouble(0);
        // A level must be a whole number from 1 to 1e6: 2.5 is skipped, and the upper bound keeps
        // the cast to int in range. Of entries that share an id, the first valid one wins.
        if (a.size() < 3 || id.isEmpty() || !a.at(1).isString() || !a.at(2).isDouble() || level < 1 ||
            level != std::floor(level) || level > 1e6 || list.index.contains(id)) {
            ++skipped;
            continue;
        }
        list.index.insert(id, list.entries.size());
        list.entries.append({id, a.at(1).toString(), int(level)});
    }
    if (skipped > 0)
        qWarning("word game: %d entries of the course's word list are malformed or repeated", skipped);
    return list;
}

int correct_of(const profile &p, const QString &id) {
    return p.word_progress.value(id).correct;
}

bool same_meaning(const QString &a, const QString &b) {
    return QString::compare(a.trimmed(), b.trimmed(), Qt::CaseInsensitive) == 0;
}

QString t(const QString &language, const QString &tr, const QString &en) {
    return language == QLatin1String("en") ? en : tr;
}

} // namespace

QList<word_entry> words() {
    return cached().entries;
}

word_entry find(const QString &id) {
    const word_list &list = cached();
    const auto it = list.index.constFind(id);
    return it == list.index.constEnd() ? word_entry{} : list.entries.at(*it);
}

// Chapter 3 gates everything above level 7, and higher levels need their own chapter as well:
// level 13 opens only with chapters 3 and 5 both unlocked.
bool level_open(const profile &p, int level) {
    if (level <= 7) return true;
    if (!p.chapter_unlocked(3)) return false;
    if (level <= 10) return true;
    if (level <= 12) return p.chapter_unlocked(4);
    if (level <= 14) return p.chapter_unlocked(5);
    if (level <= 17) return p.chapter_unlocked(6);
    if (level <= 21) return p.chapter_unlocked(7);
    return p.chapter_unlocked(8);
}

bool available(const profile &p, const word_entry &word) {
    return !word.empty() && level_open(p, word.level);
}

QList<word_entry> mastered(const profile &p) {
    QList<word_entry> out;
    for (const auto &w : cached().entries)
        if (available(p, w) && correct_of(p, w.id) >= MASTERED) out.append(w);
    return out;
}

word_entry next_word(const profile &p) {
    const QList<word_entry> &entries = cached().entries;
    // The open words of the lowest level, in list order.
    QList<qsizetype> pool;
    // 0 means no candidate yet, which works because cached() admits no level below 1. pool and
    // dues run in parallel.
    int lowest = 0;
    QList<int> dues;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const word_entry &w = entries.at(i);
        if (lowest != 0 && w.level > lowest) continue;
        if (!level_open(p, w.level)) continue;
        const word_state st = p.word_progress.value(w.id);
        if (st.correct >= MASTERED) continue;
        // A lower level found later in the list discards what was gathered so far, so the list
        // needn't be sorted by level.
        if (w.level < lowest || lowest == 0) {
            lowest = w.level;
            pool.clear();
            dues.clear();
        }
        pool.append(i);
        dues.append(st.due);
    }
    if (pool.isEmpty()) return {};
    qsizetype best = -1;
    for (qsizetype k = 0; k < pool.size(); ++k) {
        // Never the same word twice in a row while its level has another open word.
        if (pool.size() > 1 && entries.at(pool.at(k)).id == p.last_word) continue;
        // The strict comparison leaves ties to the earlier word. Ids are unique, so at most one
        // word of a larger pool is passed over and best is always set.
        if (best < 0 || dues.at(k) < dues.at(best)) best = k;
    }
    return entries.at(pool.at(best));
}

// Returns the word and up to two wrong choices in random order, fewer when the course lacks
// distinct meanings. Chapter locks play no part here.
QList<word_entry> choices(const word_entry &word, QRandomGenerator *rng) {
    if (word.empty()) return {};
    if (!rng) rng = QRandomGenerator::global();
    const QList<word_entry> &entries = cached().entries;

    // Wrong meanings of the word's own level first, then of the levels nearest to it.
    QList<int> levels;
    for (const auto &w : entries)
        if (w.level != word.level && !levels.contains(w.level)) levels.append(w.level);
    // Nearest level first, the lower one on a tie: for a word of level 4 the order is 3, 5, 2, 6.
    std::sort(levels.begin(), levels.end(), [&](int a, int b) {
        const int da = std::abs(a - word.level), db = std::abs(b - word.level);
        return da != db ? da < db : a < b;
    });
    levels.prepend(word.level);

    QList<word_entry> wrong;
    for (int level : levels) {
        QList<word_entry> group;
        for (const auto &w : entries)
            if (w.level == level && w.id != word.id) group.append(w);
        std::shuffle(group.begin(), group.end(), *rng);
        for (const auto &w : group) {
            if (wrong.size() == 2) break;
            // Two buttons reading the same would make a right meaning count as wrong.
            const bool clash = same_meaning(w.meaning, word.meaning) ||
                               std::any_of(wrong.cbegin(), wrong.cend(), [&](const word_entry &o) {
                                   return same_meaning(o.meaning, w.meaning);
                               });
            if (!clash) wrong.append(w);
        }
        if (wrong.size() == 2) break;
    }
    QList<word_entry> out{word};
    out.append(wrong);
    std::shuffle(out.begin(), out.end(), *rng);
    return out;
}

answer_result answer(profile &p, const QString &id, const QString &choice, bool hint) {
    // Unknown ids and words already mastered return a default result and leave the profile
    // untouched.
    if (find(id).empty() || find(choice).empty()) return {};
    word_state st = p.word_progress.value(id);
    if (st.correct >= MASTERED) return {};

    answer_result r;
    r.valid = true;
    r.hint = hint;
    r.correct = choice == id;
    const bool scored = r.correct && !hint;
    // A word earns its reward once. Points are not added here, only flagged in the result.
    r.earned = scored && !p.word_rewards.contains(id);
    if (r.earned) p.word_rewards.append(id);
    // A miss or a hinted answer leaves the count as it was; it is never lowered.
    if (scored) st.correct = std::min(MASTERED, st.correct + 1);
    // From tick 9 this becomes 10, so the word is due at 13 when scored and at 11 otherwise.
    // next_word() only ranks by due, so a word can return sooner.
    p.word_tick += 1;
    // A word answered well waits longer than one that was missed or needed the hint.
    st.due = p.word_tick + (scored ? 3 : 1);
    p.last_word = id;
    p.word_progress.insert(id, st);
    r.count = st.correct;
    r.mastered = st.correct >= MASTERED;
    return r;
}

// word_rewards is kept, so learning the words again earns nothing for those already rewarded.
void reset(profile &p) {
    p.word_progress.clear();
    p.word_tick = 0;
    p.last_word.clear();
}

QString clip(const QString &id) {
    return module_manager::asset(QStringLiteral("speech/word_") + id + QStringLiteral(".mp3"));
}

set_end ending(const profile &p) {
    if (!p.chapter_unlocked(3)) return set_end::chapter_three_locked;
    if (!p.chapter_unlocked(4)) return set_end::chapter_four_locked;
    return set_end::all_mastered;
}

QString feedback(const answer_result &r, const QString &meaning, const QString &language) {
    QString text =
        r.correct ? t(language, QStringLiteral("Doğru! "), QStringLiteral("Correct! "))
                  : t(language, QStringLiteral("Doğru karşılık: "), QStringLiteral("Correct meaning: ")) +
                        meaning + QStringLiteral(". ");
    // Mastery is tested first, so an answer that completes a word shows that message even if it
    // also earned points. A plain miss matches none of these branches.
    if (r.mastered)
        text += t(language, QStringLiteral("3 / 3 · Öğrendiğim kelimelere eklendi."),
                  QStringLiteral("3 / 3 · Added to mastered words."));
    else if (r.hint)
        text += t(language, QStringLiteral("Anlam yardımı kullanıldı; puan ve öğrenme sayacı artmadı."),
                  QStringLiteral("Meaning hint used; no points or mastery increase."));
    else if (r.earned)
        text += QStringLiteral("+5 ") + t(language, QStringLiteral("puan. "), QStringLiteral("points. "));
    else if (r.correct)
        text += t(language, QStringLiteral("Tekrar doğru · ek puan yok."),
                  QStringLiteral("Correct again · no extra points."));
    if (!r.correct) {
        // The hint's sentence ends without the space the others carry.
        if (!text.endsWith(u' ')) text += u' ';
        text += t(language, QStringLiteral("Bu kelime tekrar karşına çıkacak."),
                  QStringLiteral("This word will return for more practice."));
    }
    return text;
}

} // namespace word_game
