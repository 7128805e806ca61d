// The interiors of the indoor venues: a room with the keeper's counter beside INDOOR_NPC, floor where
// the player stands, and every inspectable object painted inside its hit rectangle.
#include "content/content.h"
#include "tools/art/props.h"
#include "tools/art/scenes.h"

#include <QFontMetricsF>

#include <cmath>
#include <functional>
#include <optional>

namespace art {

namespace {

// Paints the venues' indoor scenes in a space 1600 wide and 900 high, back to front, so the order
// of calls decides what covers what. paint_interior finds the painter for an id, points g_texts at
// the caller's texts and runs it. A painter builds its palette with standard, lays down shell,
// then adds wall pieces, furniture, goods and the counter. shop_sign merely stores the venue's
// name for the thread, and paint_name_board draws it after the painter has returned, over the
// counter. Parts of inspectable objects carry object_kind with the object's index, while outlined
// scenery carries kind::keep.
struct room {
    // Base colours: shell and counter derive highlights, shadows and wall motifs from them with
    // lighter and darker, so a new palette needs no shading of its own. wall_low is the wainscot
    // below y 440.
    QColor wall, wall_low, floor, counter, counter_top;
    // Planks get converging boards; any other style gets the chequered slabs in shell.
    paving floor_style = paving::planks;
    // Numbers outside 0 to 3 fall into the default branch of shell and give bricks.
    int pattern = 0; // 0 stripes, 1 dots, 2 tiles, 3 panels, 4 bricks
    QString sign;
};

// ---- the room ---------------------------------------------------------------------------------

void shell(canvas &c, const room &r) {
    // The line where wall meets floor. The venues place their furniture with fixed numbers against
    // it, so moving it here alone would leave chairs and tables standing in the wrong place.
    const double floor_y = 560;
    c.fill(QRectF(0, 0, 1600, floor_y),
           vertical(0, floor_y, {lighter(r.wall, 0.08), r.wall, darker(r.wall, 0.1)}));
    c.save();
    // Holds the motif between the cornice at 30 and the wainscot at 440. The stripes, for one, are
    // drawn down to floor_y and rely on this cut.
    c.clip(QRectF(0, 30, 1600, 410));
    QPainter &p = c.painter();
    const QColor motif = alpha(darker(r.wall, 0.18), 0.45);
    switch (r.pattern) {
    case 0:
        for (double x = 0; x < 1600; x += 56)
            p.fillRect(QRectF(x, 0, 22, floor_y), alpha(lighter(r.wall, 0.25), 0.35));
        break;
    case 1:
        // Alternate rows start half a step in: y 50 gives int(50 / 36) = 1 and a start at 24, y 86
        // gives 2 and a start at 0, against a spacing of 48.
        for (double y = 50; y < 440; y += 36)
            for (double x = int(y / 36) % 2 * 24; x < 1600; x += 48)
                p.fillPath(ellipse_path(QPointF(x, y), 5, 5), motif);
        break;
    case 2:
        for (double y = 30; y < 440; y += 40)
            for (double x = 0; x < 1600; x += 40) {
                p.setPen(QPen(alpha(darker(r.wall, 0.2), 0.5), 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRectF(x, y, 40, 40));
            }
        break;
    case 3:
        // Panels of 120 with gaps of 40. The first starts at 20 and the last at 1460, ending at
        // 1580, so both ends of the wall keep a margin of 20.
        for (double x = 20; x < 1600; x += 160) {
            p.setPen(QPen(alpha(darker(r.wall, 0.25), 0.5), 3));
            p.setBrush(alpha(lighter(r.wall, 0.1), 0.5));
            p.drawRoundedRect(QRectF(x, 70, 120, 330), 6, 6);
        }
        break;
    default:
        // Running bond: the row at y 30 has int(30 / 22) = 1 and starts at 30, half a brick in,
        // and the row at y 52 starts at 0.
        for (double y = 30; y < 440; y += 22)
            for (double x = (int(y / 22) % 2) * 30; x < 1600; x += 60) {
                p.setPen(QPen(alpha(darker(r.wall, 0.3), 0.45), 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRectF(x, y, 60, 22));
            }
        break;
    }
    // The clip has to go before the cornice, which lies wholly above y 30 and would otherwise not
    // show.
    c.restore();
    // Cornice, wainscot and skirting.
    c.fill(QRectF(0, 0, 1600, 30), vertical(0, 30, {darker(r.wall, 0.25), darker(r.wall, 0.1)}));
    c.line(QPointF(0, 30), QPointF(1600, 30), QPen(INK, 2));
    c.fill(QRectF(0, 440, 1600, floor_y - 440),
           vertical(440, floor_y, {r.wall_low, darker(r.wall_low, 0.15)}));
    for (double x = 30; x < 1600; x += 120)
        c.stroke(rect_path(QRectF(x, 458, 90, 84), 4), QPen(alpha(darker(r.wall_low, 0.3), 0.7), 2));
    // The rail covers y 436 to 444 and so hides the seam at 440 where the wall pattern stops.
    c.fill(QRectF(0, 436, 1600, 8), lighter(r.wall_low, 0.2));
    c.line(QPointF(0, 444), QPointF(1600, 444), QPen(INK, 1.6));
    // Floor in perspective.
    const QPainterPath fl = rect_path(QRectF(0, floor_y, 1600, 900 - floor_y));
    c.fill(fl, vertical(floor_y, 900, {darker(r.floor, 0.12), r.floor, lighter(r.floor, 0.06)}));
    c.save();
    c.clip(fl);
    // Lines on the floor aim at this point above the picture. A point x on the bottom edge moves
    // towards it by the ratio of heights: at floor_y that is 860 / 1200, about 0.717.
    const QPointF vanish(800, -300);
    if (r.floor_style == paving::planks) {
        // Starts far outside the picture because the boards draw together towards the wall: a
        // board at x 0 on the bottom edge meets the wall at about 227, so starting there would
        // leave the upper corners bare.
        for (double x = -1200; x < 2800; x += 70)
            c.line(vanish + (QPointF(x, 900) - vanish) * ((floor_y - vanish.y()) / (900 - vanish.y())),
                   QPointF(x, 900), QPen(alpha(darker(r.floor, 0.35), 0.6), 1.6));
        // The joints draw their start and spacing from this seed, so changing it, or adding a draw
        // between, moves the joints of the plank floors.
        dice d(3);
        // Rows deepen by 12 percent towards the viewer: the first joints start at y 574 with a
        // step of 16, the next at 590 with 17.92. A joint spans nine tenths of its row and stays
        // clear of the next.
        for (double y = floor_y + 14, step = 16; y < 900; y += step, step *= 1.12)
            for (double x = d.range(0, 200); x < 1600; x += d.range(200, 420))
                c.line(QPointF(x, y), QPointF(x, y + step * 0.9),
                       QPen(alpha(darker(r.floor, 0.35), 0.4), 1.2));
    } else {
        double prev = floor_y;
        int row = 0;
        // Slab rows grow by 15 percent each: 560 to 582, then to 607.3. The last row may run below
        // 900 and is cut by the clip.
        for (double step = 22; prev < 900; step *= 1.15, ++row) {
            const double next = prev + step;
            // col shares the double declared for x, which is why it is cast before the modulo
            // below.
            for (double x = -1200, col = 0; x < 2800; x += 80, ++col) {
                // Slabs with an even sum of column and row are skipped and show the base floor,
                // which makes the chequer with a single translucent colour.
                if ((int(col) + row) % 2 == 0) continue;
                // Slides a bottom-edge position along its line to the vanishing point until height
                // y. At y 900 it returns bx itself; at y 560, bx 0 becomes about 227.
                auto at = [&](double bx, double y) {
                    return vanish + (QPointF(bx, 900) - vanish) * ((y - vanish.y()) / (900 - vanish.y()));
                };
                c.fill(polygon_path({at(x, prev), at(x + 80, prev), at(x + 80, next), at(x, next)}),
                       alpha(darker(r.floor, 0.18), 0.6));
            }
            prev = next;
        }
    }
    // Lifts the floor clip, since the skirting below is painted above floor_y.
    c.restore();
    // A soft shadow over the finished floor, black at 22 percent by the wall and gone after 30
    // units.
    c.fill(QRectF(0, floor_y, 1600, 30),
           vertical(floor_y, floor_y + 30, {alpha(Qt::black, 0.22), alpha(Qt::black, 0)}));
    c.fill(QRectF(0, floor_y - 10, 1600, 10), darker(r.wall_low, 0.35));
}

// w is the glass alone. The frame reaches 10 units beyond it and the sill 18 to each side and 20
// below, so a caller has to leave that much wall around w.
void window_view(canvas &c, const QRectF &w, QColor frame) {
    c.fill(rect_path(w.adjusted(-10, -10, 10, 10), 4), frame);
    c.stroke(rect_path(w.adjusted(-10, -10, 10, 10), 4), QPen(INK, 2));
    c.fill(w, vertical(w.top(), w.bottom(), {QColor(0x9c, 0xd0, 0xe8), QColor(0xe8, 0xf0, 0xe0)}));
    c.save();
    // The treetops are 72 wide and start 20 units left of the glass, so they overhang it, as does
    // the slanting gleam. The clip cuts both at the pane, and is lifted before the glazing bars
    // are drawn.
    c.clip(w);
    for (double x = w.left() - 20; x < w.right() + 20; x += 46)
        c.fill(ellipse_path(QPointF(x, w.bottom() - 20), 36, 44), QColor(0x6a, 0x9a, 0x52));
    c.fill(QRectF(w.left(), w.bottom() - 16, w.width(), 16), QColor(0xc8, 0xbc, 0xa0));
    c.fill(polygon_path({w.topLeft() + QPointF(30, 0), w.topLeft() + QPointF(70, 0),
                         w.bottomLeft() + QPointF(10, 0), w.bottomLeft() + QPointF(-30, 0)}),
           alpha(Qt::white, 0.25));
    c.restore();
    c.line(QPointF(w.center().x(), w.top()), QPointF(w.center().x(), w.bottom()), QPen(frame, 8));
    c.line(QPointF(w.left(), w.center().y()), QPointF(w.right(), w.center().y()), QPen(frame, 8));
    c.stroke(rect_path(w), QPen(INK, 1.6));
    c.fill(rect_path(QRectF(w.left() - 18, w.bottom() + 8, w.width() + 36, 12), 3), lighter(frame, 0.1));
}

// at is the top of the shade, and the cord drops to it from the cornice line at y 30. At y 60 the
// cord is 30 long and the shade covers y 60 to 90; an at above 30 would turn the cord upwards.
void hanging_lamp(canvas &c, QPointF at, QColor shade) {
    c.line(QPointF(at.x(), 30), at, QPen(INK, 2));
    // The glow goes down before the shade so that the shade stays crisp. Its gradient reaches full
    // transparency at radius 90, which keeps the ellipse from showing a rim.
    c.fill(ellipse_path(at + QPointF(0, 40), 90, 70),
           radial(at + QPointF(0, 30), 90, {QColor(255, 236, 180, 90), QColor(255, 236, 180, 0)}));
    c.shape(polygon_path(
                {at + QPointF(-26, 30), at + QPointF(-12, 0), at + QPointF(12, 0), at + QPointF(26, 30)}),
            vertical(at.y(), at.y() + 30, {lighter(shade, 0.2), shade}), kind::keep, 2);
    c.fill(ellipse_path(at + QPointF(0, 31), 10, 5), QColor(0xff, 0xf2, 0xc0));
}

// The venue's name board, painted last on the front of the keeper's counter: the top of the wall
// lies under the frame's menu and online row, and the middle of it under the keeper's bubble.
struct name_board {
    QString text;
    QColor board, letters;
};
thread_local std::optional<name_board> g_name_board; // pictures are painted on several threads

// Stores the board instead of painting it, since the counter that carries it is drawn later in the
// venue's painter. A second call replaces the first, and the drawing has to follow on the same
// thread because the store is thread-local.
void shop_sign(const QString &text, QColor board, QColor letters) {
    g_name_board = name_board{text, board, letters};
}

// Draws nothing when no sign was stored, as happens for an id without a painter.
void paint_name_board(canvas &c) {
    if (!g_name_board) return;
    const name_board &b = *g_name_board;
    // Clear of the keeper at INDOOR_NPC, who stands before the counter's left end.
    const QRectF front(1090, 500, 470, 60);
    // The board fits its text plus 70 units and stops at the 470 of the free counter front. A text
    // 200 wide gives a board of 270, centred on x 1325 and so starting at 1190.
    const double w = std::min(front.width(), QFontMetricsF(serif(32)).horizontalAdvance(b.text) + 70);
    sign_board(c, QRectF(front.center().x() - w / 2, front.top(), w, front.height()), b.text, b.board,
               b.letters, kind::keep);
    // Without this, the next picture painted on the same thread could inherit the board.
    g_name_board.reset();
}

// The keeper's counter: to the right of INDOOR_NPC, its left end just behind the keeper.
void counter(canvas &c, const room &r, bool till = true) {
    // The top board spans y 452 to 476. Things the venues stand on it mostly end at y 454, just
    // inside its back edge, as the till does with 392 + 62.
    const QRectF top(1030, 452, 560, 24);
    const QRectF front(1040, 476, 550, 168);
    // The floor shadow starts at 640, four units above the foot of the front, so the front painted
    // next covers its upper edge and no gap shows.
    c.fill(rect_path(QRectF(1030, 640, 580, 22)),
           vertical(640, 662, {alpha(Qt::black, 0.3), alpha(Qt::black, 0)}));
    c.shape(rect_path(front), vertical(front.top(), front.bottom(), {r.counter, darker(r.counter, 0.25)}),
            kind::keep, 2.4);
    // Gives four panels, at 1060, 1196, 1332 and 1468. The limit of right minus 40 stops a fifth
    // at 1604, which would start beyond the counter's end.
    for (double x = front.left() + 20; x < front.right() - 40; x += 136)
        c.stroke(rect_path(QRectF(x, front.top() + 20, 112, front.height() - 40), 4),
                 QPen(alpha(darker(r.counter, 0.4), 0.8), 2.4));
    c.shape(rect_path(top, 3),
            vertical(top.top(), top.bottom(), {lighter(r.counter_top, 0.2), r.counter_top}), kind::keep, 2.4);
    // The museum and the library pass false, and their counters carry no cash register.
    if (till) {
        const QRectF t(1120, 392, 96, 62);
        c.shape(polygon_path({t.bottomLeft(), t.topLeft() + QPointF(10, 0), t.topRight(), t.bottomRight()}),
                QColor(0x5a, 0x60, 0x68), kind::keep, 2);
        c.fill(rect_path(QRectF(t.left() + 18, t.top() + 8, 56, 20), 2), QColor(0x9a, 0xd8, 0xb0));
        c.text(QRectF(t.left() + 18, t.top() + 8, 56, 20), QStringLiteral("₺ 0,00"), sans(12, true),
               QColor(0x1e, 0x4a, 0x2e));
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 4; ++k)
                c.fill(rect_path(QRectF(t.left() + 16 + k * 16, t.top() + 34 + i * 8, 12, 5), 1),
                       QColor(0xe8, 0xe8, 0xe0));
    }
}

// A wall shelf board with its brackets.
void shelf(canvas &c, double x0, double x1, double y, QColor wood) {
    // y is the top face of the board, so goods resting on it should end at y. The board is 12
    // thick and the brackets hang to y + 34, which is the room to leave underneath.
    c.shape(rect_path(QRectF(x0, y, x1 - x0, 12), 2),
            vertical(y, y + 12, {lighter(wood, 0.2), darker(wood, 0.2)}), kind::keep, 2);
    // The second bracket starts 30 from the end because it is 10 wide, so both keep 20 units to
    // their end: a shelf from 20 to 560 has brackets at 40 to 50 and 530 to 540.
    for (double x : {x0 + 20, x1 - 30})
        c.shape(polygon_path({{x, y + 12}, {x + 10, y + 12}, {x + 10, y + 34}}), darker(wood, 0.2),
                kind::keep, 1.4);
    c.fill(QRectF(x0, y + 12, x1 - x0, 10),
           vertical(y + 12, y + 22, {alpha(Qt::black, 0.18), alpha(Qt::black, 0)}));
}

// top gives the surface, and the board drawn is 14 deeper to show its front edge. With a top at y
// 486 and height 20, the board ends at 520, the legs at 636 and the shadow at 644.
void table(canvas &c, const QRectF &top, QColor wood) {
    c.fill(rect_path(QRectF(top.left() + 10, top.bottom() + 120, top.width(), 18)), alpha(Qt::black, 0.2));
    // The legs come before the board so that it hides their upper ends; the right one is set at 24
    // from the edge to leave the same 12 units outside it as on the left.
    for (double x : {top.left() + 12, top.right() - 24})
        c.shape(rect_path(QRectF(x, top.bottom(), 12, 130)), darker(wood, 0.25), kind::keep, 2);
    c.shape(rect_path(QRectF(top.left(), top.top(), top.width(), top.height() + 14), 3),
            vertical(top.top(), top.bottom() + 14, {lighter(wood, 0.15), darker(wood, 0.15)}), kind::keep,
            2.2);
}

// ---- things on the shelves ---------------------------------------------------------------------

void apple(canvas &c, QPointF q, double r, QColor colour, kind k) {
    // q is the middle of the fruit and the other measures scale with r. The stem rises to 1.2 r
    // above q, so with r 13 an apple needs 15.6 units of room upwards and 13 to each side.
    c.shape(ellipse_path(q, r, r * 0.92),
            radial(q + QPointF(-r * 0.35, -r * 0.4), r * 1.5,
                   {lighter(colour, 0.45), colour, darker(colour, 0.35)}),
            k, 1.4);
    c.line(q + QPointF(0, -r * 0.75), q + QPointF(r * 0.15, -r * 1.2), QPen(QColor(0x5a, 0x3a, 0x22), 2), k);
    c.fill(ellipse_path(q + QPointF(r * 0.4, -r * 1.05), r * 0.3, r * 0.14), QColor(0x4e, 0x8a, 0x32), k);
    c.fill(ellipse_path(q + QPointF(-r * 0.35, -r * 0.35), r * 0.22, r * 0.16), alpha(Qt::white, 0.6));
}

// Two lines at one and two thirds of the height split the box into three slats, whatever its size.
void crate(canvas &c, const QRectF &box, kind k) {
    c.shape(rect_path(box, 2),
            vertical(box.top(), box.bottom(), {QColor(0xc8, 0x92, 0x58), QColor(0x96, 0x64, 0x3a)}), k, 2);
    for (int i = 1; i < 3; ++i)
        c.line(QPointF(box.left(), box.top() + i * box.height() / 3),
               QPointF(box.right(), box.top() + i * box.height() / 3), QPen(QColor(0x6a, 0x44, 0x26), 1.6),
               k);
}

// box holds crate and fruit together: the crate takes the lower 58 percent and is drawn first, so
// the apples lie over its rim. For the box at (34, 420) of 86 by 64 with r 13, the crate starts at
// 446.9. The front row then holds apples at x 49, 73.7 and 98.4, and the second, 11.7 higher and
// as far right, holds two. The highest stem ends at 422.8, still inside the box.
void apples_in(canvas &c, const QRectF &box, QColor colour, double r, kind k) {
    crate(c, QRectF(box.left(), box.top() + box.height() * 0.42, box.width(), box.height() * 0.58), k);
    for (int row = 0; row < 2; ++row)
        for (double x = box.left() + r + 2 + row * r * 0.9; x < box.right() - r * 0.8; x += r * 1.9)
            apple(c, QPointF(x, box.top() + box.height() * 0.45 - row * r * 0.9 + r * 0.1), r, colour, k);
}

// q is the middle, but h is not the full height. The control points pull to 0.7 h above q while
// the curve reaches only 0.45 h, and the base sags to 0.425 h below. A loaf with h 44 thus rests
// 18.7 below q, the figure to use when setting one on a shelf.
void loaf(canvas &c, QPointF q, double w, double h, QColor crust, kind k) {
    QPainterPath p;
    p.moveTo(q + QPointF(-w / 2, h * 0.3));
    p.cubicTo(q + QPointF(-w / 2, -h * 0.7), q + QPointF(w / 2, -h * 0.7), q + QPointF(w / 2, h * 0.3));
    p.quadTo(q + QPointF(0, h * 0.55), q + QPointF(-w / 2, h * 0.3));
    c.shape(
        p,
        radial(q + QPointF(-w * 0.2, -h * 0.3), w * 0.8, {lighter(crust, 0.35), crust, darker(crust, 0.3)}),
        k, 1.8);
    // Three slanted cuts spread by 0.22 w about the middle, placed high enough to stay on the
    // crust.
    for (int i = -1; i <= 1; ++i)
        c.line(q + QPointF(i * w * 0.22 - w * 0.06, -h * 0.15),
               q + QPointF(i * w * 0.22 + w * 0.08, -h * 0.42),
               QPen(lighter(crust, 0.45), 3, Qt::SolidLine, Qt::RoundCap), k);
}

// The height is 0.78 of the width, so a roll of r 30 covers 60 by 46.8 units.
void roll(canvas &c, QPointF q, double r, kind k) {
    c.shape(ellipse_path(q, r, r * 0.78),
            radial(q + QPointF(-r * 0.3, -r * 0.4), r * 1.4,
                   {QColor(0xf4, 0xd0, 0x8a), QColor(0xd0, 0x8e, 0x44), QColor(0x9a, 0x5a, 0x26)}),
            k, 1.8);
    c.line(q + QPointF(-r * 0.5, -r * 0.1), q + QPointF(r * 0.5, -r * 0.1),
           QPen(QColor(0xf8, 0xe4, 0xb0), 3, Qt::SolidLine, Qt::RoundCap), k);
}

// Five overlapping ellipses from left to right, each drawn over the one before, which gives the
// ridges. The outer ones sit lower and are smaller, bending the shape into a crescent. Outer
// centres lie at 0.36 w with a radius of 0.14 w, so the whole is exactly w wide.
void croissant(canvas &c, QPointF q, double w, kind k) {
    const QColor crust(0xd8, 0x96, 0x42);
    for (int i = -2; i <= 2; ++i) {
        const double t = i / 2.0;
        const QPointF seg = q + QPointF(t * w * 0.36, std::abs(t) * w * 0.14);
        const double rx = w * (0.2 - std::abs(t) * 0.06), ry = w * (0.2 - std::abs(t) * 0.05);
        c.shape(ellipse_path(seg, rx, ry),
                radial(seg + QPointF(-rx * 0.3, -ry * 0.5), rx * 1.6,
                       {QColor(0xf6, 0xcc, 0x7a), crust, darker(crust, 0.3)}),
                k, 1.5);
    }
}

// Built in layers: plate, sponge, cream line, cap, drips, cherries. Each relies on covering the
// edge of the layer under it, so the order matters. The plate sticks out 4 units on both sides of
// box.
void cake(canvas &c, const QRectF &box, QColor sponge, QColor icing, QColor top, kind k, bool cherries) {
    c.shape(rect_path(QRectF(box.left() - 4, box.bottom() - 5, box.width() + 8, 6), 2),
            QColor(0xf2, 0xf2, 0xf0), k, 1.2);
    QPainterPath body =
        rect_path(QRectF(box.left(), box.top() + box.height() * 0.25, box.width(), box.height() * 0.72), 4);
    c.shape(body, vertical(box.top(), box.bottom(), {sponge, darker(sponge, 0.2)}), k, 1.5);
    c.line(QPointF(box.left(), box.center().y() + 3), QPointF(box.right(), box.center().y() + 3),
           QPen(icing, 3), k);
    QPainterPath cap = rect_path(
        QRectF(box.left() - 1, box.top() + box.height() * 0.15, box.width() + 2, box.height() * 0.26), 5);
    c.shape(cap, top, k, 1.4);
    // The drips are filled without an outline and centred just under the cap's lower edge, at 0.43
    // against 0.41 of the height, so they break up that edge and look like icing running down.
    for (double x = box.left() + 5; x < box.right() - 3; x += 9)
        c.fill(ellipse_path(QPointF(x, box.top() + box.height() * 0.43), 3, 4), top, k);
    if (cherries)
        for (double x = box.left() + 10; x < box.right() - 6; x += 18)
            c.shape(ellipse_path(QPointF(x, box.top() + box.height() * 0.12), 3.5, 3.5),
                    QColor(0xc8, 0x1e, 0x2e), k, 1);
}

// r is the front cover. The shadow reaches 6 units beyond it to the right and below, and the pages
// 2 to the right.
void book(canvas &c, const QRectF &r, QColor cover, const QString &title, kind k) {
    c.fill(rect_path(r.translated(6, 6), 3), alpha(Qt::black, 0.25));
    // The page block comes first and is 10 wide, of which the cover hides 8.
    c.shape(rect_path(QRectF(r.right() - 8, r.top() + 4, 10, r.height() - 4), 2), QColor(0xf4, 0xee, 0xdc), k,
            1.4);
    c.shape(rect_path(r, 3),
            horizontal(r.left(), r.right(), {darker(cover, 0.25), cover, lighter(cover, 0.12)}), k, 2);
    c.fill(QRectF(r.left() + 8, r.top(), 5, r.height()), alpha(darker(cover, 0.4), 0.6), k);
    c.stroke(rect_path(r.adjusted(16, 12, -12, -12), 2), QPen(alpha(QColor(0xf6, 0xe2, 0x9a), 0.9), 1.6), k);
    // The title keeps to the upper 45 percent of the cover and scales with its width: 126 wide
    // gives size 15.1, and covers under 75 wide stay at 9. The narrow books on the counters pass
    // an empty title and skip this.
    if (!title.isEmpty())
        c.text(r.adjusted(16, 16, -12, -r.height() * 0.55), title, serif(std::max(9.0, r.width() * 0.12)),
               QColor(0xf6, 0xe2, 0x9a), Qt::AlignCenter | Qt::TextWordWrap);
}

// Petal centres lie on a circle of 0.6 r with a radius of 0.45 r, so the flower reaches 1.05 r.
// The centre comes last and hides where the petals meet. With zero petals the loop, and the
// division in it, never runs.
void flower_head(canvas &c, QPointF q, double r, QColor petal, QColor centre, int petals, kind k) {
    for (int i = 0; i < petals; ++i) {
        const double a = i * 2 * M_PI / petals;
        c.shape(ellipse_path(q + QPointF(std::cos(a) * r * 0.6, std::sin(a) * r * 0.6), r * 0.45, r * 0.45),
                petal, k, 1);
    }
    c.fill(ellipse_path(q, r * 0.38, r * 0.38), centre, k);
}

// q is the foot of the cup, where the two lower curves meet, and the same point that stems uses as
// the end of the stalk. The petal tips rise to 1.1 r above it, so 22 units for r 20.
void tulip(canvas &c, QPointF q, double r, QColor colour, kind k) {
    QPainterPath cup;
    cup.moveTo(q + QPointF(-r, -r * 0.4));
    cup.lineTo(q + QPointF(-r * 0.5, -r * 1.1));
    cup.lineTo(q + QPointF(0, -r * 0.6));
    cup.lineTo(q + QPointF(r * 0.5, -r * 1.1));
    cup.lineTo(q + QPointF(r, -r * 0.4));
    cup.quadTo(q + QPointF(r, r * 0.8), q);
    cup.quadTo(q + QPointF(-r, r * 0.8), q + QPointF(-r, -r * 0.4));
    c.shape(cup,
            radial(q + QPointF(-r * 0.3, -r * 0.5), r * 1.8,
                   {lighter(colour, 0.4), colour, darker(colour, 0.25)}),
            k, 1.5);
}

// Tapers by a tenth of the width on each side: 120 at the rim leaves 96 at the foot. The rim
// overhangs r by 3 at the sides and the top.
void bucket(canvas &c, const QRectF &r, QColor colour, kind k) {
    c.shape(polygon_path({r.topLeft(), r.topRight(), r.bottomRight() - QPointF(r.width() * 0.1, 0),
                          r.bottomLeft() + QPointF(r.width() * 0.1, 0)}),
            horizontal(r.left(), r.right(), {lighter(colour, 0.2), colour, darker(colour, 0.25)}), k, 2);
    c.fill(rect_path(QRectF(r.left() - 3, r.top() - 3, r.width() + 6, 8), 3), lighter(colour, 0.3), k);
}

// Draws stalks only, so it has to run before the heads and before the bucket that hides the lower
// ends.
void stems(canvas &c, QPointF base, const QList<QPointF> &heads, kind k) {
    for (QPointF h : heads) {
        // Stalks start spread out by 0.3 of their head's distance instead of in one point: with
        // the base at x 115, a head at 55 starts its stalk at 97.
        QPainterPath s(base + QPointF((h.x() - base.x()) * 0.3, 0));
        s.quadTo(QPointF((h.x() + base.x()) / 2, (h.y() + base.y()) / 2 + 10), h);
        c.stroke(s, QPen(QColor(0x3e, 0x7a, 0x32), 3), k);
    }
}

// pattern 1 gives stripes and 2 checks, both in second; any other number leaves the cloth plain
// and second unread. The outline and the fringes follow after the clip is lifted, so that the
// pattern cannot cover them.
void scarf(canvas &c, const QRectF &r, QColor colour, int pattern, QColor second, kind k) {
    // Hanging folded over a rail: two tails with fringes.
    QPainterPath body;
    // The lower edge steps at the middle: the left tail ends 10 to 16 units above the bottom of r,
    // the right one 6 to 12, which makes two layers of one folded cloth out of a single path.
    body.moveTo(r.left() + r.width() * 0.15, r.top() + 6);
    body.lineTo(r.right() - r.width() * 0.15, r.top() + 6);
    body.lineTo(r.right() - r.width() * 0.05, r.bottom() - 12);
    body.lineTo(r.left() + r.width() * 0.55, r.bottom() - 6);
    body.lineTo(r.left() + r.width() * 0.45, r.bottom() - 16);
    body.lineTo(r.left() + r.width() * 0.05, r.bottom() - 10);
    body.closeSubpath();
    c.fill(body, vertical(r.top(), r.bottom(), {lighter(colour, 0.15), colour, darker(colour, 0.15)}), k);
    c.save();
    c.clip(body);
    if (pattern == 1) // stripes
        for (double y = r.top() + 14; y < r.bottom(); y += 16)
            c.fill(QRectF(r.left(), y, r.width(), 7), second);
    if (pattern == 2) { // checks
        // The two translucent passes overlap where they cross, which gives the darker squares of a
        // woven check.
        for (double y = r.top(); y < r.bottom(); y += 16)
            c.fill(QRectF(r.left(), y, r.width(), 6), alpha(second, 0.7));
        for (double x = r.left(); x < r.right(); x += 16)
            c.fill(QRectF(x, r.top(), 6, r.height()), alpha(second, 0.7));
    }
    c.fill(QRectF(r.left() + r.width() * 0.5 - 2, r.top(), 4, r.height()), alpha(Qt::black, 0.18));
    c.restore();
    c.stroke(body, QPen(INK, 1.8), k);
    // One thread every 6 units, starting 8 percent in from both sides. The height formula changes
    // at the middle because each tail has its own end line.
    for (double x = r.left() + r.width() * 0.08; x < r.right() - r.width() * 0.08; x += 6) {
        const double y = x < r.center().x() ? r.bottom() - 10 + (x - r.left()) * 0.1
                                            : r.bottom() - 12 + (r.right() - x) * 0.08;
        c.line(QPointF(x, y - 2), QPointF(x, y + 6), QPen(darker(colour, 0.1), 2), k);
    }
}

void rail(canvas &c, double x0, double x1, double y) {
    c.line(QPointF(x0, y), QPointF(x1, y), QPen(QColor(0x8a, 0x8a, 0x86), 6, Qt::SolidLine, Qt::RoundCap));
    c.line(QPointF(x0, y - 1), QPointF(x1, y - 1), QPen(alpha(Qt::white, 0.5), 1.5));
}

// r includes the bow. The carton starts 28 percent down and is 14 narrower on both sides, so r at
// y 110 and 125 high puts the carton's top at 145 and leaves 35 units above it.
void gift_box(canvas &c, const QRectF &r, QColor ribbon, bool star_tag, kind k) {
    const QColor cream(0xf4, 0xe8, 0xcc);
    const QRectF box(r.left() + 14, r.top() + r.height() * 0.28, r.width() - 28, r.height() * 0.66);
    c.fill(rect_path(box.translated(5, 5), 4), alpha(Qt::black, 0.22));
    c.shape(rect_path(box, 4),
            vertical(box.top(), box.bottom(), {lighter(cream, 0.2), cream, darker(cream, 0.12)}), k, 2);
    c.shape(rect_path(QRectF(box.left() - 5, box.top() - 2, box.width() + 10, 16), 3), lighter(cream, 0.1), k,
            2);
    // The ribbon starts 2 units above the carton so that it runs over the lid drawn just before.
    c.fill(QRectF(box.center().x() - 8, box.top() - 2, 16, box.height() + 2), ribbon, k);
    c.fill(QRectF(box.left(), box.center().y() - 7, box.width(), 14), ribbon, k);
    // Bow.
    for (int s : {-1, 1}) {
        // s mirrors one loop to the left and right of the middle. Both start and end in the same
        // point, which the knot then covers.
        QPainterPath loop(QPointF(box.center().x(), box.top() - 2));
        loop.cubicTo(QPointF(box.center().x() + s * 44, box.top() - 34),
                     QPointF(box.center().x() + s * 50, box.top() + 8),
                     QPointF(box.center().x(), box.top() - 2));
        c.shape(loop, ribbon, k, 1.6);
    }
    c.shape(ellipse_path(QPointF(box.center().x(), box.top() - 3), 7, 6), darker(ribbon, 0.15), k, 1.4);
    // Tag on a string.
    const QPointF tag(box.right() - 26, box.bottom() - 22);
    // The string starts at the right edge of the upright ribbon and goes down before the tag,
    // which hides its end.
    c.line(QPointF(box.center().x() + 8, box.center().y()), tag + QPointF(-8, -6),
           QPen(QColor(0x8a, 0x6a, 0x4a), 1.5), k);
    QPainterPath t;
    // The tag is yellow in both shapes, so its outline alone carries the difference. In chocolate
    // the first and third boxes share a ribbon colour and are told apart mainly by it.
    if (star_tag) {
        for (int i = 0; i < 10; ++i) {
            // Starts straight up and turns 36 degrees per point, with radius 17 for even points
            // and 7.5 for odd ones: five tips, the first of them 17 units above the tag's middle.
            const double a = -M_PI / 2 + i * M_PI / 5;
            const double rr = i % 2 ? 7.5 : 17;
            const QPointF pt = tag + QPointF(std::cos(a) * rr, std::sin(a) * rr);
            if (i == 0)
                t.moveTo(pt);
            else
                t.lineTo(pt);
        }
        t.closeSubpath();
    } else {
        t = ellipse_path(tag, 15, 15);
    }
    c.shape(t, QColor(0xf2, 0xc8, 0x4a), k, 1.8);
}

// picture 0 is the bridge, 1 the bus, and any other number the park. The view is inset by 9 units,
// which leaves the card's pale border.
void postcard(canvas &c, const QRectF &r, int picture, kind k) {
    c.fill(rect_path(r.translated(5, 5), 3), alpha(Qt::black, 0.22));
    c.shape(rect_path(r, 3), QColor(0xfb, 0xf8, 0xf0), k, 2);
    const QRectF p = r.adjusted(9, 9, -9, -9);
    c.save();
    // Keeps the view inside the border; the bridge's arch, for one, ends at the picture's sides
    // with a thick stroke that would spill over. Measures inside are shares of p, so the pictures
    // scale with the card.
    c.clip(p);
    c.fill(p, vertical(p.top(), p.bottom(), {QColor(0x9c, 0xd0, 0xec), QColor(0xe8, 0xf2, 0xe8)}), k);
    switch (picture) {
    case 0: { // blue bridge over the river
        c.fill(QRectF(p.left(), p.bottom() - p.height() * 0.3, p.width(), p.height() * 0.3),
               QColor(0x3a, 0x7a, 0xb0), k);
        QPainterPath arch(QPointF(p.left(), p.bottom() - p.height() * 0.3));
        // The control point lies at 15 percent of the height, yet the arch peaks at 42.5 percent,
        // halfway between that and its feet at 70. It so rises just above the deck at 45 percent.
        arch.quadTo(QPointF(p.center().x(), p.top() + p.height() * 0.15),
                    QPointF(p.right(), p.bottom() - p.height() * 0.3));
        c.stroke(arch, QPen(QColor(0x1e, 0x4a, 0xa8), p.width() * 0.07), k);
        c.line(QPointF(p.left(), p.top() + p.height() * 0.45),
               QPointF(p.right(), p.top() + p.height() * 0.45),
               QPen(QColor(0x1e, 0x4a, 0xa8), p.width() * 0.05), k);
        for (double x = p.left() + p.width() * 0.15; x < p.right(); x += p.width() * 0.18)
            c.line(QPointF(x, p.top() + p.height() * 0.45), QPointF(x, p.bottom() - p.height() * 0.3),
                   QPen(QColor(0x2a, 0x5a, 0xb8), 3), k);
        break;
    }
    case 1: { // red double-decker
        c.fill(QRectF(p.left(), p.bottom() - p.height() * 0.22, p.width(), p.height() * 0.22),
               QColor(0x8a, 0x8a, 0x86), k);
        // The windows and wheels below are placed from this rectangle, so resizing the bus carries
        // them along.
        const QRectF bus(p.left() + p.width() * 0.1, p.top() + p.height() * 0.22, p.width() * 0.8,
                         p.height() * 0.56);
        c.shape(rect_path(bus, 8), QColor(0xd0, 0x26, 0x2a), k, 1.8);
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < 4; ++i)
                c.fill(rect_path(QRectF(bus.left() + 8 + i * (bus.width() - 16) / 4,
                                        bus.top() + 8 + row * bus.height() * 0.45, (bus.width() - 16) / 4 - 6,
                                        bus.height() * 0.25),
                                 2),
                       QColor(0xd8, 0xec, 0xf4), k);
        for (double x : {bus.left() + bus.width() * 0.22, bus.right() - bus.width() * 0.22})
            c.shape(ellipse_path(QPointF(x, bus.bottom()), p.width() * 0.07, p.width() * 0.07),
                    QColor(0x2a, 0x2a, 0x2a), k, 1.2);
        break;
    }
    default: { // green park with trees and a lake
        c.fill(QRectF(p.left(), p.top() + p.height() * 0.45, p.width(), p.height() * 0.55),
               QColor(0x5a, 0xa8, 0x4a), k);
        c.fill(ellipse_path(QPointF(p.center().x() + p.width() * 0.15, p.bottom() - p.height() * 0.2),
                            p.width() * 0.25, p.height() * 0.1),
               QColor(0x6a, 0xb0, 0xd8), k);
        for (double x :
             {p.left() + p.width() * 0.2, p.left() + p.width() * 0.5, p.left() + p.width() * 0.8}) {
            c.fill(QRectF(x - 3, p.top() + p.height() * 0.35, 6, p.height() * 0.2), QColor(0x6a, 0x4a, 0x30),
                   k);
            c.shape(ellipse_path(QPointF(x, p.top() + p.height() * 0.3), p.width() * 0.12, p.height() * 0.14),
                    QColor(0x2e, 0x7a, 0x32), k, 1.4);
        }
        break;
    }
    }
    // Lifted before the thin edge line, half of whose width lies outside p and would be cut off.
    c.restore();
    c.stroke(rect_path(p), QPen(alpha(INK, 0.5), 1), k);
}

// The vents are drawn after the shell and the strap last, running down to the bottom of r.
void helmet(canvas &c, const QRectF &r, QColor colour, kind k) {
    QPainterPath shell;
    shell.moveTo(r.left(), r.bottom() - r.height() * 0.18);
    // The control points lie a tenth above r, but the crown peaks at about an eighth of the height
    // below r.top, so the helmet stays inside its rectangle.
    shell.cubicTo(QPointF(r.left(), r.top() - r.height() * 0.1),
                  QPointF(r.right(), r.top() - r.height() * 0.1),
                  QPointF(r.right(), r.bottom() - r.height() * 0.22));
    shell.lineTo(r.left() + r.width() * 0.15, r.bottom() - r.height() * 0.08);
    shell.closeSubpath();
    c.shape(shell,
            radial(QPointF(r.left() + r.width() * 0.35, r.top() + r.height() * 0.2), r.width() * 0.9,
                   {lighter(colour, 0.4), colour, darker(colour, 0.3)}),
            k, 2);
    for (int i = 0; i < 3; ++i) {
        // Vents at 0.32, 0.48 and 0.64 of the width, each 0.08 wide.
        const double x = r.left() + r.width() * (0.32 + i * 0.16);
        c.fill(rect_path(QRectF(x, r.top() + r.height() * 0.16, r.width() * 0.08, r.height() * 0.3), 3),
               QColor(0x2a, 0x2e, 0x32), k);
    }
    c.line(QPointF(r.left() + r.width() * 0.2, r.bottom() - r.height() * 0.12),
           QPointF(r.left() + r.width() * 0.4, r.bottom()), QPen(QColor(0x2a, 0x2e, 0x32), 3), k);
}

// cycle_route decides the mark that tells two maps apart: a dashed yellow route when true, a red
// dot near the middle when false.
void folded_map(canvas &c, const QRectF &r, QColor colour, bool cycle_route, kind k) {
    const int panels = 3;
    for (int i = 0; i < panels; ++i) {
        const double w = r.width() / panels;
        // The middle panel is dropped by 6 and panels are 6 shorter than r, so the zigzag of the
        // folds uses the full height without leaving it: the outer panels touch r.top and the
        // middle one r.bottom.
        const QRectF pr(r.left() + i * w, r.top() + (i % 2) * 6, w, r.height() - 6);
        c.shape(polygon_path({pr.topLeft(), pr.topRight(), pr.bottomRight(), pr.bottomLeft()}),
                i % 2 ? darker(colour, 0.1) : colour, k, 1.8);
        c.line(QPointF(pr.left() + w * 0.15, pr.top() + pr.height() * 0.3),
               QPointF(pr.right() - w * 0.1, pr.top() + pr.height() * 0.62), QPen(alpha(Qt::white, 0.85), 3),
               k);
        c.line(QPointF(pr.left() + w * 0.4, pr.top() + pr.height() * 0.1),
               QPointF(pr.left() + w * 0.5, pr.bottom() - pr.height() * 0.1), QPen(alpha(Qt::white, 0.7), 2),
               k);
    }
    if (cycle_route) {
        QPainterPath route(QPointF(r.left() + 12, r.bottom() - 14));
        route.cubicTo(QPointF(r.left() + r.width() * 0.3, r.top()),
                      QPointF(r.left() + r.width() * 0.6, r.bottom()), QPointF(r.right() - 12, r.top() + 14));
        c.stroke(route, QPen(QColor(0xf2, 0xd0, 0x3a), 3, Qt::DashLine), k);
    } else {
        c.fill(ellipse_path(QPointF(r.center().x() + 6, r.center().y() - 4), 7, 7), QColor(0xe8, 0x3a, 0x3a),
               k);
    }
}

// r is the outer edge. The callback receives the rectangle 12 units inside it and places its
// drawing from that, so one picture fits frames of different sizes.
void picture_frame(canvas &c, const QRectF &r, QColor frame,
                   const std::function<void(const QRectF &)> &inside, kind k) {
    c.fill(rect_path(r.translated(6, 6), 2), alpha(Qt::black, 0.22));
    c.shape(rect_path(r, 2),
            horizontal(r.left(), r.right(), {lighter(frame, 0.2), frame, darker(frame, 0.2)}), k, 2);
    const QRectF in = r.adjusted(12, 12, -12, -12);
    c.fill(in, QColor(0xf6, 0xf0, 0xdc), k);
    // Runs after the paper and before the inner edge line, so the line stays on top of the
    // picture.
    inside(in);
    c.stroke(rect_path(in), QPen(darker(frame, 0.35), 1.5), k);
}

// The slab on top starts 8 above r and is 10 high. An object standing on the plinth should
// therefore end near r.top() - 8.
void plinth(canvas &c, const QRectF &r, QColor stone) {
    c.fill(rect_path(QRectF(r.left() + 8, r.bottom() - 4, r.width(), 14)), alpha(Qt::black, 0.2));
    c.shape(rect_path(r), horizontal(r.left(), r.right(), {lighter(stone, 0.15), stone, darker(stone, 0.2)}),
            kind::keep, 2);
    c.shape(rect_path(QRectF(r.left() - 6, r.top() - 8, r.width() + 12, 10), 2), lighter(stone, 0.1),
            kind::keep, 2);
}

// Books are chosen by random draws in a fixed order, so the seed, the size and the order of the
// draws together decide how a shelf looks. Shelves in one room get different seeds to avoid twins.
void bookshelf(canvas &c, const QRectF &r, int seed) {
    dice d(seed);
    const QColor wood(0x7a, 0x4e, 0x30);
    c.shape(rect_path(r), darker(wood, 0.2), kind::keep, 2.4);
    // About one board per 78 units, at least two: a shelf 300 high gets 3 rows of 94.7, one 480
    // high gets 6 of 77.3.
    const int rows = std::max(2, int(r.height() / 78));
    const double rh = (r.height() - 16) / rows;
    for (int i = 0; i < rows; ++i) {
        const double y = r.top() + 8 + i * rh;
        c.fill(QRectF(r.left() + 8, y, r.width() - 16, rh - 8), darker(wood, 0.45));
        double x = r.left() + 10;
        // Stops 18 short of the right side, so that a last book of up to 17 units still ends
        // inside r.
        while (x < r.right() - 18) {
            // Books stand on the row's board at y + rh - 8. The tallest is 14 shorter than the
            // row, which leaves 6 units of dark back above it.
            const double bw = d.range(9, 17), bh = rh - d.range(14, 26);
            const QColor col = QColor::fromHsv(d.pick(360), int(d.range(80, 160)), int(d.range(130, 210)));
            c.shape(rect_path(QRectF(x, y + rh - 8 - bh, bw, bh), 1), col, kind::keep, 1);
            c.line(QPointF(x + 2, y + rh - 8 - bh + 8), QPointF(x + bw - 2, y + rh - 8 - bh + 8),
                   QPen(alpha(Qt::white, 0.4), 1.5));
            // A draw below 0.1 leaves a gap of 12 after the book instead of 1, to break up the
            // row.
            x += bw + (d.next() < 0.1 ? 12 : 1);
        }
        c.fill(QRectF(r.left() + 4, y + rh - 8, r.width() - 8, 8), wood);
    }
}

// ---- the venues --------------------------------------------------------------------------------

using painter_fn = std::function<void(canvas &, const QString &)>;

// Gives a palette from four colours; the counter's top is derived from its front, and the floor is
// planks unless a style is named.
room standard(QColor wall, QColor low, QColor floor, QColor counter_colour, int pattern,
              paving style = paving::planks) {
    // Filled by position, so the values have to follow the order of the fields in room. The style
    // comes before the pattern there, the reverse of the parameters.
    return {wall, low, floor, counter_colour, lighter(counter_colour, 0.25), style, pattern, {}};
}

// Left to right: filled shelves on the wall with a trestle below, the window, then the counter
// with the bread. The first two objects are the apple crates, the third is the bread basket with
// its loaves.
void market(canvas &c, const QString &name) {
    const room r = standard(QColor(0xee, 0xe0, 0xb8), QColor(0x6a, 0x8a, 0x5a), QColor(0xc8, 0xa8, 0x7a),
                            QColor(0x8a, 0x5e, 0x3a), 0);
    shell(c, r);
    window_view(c, QRectF(640, 110, 260, 200), QColor(0xf4, 0xf0, 0xe4));
    shop_sign(name, QColor(0x2f, 0x5d, 0x3c), QColor(0xf6, 0xe7, 0xb8));
    // Produce shelves along the left wall: carrots, lemons, tomatoes, cabbages.
    for (double y : {170.0, 290.0})
        shelf(c, 20, 560, y, QColor(0x9a, 0x6a, 0x40));
    dice d(11);
    // Nine steps of 58 fill both shelves in one pass: a carrot and a lemon stand on the board at
    // 170, a cabbage and a tomato on the one at 290. The fruit ends 2 to 5 units above its board.
    for (int i = 0; i < 9; ++i) {
        const double x = 40 + i * 58;
        c.shape(polygon_path({{x, 168}, {x + 10, 120}, {x + 20, 168}}), QColor(0xe8, 0x7a, 0x2a), kind::keep,
                1.4);
        c.line(QPointF(x + 10, 120), QPointF(x + 4, 104), QPen(QColor(0x4e, 0x8a, 0x32), 3));
        c.shape(ellipse_path(QPointF(x + 36, 156), 14, 11), QColor(0xf4, 0xd8, 0x3a), kind::keep, 1.4);
        c.shape(ellipse_path(QPointF(x + 22, 270), 18, 17),
                radial(QPointF(x + 18, 264), 24, {QColor(0xa8, 0xd8, 0x7a), QColor(0x5a, 0x9a, 0x3a)}),
                kind::keep, 1.4);
        c.shape(ellipse_path(QPointF(x + 48, 276), 10, 9), QColor(0xe0, 0x4a, 0x2e), kind::keep, 1.2);
    }
    // Crates on a trestle: red apples and, behind, green apples (the two objects).
    table(c, QRectF(10, 486, 560, 20), QColor(0x9a, 0x6a, 0x40));
    // The rectangles hold crate and fruit together. The red crate ends at y 484, just above the
    // trestle's surface at 486.
    apples_in(c, QRectF(34, 420, 86, 64), QColor(0xd2, 0x22, 0x2a), 13, object_kind(0));
    apples_in(c, QRectF(114, 385, 91, 40), QColor(0x8c, 0xc8, 0x3a), 10, object_kind(1));
    // The crate's position picks its fruit: 230 gives orange, 350 purple and 460 yellow. Moving a
    // crate across 300 or 400 changes what lies in it.
    for (QRectF cr : {QRectF(230, 430, 100, 56), QRectF(350, 430, 100, 56), QRectF(460, 430, 100, 56)}) {
        crate(c, QRectF(cr.left(), cr.top() + 22, cr.width(), cr.height() - 22), kind::keep);
        for (double x = cr.left() + 14; x < cr.right() - 8; x += 20)
            c.shape(ellipse_path(QPointF(x, cr.top() + 18), 11, 9),
                    cr.left() < 300 ? QColor(0xe8, 0x9a, 0x2a)
                                    : (cr.left() < 400 ? QColor(0x7a, 0x4a, 0x8a) : QColor(0xf4, 0xd8, 0x3a)),
                    kind::keep, 1.2);
    }
    // Comes before the basket, which stands in front of the counter and has to cover part of it.
    counter(c, r);
    // A basket of bread on the counter's far end (the third object).
    const QRectF b(1442, 422, 141, 141);
    QPainterPath basket = polygon_path({{b.left() + 6, b.top() + 70},
                                        {b.right() - 6, b.top() + 70},
                                        {b.right() - 20, b.bottom() - 4},
                                        {b.left() + 20, b.bottom() - 4}});
    // Loaves first, basket after: they reach down to about 502 and 496 while the basket's rim is
    // at 492, so they look sunk into it.
    loaf(c, QPointF(b.left() + 48, b.top() + 58), 78, 52, QColor(0xc8, 0x84, 0x3a), object_kind(2));
    loaf(c, QPointF(b.left() + 92, b.top() + 50), 76, 56, QColor(0xb8, 0x74, 0x30), object_kind(2));
    c.shape(basket, vertical(b.top() + 70, b.bottom(), {QColor(0xd8, 0xa8, 0x62), QColor(0xa0, 0x6e, 0x38)}),
            object_kind(2), 2);
    // The weave lines run the full width of b, and the clip shapes them to the basket's slanting
    // sides.
    c.save();
    c.clip(basket);
    for (double y = b.top() + 78; y < b.bottom(); y += 12)
        c.line(QPointF(b.left(), y), QPointF(b.right(), y), QPen(QColor(0x8a, 0x5a, 0x2e), 2));
    c.restore();
    hanging_lamp(c, QPointF(300, 60), QColor(0x2f, 0x5d, 0x3c));
    hanging_lamp(c, QPointF(820, 60), QColor(0x2f, 0x5d, 0x3c));
}

// The texts of the venue being painted (names and boards); set by paint_interior.
thread_local const venue_names *g_texts = nullptr; // pictures are painted on several threads

// The lines of a venue's price board from the course; none without them (the board stays bare).
QStringList board_lines(const QString &id) {
    // The texts are set only while paint_interior runs; outside it there is nothing to read.
    if (!g_texts) return {};
    // Boards share the map with the names under the venue's id plus a suffix, such as cafe/board.
    // A missing key gives an empty text.
    const QString text = g_texts->value(id + QStringLiteral("/board"));
    // Splitting an empty text would give one empty line, and a caller counting lines would see one
    // instead of none.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// The price board grows with its lines, whereas the cabinet and its three objects have fixed
// places.
void cafe(canvas &c, const QString &name) {
    const room r = standard(QColor(0x3e, 0x5a, 0x6e), QColor(0x8a, 0x5e, 0x3a), QColor(0xa8, 0x7a, 0x52),
                            QColor(0x6a, 0x42, 0x2a), 3);
    shell(c, r);
    shop_sign(name, QColor(0xf4, 0xe8, 0xd0), QColor(0x27, 0x4c, 0x6e));
    // Menu board, below the frame's "← Back to town" button at its largest text size.
    const QStringList lines = board_lines(QStringLiteral("cafe"));
    // 34 units per line plus 18 above and below, with room for at least four: four lines or fewer
    // give a height of 172, six give 240. The type is spelled out because size() returns qsizetype
    // and std::max needs both sides alike.
    const QRectF menu(60, 192, 300, 36 + 34 * std::max<qsizetype>(4, lines.size()));
    c.readable(menu);
    c.shape(rect_path(menu, 4), QColor(0x2a, 0x32, 0x2e), kind::keep, 3);
    c.stroke(rect_path(menu.adjusted(8, 8, -8, -8), 3), QPen(QColor(0x9a, 0x6a, 0x40), 4));
    for (int i = 0; i < lines.size(); ++i)
        c.text(QRectF(menu.left() + 20, menu.top() + 18 + i * 34, menu.width() - 40, 32), lines[i], sans(21),
               QColor(0xf6, 0xf0, 0xe0), Qt::AlignLeft | Qt::AlignVCenter);
    // The pastry cabinet: croissant, cream cake, chocolate cake on the glass shelf.
    const QRectF cab(400, 200, 340, 150);
    // One wooden body behind glass and drawers: it reaches 10 beyond the glass and 190 below it,
    // so to y 540, and the lower doors are painted on top of it.
    c.shape(rect_path(cab.adjusted(-10, -10, 10, 190), 6), QColor(0x6a, 0x42, 0x2a), kind::keep, 2.4);
    c.fill(rect_path(cab, 4),
           vertical(cab.top(), cab.bottom(), {QColor(0xf8, 0xf2, 0xe0), QColor(0xe8, 0xdc, 0xc0)}));
    c.fill(QRectF(cab.left(), 296, cab.width(), 8), QColor(0xd8, 0xe8, 0xec));
    croissant(c, QPointF(469, 262), 72, object_kind(0));
    cake(c, QRectF(546, 245, 46, 28), QColor(0xf6, 0xe6, 0xc8), QColor(0xf8, 0xf4, 0xea),
         QColor(0xfb, 0xf8, 0xf0), object_kind(1), true);
    cake(c, QRectF(634, 271, 64, 23), QColor(0x6a, 0x3a, 0x22), QColor(0x4a, 0x26, 0x14),
         QColor(0x4a, 0x28, 0x16), object_kind(2), false);
    // The gleam and the outline come after the pastries, which puts them behind the glass.
    c.fill(polygon_path({{cab.left() + 20, cab.top()},
                         {cab.left() + 60, cab.top()},
                         {cab.left() + 10, cab.bottom()},
                         {cab.left() - 10, cab.bottom()}}),
           alpha(Qt::white, 0.25));
    c.stroke(rect_path(cab, 4), QPen(INK, 2));
    const QRectF low(cab.left(), 360, cab.width(), 160);
    c.fill(low, vertical(low.top(), low.bottom(), {QColor(0x8a, 0x5e, 0x3a), QColor(0x6a, 0x42, 0x2a)}));
    for (double x = low.left() + 30; x < low.right(); x += 80)
        c.fill(ellipse_path(QPointF(x, low.top() + 60), 18, 12), QColor(0xe8, 0xd8, 0xb8));
    counter(c, r);
    // Coffee machine and cups.
    const QRectF m(1300, 330, 150, 124);
    // Ends at 330 + 124 = 454, on the counter top; the cups stand in its lower part and are drawn
    // over it.
    c.shape(rect_path(m, 8),
            vertical(m.top(), m.bottom(), {QColor(0xd8, 0xdc, 0xe0), QColor(0x9a, 0xa0, 0xa6)}), kind::keep,
            2.4);
    c.fill(rect_path(QRectF(m.left() + 20, m.top() + 20, m.width() - 40, 30), 4), QColor(0x3a, 0x3e, 0x44));
    for (double x : {m.left() + 40, m.right() - 50})
        c.shape(rect_path(QRectF(x, m.bottom() - 30, 22, 26), 3), QColor(0xf6, 0xf4, 0xee), kind::keep, 1.6);
    hanging_lamp(c, QPointF(560, 60), QColor(0xe8, 0xc0, 0x6a));
    hanging_lamp(c, QPointF(880, 60), QColor(0xe8, 0xc0, 0x6a));
}

// Two identical places stand on the left, so their measures hang on x, and this room has no
// inspectable objects.
void salon(canvas &c, const QString &name) {
    const room r = standard(QColor(0xf2, 0xdc, 0xe4), QColor(0x9a, 0x6a, 0x8a), QColor(0xe8, 0xe4, 0xdc),
                            QColor(0x7b, 0x4a, 0x79), 0, paving::slabs);
    shell(c, r);
    shop_sign(name, QColor(0x7b, 0x4a, 0x79), QColor(0xfb, 0xf0, 0xf4));
    for (int i = 0; i < 2; ++i) {
        // x is 90 and 430. Mirror, shelf, bottles and chair are offset from it, which keeps each
        // place together when it is moved.
        const double x = 90 + i * 340;
        const QRectF mirror(x, 110, 220, 300);
        c.shape(rect_path(mirror.adjusted(-12, -12, 12, 12), 110), QColor(0xe0, 0xc0, 0x6a), kind::keep, 2.4);
        c.fill(rect_path(mirror, 100),
               vertical(mirror.top(), mirror.bottom(), {QColor(0xd8, 0xec, 0xf4), QColor(0xa8, 0xc8, 0xd8)}));
        c.fill(polygon_path({mirror.topLeft() + QPointF(50, 20), mirror.topLeft() + QPointF(90, 20),
                             mirror.bottomLeft() + QPointF(40, -30), mirror.bottomLeft() + QPointF(10, -60)}),
               alpha(Qt::white, 0.35));
        shelf(c, x - 20, x + 240, 430, QColor(0xf4, 0xf0, 0xec));
        // Bottles of 36 starting at 394 stand on the shelf at 430. Hues step by 15 from 300, and
        // the modulo turns the fifth, 360, into 0, as fromHsv accepts hues up to 359.
        for (int k = 0; k < 5; ++k)
            c.shape(rect_path(QRectF(x + 6 + k * 46, 394, 22, 36), 5),
                    QColor::fromHsv((300 + k * 15) % 360, 90, 220), kind::keep, 1.4);
        // Salon chair.
        const QRectF seat(x + 30, 560, 160, 60);
        // The back rest reaches to y 570 and the seat starts at 560, drawn after it, so the seat
        // overlaps the back.
        c.shape(rect_path(QRectF(x + 40, 440, 140, 130), 26),
                vertical(440, 570, {QColor(0x4a, 0x3a, 0x5a), QColor(0x2a, 0x22, 0x36)}), kind::keep, 2.4);
        c.shape(rect_path(seat, 18), QColor(0x4a, 0x3a, 0x5a), kind::keep, 2.4);
        c.shape(rect_path(QRectF(x + 100, 620, 20, 60)), QColor(0xb8, 0xbc, 0xc0), kind::keep, 2);
        c.shape(ellipse_path(QPointF(x + 110, 690), 60, 14), QColor(0xb8, 0xbc, 0xc0), kind::keep, 2);
    }
    // Hood dryer and a row of hairstyle posters.
    for (int i = 0; i < 3; ++i) {
        const QRectF poster(760 + i * 100, 110, 80, 110);
        c.shape(rect_path(poster, 3), QColor(0xfb, 0xf6, 0xf2), kind::keep, 2);
        c.fill(ellipse_path(poster.center() + QPointF(0, 6), 20, 26), QColor(0xf0, 0xc8, 0xa8));
        // The hair is drawn over the upper part of the face, and its colour is the only thing that
        // varies between the three posters.
        c.fill(ellipse_path(poster.center() + QPointF(0, -10), 26, 20),
               i == 0 ? QColor(0x6a, 0x3a, 0x22)
                      : (i == 1 ? QColor(0xe8, 0xc0, 0x6a) : QColor(0x2a, 0x22, 0x22)));
    }
    counter(c, r);
    c.shape(rect_path(QRectF(1260, 380, 60, 74), 8), QColor(0xf4, 0xc0, 0xd8), kind::keep, 2);
    c.shape(rect_path(QRectF(1340, 400, 30, 54), 6), QColor(0x9a, 0xd0, 0xe0), kind::keep, 2);
    hanging_lamp(c, QPointF(700, 60), QColor(0xc9, 0x5f, 0x8a));
}

// Loaves on the wall are scenery; the three objects are the rolls, the croissants and the muffins
// on the long table, each group with its own tray or plate.
void bakery(canvas &c, const QString &name) {
    const room r = standard(QColor(0xf4, 0xe4, 0xc4), QColor(0xb8, 0x6a, 0x3a), QColor(0xd8, 0xc0, 0x98),
                            QColor(0x9a, 0x5a, 0x32), 1, paving::slabs);
    shell(c, r);
    shop_sign(name, QColor(0x7a, 0x3e, 0x22), QColor(0xf8, 0xe4, 0xb0));
    // Loaves on the wall shelves.
    for (double y : {170.0, 300.0}) {
        shelf(c, 30, 800, y, QColor(0xa8, 0x74, 0x44));
        // A loaf 44 high reaches 18.7 below its middle, so a middle 20 above the board sets it
        // down with 1.3 to spare. Loaves 74 wide at steps of 92 leave 18 between them, and the
        // upper shelf has the lighter crust.
        for (double x = 70; x < 780; x += 92)
            loaf(c, QPointF(x, y - 20), 74, 44, y < 200 ? QColor(0xb8, 0x74, 0x30) : QColor(0x9a, 0x5a, 0x26),
                 kind::keep);
    }
    // The display table with its three trays.
    table(c, QRectF(10, 640, 780, 24), QColor(0xa8, 0x74, 0x44));
    // Draws the tray as part of the object k, so it belongs to what lies on it. The slanting weave
    // lines lean 6 units to the right and are cut to the rounded outline.
    auto tray = [&](const QRectF &t, kind k) {
        c.shape(rect_path(t, 10),
                vertical(t.top(), t.bottom(), {QColor(0xe0, 0xb0, 0x6a), QColor(0xa8, 0x74, 0x3a)}), k, 2);
        c.save();
        c.clip(rect_path(t, 10));
        for (double x = t.left(); x < t.right(); x += 12)
            c.line(QPointF(x, t.top()), QPointF(x + 6, t.bottom()),
                   QPen(alpha(QColor(0x7a, 0x4a, 0x22), 0.5), 2));
        c.restore();
    };
    // Six bread rolls in a basket.
    tray(QRectF(24, 620, 202, 68), object_kind(0));
    // The first row lies at y 634, the second 58 higher at 576 and 12 further right. Rolls 60 wide
    // at steps of 62 nearly touch.
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 3; ++i)
            roll(c, QPointF(62 + i * 62 + row * 12, 604 - row * 58 + 30), 30, object_kind(0));
    // Two croissants on a plate.
    c.shape(ellipse_path(QPointF(382, 636), 122, 36),
            radial(QPointF(372, 626), 130, {QColor(0xfb, 0xfb, 0xf6), QColor(0xd8, 0xd8, 0xd0)}),
            object_kind(1), 2);
    // Both are 140 wide, covering x 260 to 400 and 368 to 508; the second is drawn over the first
    // where they overlap by 32.
    croissant(c, QPointF(330, 590), 140, object_kind(1));
    croissant(c, QPointF(438, 560), 140, object_kind(1));
    // Blueberry muffins.
    tray(QRectF(550, 610, 215, 56), object_kind(2));
    // As with the rolls, the second row is raised, here by 64 and shifted by 22. Caps 64 wide at
    // steps of 60 overlap their neighbours by 4, so drawing order from left to right shows.
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 3; ++i) {
            const QPointF q(600 + i * 60 + row * 22, 600 - row * 64);
            c.shape(polygon_path({q + QPointF(-26, -8), q + QPointF(26, -8), q + QPointF(20, 30),
                                  q + QPointF(-20, 30)}),
                    QColor(0x4a, 0x7a, 0xc8), object_kind(2), 1.8);
            // The pleats close in towards the foot by the factor 0.8, close to the taper of the
            // paper cup from 26 to 20.
            for (double x = -18; x <= 18; x += 9)
                c.line(q + QPointF(x, -6), q + QPointF(x * 0.8, 28), QPen(QColor(0x34, 0x5a, 0x9a), 1.5),
                       object_kind(2));
            // The cap reaches 8 below q while the cup starts 8 above it, so the cap hides the
            // cup's upper edge. The berries are dotted on afterwards.
            c.shape(ellipse_path(q + QPointF(0, -14), 32, 22),
                    radial(q + QPointF(-10, -24), 36, {QColor(0xf0, 0xc8, 0x82), QColor(0xc8, 0x8a, 0x46)}),
                    object_kind(2), 1.8);
            for (QPointF b :
                 {QPointF(-12, -18), QPointF(8, -22), QPointF(14, -8), QPointF(-4, -8), QPointF(-18, -6)})
                c.fill(ellipse_path(q + b, 4, 4), QColor(0x3a, 0x2a, 0x6a), object_kind(2));
        }
    counter(c, r);
    hanging_lamp(c, QPointF(400, 50), QColor(0x9a, 0x5a, 0x32));
    hanging_lamp(c, QPointF(900, 50), QColor(0x9a, 0x5a, 0x32));
}

// Two tall shelves fill the wall as scenery, and the objects, a map and two books, stand in front
// on the display table.
void bookshop(canvas &c, const QString &name) {
    const room r = standard(QColor(0x6e, 0x8c, 0x8a), QColor(0x4a, 0x36, 0x28), QColor(0xa8, 0x7a, 0x52),
                            QColor(0x5a, 0x3a, 0x26), 3);
    shell(c, r);
    shop_sign(name, QColor(0x23, 0x3f, 0x4c), QColor(0xf8, 0xe4, 0xb0));
    // Shelf 1 is 300 high and gets 3 rows, shelf 2 is 480 high and gets 6.
    bookshelf(c, QRectF(20, 60, 360, 300), 1);
    bookshelf(c, QRectF(620, 60, 380, 480), 2);
    // A display table with the three objects standing on it.
    table(c, QRectF(10, 580, 600, 22), QColor(0x7a, 0x4e, 0x30));
    // Blue street map unfolded on a stand.
    c.line(QPointF(130, 585), QPointF(130, 560), QPen(QColor(0x4a, 0x36, 0x28), 6));
    // Ends at y 564 and is drawn after its stand, which begins at 560, so the stand's tip
    // disappears behind the map.
    folded_map(c, QRectF(30, 392, 200, 172), QColor(0x2e, 0x6a, 0xc8), false, object_kind(0));
    c.text(QRectF(40, 560, 180, 24), QStringLiteral("ŞEHİR HARİTASI"), sans(14, true),
           QColor(0xf6, 0xf0, 0xe0));
    // Both books reach below the table's surface at 580, to 642 and 614. They are drawn after it
    // and so appear in front of its edge.
    book(c, QRectF(288, 470, 126, 172), QColor(0x3a, 0x8a, 0x4a), QStringLiteral("Rehber"), object_kind(1));
    book(c, QRectF(462, 466, 104, 148), QColor(0xc8, 0x2a, 0x2e), QStringLiteral("Roman"), object_kind(2));
    counter(c, r);
    // Only 28 wide, which is why no title is passed: the title's margins of 16 and 12 would use up
    // the whole width.
    for (int i = 0; i < 4; ++i)
        book(c, QRectF(1230 + i * 34, 396, 28, 58), QColor::fromHsv(30 + i * 70, 110, 170), {}, kind::keep);
    hanging_lamp(c, QPointF(480, 50), QColor(0xe8, 0xc0, 0x6a));
}

// Each of the three objects is a bunch built in the same order: stalks, heads, then the vessel
// that hides the lower ends of the stalks.
void florist(canvas &c, const QString &name) {
    const room r = standard(QColor(0xe8, 0xf0, 0xdc), QColor(0x6a, 0x9a, 0x4a), QColor(0xd0, 0xc4, 0xa8),
                            QColor(0x4f, 0x7a, 0x3a), 1, paving::slabs);
    shell(c, r);
    shop_sign(name, QColor(0x4f, 0x7a, 0x3a), QColor(0xf8, 0xf0, 0xd8));
    window_view(c, QRectF(600, 110, 320, 220), QColor(0xf8, 0xf6, 0xf0));
    // Hanging plants along the top.
    for (double x : {100.0, 300.0, 480.0}) {
        // The cord goes first, the plant over it, and the pot last, covering the plant's lower
        // half from y 128.
        c.line(QPointF(x, 30), QPointF(x, 110), QPen(INK, 2));
        bush(c, QPointF(x, 130), 44, 26, QColor(0x4e, 0x8a, 0x3e), kind::keep, int(x));
        c.shape(polygon_path({{x - 26, 128}, {x + 26, 128}, {x + 18, 160}, {x - 18, 160}}),
                QColor(0xc8, 0x7a, 0x4a), kind::keep, 2);
    }
    // Five yellow tulips in a bucket.
    const QPointF tb(115, 610);
    QList<QPointF> tulips{{55, 450}, {90, 420}, {125, 440}, {160, 418}, {185, 458}};
    // The stalks gather at y 610, well inside the bucket that is later drawn from y 560 to 650.
    stems(c, tb, tulips, object_kind(0));
    for (QPointF t : tulips)
        tulip(c, t, 20, QColor(0xf6, 0xd0, 0x2a), object_kind(0));
    // Mirrors one leaf to both sides of the bunch; the leaves come after the flowers and before
    // the bucket, so they seem to grow out of it.
    for (int s : {-1, 1})
        c.shape(ellipse_path(tb + QPointF(s * 34, -60), 10, 34), QColor(0x4e, 0x9a, 0x3e), object_kind(0),
                1.4);
    bucket(c, QRectF(55, 560, 120, 90), QColor(0x8a, 0x9a, 0xa8), object_kind(0));
    // Red roses.
    QList<QPointF> roses;
    // Three rows of three with the middle row shifted by 18, so the heads fill each other's gaps.
    // Rose 4 lands at 236 + 44 + 18 = 298 and y 440 + 36 = 476.
    for (int i = 0; i < 9; ++i)
        roses.append(QPointF(236 + (i % 3) * 44 + (i / 3 % 2) * 18, 440 + (i / 3) * 36));
    stems(c, QPointF(288, 600), roses, object_kind(1));
    for (QPointF q : roses) {
        c.shape(ellipse_path(q, 17, 15),
                radial(q + QPointF(-5, -5), 22,
                       {QColor(0xf0, 0x4a, 0x5a), QColor(0xc8, 0x14, 0x2a), QColor(0x8a, 0x0a, 0x1a)}),
                object_kind(1), 1.4);
        QPainterPath sw(q + QPointF(-8, 0));
        sw.quadTo(q + QPointF(0, -10), q + QPointF(7, 0));
        sw.quadTo(q + QPointF(0, 7), q + QPointF(-3, 0));
        c.stroke(sw, QPen(QColor(0x7a, 0x08, 0x18), 1.6), object_kind(1));
    }
    bucket(c, QRectF(230, 560, 116, 90), QColor(0x6a, 0x7a, 0x8a), object_kind(1));
    // White daisies in a pot.
    QList<QPointF> daisies;
    // Two rows of four; odd flowers sit 10 lower and the second row 14 further right. Daisy 5
    // lands at 395 + 36 + 14 = 445 and y 495 + 40 + 10 = 545.
    for (int i = 0; i < 8; ++i)
        daisies.append(QPointF(395 + (i % 4) * 36 + (i / 4) * 14, 495 + (i / 4) * 40 + (i % 2) * 10));
    stems(c, QPointF(450, 610), daisies, object_kind(2));
    for (QPointF q : daisies)
        flower_head(c, q, 18, QColor(0xfb, 0xfb, 0xf6), QColor(0xf2, 0xc0, 0x2a), 9, object_kind(2));
    bucket(c, QRectF(400, 590, 100, 80), QColor(0xc8, 0x7a, 0x4a), object_kind(2));
    counter(c, r);
    c.shape(rect_path(QRectF(1280, 400, 110, 54), 4), QColor(0xf4, 0xe8, 0xd0), kind::keep, 2);
    for (int i = 0; i < 5; ++i)
        c.line(QPointF(1290 + i * 20, 400), QPointF(1296 + i * 20, 380), QPen(QColor(0x8a, 0x6a, 0x4a), 2));
    hanging_lamp(c, QPointF(800, 40), QColor(0x4f, 0x7a, 0x3a));
}

// The objects are the compass, the leaf drawing and the vase, each on its own stand. Stands are
// scenery and drawn first, apart from the leaf's frame, which belongs to the object.
void museum(canvas &c, const QString &name) {
    const room r = standard(QColor(0xe6, 0xdd, 0xc8), QColor(0x8a, 0x7a, 0x6a), QColor(0xc8, 0xb8, 0x9a),
                            QColor(0x5a, 0x4a, 0x3e), 3, paving::slabs);
    shell(c, r);
    shop_sign(name, QColor(0x3d, 0x45, 0x52), QColor(0xf0, 0xe0, 0xb0));
    for (double x : {620.0, 900.0}) {
        // The callback captures x to tell the two pictures apart: the hill moves 30 left in the
        // one at 620 and 30 right in the one at 900.
        picture_frame(
            c, QRectF(x, 100, 200, 150), QColor(0xc8, 0x9a, 0x3a),
            [&](const QRectF &in) {
                c.fill(in,
                       vertical(in.top(), in.bottom(), {QColor(0x9c, 0xc0, 0xd8), QColor(0x6a, 0x8a, 0x5a)}));
                c.fill(ellipse_path(QPointF(in.center().x() + (x > 700 ? 30 : -30), in.bottom()), 80, 40),
                       QColor(0x4a, 0x6a, 0x3a));
            },
            kind::keep);
    }
    // Brass compass in a glass case on a plinth.
    plinth(c, QRectF(60, 600, 160, 110), QColor(0xd8, 0xd0, 0xc0));
    const QPointF cc(140, 520);
    // Rings from the outside in: the brass body at 78, the dial at 62, then the ticks between 52
    // and 60. The needle's tips reach 50 and so stop short of the ticks.
    c.shape(ellipse_path(cc, 78, 78),
            radial(cc + QPointF(-24, -24), 110,
                   {QColor(0xf6, 0xd8, 0x7a), QColor(0xc8, 0x9a, 0x3a), QColor(0x8a, 0x62, 0x1e)}),
            object_kind(0), 2.4);
    c.shape(ellipse_path(cc, 62, 62), QColor(0xf8, 0xf0, 0xdc), object_kind(0), 2);
    // A tick every 22.5 degrees; every fourth one, at the quarter turns, is drawn 3 wide instead
    // of 1.4.
    for (int i = 0; i < 16; ++i) {
        const double a = i * M_PI / 8;
        c.line(cc + QPointF(std::cos(a) * 52, std::sin(a) * 52),
               cc + QPointF(std::cos(a) * 60, std::sin(a) * 60), QPen(INK, i % 4 ? 1.4 : 3), object_kind(0));
    }
    c.fill(polygon_path({cc + QPointF(0, -50), cc + QPointF(10, 0), cc + QPointF(-10, 0)}),
           QColor(0xc8, 0x22, 0x2a), object_kind(0));
    c.fill(polygon_path({cc + QPointF(0, 50), cc + QPointF(10, 0), cc + QPointF(-10, 0)}),
           QColor(0x3a, 0x3a, 0x44), object_kind(0));
    c.text(QRectF(cc.x() - 12, cc.y() - 64, 24, 16), QStringLiteral("K"), serif(13), INK);
    c.shape(rect_path(QRectF(cc.x() - 12, cc.y() - 94, 24, 18), 4), QColor(0xc8, 0x9a, 0x3a), object_kind(0),
            2);
    // The translucent case goes over the finished compass. Its foot at y 602 meets the lower edge
    // of the plinth's slab.
    c.fill(rect_path(QRectF(40, 430, 200, 172), 6), alpha(QColor(0xd8, 0xf0, 0xf4), 0.2));
    c.stroke(rect_path(QRectF(40, 430, 200, 172), 6), QPen(alpha(Qt::white, 0.7), 2));
    // Oak leaf drawing on an easel.
    for (QLineF leg : {QLineF(300, 700, 340, 420), QLineF(410, 700, 370, 420), QLineF(355, 720, 355, 420)})
        c.line(leg.p1(), leg.p2(), QPen(QColor(0x7a, 0x4e, 0x30), 7), kind::keep);
    // Drawn after the easel's legs, which start at y 420 and so pass behind the frame from there
    // to its lower edge at 616.
    picture_frame(
        c, QRectF(276, 416, 158, 200), QColor(0x7a, 0x4e, 0x30),
        [&](const QRectF &in) {
            const QPointF lc = in.center();
            QPainterPath leaf(lc + QPointF(0, -70));
            // The right edge going down: four lobes 32 apart, two curves each. Control points
            // start at 44 and 48 from the middle and come in by 4 per lobe, so the leaf narrows
            // towards the foot.
            for (int i = 0; i < 4; ++i) {
                const double y = -50 + i * 32;
                leaf.quadTo(lc + QPointF(44 - i * 4, y - 10), lc + QPointF(24, y + 6));
                leaf.quadTo(lc + QPointF(48 - i * 4, y + 14), lc + QPointF(20, y + 22));
            }
            leaf.lineTo(lc + QPointF(0, 62));
            // Counts down because the outline continues from the foot back to the tip; counting up
            // would send the line across the leaf.
            for (int i = 3; i >= 0; --i) {
                const double y = -50 + i * 32;
                leaf.lineTo(lc + QPointF(-20, y + 22));
                leaf.quadTo(lc + QPointF(-48 + i * 4, y + 14), lc + QPointF(-24, y + 6));
                leaf.quadTo(lc + QPointF(-44 + i * 4, y - 10), lc + QPointF(0, y - 20 + (i == 0 ? -0 : 0)));
            }
            leaf.closeSubpath();
            c.shape(leaf, QColor(0xa8, 0x9a, 0x3a), object_kind(1), 1.8);
            c.line(lc + QPointF(0, -64), lc + QPointF(0, 74), QPen(QColor(0x6a, 0x5a, 0x22), 2.4),
                   object_kind(1));
            // Side veins start on the midrib and rise 14 units on their way out to 28 on both
            // sides, the first from y -30 to -44.
            for (int i = 0; i < 4; ++i) {
                const double y = -40 + i * 30;
                c.line(lc + QPointF(0, y + 10), lc + QPointF(28, y - 4), QPen(QColor(0x6a, 0x5a, 0x22), 1.4),
                       object_kind(1));
                c.line(lc + QPointF(0, y + 10), lc + QPointF(-28, y - 4), QPen(QColor(0x6a, 0x5a, 0x22), 1.4),
                       object_kind(1));
            }
        },
        object_kind(1));
    // Ceramic vase on a low plinth.
    plinth(c, QRectF(470, 640, 116, 80), QColor(0xd8, 0xd0, 0xc0));
    QPainterPath vase;
    // One closed outline: down the right side from the neck, along the base at y 634 and up the
    // left side. The base ends just inside the low plinth's slab, which begins at 632.
    vase.moveTo(505, 505);
    vase.lineTo(550, 505);
    vase.cubicTo(QPointF(548, 530), QPointF(590, 560), QPointF(582, 598));
    vase.cubicTo(QPointF(578, 622), QPointF(560, 632), QPointF(550, 634));
    vase.lineTo(505, 634);
    vase.cubicTo(QPointF(492, 632), QPointF(474, 622), QPointF(470, 598));
    vase.cubicTo(QPointF(465, 560), QPointF(507, 530), QPointF(505, 505));
    vase.closeSubpath();
    c.shape(
        vase,
        horizontal(468, 590, {QColor(0x5a, 0x9a, 0xb8), QColor(0x2e, 0x6a, 0x94), QColor(0x1e, 0x4a, 0x6e)}),
        object_kind(2), 2);
    // The bands are flat ellipses, to suggest a round body. This one spans x 485 to 569 and keeps
    // within the vase, which is 470 to 582 wide at y 598.
    c.stroke(ellipse_path(QPointF(527, 585), 42, 10), QPen(QColor(0xf4, 0xe8, 0xd0), 3), object_kind(2));
    c.stroke(ellipse_path(QPointF(527, 605), 40, 8), QPen(QColor(0xe8, 0xa0, 0x3a), 2), object_kind(2));
    counter(c, r, false);
    c.shape(rect_path(QRectF(1200, 400, 140, 54), 3), QColor(0xf4, 0xee, 0xdc), kind::keep, 2);
    hanging_lamp(c, QPointF(760, 40), QColor(0x3d, 0x45, 0x52));
}

// The sorting rack on the wall is scenery. The postcard, the envelope and the parcel lie on the
// long ledge, which is drawn before them.
void postoffice(canvas &c, const QString &name) {
    const room r = standard(QColor(0xf2, 0xe2, 0xa8), QColor(0xc8, 0x32, 0x32), QColor(0xc8, 0xbc, 0xa4),
                            QColor(0xa8, 0x2a, 0x2a), 2, paving::slabs);
    shell(c, r);
    shop_sign(name, QColor(0xc8, 0x32, 0x32), QColor(0xf8, 0xf0, 0xd8));
    // Pigeonholes of letters.
    const QRectF holes(620, 80, 380, 280);
    c.shape(rect_path(holes), QColor(0x8a, 0x5a, 0x36), kind::keep, 2.4);
    dice d(3);
    // Six columns at steps of 61 end at 369 of the rack's 380, and four rows at steps of 67 at 271
    // of its 280.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 6; ++col) {
            const QRectF h(holes.left() + 10 + col * 61, holes.top() + 10 + row * 67, 54, 60);
            c.fill(h, QColor(0x4a, 0x30, 0x1e));
            // A draw below 0.7 puts a letter in the pigeonhole; the others stay dark. One draw per
            // hole, so a different grid changes which holes are filled.
            if (d.next() < 0.7)
                c.fill(rect_path(QRectF(h.left() + 6, h.bottom() - 30, 42, 26), 2), QColor(0xf6, 0xf0, 0xe0));
        }
    // Counter ledge on the left with the three objects.
    table(c, QRectF(10, 620, 700, 24), QColor(0x8a, 0x5a, 0x36));
    // Postcard stand holding the garden postcard.
    c.line(QPointF(180, 620), QPointF(180, 600), QPen(QColor(0x5a, 0x5e, 0x62), 6));
    // Any number other than 0 and 1 gives the park view. The greeting is written on top afterwards
    // and so has to follow this call.
    postcard(c, QRectF(36, 426, 288, 198), 2, object_kind(0));
    c.text(QRectF(50, 434, 200, 26), QStringLiteral("Bahçeden selamlar"), serif(16), QColor(0xf6, 0xf0, 0xe0),
           Qt::AlignLeft);
    // Red envelope.
    const QRectF env(350, 500, 136, 86);
    c.fill(rect_path(env.translated(4, 4), 2), alpha(Qt::black, 0.2));
    c.shape(rect_path(env, 2), QColor(0xd0, 0x26, 0x2e), object_kind(1), 2);
    // The flap's point lies 10 below the envelope's middle. The stamp is painted later and covers
    // the flap's line near the right corner.
    c.stroke(polygon_path({env.topLeft(), env.center() + QPointF(0, 10), env.topRight()}),
             QPen(QColor(0x8a, 0x12, 0x1a), 2), object_kind(1));
    c.fill(rect_path(QRectF(env.right() - 30, env.top() + 8, 22, 26), 1), QColor(0xf2, 0xd0, 0x4a),
           object_kind(1));
    // Padded parcel.
    const QRectF par(512, 470, 166, 90);
    c.fill(rect_path(par.translated(5, 5), 6), alpha(Qt::black, 0.22));
    c.shape(rect_path(par, 8),
            vertical(par.top(), par.bottom(), {QColor(0xe8, 0xcc, 0x8a), QColor(0xc0, 0x9a, 0x5a)}),
            object_kind(2), 2);
    // Padding dots every 14 units over the whole parcel. The label comes after and hides those
    // beneath it, so the loop needs no exception.
    for (double x = par.left() + 12; x < par.right() - 6; x += 14)
        for (double y = par.top() + 12; y < par.bottom() - 6; y += 14)
            c.fill(ellipse_path(QPointF(x, y), 3, 3), alpha(QColor(0xa0, 0x7a, 0x40), 0.6), object_kind(2));
    c.fill(rect_path(QRectF(par.left() + 20, par.top() + 24, 70, 34), 2), QColor(0xfb, 0xf8, 0xf0),
           object_kind(2));
    for (int i = 0; i < 3; ++i)
        c.line(QPointF(par.left() + 26, par.top() + 32 + i * 9),
               QPointF(par.left() + 80, par.top() + 32 + i * 9), QPen(QColor(0x4a, 0x4e, 0x56), 1.6),
               object_kind(2));
    counter(c, r);
    c.shape(rect_path(QRectF(1260, 410, 100, 44), 4), QColor(0xf2, 0xd0, 0x4a), kind::keep, 2);
    hanging_lamp(c, QPointF(400, 50), QColor(0xc8, 0x32, 0x32));
}

// The bicycle and the pegboard are scenery; the two helmets and the cycle map are the objects.
void cycle(canvas &c, const QString &name) {
    const room r = standard(QColor(0xdc, 0xe8, 0xd4), QColor(0x2f, 0x5a, 0x3a), QColor(0x9a, 0x9a, 0x96),
                            QColor(0x2f, 0x5a, 0x3a), 4, paving::slabs);
    shell(c, r);
    shop_sign(name, QColor(0x2f, 0x5a, 0x3a), QColor(0xf8, 0xf0, 0xd8));
    // A bicycle hanging on the wall.
    const QPointF w1(700, 250), w2(900, 250);
    for (QPointF w : {w1, w2}) {
        // A dark tyre 9 wide at radius 70 and a thin rim at 62; the eight spokes run from the hub
        // to the rim, 45 degrees apart.
        c.stroke(ellipse_path(w, 70, 70), QPen(QColor(0x2a, 0x2e, 0x32), 9), kind::keep);
        c.stroke(ellipse_path(w, 62, 62), QPen(QColor(0x9a, 0xa0, 0xa6), 2), kind::keep);
        for (int i = 0; i < 8; ++i)
            c.line(w, w + QPointF(std::cos(i * M_PI / 4) * 62, std::sin(i * M_PI / 4) * 62),
                   QPen(QColor(0xb8, 0xbc, 0xc0), 1.2));
    }
    // The tubes are separate lines sharing their end points, and the round caps close the joints.
    // The joint at (780, 250) ends three of them and the one at (870, 170) four, so moving a joint
    // means changing each line that uses it.
    const QPen frame(QColor(0xe0, 0x9a, 0x2a), 8, Qt::SolidLine, Qt::RoundCap);
    c.line(w1, QPointF(780, 250), frame);
    c.line(QPointF(780, 250), QPointF(750, 170), frame);
    c.line(QPointF(750, 170), QPointF(870, 170), frame);
    c.line(QPointF(870, 170), QPointF(780, 250), frame);
    c.line(QPointF(870, 170), w2, frame);
    c.line(QPointF(750, 170), w1, frame);
    c.line(QPointF(870, 170), QPointF(880, 140), frame);
    c.shape(rect_path(QRectF(730, 156, 40, 10), 4), QColor(0x2a, 0x2e, 0x32), kind::keep, 1.2);
    // Shelf with helmets and the cycle map.
    shelf(c, 60, 590, 520, QColor(0x7a, 0x5a, 0x3a));
    // The two helmets share a shape and differ in colour and size, so the colour is what a picture
    // question can rest on.
    helmet(c, QRectF(96, 412, 154, 106), QColor(0x2e, 0x6a, 0xc8), object_kind(0));
    helmet(c, QRectF(264, 396, 116, 96), QColor(0xd0, 0x26, 0x2e), object_kind(1));
    folded_map(c, QRectF(396, 380, 168, 80), QColor(0x3a, 0x9a, 0x4a), true, object_kind(2));
    // Tools on a pegboard.
    const QRectF peg(60, 120, 500, 220);
    c.shape(rect_path(peg, 4), QColor(0xc8, 0xa8, 0x7a), kind::keep, 2);
    for (double x = peg.left() + 20; x < peg.right(); x += 24)
        for (double y = peg.top() + 20; y < peg.bottom(); y += 24)
            c.fill(ellipse_path(QPointF(x, y), 2, 2), QColor(0x8a, 0x6a, 0x4a));
    // Five tools 90 apart. The handle, from y 230 to 280, is drawn over the shaft's lower end at
    // 270, and odd tools get red handles.
    for (int i = 0; i < 5; ++i) {
        const double x = peg.left() + 60 + i * 90;
        c.line(QPointF(x, peg.top() + 40), QPointF(x, peg.top() + 150),
               QPen(QColor(0x6a, 0x70, 0x76), 8, Qt::SolidLine, Qt::RoundCap));
        c.shape(ellipse_path(QPointF(x, peg.top() + 36), 14, 10), QColor(0x6a, 0x70, 0x76), kind::keep, 1.6);
        c.fill(rect_path(QRectF(x - 7, peg.top() + 110, 14, 50), 4),
               i % 2 ? QColor(0xd0, 0x26, 0x2e) : QColor(0x2a, 0x2e, 0x32));
    }
    counter(c, r);
    // A wheel standing on the counter: 410 plus radius 40 plus half the pen's 8 gives 454.
    c.stroke(ellipse_path(QPointF(1400, 410), 40, 40), QPen(QColor(0x2a, 0x2e, 0x32), 8));
    hanging_lamp(c, QPointF(600, 40), QColor(0x2f, 0x5a, 0x3a));
}

// The scarves on the low rail are the objects. The garments on the second rail, the mirror and the
// jumpers are scenery.
void clothes(canvas &c, const QString &name) {
    const room r = standard(QColor(0xd8, 0xe6, 0xe4), QColor(0x3a, 0x4a, 0x5a), QColor(0xc8, 0xb8, 0xa0),
                            QColor(0x3a, 0x4a, 0x5a), 0);
    shell(c, r);
    shop_sign(name, QColor(0x3a, 0x4a, 0x5a), QColor(0xf8, 0xf0, 0xd8));
    // The scarf rail at the top left with the three scarves.
    rail(c, 0, 400, 300);
    // The two posts stand from the rail down to the floor line at 560 and are drawn before the
    // scarves, which then hang in front of them.
    c.line(QPointF(10, 300), QPointF(10, 560), QPen(QColor(0x8a, 0x8a, 0x86), 6));
    c.line(QPointF(390, 300), QPointF(390, 560), QPen(QColor(0x8a, 0x8a, 0x86), 6));
    // The empty colour works here because pattern 0 does not read it; a pattern of 1 or 2 needs a
    // real second colour, as the third scarf has.
    scarf(c, QRectF(8, 300, 120, 92), QColor(0x2e, 0x5e, 0xc8), 0, {}, object_kind(0));
    scarf(c, QRectF(157, 290, 96, 84), QColor(0xd0, 0x26, 0x2e), 0, {}, object_kind(1));
    scarf(c, QRectF(272, 290, 101, 78), QColor(0xf4, 0xf0, 0xe4), 1, QColor(0x2a, 0x3a, 0x5a),
          object_kind(2));
    // Shirts and dresses on a second rail, and a mirror.
    rail(c, 470, 960, 160);
    dice d(5);
    // Eight garments from x 500 to 934. With sleeves each is 64 wide at steps of 62, so neighbours
    // overlap by 2 and look hung close together. The hue is drawn at random, with saturation and
    // brightness fixed to keep the rail muted.
    for (double x = 500; x < 940; x += 62) {
        c.line(QPointF(x + 24, 160), QPointF(x + 24, 176), QPen(INK, 2));
        const QColor col = QColor::fromHsv(d.pick(360), 90, 200);
        // One outline for shirt and sleeves: the sleeves stick out 8 units on both sides between y
        // 184 and 222, and the body runs down to 330.
        c.shape(polygon_path({{x, 184},
                              {x + 48, 184},
                              {x + 56, 220},
                              {x + 46, 222},
                              {x + 46, 330},
                              {x + 2, 330},
                              {x + 2, 222},
                              {x - 8, 220}}),
                col, kind::keep, 1.8);
    }
    const QRectF mirror(560, 380, 120, 170);
    c.shape(rect_path(mirror.adjusted(-8, -8, 8, 8), 6), QColor(0xc8, 0x9a, 0x3a), kind::keep, 2);
    c.fill(rect_path(mirror, 4),
           vertical(mirror.top(), mirror.bottom(), {QColor(0xd8, 0xec, 0xf4), QColor(0xa8, 0xc8, 0xd8)}));
    // Folded jumpers on a table.
    table(c, QRectF(60, 600, 420, 22), QColor(0x8a, 0x6a, 0x4a));
    // Four piles of three. k counts upwards from the table, each layer 20 higher and 15 darker
    // than the one below: brightness 200, 185, 170.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            c.shape(rect_path(QRectF(80 + i * 100, 586 - k * 20, 80, 20), 4),
                    QColor::fromHsv(20 + i * 80, 80, 200 - k * 15), kind::keep, 1.4);
    counter(c, r);
    hanging_lamp(c, QPointF(800, 40), QColor(0xe8, 0x9a, 0x3a));
}

// A room of scenery without inspectable objects: window, timetable, life ring and wheel are drawn
// with fixed places and texts.
void harbour_office(canvas &c, const QString &name) {
    const room r = standard(QColor(0xe4, 0xec, 0xf0), QColor(0x2c, 0x4a, 0x6e), QColor(0xb8, 0xa8, 0x8a),
                            QColor(0x2c, 0x4a, 0x6e), 0);
    shell(c, r);
    shop_sign(name, QColor(0x2c, 0x4a, 0x6e), QColor(0xf6, 0xf0, 0xd8));
    window_view(c, QRectF(80, 110, 380, 230), QColor(0xf6, 0xf6, 0xf0));
    // Lays water over the lower part of the finished window. The clip starts at 230 because the
    // window's cross bar is centred on y 225 and 8 wide, ending at 229, so the bar stays visible.
    c.save();
    c.clip(QRectF(80, 230, 380, 110));
    water(c, rect_path(QRectF(80, 250, 380, 90)), QColor(0x2a, 0x6a, 0x9a), QColor(0x8a, 0xc4, 0xdc), 9);
    c.restore();
    // Tide board and a ship's wheel.
    // Below the frame's online row at any text size, above the learner's bubble.
    const QRectF board(560, 160, 300, 184);
    c.readable(board);
    c.shape(rect_path(board, 4), QColor(0x23, 0x32, 0x3a), kind::keep, 2.4);
    const char *rows[] = {"Vapur  09:00", "Vapur  11:00", "Tekne  13:30", "Vapur  16:00"};
    // Lines at steps of 40 starting 14 down: the fourth ends at 14 + 120 + 36 = 170 of the board's
    // 184, so a fifth line would need a taller board.
    for (int i = 0; i < 4; ++i)
        c.text(QRectF(board.left() + 20, board.top() + 14 + i * 40, board.width() - 40, 36),
               QString::fromUtf8(rows[i]), sans(24, true), QColor(0xf2, 0xd0, 0x6a),
               Qt::AlignLeft | Qt::AlignVCenter);
    const QPointF wc(360, 500);
    c.stroke(ellipse_path(wc, 70, 70), QPen(QColor(0x8a, 0x5a, 0x30), 12));
    // The spokes run from 14 to 92, past the rim at 70, which makes the grips. The hub of radius
    // 16 is drawn last and covers their inner ends.
    for (int i = 0; i < 8; ++i) {
        const QPointF dir(std::cos(i * M_PI / 4), std::sin(i * M_PI / 4));
        c.line(wc + dir * 14, wc + dir * 92, QPen(QColor(0x8a, 0x5a, 0x30), 8, Qt::SolidLine, Qt::RoundCap));
    }
    c.shape(ellipse_path(wc, 16, 16), QColor(0xc8, 0x9a, 0x3a), kind::keep, 2);
    // Ropes and a life ring.
    c.stroke(ellipse_path(QPointF(140, 480), 54, 54), QPen(QColor(0xf2, 0xf0, 0xe8), 22));
    // Red patches of 40 degrees over the white ring, starting at 20, 110, 200 and 290. The arc's
    // square is 108 wide, twice the ring's radius of 54, around the same middle, so the patches
    // sit on the ring.
    for (int i = 0; i < 4; ++i)
        c.stroke(QPainterPath([&] {
                     QPainterPath p;
                     // Moves to the arc's start first; otherwise arcTo would draw a line to it
                     // from the path's origin.
                     p.arcMoveTo(QRectF(86, 426, 108, 108), i * 90 + 20);
                     p.arcTo(QRectF(86, 426, 108, 108), i * 90 + 20, 40);
                     return p;
                 }()),
                 QPen(QColor(0xd0, 0x30, 0x2e), 22));
    counter(c, r);
    c.shape(rect_path(QRectF(1250, 400, 150, 54), 3), QColor(0xf6, 0xf0, 0xe0), kind::keep, 2);
    hanging_lamp(c, QPointF(720, 40), QColor(0x2c, 0x4a, 0x6e));
}

// Scenery with a menu that follows the course's text. The tables stand before the counter in
// drawing order and do not reach it.
void harbour_diner(canvas &c, const QString &name) {
    const room r = standard(QColor(0xf6, 0xe8, 0xd0), QColor(0xc8, 0x3a, 0x32), QColor(0xd8, 0xd0, 0xc0),
                            QColor(0x8a, 0x2a, 0x24), 2, paving::slabs);
    shell(c, r);
    shop_sign(name, QColor(0x8a, 0x2a, 0x24), QColor(0xf6, 0xf0, 0xd8));
    // Menu of the day and a fish on a plaque.
    // Below the frame's "← Back to town" button; the lines come from the course.
    const QStringList rows = board_lines(QStringLiteral("harbour_diner"));
    // 36 units per line plus 16 above and below, with room for at least five: up to five lines
    // give a height of 212, seven give 284.
    const QRectF menu(70, 192, 330, 32 + 36 * std::max<qsizetype>(5, rows.size()));
    c.readable(menu);
    c.shape(rect_path(menu, 4), QColor(0x2a, 0x32, 0x2e), kind::keep, 2.4);
    for (int i = 0; i < rows.size(); ++i)
        c.text(QRectF(menu.left() + 20, menu.top() + 16 + i * 36, menu.width() - 40, 34), rows[i], sans(21),
               QColor(0xf6, 0xf0, 0xe0), Qt::AlignLeft | Qt::AlignVCenter);
    const QPointF fish(640, 200);
    c.shape(rect_path(QRectF(520, 140, 240, 120), 10), QColor(0x8a, 0x5a, 0x36), kind::keep, 2);
    c.shape(ellipse_path(fish, 80, 30),
            horizontal(560, 720, {QColor(0x6a, 0x9a, 0xc8), QColor(0x3a, 0x6a, 0x9a)}), kind::keep, 2);
    // The tail starts at x 714, inside the body that ends at 720, so the two join without a gap.
    c.shape(polygon_path({fish + QPointF(74, 0), fish + QPointF(110, -28), fish + QPointF(110, 28)}),
            QColor(0x3a, 0x6a, 0x9a), kind::keep, 2);
    c.fill(ellipse_path(fish + QPointF(-50, -6), 6, 6), Qt::white);
    // Tables with checked cloths.
    for (double x : {90.0, 420.0}) {
        const QRectF top(x, 560, 260, 20);
        table(c, top, QColor(0x8a, 0x5a, 0x36));
        // The cloth is 8 wider than the table on both sides and falls to y 612, which hides the
        // table's edge and the tops of its legs. Plate and glass are drawn on it afterwards.
        c.fill(rect_path(QRectF(x - 8, 552, 276, 60), 4), QColor(0xf6, 0xf0, 0xe8));
        c.save();
        c.clip(QRectF(x - 8, 552, 276, 60));
        for (double cx = x - 8; cx < x + 270; cx += 24)
            c.fill(QRectF(cx, 552, 12, 60), alpha(QColor(0xc8, 0x3a, 0x32), 0.6));
        c.restore();
        c.shape(ellipse_path(QPointF(x + 80, 548), 30, 9), Qt::white, kind::keep, 1.6);
        c.shape(rect_path(QRectF(x + 170, 510, 22, 40), 4), QColor(0xa8, 0xd8, 0xe8), kind::keep, 1.6);
    }
    counter(c, r);
    c.shape(ellipse_path(QPointF(1300, 440), 60, 14), Qt::white, kind::keep, 1.6);
    c.shape(rect_path(QRectF(1270, 400, 60, 36), 8), QColor(0xe8, 0xc0, 0x6a), kind::keep, 1.6);
    hanging_lamp(c, QPointF(230, 40), QColor(0xc8, 0x3a, 0x32));
    hanging_lamp(c, QPointF(560, 40), QColor(0xc8, 0x3a, 0x32));
}

// Scenery only. The palm, the key board and the sofa fill the left of the room, clear of the
// counter.
void hotel(canvas &c, const QString &name) {
    const room r = standard(QColor(0x7a, 0x3a, 0x4a), QColor(0x4a, 0x2a, 0x2a), QColor(0x9a, 0x3a, 0x3a),
                            QColor(0x5a, 0x36, 0x24), 1);
    shell(c, r);
    shop_sign(name, QColor(0xf2, 0xd8, 0x9a), QColor(0x6a, 0x2a, 0x3a));
    // Key board, a clock, a sofa and a potted palm.
    const QRectF keys(370, 110, 300, 220); // right of the frame's back buttons
    c.shape(rect_path(keys, 4), QColor(0x6a, 0x42, 0x2a), kind::keep, 2.4);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 5; ++col) {
            // Hooks at steps of 56 and 66, and from each hook's position hang a key and its
            // number. Numbers run along the rows: row 0 starts at 101, and row 2, column 4 is 115.
            const QPointF k(keys.left() + 36 + col * 56, keys.top() + 40 + row * 66);
            c.fill(ellipse_path(k, 4, 4), QColor(0xc8, 0x9a, 0x3a));
            c.line(k, k + QPointF(0, 26), QPen(QColor(0xc8, 0x9a, 0x3a), 3));
            c.text(QRectF(k.x() - 20, k.y() + 26, 40, 16), QString::number(100 + row * 5 + col + 1),
                   sans(11, true), QColor(0xf6, 0xe8, 0xc8));
        }
    const QRectF sofa(460, 470, 360, 140);
    // The back comes first and the seat over its lower part. The seat ends at 470 + 50 + 70 = 590,
    // where the feet begin.
    c.shape(rect_path(QRectF(sofa.left(), sofa.top(), sofa.width(), 80), 24), QColor(0x2e, 0x5a, 0x5a),
            kind::keep, 2.4);
    c.shape(rect_path(QRectF(sofa.left() - 20, sofa.top() + 50, sofa.width() + 40, 70), 20),
            QColor(0x2e, 0x5a, 0x5a), kind::keep, 2.4);
    for (double x : {sofa.left() + 20, sofa.right() - 30})
        c.fill(rect_path(QRectF(x, sofa.bottom() - 20, 12, 26)), QColor(0x3a, 0x24, 0x1a));
    // Leaves before the pot, whose rim at y 480 then closes them off below.
    bush(c, QPointF(150, 420), 70, 60, QColor(0x3e, 0x7a, 0x3a), kind::keep, 4);
    c.shape(polygon_path({{100, 480}, {200, 480}, {186, 600}, {114, 600}}), QColor(0xc8, 0x9a, 0x3a),
            kind::keep, 2);
    counter(c, r);
    c.shape(ellipse_path(QPointF(1400, 440), 16, 10), QColor(0xe8, 0xc0, 0x4a), kind::keep, 1.6);
    c.shape(rect_path(QRectF(1220, 404, 120, 50), 3), QColor(0xf6, 0xf0, 0xe0), kind::keep, 2);
    hanging_lamp(c, QPointF(640, 40), QColor(0xe8, 0xc0, 0x4a));
}

// The objects are the guide on its stand, the top leaflet in the rack and the clock. The other
// leaflets and the shelves are scenery.
void library(canvas &c, const QString &name) {
    const room r = standard(QColor(0xd8, 0xcc, 0xb0), QColor(0x5a, 0x3a, 0x26), QColor(0xa8, 0x7a, 0x52),
                            QColor(0x4a, 0x30, 0x1e), 3);
    shell(c, r);
    shop_sign(name, QColor(0x2e, 0x44, 0x3a), QColor(0xf6, 0xe8, 0xc0));
    // Different seeds, and different row counts too: 480 high gives 6 rows, 370 gives 4.
    bookshelf(c, QRectF(200, 60, 460, 480), 7);
    bookshelf(c, QRectF(820, 170, 150, 370), 8);
    // Local history guide on a reading stand.
    c.shape(polygon_path({{60, 560}, {120, 560}, {100, 450}, {80, 450}}), QColor(0x6a, 0x42, 0x2a),
            kind::keep, 2);
    // Ends at y 446, four units above the stand's top at 450, which is drawn first.
    book(c, QRectF(22, 286, 136, 160), QColor(0x7a, 0x4a, 0x26), QStringLiteral("Tepe'nin Tarihi"),
         object_kind(0));
    // Leaflet rack.
    c.shape(rect_path(QRectF(700, 280, 115, 270), 3), QColor(0x9a, 0xa0, 0xa6), kind::keep, 2);
    const QRectF leaf(720, 296, 72, 72);
    // This leaflet alone is an object. It shares its column and width with the two scenery
    // leaflets below, and its green head and text lines set it apart from them.
    c.shape(polygon_path({leaf.topLeft(), leaf.topRight(), leaf.bottomRight(), leaf.bottomLeft()}),
            QColor(0xfb, 0xf6, 0xe8), object_kind(1), 1.8);
    c.fill(QRectF(leaf.left(), leaf.top(), leaf.width(), 18), QColor(0x2e, 0x8a, 0x6a), object_kind(1));
    for (int i = 0; i < 4; ++i)
        c.line(QPointF(leaf.left() + 8, leaf.top() + 28 + i * 10),
               QPointF(leaf.right() - 8 - (i % 2) * 14, leaf.top() + 28 + i * 10),
               QPen(QColor(0x6a, 0x6e, 0x72), 2), object_kind(1));
    for (int i = 0; i < 2; ++i)
        c.shape(rect_path(QRectF(720, 390 + i * 80, 72, 66), 2), QColor::fromHsv(200 + i * 60, 60, 220),
                kind::keep, 1.6);
    // Wall clock.
    const QPointF cc(1035, 85);
    c.shape(ellipse_path(cc, 62, 62), QColor(0x6a, 0x42, 0x2a), object_kind(2), 2.4);
    c.shape(ellipse_path(cc, 52, 52), QColor(0xfb, 0xf6, 0xe8), object_kind(2), 2);
    // Hour marks every 30 degrees from 42 to 48; every third is 4 wide instead of 2.
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6;
        c.line(cc + QPointF(std::cos(a) * 42, std::sin(a) * 42),
               cc + QPointF(std::cos(a) * 48, std::sin(a) * 48), QPen(INK, i % 3 ? 2 : 4), object_kind(2));
    }
    // y grows downwards, so this hand points straight up. It is 36 long; the one after is 26 long
    // and thicker, and the red cap drawn last covers where they meet.
    c.line(cc, cc + QPointF(0, -36), QPen(INK, 4, Qt::SolidLine, Qt::RoundCap), object_kind(2));
    c.line(cc, cc + QPointF(24, 10), QPen(INK, 5, Qt::SolidLine, Qt::RoundCap), object_kind(2));
    c.fill(ellipse_path(cc, 5, 5), QColor(0xc8, 0x22, 0x2a), object_kind(2));
    // Reading table.
    table(c, QRectF(220, 620, 420, 22), QColor(0x6a, 0x42, 0x2a));
    c.shape(ellipse_path(QPointF(330, 612), 18, 6), QColor(0x2e, 0x6a, 0x4a), kind::keep, 1.4);
    c.line(QPointF(330, 612), QPointF(350, 560), QPen(QColor(0xc8, 0x9a, 0x3a), 3));
    c.shape(polygon_path({{332, 560}, {372, 560}, {362, 540}, {342, 540}}), QColor(0x2e, 0x6a, 0x4a),
            kind::keep, 1.6);
    counter(c, r, false);
    for (int i = 0; i < 3; ++i)
        book(c, QRectF(1200 + i * 70, 416 - i * 6, 60, 38), QColor::fromHsv(20 + i * 100, 120, 170), {},
             kind::keep);
}

// Scenery only. The radio and the kettle rest on the bench at y 520; clocks and tools hang above.
void repair(canvas &c, const QString &name) {
    const room r = standard(QColor(0xc8, 0xb8, 0x98), QColor(0x3a, 0x6a, 0x9a), QColor(0x8a, 0x86, 0x80),
                            QColor(0x3a, 0x4a, 0x5a), 4, paving::slabs);
    shell(c, r);
    shop_sign(name, QColor(0x2a, 0x3a, 0x4a), QColor(0xf6, 0xe8, 0xc0));
    // Workbench with a radio, a lamp and a kettle under repair; clocks on the wall.
    table(c, QRectF(40, 520, 640, 24), QColor(0x7a, 0x5a, 0x3a));
    // Ends at 420 + 100 = 520, the bench's surface. The grille and the knobs are placed from this
    // rectangle and move with it.
    const QRectF radio(80, 420, 160, 100);
    c.shape(rect_path(radio, 10), QColor(0xa8, 0x6a, 0x3a), kind::keep, 2.4);
    c.fill(rect_path(QRectF(radio.left() + 14, radio.top() + 16, 80, 66), 6), QColor(0xe8, 0xd8, 0xb0));
    for (double y = radio.top() + 24; y < radio.top() + 80; y += 8)
        c.line(QPointF(radio.left() + 18, y), QPointF(radio.left() + 90, y),
               QPen(QColor(0x8a, 0x6a, 0x4a), 1.6));
    for (double y : {radio.top() + 34, radio.top() + 66})
        c.shape(ellipse_path(QPointF(radio.right() - 34, y), 11, 11), QColor(0x3a, 0x30, 0x2a), kind::keep,
                1.4);
    c.shape(ellipse_path(QPointF(380, 490), 50, 32), QColor(0x9a, 0xa8, 0xb0), kind::keep, 2.4);
    c.shape(rect_path(QRectF(340, 446, 80, 16), 6), QColor(0x7a, 0x8a, 0x92), kind::keep, 2);
    // The lambda builds the kettle's handle in place, because a path needs a start point before
    // its curve can be added.
    c.stroke(QPainterPath([] {
                 QPainterPath p(QPointF(430, 480));
                 p.quadTo(QPointF(470, 460), QPointF(440, 500));
                 return p;
             }()),
             QPen(INK, 6));
    c.line(QPointF(540, 518), QPointF(560, 420), QPen(QColor(0x3a, 0x4a, 0x5a), 6));
    c.shape(polygon_path({{530, 430}, {600, 410}, {590, 380}, {540, 390}}), QColor(0xe8, 0xc0, 0x4a),
            kind::keep, 2);
    // Three clocks 170 apart. The shorter hand's end moves from 18 to 6 to -6 across, so the
    // clocks show different times.
    for (int i = 0; i < 3; ++i) {
        const QPointF cc(160 + i * 170, 200);
        c.shape(ellipse_path(cc, 52, 52), QColor::fromHsv(20 + i * 60, 90, 180), kind::keep, 2.4);
        c.shape(ellipse_path(cc, 42, 42), QColor(0xfb, 0xf6, 0xe8), kind::keep, 2);
        c.line(cc, cc + QPointF(0, -30), QPen(INK, 3));
        c.line(cc, cc + QPointF(18 - i * 12, 12), QPen(INK, 4));
    }
    // Tool wall.
    const QRectF peg(700, 110, 260, 300);
    c.shape(rect_path(peg, 4), QColor(0xd8, 0xb8, 0x8a), kind::keep, 2);
    // Four tools 60 apart on a board 260 wide. Handles start at y 290, above the shafts' ends at
    // 310, and so overlap them.
    for (int i = 0; i < 4; ++i) {
        const double x = peg.left() + 40 + i * 60;
        c.line(QPointF(x, peg.top() + 40), QPointF(x, peg.top() + 200),
               QPen(QColor(0x6a, 0x70, 0x76), 7, Qt::SolidLine, Qt::RoundCap));
        c.fill(rect_path(QRectF(x - 8, peg.top() + 180, 16, 70), 4),
               i % 2 ? QColor(0xd0, 0x26, 0x2e) : QColor(0x3a, 0x6a, 0x9a));
    }
    counter(c, r);
    hanging_lamp(c, QPointF(360, 40), QColor(0x3a, 0x6a, 0x9a));
}

// The postcards in the rack are the objects, stacked from top to bottom, and the book tables under
// the arches are scenery.
void sb_books(canvas &c, const QString &name) {
    const room r = standard(QColor(0x9a, 0x94, 0x8c), QColor(0x5a, 0x52, 0x4a), QColor(0xb4, 0xac, 0x9c),
                            QColor(0x6a, 0x46, 0x2a), 4, paving::slabs);
    shell(c, r);
    shop_sign(name, QColor(0x2a, 0x3a, 0x5a), QColor(0xf6, 0xea, 0xc0));
    // Postcard rack down the left side with the three postcards.
    c.shape(rect_path(QRectF(20, 120, 240, 650), 4), QColor(0x5a, 0x5e, 0x62), kind::keep, 2.4);
    c.fill(rect_path(QRectF(30, 130, 220, 630), 3), QColor(0x3a, 0x3e, 0x42));
    // The rack's label at its foot: its top lies under the frame's brand panel and back button.
    c.text(QRectF(20, 772, 240, 28), QStringLiteral("KARTPOSTAL"), sans(18, true), QColor(0x4a, 0x3a, 0x2a));
    // In this rack the picture number equals the object's index: 0 bridge, 1 bus, 2 park. Changing
    // one without the other would show the wrong card for an object.
    postcard(c, QRectF(46, 150, 168, 190), 0, object_kind(0));
    postcard(c, QRectF(46, 370, 178, 170), 1, object_kind(1));
    postcard(c, QRectF(56, 585, 178, 160), 2, object_kind(2));
    // Book tables under the arches.
    for (int i = 0; i < 2; ++i) {
        const double x = 320 + i * 330;
        QPainterPath arch;
        arch.moveTo(x, 440);
        arch.lineTo(x, 160);
        // The control point is at y 40, but the arch peaks at y 100, halfway to its springing line
        // at 160.
        arch.quadTo(QPointF(x + 140, 40), QPointF(x + 280, 160));
        arch.lineTo(x + 280, 440);
        c.stroke(arch, QPen(QColor(0x7a, 0x74, 0x6c), 20));
        table(c, QRectF(x, 560, 280, 22), QColor(0x8a, 0x5a, 0x36));
        // Seeds 40 and 41, so the two tables do not show the same books.
        dice d(i + 40);
        // Nine books of 26 at steps of 30; the last starts at x + 248 and ends at x + 274, inside
        // the table's 280.
        for (double bx = x + 8; bx < x + 270; bx += 30)
            c.shape(rect_path(QRectF(bx, 528 - d.range(0, 8), 26, 34), 2),
                    QColor::fromHsv(d.pick(360), 110, 190), kind::keep, 1.4);
    }
    counter(c, r);
    hanging_lamp(c, QPointF(600, 40), QColor(0xe8, 0xc0, 0x6a));
}

// Scenery only: map, departures screen and rack share the wall left of the counter.
void sb_info(canvas &c, const QString &name) {
    const room r = standard(QColor(0xe8, 0xf0, 0xf2), QColor(0x2a, 0x6a, 0x8a), QColor(0xc8, 0xc8, 0xc4),
                            QColor(0x2a, 0x6a, 0x8a), 0, paving::slabs);
    shell(c, r);
    shop_sign(name, QColor(0x2a, 0x6a, 0x8a), QColor(0xf6, 0xf6, 0xf0));
    // A big map of the river quarter, a leaflet rack and a departures screen.
    const QRectF map(80, 100, 480, 300);
    c.shape(rect_path(map, 4), QColor(0xf6, 0xf0, 0xdc), kind::keep, 2.4);
    QPainterPath riverline(QPointF(map.left(), map.bottom() - 80));
    riverline.cubicTo(QPointF(map.left() + 160, map.bottom() - 140),
                      QPointF(map.left() + 300, map.bottom() - 20), QPointF(map.right(), map.bottom() - 90));
    c.stroke(riverline, QPen(QColor(0x6a, 0xb0, 0xd8), 26));
    // Five blocks of houses 86 apart, every other one 50 lower, drawn after the river so that they
    // would lie over it.
    for (int i = 0; i < 5; ++i)
        c.fill(rect_path(QRectF(map.left() + 40 + i * 86, map.top() + 40 + (i % 2) * 50, 60, 40), 3),
               QColor(0xe0, 0xc8, 0xa0));
    c.fill(ellipse_path(QPointF(map.left() + 300, map.top() + 140), 12, 12), QColor(0xd0, 0x26, 0x2e));
    // The label starts 16 right of the red dot's middle, 4 past its edge, and its box is centred
    // on the dot's height of 240.
    c.text(QRectF(map.left() + 316, map.top() + 126, 150, 28), QStringLiteral("Buradasınız"), sans(16, true),
           QColor(0xd0, 0x26, 0x2e), Qt::AlignLeft | Qt::AlignVCenter);
    // Starts at y 296, 10 below the screen's lower edge at 286. The leaflets fill it up to 186 of
    // 200 across and 264 of 280 down.
    const QRectF rack(640, 296, 200, 280);
    c.shape(rect_path(rack, 3), QColor(0x9a, 0xa0, 0xa6), kind::keep, 2);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 2; ++col)
            c.shape(rect_path(QRectF(rack.left() + 14 + col * 92, rack.top() + 14 + row * 88, 80, 74), 2),
                    QColor::fromHsv(30 + row * 80 + col * 40, 90, 220), kind::keep, 1.6);
    const QRectF screen(640, 160, 320, 126); // below the frame's online row at any text size
    c.shape(rect_path(screen, 6), QColor(0x1e, 0x26, 0x2e), kind::keep, 2.4);
    const char *rows[] = {"Tiyatro  19:00", "Tekne turu  18:30", "Müze  10:30"};
    // Three lines at steps of 36; the last ends at 116 of the screen's 126. The rows are plain
    // char strings, and reading them as UTF-8 keeps the ü intact.
    for (int i = 0; i < 3; ++i)
        c.text(QRectF(screen.left() + 20, screen.top() + 10 + i * 36, screen.width() - 40, 34),
               QString::fromUtf8(rows[i]), sans(22, true), QColor(0xf2, 0xc8, 0x5a),
               Qt::AlignLeft | Qt::AlignVCenter);
    counter(c, r);
    c.shape(ellipse_path(QPointF(1450, 400), 30, 30), QColor(0x2a, 0x6a, 0x8a), kind::keep, 2);
    // The box is centred on (1450, 400), the middle of the disc, so the letter sits in it.
    c.text(QRectF(1420, 370, 60, 60), QStringLiteral("i"), serif(40), Qt::white);
}

// Scenery only. The stage is built from the back: dark backdrop, pool of light, curtains, then the
// gilt beam and the boards that cover the curtains' ends.
void theatre(canvas &c, const QString &name) {
    const room r = standard(QColor(0x6a, 0x1e, 0x2a), QColor(0x3a, 0x12, 0x1a), QColor(0x8a, 0x2a, 0x2e),
                            QColor(0x5a, 0x1a, 0x1a), 3);
    shell(c, r);
    shop_sign(name, QColor(0xf2, 0xc8, 0x5a), QColor(0x4a, 0x12, 0x1a));
    // A stage seen through an arch, curtains, posters and a ticket window.
    const QRectF stage(120, 90, 560, 380);
    c.fill(rect_path(stage),
           vertical(stage.top(), stage.bottom(), {QColor(0x1e, 0x12, 0x1a), QColor(0x3a, 0x26, 0x22)}));
    c.fill(ellipse_path(QPointF(stage.center().x(), stage.bottom() - 40), 180, 60),
           alpha(QColor(0xff, 0xe6, 0x9a), 0.35));
    for (int s : {0, 1}) {
        QPainterPath curtain;
        // s picks the side and d the direction towards the middle, so one outline serves both
        // curtains. A curtain is 170 wide at the top and gathers to 60 at the foot: on the left it
        // reaches x 290 above and 180 below.
        const double x = s == 0 ? stage.left() : stage.right();
        const double d = s == 0 ? 1 : -1;
        curtain.moveTo(x, stage.top());
        curtain.lineTo(x + d * 170, stage.top());
        curtain.quadTo(QPointF(x + d * 80, stage.center().y()), QPointF(x + d * 60, stage.bottom()));
        curtain.lineTo(x, stage.bottom());
        curtain.closeSubpath();
        // With d at -1 the second end of the gradient lies left of the first, so both curtains are
        // bright at the outer side and dark towards the stage.
        c.shape(curtain, horizontal(x, x + d * 170, {QColor(0xc8, 0x1e, 0x2e), QColor(0x8a, 0x0e, 0x1a)}),
                kind::keep, 2.4);
    }
    // Overlaps the top of the stage by 24 units, from y 70 to 114, which hides where the curtains
    // hang.
    c.shape(rect_path(QRectF(stage.left() - 20, stage.top() - 20, stage.width() + 40, 44), 6),
            QColor(0xc8, 0x9a, 0x3a), kind::keep, 2.4);
    c.shape(rect_path(QRectF(stage.left() - 20, stage.bottom(), stage.width() + 40, 30)),
            QColor(0x5a, 0x3a, 0x26), kind::keep, 2.4);
    for (int i = 0; i < 3; ++i) {
        const QRectF poster(740 + i * 110, 120, 90, 130);
        c.shape(rect_path(poster.adjusted(-6, -6, 6, 6), 2), QColor(0xc8, 0x9a, 0x3a), kind::keep, 2);
        c.fill(poster, QColor::fromHsv(30 + i * 110, 80, 220));
        c.fill(ellipse_path(poster.center() + QPointF(0, -10), 22, 28), alpha(Qt::black, 0.4));
    }
    counter(c, r);
    // The ticket window stands on the counter, ending at 300 + 154 = 454, and is therefore drawn
    // after it. The caption takes its lowest 28 units.
    c.shape(rect_path(QRectF(1180, 300, 240, 154), 8), QColor(0xc8, 0x9a, 0x3a), kind::keep, 2.4);
    c.fill(rect_path(QRectF(1196, 316, 208, 110), 60), QColor(0x3a, 0x26, 0x22));
    c.text(QRectF(1180, 426, 240, 28), QStringLiteral("BİLET"), serif(20), QColor(0x4a, 0x12, 0x1a));
    hanging_lamp(c, QPointF(880, 40), QColor(0xc8, 0x9a, 0x3a));
}

// The gift boxes in the tall case are the objects, numbered from the top shelf down; bars and
// truffles are scenery.
void chocolate(canvas &c, const QString &name) {
    const room r = standard(QColor(0xf0, 0xe0, 0xc8), QColor(0x5a, 0x36, 0x24), QColor(0x8a, 0x5a, 0x36),
                            QColor(0x4a, 0x2a, 0x1a), 0);
    shell(c, r);
    shop_sign(name, QColor(0x4a, 0x2a, 0x1a), QColor(0xf2, 0xd0, 0x8a));
    // Tall shelves on the left with the three cream boxes, one per shelf.
    c.shape(rect_path(QRectF(20, 60, 260, 560), 4), QColor(0x6a, 0x42, 0x2a), kind::keep, 2.4);
    c.fill(rect_path(QRectF(32, 72, 236, 536), 2), QColor(0x4a, 0x2e, 0x1e));
    // The boards go in before the boxes. The rectangles of the boxes end at 235, 415 and 580,
    // above the boards at 240, 420 and 590.
    for (double y : {240.0, 420.0, 590.0})
        shelf(c, 26, 274, y, QColor(0x8a, 0x5a, 0x36));
    // This box and the third have the same blue ribbon, so the star against the round tag has to
    // stay visible.
    gift_box(c, QRectF(45, 110, 205, 125), QColor(0x2e, 0x5e, 0xc8), true, object_kind(0));
    gift_box(c, QRectF(45, 275, 205, 140), QColor(0xd0, 0x26, 0x2e), true, object_kind(1));
    gift_box(c, QRectF(45, 435, 205, 145), QColor(0x2e, 0x5e, 0xc8), false, object_kind(2));
    // Truffles under a glass dome and bars on a shelf.
    shelf(c, 380, 900, 300, QColor(0x8a, 0x5a, 0x36));
    // Bars 64 high from y 236 stand on the shelf at 300. Gold and brown wrappers alternate, with
    // the cream band at the same height on each.
    for (int i = 0; i < 6; ++i) {
        const QRectF bar(400 + i * 84, 236, 70, 64);
        c.shape(rect_path(bar, 3), i % 2 ? QColor(0x6a, 0x3a, 0x22) : QColor(0xc8, 0x9a, 0x3a), kind::keep,
                1.8);
        c.fill(rect_path(QRectF(bar.left(), bar.top() + 22, bar.width(), 18)), QColor(0xf4, 0xe8, 0xcc));
    }
    table(c, QRectF(380, 560, 420, 22), QColor(0x6a, 0x42, 0x2a));
    // Two rows of five: truffle 7 is column 2 of the upper row, at 430 + 140 = 570 and y 540 - 26
    // = 514.
    for (int i = 0; i < 10; ++i)
        c.shape(ellipse_path(QPointF(430 + (i % 5) * 70, 540 - (i / 5) * 26), 16, 13),
                QColor(0x4a, 0x26, 0x14), kind::keep, 1.4);
    // The translucent dome is painted over the truffles to enclose them; it spans x 390 to 790,
    // and they lie between 414 and 726.
    c.fill(ellipse_path(QPointF(590, 510), 200, 80), alpha(QColor(0xd8, 0xf0, 0xf4), 0.2));
    c.stroke(ellipse_path(QPointF(590, 510), 200, 80), QPen(alpha(Qt::white, 0.6), 2));
    counter(c, r);
    hanging_lamp(c, QPointF(640, 40), QColor(0xc8, 0x9a, 0x3a));
}

// The scarves on the pegs are the objects. The pegs are drawn first, 6 units above the top of each
// scarf.
void tailor(canvas &c, const QString &name) {
    const room r = standard(QColor(0xe8, 0xdc, 0xc4), QColor(0x2a, 0x4a, 0x6a), QColor(0xa8, 0x7a, 0x52),
                            QColor(0x2a, 0x4a, 0x6a), 1);
    shell(c, r);
    shop_sign(name, QColor(0x2a, 0x4a, 0x6a), QColor(0xf6, 0xe8, 0xc0));
    // Three pegs on the left wall, one scarf on each.
    for (double y : {108.0, 224.0, 424.0})
        c.shape(ellipse_path(QPointF(120, y - 6), 8, 8), QColor(0xc8, 0x9a, 0x3a), kind::keep, 1.6);
    // The first and third scarves are the same green, so checks against plain cloth is what
    // separates them, besides the length.
    scarf(c, QRectF(68, 108, 104, 84), QColor(0x3a, 0x8a, 0x4a), 2, QColor(0x1e, 0x4a, 0x2a), object_kind(0));
    scarf(c, QRectF(63, 224, 114, 162), QColor(0x2e, 0x5e, 0xc8), 1, QColor(0xf4, 0xf0, 0xe4),
          object_kind(1));
    scarf(c, QRectF(68, 424, 114, 158), QColor(0x3a, 0x8a, 0x4a), 0, {}, object_kind(2));
    // Dress form, bolts of cloth and a sewing machine.
    const QPointF form(420, 300);
    c.shape(QPainterPath([&] {
                QPainterPath p;
                // A mirrored outline about the form's middle: shoulders at 60, waist drawn in, hem
                // at 70. Positions are offsets from form, so stand and tape move with it.
                p.moveTo(form + QPointF(-60, -80));
                p.cubicTo(form + QPointF(-90, 20), form + QPointF(-40, 60), form + QPointF(-70, 160));
                p.lineTo(form + QPointF(70, 160));
                p.cubicTo(form + QPointF(40, 60), form + QPointF(90, 20), form + QPointF(60, -80));
                p.closeSubpath();
                return p;
            }()),
            vertical(220, 460, {QColor(0xe8, 0xd8, 0xc0), QColor(0xb8, 0xa8, 0x90)}), kind::keep, 2.4);
    c.line(form + QPointF(0, 160), form + QPointF(0, 300), QPen(QColor(0x4a, 0x30, 0x1e), 8));
    c.shape(ellipse_path(form + QPointF(0, 304), 50, 12), QColor(0x4a, 0x30, 0x1e), kind::keep, 2);
    c.stroke(QPainterPath([&] {
                 QPainterPath p(form + QPointF(-62, -30));
                 // The tape sags from shoulder to shoulder: the control point is 40 below form,
                 // and the lowest point of the curve is 5 below.
                 p.quadTo(form + QPointF(0, 40), form + QPointF(62, -30));
                 return p;
             }()),
             QPen(QColor(0xe8, 0xc0, 0x4a), 4));
    for (int i = 0; i < 5; ++i) {
        // Five bolts 64 apart and 50 wide, every other one 20 lower. The hue follows i in steps of
        // 60.
        const QRectF bolt(600 + i * 64, 150 + (i % 2) * 20, 50, 300);
        c.shape(rect_path(bolt, 6),
                horizontal(bolt.left(), bolt.right(),
                           {QColor::fromHsv(i * 60, 100, 200), QColor::fromHsv(i * 60, 120, 150)}),
                kind::keep, 2);
    }
    counter(c, r);
    c.shape(rect_path(QRectF(1240, 380, 140, 74), 10), QColor(0x2a, 0x2e, 0x32), kind::keep, 2);
    c.fill(rect_path(QRectF(1340, 360, 20, 40), 4), QColor(0x2a, 0x2e, 0x32));
    hanging_lamp(c, QPointF(760, 40), QColor(0x2a, 0x4a, 0x6a));
}

// The cabinet on the left holds the three objects, one to a compartment; the rest of the shop is
// scenery.
void antiques(canvas &c, const QString &name) {
    const room r = standard(QColor(0x5a, 0x4a, 0x3a), QColor(0x3a, 0x2e, 0x24), QColor(0x8a, 0x62, 0x3e),
                            QColor(0x4a, 0x34, 0x22), 3);
    shell(c, r);
    shop_sign(name, QColor(0x3a, 0x4a, 0x2a), QColor(0xf2, 0xd8, 0x9a));
    // A tall glass cabinet on the left: key, spoon and notebook on its three shelves.
    const QRectF cab(40, 70, 200, 720);
    c.shape(rect_path(cab, 6), QColor(0x6a, 0x42, 0x2a), kind::keep, 2.4);
    c.fill(rect_path(cab.adjusted(12, 12, -12, -12), 2), QColor(0x2e, 0x24, 0x1e));
    // Two boards make three compartments. The key hangs down to y 250 above the first, the spoon
    // ends at 486 above the second, and the notebook fills the space below.
    for (double y : {270.0, 500.0})
        shelf(c, cab.left() + 8, cab.right() - 8, y, QColor(0x8a, 0x5a, 0x36));
    // Brass key, hanging upright.
    const QColor brass(0xd8, 0xaa, 0x4a);
    // A stroked ring gets no outline of its own, so a dark ring 18 wide goes under a brass one 14
    // wide, which leaves an edge of 2 on the inside and the outside.
    c.stroke(ellipse_path(QPointF(120, 138), 30, 30), QPen(INK, 18), object_kind(0));
    c.stroke(ellipse_path(QPointF(120, 138), 30, 30), QPen(brass, 14), object_kind(0));
    // The shaft starts at y 166, within the ring's stroke, and so joins it. The two bits are
    // attached to its right side, with the lower one shorter.
    c.shape(rect_path(QRectF(111, 166, 18, 84)),
            horizontal(111, 129, {lighter(brass, 0.3), brass, darker(brass, 0.3)}), object_kind(0), 1.8);
    c.shape(rect_path(QRectF(127, 208, 30, 14)), brass, object_kind(0), 1.6);
    c.shape(rect_path(QRectF(127, 230, 22, 14)), brass, object_kind(0), 1.6);
    // Silver spoon.
    c.shape(ellipse_path(QPointF(125, 360), 26, 34),
            radial(QPointF(116, 350), 40,
                   {QColor(0xfb, 0xfb, 0xfb), QColor(0xb8, 0xbc, 0xc4), QColor(0x7a, 0x80, 0x8a)}),
            object_kind(1), 1.8);
    // The handle starts at 392, just inside the bowl that ends at 394, and widens from 10 to 18
    // downwards.
    c.shape(polygon_path({{120, 392}, {130, 392}, {134, 486}, {116, 486}}),
            horizontal(116, 134, {QColor(0xe8, 0xe8, 0xea), QColor(0x9a, 0xa0, 0xa8)}), object_kind(1), 1.6);
    c.shape(ellipse_path(QPointF(125, 478), 12, 8), QColor(0xc8, 0xcc, 0xd2), object_kind(1), 1.4);
    // Red notebook with an elastic band.
    book(c, QRectF(68, 568, 128, 184), QColor(0xc0, 0x22, 0x2a), {}, object_kind(2));
    // The band has the same top and height as the cover, so moving the notebook means changing
    // both.
    c.fill(QRectF(166, 568, 6, 184), QColor(0x2a, 0x1e, 0x1a), object_kind(2));
    // The gleam is painted after key, spoon and notebook, which places them behind the cabinet's
    // glass; at 10 percent white they stay readable.
    c.fill(polygon_path({cab.topLeft() + QPointF(20, 12), cab.topLeft() + QPointF(60, 12),
                         cab.bottomLeft() + QPointF(20, -300), cab.bottomLeft() + QPointF(12, -340)}),
           alpha(Qt::white, 0.1));
    // Gramophone, old clock and a framed map.
    const QPointF g(460, 470);
    c.shape(rect_path(QRectF(g.x() - 70, g.y(), 140, 70), 4), QColor(0x6a, 0x42, 0x2a), kind::keep, 2.4);
    // The arm ends at (60, -80) from g, the very point where the horn's path begins.
    c.line(g + QPointF(20, 0), g + QPointF(60, -80), QPen(QColor(0xc8, 0x9a, 0x3a), 6));
    c.shape(QPainterPath([&] {
                QPainterPath p(g + QPointF(60, -80));
                p.lineTo(g + QPointF(150, -200));
                p.quadTo(g + QPointF(180, -120), g + QPointF(120, -60));
                p.closeSubpath();
                return p;
            }()),
            radial(g + QPointF(130, -140), 90, {QColor(0xf6, 0xd8, 0x7a), QColor(0xc8, 0x9a, 0x3a)}),
            kind::keep, 2.4);
    picture_frame(
        c, QRectF(360, 110, 300, 200), QColor(0xc8, 0x9a, 0x3a),
        [&](const QRectF &in) {
            c.fill(in, QColor(0xe8, 0xd8, 0xa8));
            c.stroke(QPainterPath([&] {
                         QPainterPath p(in.topLeft() + QPointF(20, 60));
                         p.cubicTo(in.topLeft() + QPointF(90, 10), in.topLeft() + QPointF(140, 150),
                                   in.topRight() + QPointF(-20, 50));
                         return p;
                     }()),
                     QPen(QColor(0x8a, 0x6a, 0x3a), 4));
        },
        kind::keep);
    // The long case carries its dial 60 below its top and the pendulum 290 below, both on its
    // middle line, so moving the case moves them too.
    const QRectF clock(760, 130, 90, 400);
    c.shape(rect_path(clock, 8),
            vertical(clock.top(), clock.bottom(), {QColor(0x7a, 0x4a, 0x2a), QColor(0x5a, 0x34, 0x1e)}),
            kind::keep, 2.4);
    c.shape(ellipse_path(QPointF(clock.center().x(), clock.top() + 60), 32, 32), QColor(0xf6, 0xea, 0xcc),
            kind::keep, 2);
    c.line(QPointF(clock.center().x(), clock.top() + 60), QPointF(clock.center().x() + 16, clock.top() + 48),
           QPen(INK, 3));
    c.stroke(ellipse_path(QPointF(clock.center().x(), clock.top() + 290), 18, 18),
             QPen(QColor(0xc8, 0x9a, 0x3a), 6));
    counter(c, r);
    c.shape(rect_path(QRectF(1250, 410, 60, 44), 4), QColor(0xc8, 0x9a, 0x3a), kind::keep, 2);
    hanging_lamp(c, QPointF(560, 40), QColor(0xc8, 0x9a, 0x3a));
}

// Built once on the first call and only read afterwards, so painting threads can share it. The
// keys are the venue ids from the content, which for the later districts differ from the function
// names. A new venue needs an entry here before a room is drawn for it.
const QMap<QString, painter_fn> &painters() {
    static const QMap<QString, painter_fn> table{
        {"market", market},
        {"cafe", cafe},
        {"salon", salon},
        {"bakery", bakery},
        {"bookshop", bookshop},
        {"florist", florist},
        {"museum", museum},
        {"postoffice", postoffice},
        {"cycle", cycle},
        {"harbour_office", harbour_office},
        {"harbour_diner", harbour_diner},
        {"clothes", clothes},
        {"hillcrest_hotel", hotel},
        {"hillcrest_library", library},
        {"hillcrest_repair", repair},
        {"southbank_books", sb_books},
        {"southbank_info", sb_info},
        {"southbank_theatre", theatre},
        {"shambles_chocolate", chocolate},
        {"shambles_tailor", tailor},
        {"shambles_antiques", antiques},
    };
    return table;
}

} // namespace

// The ids come from the content, not from the table of painters, so the two have to be kept in
// step by hand.
QStringList interior_ids() {
    return content::indoor_ids();
}

// Runs one picture from start to end. The painter stores its sign and reads its texts through
// thread-local state, so the steps here depend on their order, and several threads can work at
// once as long as each has its own canvas.
void paint_interior(canvas &c, const QString &id, const venue_names &names) {
    // An unknown id gives an empty function, which the test below turns into a scene with nothing
    // drawn.
    const auto fn = painters().value(id);
    // Points at the caller's map without copying it, so it is valid only until this call returns.
    g_texts = &names;
    // A venue without a name in the map gets its id on the board instead.
    if (fn) fn(c, names.value(id, id));
    // Has to follow the painter: the sign is stored in there, and the counter that carries it is
    // painted there too.
    paint_name_board(c);
    // Leaves no pointer to the caller's map behind on this thread.
    g_texts = nullptr;
}

} // namespace art
