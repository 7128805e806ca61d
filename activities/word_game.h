// The word game's rules over the course module's word list: which word is asked next, the three
// meanings offered, scoring an answer and resetting practice. All progress lives in the profile.
#pragma once

#include <QList>
#include <QString>

class profile;
class QRandomGenerator;

namespace word_game {

// One word of the list: the word as read and heard, its meaning and its level (1 up).
struct word_entry {
    QString id;
    QString meaning;
    int level = 0;

    bool empty() const { return id.isEmpty(); }
    bool operator==(const word_entry &) const = default;
};

struct answer_result {
    bool valid = false;
    bool correct = false;
    bool earned = false;
    bool mastered = false;
    int count = 0;
    bool hint = false;
};

// What the question screen shows once no word is left to ask.
enum class set_end {
    chapter_three_locked, // more words open with chapter 3
    chapter_four_locked,  // more words open with the garden
    all_mastered,
};

constexpr int MASTERED = 3;
constexpr int POINTS = 5;

// The course file's "words", in list order; entries that are not [id, meaning, level >= 1] and
// repeated ids are left out.
QList<word_entry> words();
// The entry with that id, or an empty entry.
word_entry find(const QString &id);

// Level locks: whether the chapters a level needs are unlocked.
bool level_open(const profile &p, int level);
bool available(const profile &p, const word_entry &word);

QList<word_entry> mastered(const profile &p);
// The word to ask next, or an empty entry when every available word is mastered.
word_entry next_word(const profile &p);
// The word and two wrong meanings, in random order. Wrong meanings come from the word's level;
// when it has too few, from the nearest other levels, so that a small level still gets three
// buttons. Entries whose meaning reads the same as the word's are never offered as wrong.
QList<word_entry> choices(const word_entry &word, QRandomGenerator *rng = nullptr);
answer_result answer(profile &p, const QString &id, const QString &choice, bool hint);
// Forgets practice progress; earned rewards stay.
void reset(profile &p);

// Module asset path of the word's recording.
QString clip(const QString &id);

set_end ending(const profile &p);
// The feedback line after an answer, in the interface language ("en" or Turkish).
QString feedback(const answer_result &r, const QString &meaning, const QString &language);

} // namespace word_game
