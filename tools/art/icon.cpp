// The icon: Çınar Meydanı in small, a house and the plane tree under a speech bubble with a Turkish letter.
#include "tools/art/icon.h"

#include "tools/art/canvas.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>

namespace art {

namespace {

// Builds one ordered list of filled vector shapes on a 256-unit square and turns it into either a
// square bitmap of a given size or SVG text. Both outputs walk the list from front to end, so a
// later shape covers an earlier one. Both read equal top and bottom colours as a flat fill and
// different ones as a vertical gradient. A changed shape therefore reaches both outputs at once,
// while a change in how shapes are filled has to be made in brush_of and in icon_svg.
const double GRID = 256;

// Two fixed decimals with a point, whatever the locale, as SVG path data needs.
QString number(double v) { return QString::number(v, 'f', 2); }

// Gives #rrggbb, which drops alpha; the shapes have to stay opaque for both outputs to agree.
QString svg_colour(QColor c) { return c.name(QColor::HexRgb); }

// Relies on QPainterPath storing a cubic as three elements: the first control point, then two data
// elements with the second control point and the end. Quadratic curves are stored as cubics too,
// so M, L and C are enough.
QString svg_path_data(const QPainterPath &path) {
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement: d += QStringLiteral("M%1 %2").arg(number(e.x), number(e.y)); break;
        case QPainterPath::LineToElement: d += QStringLiteral("L%1 %2").arg(number(e.x), number(e.y)); break;
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                     .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(end.x), number(end.y));
            // Together with the loop's own step this passes the two data elements just read.
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement: break;
        }
    }
    return d;
}

// The gradient runs in icon units over the path's own bounds, which matches the 0 to 1
// bounding-box gradient that icon_svg writes.
QBrush brush_of(const icon_shape &s) {
    if (s.top == s.bottom) return s.top;
    const QRectF b = s.path.boundingRect();
    QLinearGradient g(0, b.top(), 0, b.bottom());
    g.setColorAt(0, s.top);
    g.setColorAt(1, s.bottom);
    return g;
}

} // namespace

const std::vector<int> &icon_sizes() {
    static const std::vector<int> sizes{16, 22, 24, 32, 48, 64, 128, 256};
    return sizes;
}

std::vector<icon_shape> icon_shapes() {
    const QColor ink(0x3b, 0x2c, 0x24), wood(0x7a, 0x4a, 0x2c), roof(0xc8, 0x46, 0x2f);
    std::vector<icon_shape> shapes;
    // An omitted bottom colour arrives as an invalid QColor and is replaced by top, so the shape
    // compares as flat later on.
    auto add = [&](const QPainterPath &p, QColor top, QColor bottom = {}) {
        shapes.push_back({p, top, bottom.isValid() ? bottom : top});
    };
    const QPainterPath tile = rect_path(QRectF(8, 8, 240, 240), 44);
    add(tile, QColor(0x3d, 0x9f, 0xc4), QColor(0xc4, 0xe8, 0xee));

    QPainterPath hill;
    hill.moveTo(0, 196);
    hill.cubicTo(70, 170, 170, 168, 256, 186);
    hill.lineTo(256, 256);
    hill.lineTo(0, 256);
    hill.closeSubpath();
    // Cut to the tile, or the hill would fill the tile's rounded lower corners.
    add(hill.intersected(tile), QColor(0x7c, 0xbf, 0x52), QColor(0x4a, 0x8f, 0x3a));

    // The house: wall, roof, door and a lit window.
    add(rect_path(QRectF(44, 126, 84, 76), 3), QColor(0xf4, 0xdc, 0xae), QColor(0xe2, 0xc2, 0x8c));
    add(polygon_path({{32, 132}, {86, 80}, {140, 132}}), roof, QColor(0xa8, 0x36, 0x24));
    add(rect_path(QRectF(76, 160, 22, 42), 2), wood);
    add(rect_path(QRectF(54, 140, 16, 16), 2), QColor(0xff, 0xf4, 0xc8));

    // The plane tree: a trunk and a crown of three rounds.
    add(rect_path(QRectF(180, 138, 14, 68), 3), wood);
    QPainterPath crown = ellipse_path({187, 112}, 36, 34);
    crown = crown.united(ellipse_path({162, 128}, 24, 22)).united(ellipse_path({212, 128}, 24, 22));
    add(crown, QColor(0x58, 0xa8, 0x48), QColor(0x2f, 0x7a, 0x34));

    // The speech bubble, outlined so it stands off the sky, with a letter only Turkish has.
    QPainterPath bubble = rect_path(QRectF(112, 24, 120, 70), 24);
    bubble = bubble.united(polygon_path({{136, 86}, {124, 116}, {164, 90}}));
    QPainterPathStroker outline;
    outline.setWidth(8);
    outline.setJoinStyle(Qt::RoundJoin);
    // The 8-wide stroke straddles the edge, so 4 units show outside once the white bubble covers
    // the rest.
    add(outline.createStroke(bubble).united(bubble), ink);
    add(bubble, QColor(0xff, 0xff, 0xff));
    QPainterPath letter;
    letter.addText(0, 0, sans(64, true), QStringLiteral("ş"));
    // Glyph bounds depend on the font, so the letter is measured first and then centred on (172,
    // 59), the middle of the bubble without its tail.
    const QRectF lb = letter.boundingRect();
    letter.translate(QPointF(172, 59) - lb.center());
    add(letter, roof);
    return shapes;
}

QImage paint_icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // GRID is a double, so size 16 scales by 0.0625 instead of dividing to 0.
    p.scale(size / GRID, size / GRID);
    p.setPen(Qt::NoPen);
    for (const icon_shape &s : icon_shapes())
        p.fillPath(s.path, brush_of(s));
    // Painting has to end before the image is returned, as the painter object is still alive here.
    p.end();
    return image;
}

QByteArray icon_svg() {
    QString defs, body;
    int gradients = 0;
    for (const icon_shape &s : icon_shapes()) {
        QString fill = svg_colour(s.top);
        if (s.top != s.bottom) {
            // Ids count gradients, not shapes: flat shapes take none.
            const QString id = QStringLiteral("g%1").arg(gradients++);
            defs += QStringLiteral("<linearGradient id=\"%1\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
                                   "<stop offset=\"0\" stop-color=\"%2\"/><stop offset=\"1\" stop-color=\"%3\"/>"
                                   "</linearGradient>")
                        .arg(id, svg_colour(s.top), svg_colour(s.bottom));
            fill = QStringLiteral("url(#%1)").arg(id);
        }
        body += QStringLiteral("<path fill=\"%1\" fill-rule=\"%2\" d=\"%3\"/>\n")
                    .arg(fill, s.path.fillRule() == Qt::WindingFill ? QStringLiteral("nonzero")
                                                                    : QStringLiteral("evenodd"),
                         svg_path_data(s.path));
    }
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                          "viewBox=\"0 0 256 256\">\n<defs>%1</defs>\n%2</svg>\n")
        .arg(defs, body)
        .toUtf8();
}

} // namespace art
