// Buttons that appear where the learner has just clicked must not take the rest of that gesture:
// the second half of a double click on "Continue →" would otherwise answer the next step unseen.
#pragma once

class QAbstractButton;

namespace fresh_clicks {

// From now on the button ignores double-click events and any press that belongs to the multi-click
// gesture under way when it was made (a press within the double-click interval of the last one).
void guard(QAbstractButton *button);

} // namespace fresh_clicks
