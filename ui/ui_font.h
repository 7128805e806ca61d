// The interface font: the game's symbol font with the platform's default font behind it.
#pragma once

#include <QFont>

namespace ui_font {

// Built on first use from "assets/ui/kelvano-symbols.ttf" of the resource tree; characters the file
// lacks come from the platform's default font. Every call returns the same font.
const QFont &get_font();

// The interface font at a pixel size (canvas units).
QFont sized(int pixel_size);

// For tests: forget the built font so the next call builds it again.
void reset();

} // namespace ui_font
