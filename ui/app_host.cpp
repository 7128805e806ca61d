// The widget factory shared by every screen.
#include "ui/app_host.h"

#include "ui/accessible.h"
#include "ui/focus.h"
#include "ui/fresh_clicks.h"
#include "ui/ui_font.h"
#include "ui/wrap_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

app_host::app_host(QWidget *parent) : QWidget(parent) {}

app_host::~app_host() = default;

QString app_host::language() const {
    return profile ? profile->language : QStringLiteral("en");
}

QString app_host::t(const QString &tr, const QString &en) const {
    return language() == QLatin1String("en") ? en : tr;
}

QLabel *app_host::label(const QString &text, int size, const QColor &colour) const {
    auto *l = new QLabel(text);
    l->setFont(ui_font::sized(size));
    l->setTextFormat(Qt::PlainText);
    // The theme already gives every label ink on a clear background; a sheet of the label's own
    // is parsed and matched for each one, so only another colour gets one.
    if (colour != INK)
        l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css_colour(colour)));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QLabel *app_host::paragraph(const QString &text, int size, const QColor &colour) const {
    QLabel *l = label(text, size, colour);
    // Qt wraps at word boundaries and breaks a word only when it alone is wider than the line.
    l->setWordWrap(true);
    l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Wrapping text never widens what holds it (an empty wrapping label asks for thousands of
    // pixels, which pushed a whole panel's fields past its right edge).
    l->setMinimumWidth(1);
    return l;
}

QPushButton *app_host::button(const QString &text, std::function<void()> action, bool primary) const {
    // A caption wider than a side panel's line (long texts at larger sizes) wraps instead of
    // widening the panel past its edge.
    const bool wide =
        QFontMetrics(ui_font::sized(RAISED_FONT_SIZE)).horizontalAdvance(text) > WRAPPED_CAPTION_WIDTH;
    QPushButton *b = wide ? new wrap_button(text) : new QPushButton(literal_caption(text));
    if (wide) {
        // The caption's label has a style of its own, so it takes the buttons' font by hand.
        QLabel *caption = static_cast<wrap_button *>(b)->caption_label();
        caption->setAlignment(Qt::AlignCenter);
        caption->setFont(ui_font::sized(RAISED_FONT_SIZE));
    }
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(ui_font::scaled_size(40));
    // A wrap_button guards itself and takes Enter already.
    if (!wide) {
        fresh_clicks::guard(b);
        focus::enter_presses(b);
    }
    // A screen reader says the words of the caption, not its arrows and marks.
    const QString said = accessible::spoken(text);
    if (said != text) b->setAccessibleName(said);
    if (primary) set_primary(b, true);
    if (action) QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] { action(); });
    return b;
}

void app_host::set_primary(QPushButton *button, bool primary) {
    button->setStyleSheet(primary ? primary_button_css() : QString());
    button->setProperty("primary", primary);
    if (auto *w = qobject_cast<wrap_button *>(button))
        w->caption_label()->setStyleSheet(
            QStringLiteral("background: transparent; border: none; padding: 0px;%1")
                .arg(primary ? QStringLiteral(" color: #fff9ec;") : QString()));
}

void app_host::heading(const QString &title, const QString &subtitle) {
    if (!side) return;
    side->addWidget(paragraph(title, 25));
    if (!subtitle.isEmpty()) side->addWidget(paragraph(subtitle, 14, MUTED));
}

QWidget *app_host::fixed(QWidget *widget, QPointF position, QSizeF size) {
    if (!widget || !ui) return widget;
    widget->setParent(ui);
    widget->setGeometry(QRectF(position, size).toRect());
    widget->show();
    return widget;
}

QWidget *app_host::row(const QList<QWidget *> &widgets, int spacing) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *w : widgets)
        layout->addWidget(w);
    return row;
}

panel *app_host::dark_panel() const {
    return new panel(make_style(QColor::fromRgbF(0.08f, 0.11f, 0.12f, 0.9f), 12));
}
