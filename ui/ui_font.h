// The interface font: the game's symbol font with the platform's default font behind it.
#pragma once

#include <QFont>

namespace ui_font {

// Built on first use from "assets/ui/kelvano-symbols.ttf" of the resource tree; characters the file
// lacks come from the platform's default font, then a colour emoji font where one is installed, then
// our own pictures of the game's emoji ("assets/ui/kelvano-pictures.ttf"). Every call returns the same font.
const QFont &get_font();

// The interface font at a pixel size (canvas units), times the learner's text scale.
QFont sized(int pixel_size);
// A pixel size of the interface times the text scale.
int scaled_size(int pixel_size);

// The learner's text scale for interface text (1, 1.25 or 1.5); the town's own drawing keeps its sizes.
void set_scale(double scale);
double scale();

// For tests: forget the built font so the next call builds it again; the scale goes back to 1.
void reset();

} // namespace ui_font
