// The program's icon: a few filled shapes on a 256 by 256 grid, painted as PNG at each theme size
// and written out as SVG from the same shapes, so every size shows the same picture.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <vector>

namespace art {

struct icon_shape {
    QPainterPath path; // in icon units, 0..256
    QColor top;        // a vertical gradient from top to bottom of the path's bounds
    QColor bottom;
};

// The hicolor theme's usual sizes of an application icon.
const std::vector<int> &icon_sizes();

std::vector<icon_shape> icon_shapes();
QImage paint_icon(int size);
QByteArray icon_svg();

} // namespace art
