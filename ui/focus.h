// The one way the interface shows and moves keyboard focus: a ring in the theme's focus colour on
// the focused control, and helpers that let a control take focus and answer Enter.
#pragma once

#include <QColor>
#include <QList>
#include <QString>

class QAbstractButton;
class QWidget;

namespace focus {

// The ring's colour and width (canvas units).
inline const QColor RING{0xbd, 0x85, 0x5b};
inline const QColor RING_ON_CORAL{0x5a, 0x2a, 0x18};
inline constexpr int RING_WIDTH = 3;

// Style-sheet rules of the ring for buttons and pickers on light panels (part of the theme), and
// for primary buttons (part of their own style).
QString ring_css();
QString primary_ring_css();
// The entries of an open picker grid: hover, the current entry ringed, disabled ones greyed.
QString grid_css();

// The control takes focus by Tab and by click, and shows the ring while it has it.
void show_focus(QWidget *widget);
// The button takes focus by Tab and click, and Enter or Space press it while it has focus.
void enter_presses(QAbstractButton *button);
// The button takes the keyboard focus now, shows its ring and is pressed by Enter or Space.
void take_focus(QAbstractButton *button);

// The controls Tab walks through, in reading order: in each container in turn, its shown and
// enabled controls that take Tab, row by row from the top, left to right within a row.
QList<QWidget *> tab_chain(const QList<QWidget *> &containers);
// Moves the focus along the chain (forward or back, round at the ends) and scrolls the new control
// into view; false when the chain is empty.
bool move(const QList<QWidget *> &chain, bool next);

} // namespace focus
