// The interface theme as Qt style sheets.
#include "ui/theme.h"

#include "ui/focus.h"
#include "ui/ui_font.h"

#include <QStringList>

#include <algorithm>

// Builds the interface's style sheets as text from a few colours and flat_style values. A
// flat_style turns itself into declarations, state wraps them in a selector and a text colour, and
// make_theme joins the rules into one sheet, while primary_button_css makes a separate one. The
// order of the rules matters: among equally specific ones the later wins. Font sizes are worked
// out with the text scale at the time of the call, so a new scale shows only in a sheet made after
// it.
QString css_colour(const QColor &c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF(), 0, 'f', 3);
}

// t = 0 gives a and t = 1 gives b, alpha included: CORAL's red of 201 mixed half with white
// becomes 228. t is not clamped, so keep it within 0 to 1.
QColor mix(const QColor &a, const QColor &b, double t) {
    auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())),
                            float(lerp(a.blueF(), b.blueF())), float(lerp(a.alphaF(), b.alphaF())));
}

QColor scaled(const QColor &c, double factor) {
    // Clamped because fromRgbF takes values from 0 to 1; a factor above 1 stops at full strength.
    auto s = [factor](float v) { return float(std::clamp(double(v) * factor, 0.0, 1.0)); };
    return QColor::fromRgbF(s(c.redF()), s(c.greenF()), s(c.blueF()), s(c.alphaF()));
}

// The margin stays at the struct's default of 12; a caller that needs another sets it on the
// result.
flat_style make_style(const QColor &colour, double radius, const QColor &border) {
    flat_style s;
    s.background = colour;
    s.radius = radius;
    s.border = border;
    return s;
}

QString flat_style::css() const {
    QString out = QStringLiteral("background-color: %1; border-radius: %2px; padding: %3px;")
                      .arg(css_colour(background))
                      .arg(radius)
                      .arg(margin);
    // "border: none" is written out because a state's rule adds to the plain one: without it a
    // pressed button would keep the normal border.
    if (has_border())
        out += QStringLiteral(" border: 1px solid %1;").arg(css_colour(border));
    else
        out += QStringLiteral(" border: none;");
    return out;
}

namespace {

QString state(const char *selector, const flat_style &s, const QColor &text) {
    return QStringLiteral("%1 { %2 color: %3; }\n").arg(QLatin1String(selector), s.css(), css_colour(text));
}

} // namespace

QString font_css(int pixel_size) {
    QStringList families;
    // Quoted, since family names may contain spaces, and kept in order, which is the order of
    // fallback.
    for (const QString &f : ui_font::get_font().families())
        families.append(QLatin1Char('"') + f + QLatin1Char('"'));
    return QStringLiteral("font-family: %1; font-size: %2px;")
        .arg(families.join(QStringLiteral(", ")))
        .arg(ui_font::scaled_size(pixel_size));
}

QString make_theme(int font_size) {
    const QColor disabled_text(0x99, 0x99, 0x90);
    flat_style normal = make_style(QColor(0xf3, 0xee, 0xe3), 9, QColor(0xe1, 0xd9, 0xcb));
    flat_style hover = make_style(QColor(0xf0, 0xdf, 0xc3), 9, QColor(0xd5, 0xb1, 0x7d));
    flat_style pressed = make_style(QColor(0xe5, 0xcb, 0xa7), 9);
    flat_style disabled = make_style(QColor(0xee, 0xea, 0xe1), 9);
    QString css;
    css += QStringLiteral("QPushButton, QComboBox, QLineEdit, QCheckBox, QAbstractItemView { %1 }\n")
               .arg(font_css(font_size));
    css += state("QPushButton, QComboBox", normal, INK);
    css += state("QPushButton:hover, QComboBox:hover", hover, INK);
    // Stands after the hover rule because a button pressed by the mouse is hovered too, and the
    // later rule has to win.
    css += state("QPushButton:pressed", pressed, INK);
    css += state("QPushButton:disabled, QComboBox:disabled", disabled, disabled_text);
    css += focus::ring_css();
    css += QStringLiteral(
               "QComboBox QAbstractItemView { background: #f3eee3; color: %1; selection-background-color: "
               "#f0dfc3; selection-color: %1; }\n")
               .arg(css_colour(INK));
    css += QStringLiteral("QComboBox QAbstractItemView::item:disabled { color: #999990; }\n");
    // Border 1 and padding 12 put the text 13 units in; the focus rule keeps that with border 3
    // and padding 12 + 1 - 3 = 10.
    flat_style edit = make_style(QColor(0xff, 0xff, 0xff), 8, QColor(0xd8, 0xd2, 0xc6));
    css += QStringLiteral("QLineEdit { %1 color: %2; selection-background-color: %3; }\n")
               .arg(edit.css(), css_colour(INK), css_colour(mix(CORAL, Qt::white, 0.5)));
    // The focus ring as on buttons: a wider border in the ring's colour, the padding shrunk by as
    // much, so the text does not move.
    css += QStringLiteral("QLineEdit:focus { border: %1px solid %2; padding: %3px; }\n")
               .arg(focus::RING_WIDTH)
               .arg(css_colour(focus::RING))
               .arg(edit.margin + 1 - focus::RING_WIDTH);
    css += QStringLiteral("QPlainTextEdit { background-color: #ffffff; border-radius: 8px; border: 1px solid "
                          "%1; color: %2; }\n"
                          "QPlainTextEdit:focus { border: %3px solid %4; }\n")
               .arg(css_colour(edit.border), css_colour(INK))
               .arg(focus::RING_WIDTH)
               .arg(css_colour(focus::RING));
    css += QStringLiteral("QLabel { color: %1; background: transparent; }\n").arg(css_colour(INK));
    // The two steps down from the scroll area are its viewport and the widget it scrolls; both
    // must be clear for the background to show through.
    css += QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }\n");
    css += QStringLiteral("QCheckBox { color: %1; spacing: 10px; }\n").arg(css_colour(INK));
    return css;
}

QString primary_button_css() {
    auto one = [](const char *selector, const QColor &fill) {
        return QStringLiteral("%1 { background-color: %2; border-radius: 9px; border: none; padding: 12px; "
                              "color: #fff9ec; }\n")
            .arg(QLatin1String(selector), css_colour(fill));
    };
    // The same order as in the theme: pressed after hover, so that it wins while both apply.
    return one("QPushButton", CORAL) + one("QPushButton:hover", mix(CORAL, Qt::white, 0.1)) +
           one("QPushButton:pressed", scaled(CORAL, 0.9)) + focus::primary_ring_css();
}
