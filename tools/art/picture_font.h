// Our own pictures of the emoji the game shows, as a small TrueType font: the interface font falls
// back to it for any of them that no installed font draws (a browser page has no emoji font).
#pragma once

#include <QByteArray>
#include <QPainterPath>
#include <QString>
#include <vector>

namespace art {

struct font_glyph {
    char32_t code = 0;
    QPainterPath path; // font units, y down, baseline at 0 (so the picture lies above it at negative y)
    int advance = 0;
};

// The glyphs of the picture font (units per em: PICTURE_FONT_EM).
constexpr int PICTURE_FONT_EM = 1000;
std::vector<font_glyph> picture_glyphs();

// A TrueType font of the given glyphs: outlines as straight segments, no hinting.
QByteArray truetype_font(const QString &family, const std::vector<font_glyph> &glyphs);

} // namespace art
