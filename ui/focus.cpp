// The focus ring as style-sheet rules.
#include "ui/focus.h"

#include "ui/theme.h"

#include <QAbstractButton>
#include <QPushButton>

namespace focus {

QString ring_css() {
    // The border grows by two units and the padding shrinks by as much, so nothing moves.
    return QStringLiteral("QPushButton:focus, QComboBox:focus { border: %1px solid %2; padding: %3px; }\n")
        .arg(RING_WIDTH)
        .arg(css_colour(RING))
        .arg(12 + 1 - RING_WIDTH);
}

QString primary_ring_css() {
    return QStringLiteral("QPushButton:focus { border: %1px solid %2; padding: %3px; }\n")
        .arg(RING_WIDTH)
        .arg(css_colour(RING_ON_CORAL))
        .arg(12 - RING_WIDTH);
}

QString grid_css() {
    return QStringLiteral(
               "QListView { background: transparent; border: none; outline: none; color: %1; }\n"
               "QListView::item { border-radius: 8px; border: %2px solid transparent; }\n"
               "QListView::item:hover { background: #f0dfc3; }\n"
               "QListView::item:selected { background: #e5cba7; color: %1; border: %2px solid %3; }\n"
               "QListView::item:disabled { color: #c4c0b6; background: transparent; }\n")
        .arg(css_colour(INK))
        .arg(RING_WIDTH)
        .arg(css_colour(RING));
}

void show_focus(QWidget *widget) {
    if (widget) widget->setFocusPolicy(Qt::StrongFocus);
}

void enter_presses(QAbstractButton *button) {
    if (!button) return;
    show_focus(button);
    // Enter presses a focused push button only when it is a default button; outside dialogs no
    // button is one unless told.
    if (auto *push = qobject_cast<QPushButton *>(button)) push->setAutoDefault(true);
}

void take_focus(QAbstractButton *button) {
    if (!button) return;
    enter_presses(button);
    button->setFocus(Qt::OtherFocusReason);
}

} // namespace focus
