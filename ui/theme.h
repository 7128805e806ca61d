// Colours, flat styles and the interface theme shared by every screen of the game.
#pragma once

#include <QColor>
#include <QString>

inline const QColor INK{0x28, 0x39, 0x4a};
inline const QColor MUTED{0x7b, 0x81, 0x7e};
inline const QColor CORAL{0xc9, 0x70, 0x59};
inline const QColor ANSWER_ERROR{0xb4, 0x23, 0x18};
inline const QColor ANSWER_ERROR_ON_DARK{0xff, 0x6b, 0x6b};

// Font pixel size of the interface when nothing else is given; start-up raises it.
inline constexpr int DEFAULT_FONT_SIZE = 17;
inline constexpr int RAISED_FONT_SIZE = 20;

// A flat box: fill, rounded corners, inner margin and an optional 1-unit border.
struct flat_style {
    QColor background;
    double radius = 12;
    QColor border = QColor(Qt::transparent);
    int margin = 12;

    bool has_border() const { return border.alpha() > 0; }
    // The style as style-sheet declarations (no selector).
    QString css() const;
};

flat_style make_style(const QColor &colour, double radius = 12,
                      const QColor &border = QColor(Qt::transparent));

// The style sheet of the whole interface: buttons, option lists, line edits, labels. Controls take
// the interface font at font_size pixels from here (style sheets stop Qt's font inheritance);
// labels keep the font the factory gives them.
QString make_theme(int font_size = DEFAULT_FONT_SIZE);

// Style-sheet declaration of the interface font at a pixel size (times the text scale), for a
// control of another size.
QString font_css(int pixel_size);

// Style sheet of a primary button (coral fill, light text).
QString primary_button_css();

// Colour helpers of the theme.
QColor mix(const QColor &a, const QColor &b, double t);
QColor scaled(const QColor &c, double factor);
QString css_colour(const QColor &c);
