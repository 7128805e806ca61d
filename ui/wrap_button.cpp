// Wrapped captions for the suggested replies.
#include "ui/wrap_button.h"

#include "ui/focus.h"
#include "ui/fresh_clicks.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

namespace {
// Fits long captions onto buttons in two ways and reads them back. break_caption puts line breaks
// into an ordinary button's text, while wrap_button leaves its own text empty and shows a
// word-wrapped label. shown_caption returns the caption for either kind, and for plain buttons
// too.
constexpr int PAD = 12;
}

// A button takes a single "&" as a shortcut mark and draws "&&" as one: "Tom & Ann" becomes "Tom
// && Ann".
QString literal_caption(const QString &text) {
    QString out = text;
    return out.replace(QLatin1Char('&'), QLatin1String("&&"));
}

namespace {
constexpr const char *WHOLE_CAPTION = "kelvano_caption";
}

// Fills each line with as many words as fit. A word wider than width gets a line of its own,
// unbroken. Widths are measured before "&" is doubled, as the text will be seen.
void break_caption(QAbstractButton *button, const QString &caption, const QFont &font, int width) {
    const QFontMetrics fm(font);
    QStringList lines;
    QString line;
    for (const QString &word : caption.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && fm.horizontalAdvance(longer) > width) {
            lines.append(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty()) lines.append(line);
    button->setText(literal_caption(lines.join(QLatin1Char('\n'))));
    // shown_caption prefers this to the text, so change such a caption through break_caption, not
    // setText alone.
    button->setProperty(WHOLE_CAPTION, caption);
}

QString shown_caption(const QAbstractButton *button) {
    if (!button) return {};
    if (const auto *w = qobject_cast<const wrap_button *>(button)) return w->caption();
    if (const QVariant whole = button->property(WHOLE_CAPTION); whole.isValid()) return whole.toString();
    // Undo the doubling; a lone "&" (a shortcut mark) is not shown either.
    QString out;
    const QString text = button->text();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) out.append(QLatin1Char('&'));
            // Steps onto the character after the mark: "&&" gives one "&", "&Open" gives "Open",
            // and a mark at the end is dropped.
            ++i;
            if (i < text.size() && text.at(i) != QLatin1Char('&')) out.append(text.at(i));
            continue;
        }
        out.append(text.at(i));
    }
    return out;
}

wrap_button::wrap_button(const QString &caption, QWidget *parent) : QPushButton(parent) {
    label_ = new QLabel(caption, this);
    // The caption lives in the label, so the button's own text is empty: name it for readers.
    setAccessibleName(caption.simplified());
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    // Presses on the caption have to reach the button underneath.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->setStyleSheet(QStringLiteral("background: transparent; border: none; padding: 0px;"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(PAD, 6, PAD, 6);
    row->addWidget(label_);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The guard notes the last press when it is made, so it belongs in the constructor.
    fresh_clicks::guard(this);
    focus::enter_presses(this);
}

QString wrap_button::caption() const {
    return label_->text();
}

int wrap_button::heightForWidth(int width) const {
    // The label gets the width less PAD on both sides, 176 of 200; the 12 added is the row's
    // margins of 6 above and below.
    return std::max(minimumHeight(), label_->heightForWidth(std::max(1, width - 2 * PAD)) + 12);
}

QSize wrap_button::sizeHint() const {
    const int w = std::max(minimumWidth(), 200);
    return {w, heightForWidth(w)};
}

QSize wrap_button::minimumSizeHint() const {
    return {std::max(minimumWidth(), 60), minimumHeight()};
}
