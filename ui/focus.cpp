// The focus ring as style-sheet rules.
#include "ui/focus.h"

#include "ui/theme.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>

namespace focus {

QString ring_css() {
    // The border grows by two units and the padding shrinks by as much, so nothing moves.
    return QStringLiteral("QPushButton:focus, QComboBox:focus { border: %1px solid %2; padding: %3px; }\n"
                          "QCheckBox, QSlider { border: %1px solid transparent; border-radius: 6px; }\n"
                          "QCheckBox:focus, QSlider:focus { border: %1px solid %2; }\n")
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

namespace {

bool takes_tab(const QWidget *w) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy();
}

} // namespace

QList<QWidget *> tab_chain(const QList<QWidget *> &containers) {
    QList<QWidget *> out;
    for (QWidget *container : containers) {
        if (!container || !container->isVisible()) continue;
        struct placed {
            QWidget *widget;
            QRect box; // in the container's coordinates
        };
        QList<placed> found;
        if (takes_tab(container)) found.append({container, QRect(QPoint(0, 0), container->size())});
        for (QWidget *w : container->findChildren<QWidget *>()) {
            if (!takes_tab(w)) continue;
            // A control inside another that takes the focus (a combo box's parts) is not a stop.
            bool nested = false;
            for (QWidget *p = w->parentWidget(); p && p != container; p = p->parentWidget())
                if (takes_tab(p) && !qobject_cast<QAbstractScrollArea *>(p)) nested = true;
            // A panel's scroll area is no stop of its own; a text view (the chat's history) is.
            if (nested || qobject_cast<QScrollArea *>(w)) continue;
            found.append({w, QRect(w->mapTo(container, QPoint(0, 0)), w->size())});
        }
        std::stable_sort(found.begin(), found.end(),
                         [](const placed &a, const placed &b) { return a.box.top() < b.box.top(); });
        // Rows: a control that starts above the middle of the row's first one is on that row.
        for (qsizetype i = 0; i < found.size();) {
            qsizetype end = i + 1;
            const int middle = found[i].box.center().y();
            while (end < found.size() && found[end].box.top() < middle)
                ++end;
            std::stable_sort(found.begin() + i, found.begin() + end,
                             [](const placed &a, const placed &b) { return a.box.left() < b.box.left(); });
            for (qsizetype k = i; k < end; ++k)
                out.append(found[k].widget);
            i = end;
        }
    }
    return out;
}

bool move(const QList<QWidget *> &chain, bool next) {
    if (chain.isEmpty()) return false;
    QWidget *now = chain.first()->window() ? chain.first()->window()->focusWidget() : nullptr;
    const qsizetype at = chain.indexOf(now);
    const qsizetype n = chain.size();
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : n - 1;
    else
        to = ((next ? at + 1 : at - 1) % n + n) % n;
    QWidget *target = chain.at(to);
    for (QWidget *p = target->parentWidget(); p; p = p->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(p)) {
            scroll->ensureWidgetVisible(target, 8, 8);
            break;
        }
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace focus
