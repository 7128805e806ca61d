// The red double-decker seen from the side, and the cabin seen from a seat with its big window.
#include "tools/art/props.h"
#include "tools/art/scenes.h"

#include <cmath>

namespace art {

// Draws two fixed scenes in absolute canvas units: the outside of a bus and the view from one of
// its seats. Both work from back to front, so later paint covers earlier paint and moving a block
// changes what hides what. The outside takes most of its positions from one body rectangle. The
// cabin rests on polygons with common corner points, so the window, the seat back before it and
// that seat's cushion have to be edited together.
void paint_bus(canvas &c) {
    // Drawn on a 1000 by 490 canvas, facing left (it drives in from the right).
    const QColor red(0xc8, 0x22, 0x26), dark_red(0x8a, 0x12, 0x16), glass(0x3a, 0x4a, 0x58),
        cream(0xf4, 0xe8, 0xcc);
    // Frame for nearly everything below: x 40 to 970, y 20 to 420. So body.left() + 160 is x 200,
    // and body.bottom() + 8 is y 428.
    const QRectF body(40, 20, 930, 400);
    QPainterPath hull;
    hull.moveTo(body.left() + 30, body.bottom());
    hull.lineTo(body.left() + 10, body.top() + 60);
    hull.quadTo(QPointF(body.left() + 14, body.top()), QPointF(body.left() + 80, body.top()));
    hull.lineTo(body.right() - 40, body.top());
    hull.quadTo(QPointF(body.right(), body.top()), QPointF(body.right(), body.top() + 40));
    hull.lineTo(body.right(), body.bottom());
    hull.closeSubpath();
    c.fill(QRectF(60, 440, 900, 30),
           radial(QPointF(510, 455), 480, {alpha(Qt::black, 0.35), alpha(Qt::black, 0)}));
    c.shape(hull, vertical(body.top(), body.bottom(), {lighter(red, 0.15), red, dark_red}), kind::keep, 3);
    // Cream band between the decks and a skirt along the bottom.
    c.fill(QRectF(body.left() + 14, 200, body.width() - 14, 22), cream);
    c.fill(QRectF(body.left() + 30, body.bottom() - 34, body.width() - 30, 34), darker(red, 0.25));
    // Upper deck windows.
    for (int i = 0; i < 7; ++i) {
        // A pitch of 124 with a width of 104 leaves posts of 20; the seventh window runs from 834
        // to 938, inside the body's right edge at 970.
        const QRectF w(body.left() + 50 + i * 124, body.top() + 40, 104, 120);
        c.shape(rect_path(w, i == 0 ? 24 : 10), vertical(w.top(), w.bottom(), {lighter(glass, 0.35), glass}),
                kind::keep, 2.4);
        c.fill(polygon_path({w.topLeft() + QPointF(14, 4), w.topLeft() + QPointF(44, 4),
                             w.bottomLeft() + QPointF(8, -40), w.bottomLeft() + QPointF(4, -60)}),
               alpha(Qt::white, 0.22));
        c.fill(ellipse_path(QPointF(w.center().x(), w.bottom() - 26), 18, 22),
               alpha(QColor(0x2a, 0x22, 0x22), 0.45));
    }
    // Lower deck: driver's windscreen, door, windows.
    const QRectF screen(body.left() + 20, 240, 120, 130);
    c.shape(rect_path(screen, 12), vertical(screen.top(), screen.bottom(), {lighter(glass, 0.4), glass}),
            kind::keep, 2.4);
    const QRectF door(body.left() + 160, 236, 96, 170);
    c.shape(rect_path(door, 6), darker(red, 0.15), kind::keep, 2.4);
    // Panes 38 wide start at x 208 and 250, leaving 8 at each side of the 96-wide door and 4
    // between them.
    for (double x : {door.left() + 8, door.center().x() + 2})
        c.fill(rect_path(QRectF(x, door.top() + 10, 38, door.height() - 30), 4), lighter(glass, 0.2));
    for (int i = 0; i < 5; ++i) {
        const QRectF w(body.left() + 280 + i * 124, 240, 104, 96);
        c.shape(rect_path(w, 8), vertical(w.top(), w.bottom(), {lighter(glass, 0.35), glass}), kind::keep,
                2.4);
        c.fill(ellipse_path(QPointF(w.center().x() + 10, w.bottom() - 18), 16, 20),
               alpha(QColor(0x2a, 0x22, 0x22), 0.45));
    }
    // Destination blind and lamps.
    c.shape(rect_path(QRectF(body.left() + 30, body.top() + 6, 160, 28), 4), QColor(0x1e, 0x1e, 0x22),
            kind::keep, 2);
    c.text(QRectF(body.left() + 30, body.top() + 6, 160, 28), QStringLiteral("12  Çınar Parkı"),
           sans(17, true), QColor(0xf6, 0xd0, 0x4a));
    c.shape(ellipse_path(QPointF(body.left() + 24, 392), 12, 10), QColor(0xfb, 0xf0, 0xb0), kind::keep, 2);
    c.shape(rect_path(QRectF(body.right() - 14, 330, 12, 30), 3), QColor(0xe8, 0x4a, 0x2a), kind::keep, 1.6);
    c.text(QRectF(body.left() + 420, 356, 360, 40), QStringLiteral("KELVANO"), serif(30), cream);
    // Wheels.
    for (double x : {body.left() + 160, body.right() - 170}) {
        // Painted after the body, door and lettering so the wheel overlaps them. The gradient's
        // centre sits 10 left of and 12 above the wheel's, which puts the light end at the upper
        // left.
        c.shape(ellipse_path(QPointF(x, body.bottom() + 8), 56, 56),
                radial(QPointF(x - 10, body.bottom() - 4), 64,
                       {QColor(0x4a, 0x4a, 0x4e), QColor(0x1a, 0x1a, 0x1e)}),
                kind::keep, 3);
        c.shape(ellipse_path(QPointF(x, body.bottom() + 8), 28, 28), QColor(0xb8, 0xbc, 0xc0), kind::keep, 2);
        for (int k = 0; k < 6; ++k) {
            // Six dots 60 degrees apart on a circle of radius 16: k = 1 gives an offset of about
            // (8, 13.9).
            const double a = k * M_PI / 3;
            c.fill(ellipse_path(QPointF(x + std::cos(a) * 16, body.bottom() + 8 + std::sin(a) * 16), 3, 3),
                   QColor(0x6a, 0x6e, 0x72));
        }
        c.stroke(QPainterPath([&] {
                     QPainterPath p;
                     // Without arcMoveTo, arcTo would first draw a line from the path's origin.
                     // The 132-wide square is centred on (x, 428) like the wheel, so the arch has
                     // radius 66, 10 more than the wheel, and 0 to 180 degrees is its upper half.
                     p.arcMoveTo(QRectF(x - 66, body.bottom() - 58, 132, 132), 0);
                     p.arcTo(QRectF(x - 66, body.bottom() - 58, 132, 132), 0, 180);
                     return p;
                 }()),
                 QPen(darker(red, 0.4), 5));
    }
}

void paint_bus_interior(canvas &c) {
    // The journey fills this polygon with the passing scenery: the big side window, seen a little
    // from the side, whose lower right corner is hidden by the high back of the seat in front.
    const QPolygonF shown({{570, 145}, {1320, 145}, {1260, 355}, {1060, 405}, {1000, 455}, {600, 455}});
    // The whole pane: its right edge goes on down behind the seat.
    const QPolygonF pane({{570, 145}, {1320, 145}, {1231, 455}, {600, 455}});
    c.fill(QRectF(0, 0, 1600, 900),
           vertical(0, 900, {QColor(0x6a, 0x1a, 0x1e), QColor(0x4a, 0x12, 0x16), QColor(0x2a, 0x10, 0x12)}));
    // Ceiling with lights.
    c.fill(QRectF(0, 0, 1600, 110), vertical(0, 110, {QColor(0xe8, 0xe0, 0xd0), QColor(0xc8, 0xc0, 0xb0)}));
    // Lamps land at x 120, 440, 760, 1080 and 1400. Their glow reaches y 120; the wall, painted
    // afterwards from y 110, covers what spills below the ceiling.
    for (double x = 120; x < 1600; x += 320) {
        c.fill(ellipse_path(QPointF(x, 60), 120, 60),
               radial(QPointF(x, 60), 120, {QColor(255, 246, 210, 150), QColor(255, 246, 210, 0)}));
        c.shape(rect_path(QRectF(x - 70, 40, 140, 20), 8), QColor(0xfb, 0xf6, 0xe4), kind::keep, 2);
    }
    // Side wall panel around the window.
    QPainterPath wall = rect_path(QRectF(0, 110, 1600, 420));
    QPainterPath hole;
    hole.addPolygon(pane);
    // addPolygon leaves the subpath open; closing it lets the frame strokes draw the last side
    // too.
    hole.closeSubpath();
    c.fill(wall.subtracted(hole), vertical(110, 530, {QColor(0xd8, 0xcc, 0xb4), QColor(0xb8, 0xaa, 0x90)}));
    c.fill(hole, QColor(0x2a, 0x3a, 0x44));
    QPainterPath glass;
    glass.addPolygon(shown);
    glass.closeSubpath();
    // The mark takes the cropped polygon: with the whole pane, the marked area would reach under
    // the seat back painted below.
    c.mark(glass, kind::sky);
    // Three strokes on one outline, 16, 8 and 2 wide: 4 units of dark grey stay visible on either
    // side of the light grey, with ink along the middle.
    c.stroke(hole, QPen(QColor(0x5a, 0x5e, 0x62), 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    c.stroke(hole, QPen(QColor(0x9a, 0xa0, 0xa6), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    c.stroke(hole, QPen(INK, 2));
    // The high seat back in front of the window's corner; its top edge is the window's lower edge.
    const QColor seat_blue(0x2e, 0x4a, 0x8a), seat_dark(0x1e, 0x2e, 0x5a);
    // The first three points repeat the slanted corner of the visible window. The fourth continues
    // the same slope of one in four: 85 to the right of (1260, 355) rises about 21, to 334.
    const QPainterPath back = polygon_path(
        {{1000, 455}, {1060, 405}, {1260, 355}, {1345, 334}, {1345, 600}, {986, 600}, {986, 470}});
    c.shape(back, vertical(334, 600, {seat_blue, seat_dark}), kind::prop, 3);
    // The stripes ignore the slanted top edge, so the clip trims them to the seat; restore lifts
    // it again for what follows.
    c.save();
    c.clip(back);
    for (double x = 986; x < 1345; x += 22)
        c.fill(QRectF(x, 330, 8, 280), alpha(QColor(0xe8, 0xb0, 0x2a), 0.25));
    // The headrest's cushion along the top.
    c.fill(polygon_path({{1000, 455},
                         {1060, 405},
                         {1260, 355},
                         {1345, 334},
                         {1345, 362},
                         {1262, 383},
                         {1070, 431},
                         {1016, 476},
                         {986, 476}}),
           alpha(Qt::white, 0.16));
    c.restore();
    c.stroke(polygon_path({{1016, 476}, {1070, 431}, {1262, 383}, {1345, 362}}),
             QPen(alpha(INK, 0.45), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A smaller side window and advertisement panels.
    const QRectF small(110, 170, 330, 250);
    c.shape(rect_path(small, 18),
            vertical(small.top(), small.bottom(), {QColor(0x9c, 0xc8, 0xdc), QColor(0x6a, 0x9a, 0x8a)}),
            kind::keep, 2.4);
    c.stroke(rect_path(small.adjusted(-6, -6, 6, 6), 22), QPen(QColor(0x9a, 0xa0, 0xa6), 8));
    const QRectF ad(1380, 150, 190, 120);
    c.shape(rect_path(ad, 6), QColor(0xf6, 0xec, 0xd0), kind::keep, 2);
    c.text(ad.adjusted(10, 10, -10, -60), QStringLiteral("Türkçe konuş!"), serif(20),
           QColor(0xc8, 0x22, 0x26));
    c.text(ad.adjusted(10, 60, -10, -10), QStringLiteral("★ ★ ★"), sans(24), QColor(0xe8, 0xb0, 0x2a));
    // Grab rail and poles.
    c.line(QPointF(0, 125), QPointF(1600, 125),
           QPen(QColor(0xe8, 0xc0, 0x4a), 8, Qt::SolidLine, Qt::RoundCap));
    // The poles stand in gaps: 500 lies between the small window and the pane, 1360 between the
    // seat back's edge at 1345 and the advertisement at 1380.
    for (double x : {500.0, 1360.0}) {
        c.line(QPointF(x, 110), QPointF(x, 900), QPen(INK, 14));
        c.line(QPointF(x, 110), QPointF(x, 900), QPen(QColor(0xe8, 0xc0, 0x4a), 10));
        c.line(QPointF(x - 2, 110), QPointF(x - 2, 900), QPen(alpha(Qt::white, 0.5), 2));
    }
    // Seats in rows, seen from behind.
    auto seat = [&](QPointF at, double w, double h) {
        // The point is the middle of the top edge, not the centre: (260, 560) with width 300 spans
        // x 110 to 410.
        const QRectF back(at.x() - w / 2, at.y(), w, h);
        c.shape(rect_path(back, 26),
                vertical(back.top(), back.bottom(), {QColor(0x2e, 0x4a, 0x8a), QColor(0x1e, 0x2e, 0x5a)}),
                kind::keep, 3);
        c.save();
        c.clip(rect_path(back, 26));
        for (double x = back.left(); x < back.right(); x += 22)
            c.fill(QRectF(x, back.top(), 8, back.height()), alpha(QColor(0xe8, 0xb0, 0x2a), 0.25));
        c.restore();
        // Comes after restore because it rises 14 above the back, where the clip would cut it off.
        c.shape(rect_path(QRectF(back.left() + 10, back.top() - 14, w - 20, 24), 10),
                QColor(0xb8, 0xbc, 0xc0), kind::keep, 2);
    };
    for (double x : {260.0, 760.0, 1100.0})
        seat(QPointF(x, 560), 300, 220);
    // The nearer row goes second, as it overlaps the farther one from y 700 to 780. Its backs run
    // on to y 960; the floor strip painted last covers them from 860.
    for (double x : {140.0, 640.0, 1200.0})
        seat(QPointF(x, 700), 400, 260);
    // Floor.
    c.fill(QRectF(0, 860, 1600, 40), QColor(0x3a, 0x36, 0x34));
}

} // namespace art
