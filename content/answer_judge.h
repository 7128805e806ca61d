// The judge of typed answers: what a Turkish teacher accepts beyond the exact rule of `accepts`
// (plain letters for Turkish ones, digits for number words, courtesy words left out or added, a
// one-letter slip in a long word, accept patterns), and on a refusal close to an accepted answer a
// one-sentence hint that teaches.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace content {

enum class verdict { accepted, refused };

enum class ground {
    // accepted
    exact,    // as the step's right choice or an accept entry is written
    pattern,  // as one of the texts an accept pattern stands for
    letters,  // plain letters (or other apostrophes, spacing) for the Turkish ones
    digits,   // digits for number words, a clock time or a price
    courtesy, // a courtesy word left out or added
    slip,     // one letter slipped in a long word
    // refused
    none,        // not close to any accepted answer
    bad_input,   // not a Turkish answer at all (control marks, emoji, another script, too long)
    harmony,     // an ending that breaks vowel harmony or consonant assimilation
    case_ending, // the wrong case ending for what the goal asks
    verb_ending, // the wrong person or tense ending
    number,      // a number that differs from the goal
    time,        // a clock time that differs from the goal
    item,        // a word (item) that differs from the goal, or a courtesy word it asks for
    spelling,    // one word misspelt where a slip is not let pass (a short word, its ending)
};

struct judgement {
    content::verdict verdict = content::verdict::refused;
    content::ground ground = content::ground::none;
    QString note;  // one sentence in the interface language; may be empty
    QString shown; // accepted: the accepted answer as written in Turkish

    bool accepted() const { return verdict == content::verdict::accepted; }
};

// The ground's name as the validator prints it ("exact", "letters", …).
QString ground_name(content::ground g);

// Judges a typed answer for a lesson step. `language` is the interface language ("en" or "tr");
// `attempt` counts from 1; from the second attempt on a hint may name the expected word.
judgement judge(const QJsonObject &step, const QString &typed, const QString &language, int attempt);

// The courtesy words a goal may leave out ("lütfen", "teşekkürler", "teşekkür ederim", "evet").
const QStringList &courtesy_words();

} // namespace content
