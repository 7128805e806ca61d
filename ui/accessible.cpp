// Accessible names and announcements.
#include "ui/accessible.h"

#include <QAccessible>
#include <QWidget>

namespace accessible {

namespace {

bool decoration(char32_t c) {
    // Spaces, emoji joiners, "…" and "·" at an end say nothing a listener needs.
    if (c == U' ' || c == 0xFE0F || c == 0x200D || c == 0x2026 || c == 0x00B7) return true;
    // The characters tested above belong to other categories (space, mark, format, punctuation),
    // which is why they are named one by one. Currency signs are not listed here, so a price keeps
    // its sign.
    switch (QChar::category(c)) {
    case QChar::Symbol_Math:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

// Built on first use and returned by reference, so set_listener can assign through it; it stays
// empty until then.
std::function<void(QWidget *, const QString &)> &listener() {
    static std::function<void(QWidget *, const QString &)> f;
    return f;
}

} // namespace

void set_listener(std::function<void(QWidget *, const QString &)> f) {
    listener() = std::move(f);
}

QString spoken(const QString &caption) {
    // Full code points keep an emoji beyond 16 bits in one element; as surrogate halves it would
    // not be classed as a symbol.
    const QList<uint> all = caption.toUcs4();
    qsizetype from = 0, to = all.size();
    while (from < to && decoration(char32_t(all[from])))
        ++from;
    // A caption of symbols alone has already moved from up to to, so this loop stops at once and
    // the result is empty.
    while (to > from && decoration(char32_t(all[to - 1])))
        --to;
    // A "·" in the middle separates two phrases: a pause is said as a comma.
    QString out = QString::fromUcs4(reinterpret_cast<const char32_t *>(all.constData()) + from, to - from);
    out.replace(QStringLiteral(" · "), QStringLiteral(", "));
    return out;
}

void name(QWidget *widget, const QString &name, const QString &description) {
    if (!widget) return;
    widget->setAccessibleName(name);
    // An empty description leaves an earlier one in place.
    if (!description.isEmpty()) widget->setAccessibleDescription(description);
}

void announce(QWidget *widget) {
    if (!widget) return;
    QAccessibleEvent renamed(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent alert(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    if (listener()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        // The name is read back through the accessibility interface, and is empty when the widget
        // has none.
        listener()(widget, iface ? iface->text(QAccessible::Name) : QString());
    }
}

} // namespace accessible
