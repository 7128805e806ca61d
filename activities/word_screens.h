// The screens of word practice: the Words tab, the question, the mastered list and the reset row.
// The root keeps their state and runs the answers; these only build widgets into its side panel.
#pragma once

#include "activities/word_game.h"

#include <QPointer>

class app_host;
class QLabel;

namespace word_screens {

// The root's state of the question screen.
struct fields {
    word_game::word_entry current_word; // empty when no word is left
    bool word_answered = false;
    bool word_hint = false;
    QPointer<QLabel> word_meaning;
    QPointer<QLabel> word_feedback;
};

// Tab "words".
void render_words(app_host &app);
// Tab "word_game": the question for f.current_word, or the end of the set.
void render_word_game(app_host &app, fields &f);
// Tab "mastered".
void render_mastered(app_host &app);
// The row of the reset button and its "?" explanation.
void add_word_reset(app_host &app);

} // namespace word_screens
