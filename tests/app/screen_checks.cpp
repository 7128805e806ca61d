/*
 * Inspects a live widget tree and returns readable complaints, so an empty list means nothing was
 * found. unnamed() follows the accessibility tree, as a screen reader would, while clipped() goes
 * through the widgets themselves and compares the room each was given with the room it needs.
 * without_focus_ring() compares pictures of a control taken before and after it gets the focus.
 * The first two only read, but the last moves the keyboard focus and leaves it cleared. Hidden
 * elements are skipped throughout, so a screen has to be shown and laid out before it is checked.
 */
#include "tests/app/screen_checks.h"

#include "ui/bubble.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

namespace screen_checks {

namespace {

// Decides which roles need a spoken name and count as seen. Canvas is among them because the town
// is reported with that role. A control with a role not listed here goes unchecked unless it is a
// bubble or a notice.
bool interactive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::Canvas:
        return true;
    default:
        return false;
    }
}

// An arrow or a "×" alone does not count as a name, while "← Back" does because of its letters. An
// empty name fails too.
bool says_something(const QString &name) {
    for (const QChar c : name)
        if (c.isLetterOrNumber()) return true;
    return false;
}

// Visits an element before its children and adds to `out` and `seen` across the whole recursion.
// The caller starts with depth 0 and its own empty results.
void walk(QAccessibleInterface *iface, const QString &screen, QStringList &out, int &seen, int depth) {
    // The depth limit ends the walk on a tree nested deeper than 40 levels or looping back on
    // itself. Null children are caught here as well, so the loop below can pass them on unchecked.
    if (!iface || !iface->isValid() || depth > 40) return;
    // Returning here leaves out the whole subtree, not just this element.
    if (iface->state().invisible) return;
    const QString name = iface->text(QAccessible::Name);
    QObject *object = iface->object();
    // Some accessible elements have no QObject behind them; the cast accepts null, but the object
    // name needs the explicit test.
    const bool must_name = interactive(iface->role()) || qobject_cast<bubble *>(object) ||
                           (object && object->objectName() == QLatin1String("notice"));
    if (must_name) {
        // Bubbles and notices need a name but are not counted, so `seen` tells whether the screen
        // had real controls.
        if (interactive(iface->role())) ++seen;
        if (!says_something(name))
            out.append(QStringLiteral("%1: %2 \"%3\"")
                           .arg(screen,
                                object ? QString::fromLatin1(object->metaObject()->className())
                                       : QStringLiteral("?"),
                                name));
    }
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), screen, out, seen, depth + 1);
}

bool in_scroll_area(const QWidget *w) {
    // The search starts at the parent, so a scroll area is not inside itself, only inside an outer
    // one.
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QScrollArea *>(p)) return true;
    return false;
}

QString describe(const QWidget *w) {
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return QStringLiteral("button \"%1\"").arg(b->text());
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return QStringLiteral("field \"%1\"")
            .arg(e->placeholderText().isEmpty() ? e->objectName() : e->placeholderText());
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

} // namespace

QStringList unnamed(QWidget *root, const QString &screen, int *seen) {
    QStringList out;
    int count = 0;
    // A root without an accessible interface gives an empty list and a count of 0, which is why a
    // caller should look at `seen` as well as at the list.
    walk(QAccessible::queryAccessibleInterface(root), screen, out, count, 0);
    if (seen) *seen = count;
    return out;
}

QStringList clipped(const QWidget &root) {
    QStringList out;
    for (const QLabel *l : root.findChildren<QLabel *>()) {
        // Rich text is left out because plain font metrics would measure its markup as if it were
        // shown.
        if (!l->isVisible() || l->text().isEmpty() || l->textFormat() == Qt::RichText) continue;
        // Inside a scroll area a long list scrolls; only the width has to fit there.
        const bool scrolled = in_scroll_area(l);
        const QRect room = l->contentsRect();
        const QFontMetrics fm(l->font());
        if (l->wordWrap()) {
            // A wrapped label adapts to its width, so only the height that this width calls for is
            // compared. One pixel of slack absorbs rounding: a need of 41 in 40 passes, 42 is
            // reported.
            if (!scrolled && l->heightForWidth(l->width()) > l->height() + 1)
                out.append(QStringLiteral("wrapped \"%1\": needs %2, has %3")
                               .arg(l->text().left(40))
                               .arg(l->heightForWidth(l->width()))
                               .arg(l->height()));
        } else {
            // This measures explicit line breaks too: the widest line gives the width and all
            // lines together the height.
            const QSize need = fm.size(0, l->text());
            if (need.width() > room.width() + 1 || (!scrolled && need.height() > room.height() + 1))
                out.append(QStringLiteral("\"%1\": needs %2x%3, has %4x%5")
                               .arg(l->text().left(40))
                               .arg(need.width())
                               .arg(need.height())
                               .arg(room.width())
                               .arg(room.height()));
        }
    }
    // A button's caption is drawn centred over its padding: it has to fit inside the ring.
    for (const QPushButton *b : root.findChildren<QPushButton *>()) {
        // TextShowMnemonic below keeps the "&" that marks a shortcut out of the measured width, as
        // it is not drawn.
        if (!b->isVisible() || b->text().isEmpty()) continue;
        // A layout may squeeze a button below its size hint: its caption is then cut at the sides.
        const QSize need = QFontMetrics(b->font()).size(Qt::TextShowMnemonic, b->text());
        // Six pixels are kept free in each direction, so a button 100 wide takes a caption of 94
        // but not of 95. The size hint also catches a button whose bare caption fits but whose
        // padding was squeezed.
        if (need.width() > b->width() - 6 || need.height() > b->height() - 6 ||
            b->sizeHint().width() > b->width() + 1)
            out.append(QStringLiteral("button \"%1\": needs %2x%3, has %4x%5")
                           .arg(b->text())
                           .arg(need.width())
                           .arg(need.height())
                           .arg(b->width())
                           .arg(b->height()));
    }
    // Fields, pickers and switches get at least the room their text needs.
    for (const QWidget *w : root.findChildren<QWidget *>()) {
        if (!w->isVisible()) continue;
        if (!qobject_cast<const QLineEdit *>(w) && !qobject_cast<const QAbstractSpinBox *>(w) &&
            !qobject_cast<const QComboBox *>(w) && !qobject_cast<const QCheckBox *>(w))
            continue;
        // The line edit inside a spin box is an inner part; the spin box itself is measured
        // instead.
        if (qobject_cast<const QLineEdit *>(w) && qobject_cast<const QAbstractSpinBox *>(w->parentWidget()))
            continue;
        const QSize hint = w->sizeHint();
        // A line edit is held to its height only, since it scrolls text longer than its width.
        if (hint.height() > w->height() + 1 ||
            (!qobject_cast<const QLineEdit *>(w) && hint.width() > w->width() + 1))
            out.append(QStringLiteral("%1: needs %2x%3, has %4x%5")
                           .arg(describe(w))
                           .arg(hint.width())
                           .arg(hint.height())
                           .arg(w->width())
                           .arg(w->height()));
    }
    // Nothing that takes input sticks out of the side of what holds it (a scroll area's list may
    // run below its bottom).
    for (const QWidget *w : root.findChildren<QWidget *>()) {
        if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus || w->isWindow()) continue;
        if (qobject_cast<const QLineEdit *>(w) && qobject_cast<const QAbstractSpinBox *>(w->parentWidget()))
            continue;
        bool scrolled = false;
        // The control is compared with each ancestor up to and including `root`, because it may
        // fit its parent and still be cut off further out. The first ancestor it leaves ends the
        // loop, giving at most one complaint per control.
        for (const QWidget *p = w->parentWidget(); p && p != root.parentWidget(); p = p->parentWidget()) {
            const QRect r(w->mapTo(p, QPoint(0, 0)), w->size());
            // From a scroll area's viewport outward, the height is the scroll area's to show.
            scrolled = scrolled || qobject_cast<const QScrollArea *>(p->parentWidget()) != nullptr;
            // QRect::right() is left + width - 1, so a control 100 wide at x 0 ends at 99 and just
            // fits a parent 100 wide. The sides are checked even when scrolled.
            if (r.left() < 0 || r.right() > p->width() - 1 ||
                (!scrolled && (r.top() < 0 || r.bottom() > p->height() - 1))) {
                out.append(QStringLiteral("%1 sticks out of %2 (%3,%4 %5x%6 in %7x%8)")
                               .arg(describe(w), QString::fromLatin1(p->metaObject()->className()))
                               .arg(r.x())
                               .arg(r.y())
                               .arg(r.width())
                               .arg(r.height())
                               .arg(p->width())
                               .arg(p->height()));
                break;
            }
            if (p == &root) break;
        }
    }
    // What widens a scroll area's list past its viewport: its widest part.
    for (const QScrollArea *area : root.findChildren<QScrollArea *>()) {
        const QWidget *list = area->widget();
        if (!area->isVisible() || !list || list->width() <= area->viewport()->width()) continue;
        const QWidget *widest = nullptr;
        // Direct children are compared by minimum size hint, the width a layout cannot normally
        // squeeze them below; on a tie the first one is named.
        for (const QWidget *c : list->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (c->isVisible() &&
                (!widest || c->minimumSizeHint().width() > widest->minimumSizeHint().width()))
                widest = c;
        if (widest)
            out.append(QStringLiteral("a list %1 wide in %2, widened by %3 (%4)")
                           .arg(list->width())
                           .arg(area->viewport()->width())
                           .arg(describe(widest))
                           .arg(qobject_cast<const QLabel *>(widest)
                                    ? qobject_cast<const QLabel *>(widest)->text()
                                    : QString::number(widest->minimumSizeHint().width())));
    }
    return out;
}

QStringList without_focus_ring(const QList<QWidget *> &controls) {
    QStringList out;
    for (QWidget *w : controls) {
        if (!w->isVisible()) continue;
        // A control that already has the focus must lose it first, or both pictures would show the
        // ring and it would be reported wrongly.
        if (w->hasFocus()) w->clearFocus();
        const QImage plain = w->grab().toImage();
        // The tab reason matters because some controls draw their focus only when it came from the
        // keyboard. The window should be active, since Qt otherwise holds the focus back and the
        // pictures can come out equal.
        w->setFocus(Qt::TabFocusReason);
        const QImage ringed = w->grab().toImage();
        w->clearFocus();
        if (ringed == plain) out.append(describe(w));
    }
    return out;
}

} // namespace screen_checks
