// Shared pieces of the town pictures.
#include "tools/art/props.h"

#include <QFontMetricsF>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace art {

namespace {

// Paints scenery for street pictures onto a canvas: plants, street furniture, ground, water, signs
// and whole shop buildings. A typical piece works from back to front, with a soft shadow, the
// solid body, details clipped to that body, and the outline last. Solid parts pass a kind along
// with their colour, while shadows and glints leave it out. Clips are set between save and
// restore, so they end with the piece that needed them. Scatter and jitter come from dice created
// inside the call and seeded by an argument or a coordinate, so no random state passes from one
// piece to the next.
QPainterPath blob_union(const QList<QPair<QPointF, double>> &blobs) {
    // Uniting the ellipses leaves a single outline, so a later stroke runs round the whole clump
    // and not through it. Each is slightly flattened: a radius of 50 gives 50 across and 46 down.
    // An empty list gives an empty path.
    QPainterPath all;
    for (const auto &b : blobs)
        all = all.united(ellipse_path(b.first, b.second, b.second * 0.92));
    return all;
}

// Round joins matter here: outlines of united blobs have sharp inward corners, where mitred joins
// would throw out spikes.
QPen ink(double width) {
    return QPen(INK, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

// Fades from the centre to nothing at the rim. A strength of 0.3 gives alpha 76 in the middle, 45
// at six tenths of the radius and 0 at the edge. Keep strength within 0 to 1, the range that gives
// a valid alpha, and rx above zero, since the squash divides by it.
void ground_shadow(canvas &c, QPointF centre, double rx, double ry, double strength) {
    QRadialGradient g(centre, rx);
    g.setColorAt(0, QColor(20, 18, 10, int(255 * strength)));
    g.setColorAt(0.6, QColor(20, 18, 10, int(255 * strength * 0.6)));
    g.setColorAt(1, QColor(20, 18, 10, 0));
    c.save();
    // The gradient is circular, so a circle is painted and squashed by the transform. Moving to
    // the centre and back makes the scaling happen about that point: with ry a quarter of rx and
    // the centre at y 400, a point at 440 lands on 410. Without the two moves the shadow itself
    // would slide up the picture.
    c.painter().translate(centre);
    c.painter().scale(1, ry / rx);
    c.painter().translate(-centre);
    c.painter().fillPath(ellipse_path(centre, rx, rx), g);
    c.restore();
}

// foot is the middle of the trunk's base and size is the unit for all proportions, not the total
// height. At size 100 the trunk is 90 tall and the crown's centre is 145 above the foot.
void tree(canvas &c, QPointF foot, double size, QColor leaves, kind k, int seed) {
    dice d(seed);
    const double trunk_h = size * 0.9;
    ground_shadow(c, foot + QPointF(size * 0.15, 2), size * 0.85, size * 0.22);
    QPainterPath trunk =
        polygon_path({foot + QPointF(-size * 0.13, 0), foot + QPointF(-size * 0.07, -trunk_h),
                      foot + QPointF(size * 0.07, -trunk_h), foot + QPointF(size * 0.13, 0)});
    c.shape(trunk,
            horizontal(foot.x() - size * 0.13, foot.x() + size * 0.13,
                       {QColor(0x8a, 0x62, 0x44), QColor(0x5e, 0x40, 0x2c)}),
            k, 2);
    // At size 100 the middle blob has a half height of 57, so it reaches down to 88 above the foot
    // and covers the trunk's top edge at 90. Raising the centre without a longer trunk would open
    // a gap.
    const QPointF centre = foot - QPointF(0, trunk_h + size * 0.55);
    QList<QPair<QPointF, double>> blobs{{centre, size * 0.62}};
    // Seven steps of 0.9 radians, each with up to 0.5 added, go round the centre about once: the
    // last lies between 5.4 and 5.9, just short of a full turn. The jitter keeps the crown from
    // looking regular.
    for (int i = 0; i < 7; ++i) {
        const double a = i * 0.9 + d.range(0, 0.5);
        blobs.append({centre + QPointF(std::cos(a) * size * 0.5, std::sin(a) * size * 0.38),
                      size * d.range(0.38, 0.52)});
    }
    const QPainterPath canopy = blob_union(blobs);
    c.fill(canopy,
           radial(centre + QPointF(-size * 0.35, -size * 0.4), size * 1.5,
                  {lighter(leaves, 0.25), leaves, darker(leaves, 0.35)}),
           k);
    // Leaf clusters catching the light.
    c.save();
    c.clip(canopy);
    // Light patches are spread mostly up and to the left, dark ones in the next loop down and to
    // the right, matching the off-centre gradient. Many fall partly outside the crown, which is
    // why the clip is set first.
    for (int i = 0; i < 9; ++i) {
        const QPointF q = centre + QPointF(d.range(-0.7, 0.5) * size, d.range(-0.75, 0.3) * size);
        c.fill(ellipse_path(q, size * 0.2, size * 0.15), alpha(lighter(leaves, 0.35), 0.45));
    }
    for (int i = 0; i < 6; ++i) {
        const QPointF q = centre + QPointF(d.range(-0.4, 0.8) * size, d.range(0.1, 0.7) * size);
        c.fill(ellipse_path(q, size * 0.22, size * 0.14), alpha(darker(leaves, 0.35), 0.35));
    }
    c.restore();
    // Stroked after the clip is dropped, since the clip would cut away the outer half of the line.
    c.stroke(canopy, ink(2.2), k);
}

void plane_tree(canvas &c, QPointF foot, double size, int seed) {
    dice d(seed + 17);
    const double trunk_h = size * 1.05;
    ground_shadow(c, foot + QPointF(size * 0.2, 3), size * 1.0, size * 0.25);
    QPainterPath trunk;
    // The path climbs the left side, crosses the top and comes down the right. At size 100 the
    // half width is 16 at the foot and 22 at the top, with a narrower waist between. The flared
    // top ends about 110 above the foot, inside the crown, whose middle blob reaches down to about
    // 96.
    trunk.moveTo(foot + QPointF(-size * 0.16, 0));
    trunk.cubicTo(foot + QPointF(-size * 0.08, -trunk_h * 0.4), foot + QPointF(-size * 0.12, -trunk_h * 0.8),
                  foot + QPointF(-size * 0.22, -trunk_h * 1.05));
    trunk.lineTo(foot + QPointF(size * 0.22, -trunk_h * 1.05));
    trunk.cubicTo(foot + QPointF(size * 0.1, -trunk_h * 0.8), foot + QPointF(size * 0.08, -trunk_h * 0.4),
                  foot + QPointF(size * 0.16, 0));
    trunk.closeSubpath();
    c.shape(trunk,
            horizontal(foot.x() - size * 0.2, foot.x() + size * 0.2,
                       {QColor(0xd8, 0xcf, 0xb0), QColor(0x9c, 0x93, 0x78)}),
            kind::prop, 2);
    // The plane tree's patched bark.
    c.save();
    c.clip(trunk);
    // Heights are negated because y grows downwards, so the patches climb from just above the foot
    // to the trunk's height. Sideways they spread wider than the waist, and the clip trims what
    // hangs over.
    for (int i = 0; i < 10; ++i) {
        const QPointF q = foot + QPointF(d.range(-0.18, 0.18) * size, -d.range(0.05, 1.0) * trunk_h);
        c.fill(ellipse_path(q, size * d.range(0.04, 0.08), size * d.range(0.06, 0.12)),
               alpha(QColor(0x7d, 0x7a, 0x5c), 0.55));
    }
    c.restore();
    const QColor leaves(0x5f, 0x8f, 0x3e);
    const QPointF centre = foot - QPointF(0, trunk_h + size * 0.55);
    QList<QPair<QPointF, double>> blobs{{centre, size * 0.7}};
    // The ring is much wider than it is tall, 0.75 against 0.42 of size, which gives a broader
    // crown than tree makes.
    for (int i = 0; i < 9; ++i) {
        const double a = i * 0.7 + d.range(0, 0.4);
        blobs.append({centre + QPointF(std::cos(a) * size * 0.75, std::sin(a) * size * 0.42),
                      size * d.range(0.36, 0.5)});
    }
    const QPainterPath canopy = blob_union(blobs);
    c.fill(canopy,
           radial(centre + QPointF(-size * 0.4, -size * 0.45), size * 1.7,
                  {QColor(0x9c, 0xc2, 0x5e), leaves, QColor(0x34, 0x5e, 0x2c)}),
           kind::prop);
    c.save();
    c.clip(canopy);
    for (int i = 0; i < 14; ++i) {
        const QPointF q = centre + QPointF(d.range(-1.0, 0.7) * size, d.range(-0.75, 0.25) * size);
        c.fill(ellipse_path(q, size * 0.2, size * 0.13), alpha(QColor(0xb8, 0xd8, 0x74), 0.4));
    }
    for (int i = 0; i < 8; ++i) {
        const QPointF q = centre + QPointF(d.range(-0.6, 1.0) * size, d.range(0.15, 0.7) * size);
        c.fill(ellipse_path(q, size * 0.25, size * 0.14), alpha(QColor(0x22, 0x45, 0x22), 0.3));
    }
    c.restore();
    c.stroke(canopy, ink(2.2), kind::prop);
}

void pine(canvas &c, QPointF foot, double height, int seed) {
    dice d(seed + 5);
    const double w = height * 0.42;
    ground_shadow(c, foot + QPointF(w * 0.2, 2), w * 0.8, w * 0.2);
    c.shape(rect_path(QRectF(foot.x() - w * 0.07, foot.y() - height * 0.22, w * 0.14, height * 0.22)),
            QColor(0x6a, 0x48, 0x32), kind::prop, 2);
    const QColor dark(0x2f, 0x5b, 0x3f), light(0x5c, 0x8f, 0x58);
    // Tiers go from the tip downwards, each painted over the foot of the one above. At height 100
    // the first runs from 100 down to about 50 above the foot with a half width of 13, the last
    // from 49 down to about 20 with a half width of 34. Reversing the order would hide the lower
    // tips.
    for (int i = 0; i < 4; ++i) {
        const double top = foot.y() - height * (1.0 - i * 0.17);
        const double bottom = foot.y() - height * (0.5 - i * 0.1) + d.range(-3, 3);
        const double half = w * (0.32 + i * 0.16);
        QPainterPath tier =
            polygon_path({QPointF(foot.x(), top), QPointF(foot.x() + half, bottom),
                          QPointF(foot.x() + half * 0.3, bottom - 5),
                          QPointF(foot.x() - half * 0.3, bottom - 4), QPointF(foot.x() - half, bottom)});
        c.shape(tier, horizontal(foot.x() - half, foot.x() + half, {light, dark}), kind::prop, 2);
    }
}

void bush(canvas &c, QPointF centre, double rx, double ry, QColor leaves, kind k, int seed, QColor flowers) {
    dice d(seed + 31);
    QList<QPair<QPointF, double>> blobs;
    // One blob for each 14 of half width, but at least three: rx 100 gives 7, rx 30 still gives 3.
    // The blobs are spread evenly from 0.75 rx left of the centre to 0.75 rx right of it.
    const int n = std::max(3, int(rx / 14));
    for (int i = 0; i < n; ++i) {
        const double t = n == 1 ? 0.5 : double(i) / (n - 1);
        blobs.append(
            {centre + QPointF((t - 0.5) * rx * 1.5, d.range(-0.15, 0.15) * ry), ry * d.range(0.75, 1.0)});
    }
    QPainterPath shape;
    // The sideways radius is capped so that a tall, narrow bush stays narrow: with rx 20 and ry 40
    // a blob is at least 30 tall each way but only 14 wide.
    for (const auto &b : blobs)
        shape = shape.united(ellipse_path(b.first, std::min(b.second, rx * 0.7), b.second));
    c.fill(shape,
           radial(centre + QPointF(-rx * 0.3, -ry * 0.6), rx * 1.6,
                  {lighter(leaves, 0.25), leaves, darker(leaves, 0.3)}),
           k);
    // A fully transparent flowers colour means a bush with leaves alone.
    if (flowers.alpha() > 0) {
        c.save();
        c.clip(shape);
        // The number follows the size: rx 100 and ry 40 give 57 flowers. They are scattered over a
        // box and stop at 0.6 ry below the centre, leaving the shaded foot mostly green; those
        // outside the leaves are lost to the clip.
        for (int i = 0; i < int(rx * ry / 70); ++i) {
            const QPointF q = centre + QPointF(d.range(-1, 1) * rx, d.range(-1, 0.6) * ry);
            c.fill(ellipse_path(q, 3.2, 3.2), flowers);
            c.fill(ellipse_path(q + QPointF(-0.8, -0.8), 1.2, 1.2), lighter(flowers, 0.5));
        }
        c.restore();
    }
    c.stroke(shape, ink(2), k);
}

// height stretches the post alone; the base and the lantern keep their size, and the lantern's cap
// rises 9 above height.
void lamp(canvas &c, QPointF foot, double height) {
    const QColor iron(0x2e, 0x3b, 0x38);
    ground_shadow(c, foot + QPointF(6, 1), 16, 5);
    c.shape(rect_path(QRectF(foot.x() - 7, foot.y() - 12, 14, 12), 2), iron, kind::prop, 1.5);
    // The post stops 10 above the foot, 2 inside the 12 high base, so the two join without a gap.
    c.shape(rect_path(QRectF(foot.x() - 2.5, foot.y() - height, 5, height - 10)), iron, kind::prop, 1.5);
    const QPointF top(foot.x(), foot.y() - height);
    // The glow goes down before the lantern, which would otherwise be tinted by it. It has no
    // kind, being light and not an object.
    c.fill(ellipse_path(top + QPointF(0, 10), 34, 34),
           radial(top + QPointF(0, 10), 34, {QColor(255, 226, 150, 110), QColor(255, 226, 150, 0)}));
    c.shape(polygon_path(
                {top + QPointF(-10, 0), top + QPointF(10, 0), top + QPointF(7, 22), top + QPointF(-7, 22)}),
            vertical(top.y(), top.y() + 22, {QColor(0xff, 0xf0, 0xb8), QColor(0xf1, 0xb9, 0x5a)}), kind::prop,
            1.8);
    c.shape(polygon_path({top + QPointF(-14, 1), top + QPointF(0, -9), top + QPointF(14, 1)}), iron,
            kind::prop, 1.5);
}

void bench(canvas &c, QPointF foot, double width) {
    const QColor wood(0xb0, 0x74, 0x46), iron(0x33, 0x3a, 0x38);
    ground_shadow(c, foot + QPointF(4, 0), width * 0.6, 8);
    const double x = foot.x() - width / 2, y = foot.y();
    // Both legs stand 8 in from their end of the seat: the right one starts at width - 14 and is 6
    // wide. They rise 26, 4 past the underside of the seat at 22, and the seat painted next hides
    // their tops.
    for (double lx : {x + 8, x + width - 14})
        c.shape(rect_path(QRectF(lx, y - 26, 6, 26)), iron, kind::prop, 1.2);
    c.shape(rect_path(QRectF(x, y - 30, width, 8), 2), vertical(y - 30, y - 22, {lighter(wood, 0.2), wood}),
            kind::prop, 1.6);
    // The slats share one gradient over the whole back, not one each, so the lower slat comes out
    // darker.
    for (int i = 0; i < 2; ++i)
        c.shape(rect_path(QRectF(x + 2, y - 52 + i * 11, width - 4, 8), 2),
                vertical(y - 52, y - 30, {lighter(wood, 0.15), darker(wood, 0.1)}), kind::prop, 1.6);
}

void planter(canvas &c, QRectF box, QColor flowers) {
    // The order makes the plants grow out of the box: the bush is centred 2 above the rim and the
    // box painted afterwards hides its lower half. The bush takes its seed from the box's x, so
    // planters at different places differ without a seed argument.
    ground_shadow(c, QPointF(box.center().x() + 4, box.bottom()), box.width() * 0.6, 7);
    bush(c, QPointF(box.center().x(), box.top() - 2), box.width() * 0.5, box.height() * 0.6,
         QColor(0x5a, 0x8a, 0x3c), kind::prop, int(box.x()), flowers);
    c.shape(rect_path(box, 3),
            vertical(box.top(), box.bottom(), {QColor(0xc9, 0x8a, 0x5c), QColor(0x92, 0x5c, 0x3a)}),
            kind::prop, 2);
    c.line(QPointF(box.left() + 3, box.top() + 6), QPointF(box.right() - 3, box.top() + 6),
           QPen(alpha(Qt::white, 0.25), 2));
}

void bollard(canvas &c, QPointF foot) {
    ground_shadow(c, foot + QPointF(3, 0), 9, 3);
    c.shape(rect_path(QRectF(foot.x() - 5, foot.y() - 26, 10, 26), 4),
            horizontal(foot.x() - 5, foot.x() + 5, {QColor(0x4a, 0x55, 0x52), QColor(0x22, 0x2a, 0x29)}),
            kind::prop, 1.4);
    c.fill(rect_path(QRectF(foot.x() - 5, foot.y() - 20, 10, 3)), QColor(0xe0, 0xc0, 0x6a));
}

void railing(canvas &c, QPointF a, QPointF b, double height, QColor colour, kind k) {
    const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
    // This counts gaps, and the loop draws one post more: a length of 240 gives 10 gaps of 24 and
    // 11 posts. Short runs still get 2 gaps. Dividing the true length evenly puts the last post
    // exactly on b.
    const int posts = std::max(2, int(len / 24));
    QPen pen(colour, 3, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i <= posts; ++i) {
        const QPointF p = a + (b - a) * (double(i) / posts);
        // Posts stay upright even if a and b differ in height, while the rails below follow the
        // slope. Each fourth post, starting with the first, is thicker.
        c.line(p, p - QPointF(0, height), QPen(colour, i % 4 == 0 ? 4.5 : 2.5, Qt::SolidLine, Qt::RoundCap),
               k);
    }
    c.line(a - QPointF(0, height), b - QPointF(0, height), pen, k);
    c.line(a - QPointF(0, height * 0.45), b - QPointF(0, height * 0.45), QPen(colour, 2), k);
}

void hedge(canvas &c, const QRectF &box, kind k) {
    const QColor leaves(0x4e, 0x7c, 0x3a);
    QPainterPath top;
    // The seed is made from the box's position, so hedges in different places get different tops
    // and leaves, and moving one changes its look.
    dice d(int(box.x() * 7 + box.y()));
    top.moveTo(box.bottomLeft());
    top.lineTo(box.left(), box.top() + 6);
    // The top is a row of bumps 14 wide, the last one cut short at the right edge: a box 40 wide
    // gets ends at 14, 28 and 40. Without the min the outline would run past the box and fold
    // back.
    for (double x = box.left(); x < box.right(); x += 14)
        top.quadTo(QPointF(x + 7, box.top() - d.range(2, 6)),
                   QPointF(std::min(x + 14, box.right()), box.top() + 5));
    top.lineTo(box.bottomRight());
    top.closeSubpath();
    c.fill(top, vertical(box.top(), box.bottom(), {lighter(leaves, 0.2), leaves, darker(leaves, 0.35)}), k);
    c.save();
    c.clip(top);
    // One leaf for each 160 square units keeps the density equal at any size: 200 by 40 gives 50.
    for (int i = 0; i < int(box.width() * box.height() / 160); ++i) {
        const QPointF q(d.range(box.left(), box.right()), d.range(box.top(), box.bottom()));
        c.fill(ellipse_path(q, 5, 3.5),
               alpha(d.next() < 0.5 ? lighter(leaves, 0.35) : darker(leaves, 0.4), 0.45));
    }
    c.restore();
    c.stroke(top, ink(2), k);
}

// Fills the area in a soft gradient and then draws the chosen pattern over its bounding box,
// relying on the clip to cut it to shape. The pattern goes straight to the painter with no kind;
// the plain fill is what carries k.
void pave(canvas &c, const QPainterPath &area, paving style, QColor base, int seed, kind k) {
    dice d(seed);
    const QRectF b = area.boundingRect();
    c.fill(area, vertical(b.top(), b.bottom(), {lighter(base, 0.08), base, darker(base, 0.06)}), k);
    // Open ground reaches a pixel past its outline, so points on the edge itself count as open.
    if (k == kind::ground) {
        // The stroke straddles the outline, 1.25 to each side. Other kinds keep their exact shape.
        QPainterPathStroker edge;
        edge.setWidth(2.5);
        c.mark(edge.createStroke(area), k);
    }
    c.save();
    c.clip(area);
    QPainter &p = c.painter();
    switch (style) {
    case paving::cobbles: {
        const double h = 15;
        int row = 0;
        for (double y = b.top(); y < b.bottom(); y += h, ++row) {
            // Stones widen slowly down the picture, which suggests depth: 24 at the top, 30 at 500
            // below it. Row height stays 15.
            const double w = 24 + (y - b.top()) * 0.012;
            // Odd rows start half a stone further left, so upright joints do not line up from one
            // row to the next.
            for (double x = b.left() - (row % 2) * w / 2; x < b.right(); x += w) {
                const QRectF stone(x + 1.5, y + 1.5, w - 3, h - 3);
                const QColor tone =
                    d.next() < 0.5 ? lighter(base, d.range(0.02, 0.12)) : darker(base, d.range(0.0, 0.1));
                p.setPen(QPen(darker(base, 0.28), 1.3));
                p.setBrush(tone);
                p.drawRoundedRect(stone, 5, 5);
            }
        }
        break;
    }
    case paving::slabs:
    case paving::flagstones: {
        const double h = style == paving::slabs ? 30 : 26;
        int row = 0;
        for (double y = b.top(); y < b.bottom(); y += h, ++row) {
            // Each row starts up to 40 left of the area, which staggers the joints and still
            // leaves no gap at the left edge.
            double x = b.left() - d.range(0, 40);
            while (x < b.right()) {
                const double w = style == paving::slabs ? 60 : d.range(34, 70);
                p.setPen(QPen(darker(base, 0.22), 1.4));
                // The second draw is made only when the first does not choose the light tone, so
                // the number of draws differs from stone to stone.
                p.setBrush(d.next() < 0.3 ? lighter(base, 0.06)
                                          : (d.next() < 0.5 ? darker(base, 0.04) : base));
                p.drawRoundedRect(QRectF(x + 1, y + 1, w - 2, h - 2), 3, 3);
                x += w;
            }
        }
        break;
    }
    case paving::planks: {
        for (double y = b.top(); y < b.bottom(); y += 18) {
            p.setPen(QPen(darker(base, 0.35), 1.5));
            p.drawLine(QPointF(b.left(), y), QPointF(b.right(), y));
            // Board ends fall at uneven distances, 90 to 170 apart, with a new start in each row,
            // so that they do not form a grid.
            for (double x = b.left() + d.range(0, 80); x < b.right(); x += d.range(90, 170))
                p.drawLine(QPointF(x, y), QPointF(x, y + 18));
        }
        break;
    }
    case paving::gravel: {
        // Count and positions both use the bounding box, so the density inside a slanted or narrow
        // area stays the same, although many stones then land outside the clip. A box of 300 by 90
        // gives 300 of them.
        for (int i = 0; i < int(b.width() * b.height() / 90); ++i) {
            const QPointF q(d.range(b.left(), b.right()), d.range(b.top(), b.bottom()));
            p.setPen(Qt::NoPen);
            p.setBrush(alpha(d.next() < 0.5 ? lighter(base, 0.3) : darker(base, 0.25), 0.6));
            p.drawEllipse(q, 1.6, 1.2);
        }
        break;
    }
    case paving::lawn: {
        // Each blade starts at q, rises 3 to 6 and leans up to 2 either way. The stripes come
        // after the blades so that they lighten grass and ground together.
        for (int i = 0; i < int(b.width() * b.height() / 260); ++i) {
            const QPointF q(d.range(b.left(), b.right()), d.range(b.top(), b.bottom()));
            p.setPen(QPen(alpha(d.next() < 0.5 ? lighter(base, 0.25) : darker(base, 0.2), 0.7), 1.3));
            p.drawLine(q, q + QPointF(d.range(-2, 2), -d.range(3, 6)));
        }
        // Mowing stripes.
        for (double x = b.left(); x < b.right(); x += 90)
            p.fillRect(QRectF(x, b.top(), 45, b.height()), alpha(Qt::white, 0.04));
        break;
    }
    }
    c.restore();
}

void water(canvas &c, const QPainterPath &area, QColor deep, QColor light, int seed) {
    dice d(seed);
    const QRectF b = area.boundingRect();
    c.fill(area, vertical(b.top(), b.bottom(), {light, deep, darker(deep, 0.2)}), kind::water);
    c.save();
    c.clip(area);
    QPainter &p = c.painter();
    // The brush must be off: drawPath would otherwise fill the space between each wave and the
    // straight line joining its ends.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < int(b.width() * b.height() / 700); ++i) {
        const QPointF q(d.range(b.left(), b.right()), d.range(b.top(), b.bottom()));
        const double w = d.range(10, 34);
        p.setPen(QPen(alpha(lighter(light, 0.5), d.range(0.25, 0.6)), 1.6, Qt::SolidLine, Qt::RoundCap));
        // A quadratic curve goes half way to its control point, so the 3 given here raises the
        // crest by 1.5.
        QPainterPath wave(q);
        wave.quadTo(q + QPointF(w / 2, -3), q + QPointF(w, 0));
        p.drawPath(wave);
    }
    c.restore();
}

void sign_board(canvas &c, const QRectF &box, const QString &text, QColor board, QColor letters, kind k) {
    c.readable(box);
    c.fill(rect_path(box.translated(2, 3), 5), alpha(Qt::black, 0.25));
    c.shape(rect_path(box, 5),
            vertical(box.top(), box.bottom(), {lighter(board, 0.12), board, darker(board, 0.15)}), k, 2.2);
    c.stroke(rect_path(box.adjusted(4, 4, -4, -4), 3), QPen(alpha(letters, 0.55), 1.2));
    // Starts from the board's height and shrinks by 1 until the text leaves 18 free across the
    // width: a box 200 by 40 starts at 22 and needs the text within 182. It stops once size is 8
    // or less, so very long text can still overflow. The font is rebuilt with each step, keeping
    // it in line with size.
    double size = box.height() * 0.55;
    QFont f = serif(size);
    while (size > 8 && QFontMetricsF(f).horizontalAdvance(text) > box.width() - 18)
        f = serif(size -= 1);
    // The dark copy, shifted by about a pixel, must come first to lie behind the letters.
    c.text(box.translated(1, 1.5), text, f, alpha(Qt::black, 0.35));
    c.text(box, text, f, letters);
}

void stop_pole(canvas &c, QPointF foot, const QString &name) {
    // The numbers come from the parts below: 174 is the pole's 150 plus the disc's radius of 24,
    // and the lower end at 84 is the plate's top at 118 less its 34. Moving the disc or the plate
    // means changing this rectangle too.
    c.readable(QRectF(foot.x() - 30, foot.y() - 174, 60, 90)); // the roundel and the plate
    ground_shadow(c, foot + QPointF(5, 0), 14, 4);
    c.shape(rect_path(QRectF(foot.x() - 3, foot.y() - 150, 6, 150)), QColor(0x4a, 0x4f, 0x52), kind::prop,
            1.4);
    const QPointF top(foot.x(), foot.y() - 150);
    c.shape(ellipse_path(top, 24, 24), QColor(0xd8, 0x3b, 0x35), kind::prop, 2);
    c.fill(ellipse_path(top, 17, 17), QColor(0xfb, 0xf4, 0xe4));
    c.fill(rect_path(QRectF(top.x() - 28, top.y() - 6, 56, 12), 2), QColor(0x2c, 0x4a, 0x8c));
    c.text(QRectF(top.x() - 28, top.y() - 6, 56, 12), QStringLiteral("DURAK"), sans(9, true), Qt::white);
    QRectF plate(foot.x() - 30, foot.y() - 118, 60, 34);
    c.shape(rect_path(plate, 3), QColor(0xfb, 0xf4, 0xe4), kind::prop, 1.6);
    // The name has 54 to fit into and goes from 11 down to 6 in half steps. It takes the upper 16
    // of the plate, while the fixed line of numbers takes the lower 16.
    double size = 11;
    while (size > 6 && QFontMetricsF(sans(size, true)).horizontalAdvance(name) > plate.width() - 6)
        size -= 0.5;
    c.text(plate.adjusted(3, 2, -3, -16), name, sans(size, true), QColor(0x2c, 0x4a, 0x8c));
    c.text(plate.adjusted(3, 16, -3, -2), QStringLiteral("12 · 8 · 21"), sans(10, true),
           QColor(0xd8, 0x3b, 0x35));
}

void stop_shelter(canvas &c, const QRectF &box, const QString &name, QColor frame) {
    // Glass shelter: roof, back panel, bench, timetable, with the name along the roof.
    c.readable(box);
    ground_shadow(c, QPointF(box.center().x() + 10, box.bottom()), box.width() * 0.62, 14, 0.3);
    const double roof_h = 26;
    const QRectF back(box.left() + 10, box.top() + roof_h, box.width() - 20, box.height() - roof_h - 4);
    c.fill(rect_path(back),
           vertical(back.top(), back.bottom(), {QColor(200, 228, 236, 150), QColor(160, 200, 214, 120)}),
           kind::building);
    c.save();
    c.clip(back);
    // The streaks lean right by 0.6 of the panel's height, so they start well left of it; starting
    // at the edge would leave the upper left corner bare.
    for (double x = back.left() - back.height(); x < back.right(); x += 60)
        c.line(QPointF(x, back.bottom()), QPointF(x + back.height() * 0.6, back.top()),
               QPen(alpha(Qt::white, 0.35), 6));
    c.restore();
    const QPen post(frame, 7, Qt::SolidLine, Qt::FlatCap);
    // The posts begin 10 below the top, hidden behind the roof painted later, and run 4 past the
    // glass to the bottom of the box.
    for (double x : {back.left(), back.right()})
        c.line(QPointF(x, box.top() + 10), QPointF(x, box.bottom()), post, kind::building);
    c.line(QPointF(back.center().x(), box.top() + 10), QPointF(back.center().x(), back.bottom()),
           QPen(frame, 4), kind::building);
    // Timetable panel.
    const QRectF table(back.right() - 70, back.top() + 22, 50, 66);
    c.shape(rect_path(table, 2), QColor(0xf6, 0xf1, 0xe2), kind::building, 1.6);
    // Line lengths repeat as 36, 30 and 24 to look like printed text. The last sits 55 below the
    // panel's top, within its 66.
    for (int i = 0; i < 6; ++i)
        c.line(QPointF(table.left() + 7, table.top() + 10 + i * 9),
               QPointF(table.right() - 7 - (i % 3) * 6, table.top() + 10 + i * 9),
               QPen(QColor(0x55, 0x66, 0x77), 2));
    // Bench.
    const double seat_y = back.bottom() - 34;
    c.shape(rect_path(QRectF(back.left() + 24, seat_y, back.width() * 0.55, 9), 2), QColor(0xb0, 0x74, 0x46),
            kind::building, 1.6);
    // Both legs are 10 in from the seat's ends, which lie at 24 and 24 plus 0.55 of the width.
    // Changing the seat means changing these offsets.
    for (double x : {back.left() + 34, back.left() + 14 + back.width() * 0.55})
        c.line(QPointF(x, seat_y + 9), QPointF(x, back.bottom()), QPen(QColor(0x33, 0x3a, 0x38), 4),
               kind::building);
    // Painted after the glass and posts so that it covers their upper ends.
    const QRectF roof(box.left(), box.top(), box.width(), roof_h);
    c.shape(rect_path(roof, 4), vertical(roof.top(), roof.bottom(), {lighter(frame, 0.2), frame}),
            kind::building, 2.2);
    double size = 15;
    while (size > 10 && QFontMetricsF(sans(size, true)).horizontalAdvance(name) > roof.width() - 12)
        size -= 0.5;
    c.text(roof, name, sans(size, true), QColor(0xfb, 0xf4, 0xe4));
    c.fill(rect_path(QRectF(box.left(), box.bottom() - 4, box.width(), 6), 2), darker(frame, 0.2),
           kind::building);
}

void door_mat(canvas &c, QPointF centre, double width, double height, QColor colour, QColor border) {
    const QRectF r(centre.x() - width / 2, centre.y() - height / 2, width, height);
    c.fill(rect_path(r.translated(1.5, 2), 4), alpha(Qt::black, 0.22));
    // The whole mat is laid in the border colour, and the inner field then covers all but a rim of
    // 4. Both layers pass kind::door, so the rim belongs to the door as much as the middle does.
    c.shape(rect_path(r, 4), border, kind::door, 1.8);
    c.fill(rect_path(r.adjusted(4, 4, -4, -4), 2), colour, kind::door);
}

void door_runner(canvas &c, QPointF from_top, QPointF door_point, double width, QColor colour,
                 QColor border) {
    // A short carpet from the steps to the door point, flat in colour where the player stops.
    const double bottom = door_point.y() + 12;
    // Top and bottom edges are level, and the sides slant when from_top is not straight above
    // door_point.
    QPainterPath runner = polygon_path({from_top + QPointF(-width / 2, 0), from_top + QPointF(width / 2, 0),
                                        QPointF(door_point.x() + width / 2, bottom),
                                        QPointF(door_point.x() - width / 2, bottom)});
    c.fill(runner.translated(2, 2), alpha(Qt::black, 0.18));
    c.shape(runner, border, kind::door, 1.8);
    // The inner field ends 8 below door_point, 12 less the rim of 4, so the point itself lies on
    // the plain colour and not on the border.
    QPainterPath inner =
        polygon_path({from_top + QPointF(-width / 2 + 5, 3), from_top + QPointF(width / 2 - 5, 3),
                      QPointF(door_point.x() + width / 2 - 5, bottom - 4),
                      QPointF(door_point.x() - width / 2 + 5, bottom - 4)});
    c.fill(inner, colour, kind::door);
}

// Paints a shop from the wall outwards and returns the rectangle of its door. r runs from the roof
// to the shop floor, and ground_y, expected at or below its bottom edge, is the pavement that the
// plinth and steps reach down to.
QRectF building(canvas &c, const QRectF &r, QPointF door_point, const facade &f, double ground_y) {
    const double x = r.left(), w = r.width();
    const double base = r.bottom();
    // Heights are shares of r with upper limits. For a gabled building 380 wide and 400 tall the
    // roof takes 80 and the shop 170, which leaves 150 between them: 46 for the sign and 104 for
    // the upper floors.
    const double roof_h = f.roof_style == facade::flat ? 26 : std::min(80.0, r.height() * 0.2);
    const double shop_h = std::min(170.0, r.height() * 0.44);
    const double shop_top = base - shop_h;
    const double wall_top = r.top() + roof_h;
    // Ground shadow and the plinth reaching the pavement line.
    c.fill(rect_path(QRectF(x + 6, base, w, ground_y - base + 4)),
           vertical(base, ground_y + 4, {alpha(Qt::black, 0.3), alpha(Qt::black, 0)}));
    // The wall starts 2 above wall_top and the pitched roof ends 2 below it, so they overlap and
    // no background shows through.
    QPainterPath body = rect_path(QRectF(x, wall_top - 2, w, base - wall_top + 2));
    c.fill(body, horizontal(x, x + w, {lighter(f.wall, 0.1), f.wall, darker(f.wall, 0.12)}), kind::building);
    // Upper floors: plaster or timber framing with windows.
    const double upper_h = shop_top - 46 - wall_top;
    // One window column for each 95 of width, at least two: 380 gives 4 cells of 95. Beams,
    // windows and dormers all take their places from cols, so they stay lined up.
    const int cols = std::max(2, int(w / 95));
    const double cell_w = w / cols;
    c.save();
    c.clip(body);
    // Beams stand on the cell edges and leave the windows in the middle free. Timber needs at
    // least one upper floor, because the beam spacing divides by that number.
    if (f.timber) {
        const QPen beam(QColor(0x4a, 0x32, 0x24), 7);
        for (int i = 0; i <= cols; ++i)
            c.line(QPointF(x + i * cell_w, wall_top), QPointF(x + i * cell_w, shop_top - 46), beam);
        for (int fl = 0; fl <= f.upper_floors; ++fl) {
            const double y = wall_top + fl * upper_h / f.upper_floors;
            c.line(QPointF(x, y), QPointF(x + w, y), beam);
        }
        for (int i = 0; i < cols; ++i) {
            const double cx = x + i * cell_w;
            c.line(QPointF(cx, shop_top - 46),
                   QPointF(cx + cell_w * 0.3, wall_top + upper_h / f.upper_floors),
                   QPen(QColor(0x4a, 0x32, 0x24), 5));
        }
    } else {
        for (int i = 0; i < 7; ++i)
            c.line(QPointF(x, wall_top + 12 + i * (upper_h / 7)),
                   QPointF(x + w, wall_top + 12 + i * (upper_h / 7)),
                   QPen(alpha(darker(f.wall, 0.3), 0.12), 1.2));
    }
    c.restore();
    for (int fl = 0; fl < f.upper_floors; ++fl) {
        const double fh = upper_h / f.upper_floors;
        // Of each floor's height 0.18 stays free above the window and 0.2 below it. With cells of
        // 95 a window is 47.5 wide, and in wide cells it stops at 54.
        const double wy = wall_top + fl * fh + fh * 0.18;
        const double wh = fh * 0.62;
        for (int i = 0; i < cols; ++i) {
            const double ww = std::min(54.0, cell_w * 0.5);
            const QRectF win(x + i * cell_w + (cell_w - ww) / 2, wy, ww, wh);
            c.shape(rect_path(win.adjusted(-5, -5, 5, 5), 3), f.trim, kind::building, 1.8);
            c.fill(
                rect_path(win),
                vertical(win.top(), win.bottom(), {lighter(f.glass, 0.35), f.glass, darker(f.glass, 0.25)}),
                kind::building);
            c.fill(polygon_path({win.topLeft() + QPointF(6, 0), win.topLeft() + QPointF(16, 0),
                                 win.bottomLeft() + QPointF(4, -win.height() * 0.4),
                                 win.bottomLeft() + QPointF(-0, -win.height() * 0.5)}),
                   alpha(Qt::white, 0.35));
            c.line(QPointF(win.center().x(), win.top()), QPointF(win.center().x(), win.bottom()),
                   QPen(f.trim, 3));
            c.line(QPointF(win.left(), win.center().y()), QPointF(win.right(), win.center().y()),
                   QPen(f.trim, 3));
            // Flower box under the window.
            const QRectF box(win.left() - 4, win.bottom() + 4, win.width() + 8, 9);
            c.shape(rect_path(box, 2), darker(f.trim, 0.25), kind::building, 1.4);
            for (int k = 0; k < 5; ++k)
                c.fill(
                    ellipse_path(QPointF(box.left() + 6 + k * (box.width() - 12) / 4, box.top() - 2), 4, 3.5),
                    k % 2 ? QColor(0xe0, 0x5a, 0x5a) : QColor(0x6d, 0x9a, 0x48));
        }
    }
    // Roof.
    const QColor roof_dark = darker(f.roof, 0.3);
    if (f.roof_style == facade::flat) {
        c.shape(rect_path(QRectF(x - 8, r.top(), w + 16, roof_h)),
                vertical(r.top(), r.top() + roof_h, {lighter(f.trim, 0.1), f.trim}), kind::building, 2.2);
        for (int i = 0; i < int(w / 18); ++i)
            c.fill(rect_path(QRectF(x + 4 + i * 18, r.top() + roof_h - 8, 10, 6)), darker(f.trim, 0.2));
    } else {
        QPainterPath roof;
        // A style that is neither flat nor gable gets the flat-topped shape, but the dormers
        // further down are for mansard alone.
        if (f.roof_style == facade::gable)
            roof = polygon_path({QPointF(x - 10, wall_top + 2), QPointF(x + w * 0.5, r.top()),
                                 QPointF(x + w + 10, wall_top + 2)});
        else
            roof = polygon_path({QPointF(x - 10, wall_top + 2), QPointF(x + 22, r.top()),
                                 QPointF(x + w - 22, r.top()), QPointF(x + w + 10, wall_top + 2)});
        c.fill(roof, vertical(r.top(), wall_top, {lighter(f.roof, 0.12), f.roof, roof_dark}), kind::building);
        c.save();
        c.clip(roof);
        // Rows of tiles are 11 apart and odd rows shift by 9, half a tile's spacing. They run past
        // both slopes and are trimmed by the clip.
        for (double y = r.top() + 8; y < wall_top; y += 11)
            for (double tx = x - 10 + (int((y - r.top()) / 11) % 2) * 9; tx < x + w + 10; tx += 18)
                c.painter().fillPath(ellipse_path(QPointF(tx, y + 5), 9, 6), alpha(roof_dark, 0.35));
        c.restore();
        c.stroke(roof, ink(2.4), kind::building);
        if (f.roof_style == facade::mansard) {
            // Dormers sit on the lines between window columns: 4 columns give 3 dormers, at a
            // quarter, half and three quarters of the width, and 2 columns give one in the middle.
            for (int i = 0; i < std::max(1, cols - 1); ++i) {
                const double dx = x + (i + 1) * w / std::max(2, cols);
                const QRectF dormer(dx - 16, r.top() + roof_h * 0.25, 32, roof_h * 0.62);
                c.shape(polygon_path({dormer.bottomLeft(), dormer.topLeft() + QPointF(0, 8),
                                      QPointF(dormer.center().x(), dormer.top() - 4),
                                      dormer.topRight() + QPointF(0, 8), dormer.bottomRight()}),
                        f.trim, kind::building, 1.8);
                c.fill(rect_path(dormer.adjusted(7, 10, -7, -5)), f.glass);
            }
        }
        c.shape(rect_path(QRectF(x - 6, wall_top - 4, w + 12, 9), 2), f.trim, kind::building, 2);
    }
    // Sign band.
    const QRectF band(x + 8, shop_top - 44, w - 16, 40);
    c.readable(band);
    c.shape(rect_path(band, 4),
            vertical(band.top(), band.bottom(), {lighter(f.board, 0.15), f.board, darker(f.board, 0.15)}),
            kind::building, 2);
    double size = 26;
    QFont font = serif(size);
    while (size > 10 && QFontMetricsF(font).horizontalAdvance(f.sign) > band.width() - 30)
        font = serif(size -= 1);
    c.text(band.translated(1, 2), f.sign, font, alpha(Qt::black, 0.3));
    c.text(band, f.sign, font, f.letters);
    // Shop front: frame, door and display windows.
    const QRectF front(x + 10, shop_top + 4, w - 20, shop_h - 10);
    c.shape(rect_path(front, 3), darker(f.trim, 0.05), kind::building, 2);
    const double door_w = 54, door_h = std::min(118.0, shop_h - 36);
    // The door follows door_point but is held inside the shop frame with 2 to spare, so it may end
    // up off the requested spot. The limits stay in order only if the building is at least 78
    // wide, which std::clamp requires.
    const double dx =
        std::clamp(door_point.x(), front.left() + door_w / 2 + 2, front.right() - door_w / 2 - 2);
    const QRectF door(dx - door_w / 2, base - 6 - door_h, door_w, door_h);
    auto display = [&](double from, double to) {
        // A door near a corner leaves too little room on that side, and gaps under 40 get no
        // window at all.
        if (to - from < 40) return;
        const QRectF win(from, front.top() + 14, to - from, front.height() - 40);
        c.fill(rect_path(win),
               vertical(win.top(), win.bottom(), {lighter(f.glass, 0.45), f.glass, darker(f.glass, 0.3)}),
               kind::building);
        // Warm light and goods behind the glass.
        c.fill(rect_path(
                   QRectF(win.left(), win.bottom() - win.height() * 0.35, win.width(), win.height() * 0.35)),
               alpha(QColor(0xf3, 0xd3, 0x8e), 0.55));
        // Seeded by the window's left edge, so the windows on either side of the door show
        // different goods.
        dice d{std::uint32_t(from)};
        for (double gx = win.left() + 10; gx < win.right() - 16; gx += 22)
            c.fill(rect_path(QRectF(gx, win.bottom() - 26 - d.range(0, 16), 14, 26), 3),
                   alpha(mix(f.awning_a, f.board, d.next()), 0.8));
        c.fill(polygon_path({win.topLeft() + QPointF(12, 0), win.topLeft() + QPointF(34, 0),
                             win.bottomLeft() + QPointF(0, -win.height() * 0.2),
                             win.bottomLeft() + QPointF(0, -win.height() * 0.55)}),
               alpha(Qt::white, 0.3));
        c.stroke(rect_path(win), QPen(INK, 2));
        c.line(QPointF(win.left(), win.top() + 22), QPointF(win.right(), win.top() + 22), QPen(f.trim, 3));
        c.shape(rect_path(QRectF(win.left() - 4, win.bottom(), win.width() + 8, 12)), darker(f.trim, 0.2),
                kind::building, 1.5);
    };
    // With x 0, width 380 and the door point at 190, the door spans 163 to 217 and the windows 22
    // to 151 and 229 to 358.
    display(front.left() + 12, door.left() - 12);
    display(door.right() + 12, front.right() - 12);
    // The door itself.
    c.shape(rect_path(door.adjusted(-6, -6, 6, 0), 3), f.trim, kind::door, 2);
    c.shape(rect_path(door, 2),
            vertical(door.top(), door.bottom(), {lighter(f.door, 0.15), f.door, darker(f.door, 0.2)}),
            kind::door, 1.8);
    c.fill(rect_path(QRectF(door.left() + 9, door.top() + 10, door.width() - 18, door.height() * 0.45), 2),
           vertical(door.top(), door.center().y(), {lighter(f.glass, 0.4), f.glass}), kind::door);
    c.fill(ellipse_path(QPointF(door.right() - 10, door.center().y() + 10), 3, 3), QColor(0xe8, 0xc0, 0x60),
           kind::door);
    // Awning over the shop front.
    if (f.awning) {
        // Comes after the door and windows because it hangs in front of them. It widens by 10 on
        // each side over its drop of 34.
        const double ay = shop_top + 2;
        QPainterPath aw = polygon_path({QPointF(x + 4, ay), QPointF(x + w - 4, ay),
                                        QPointF(x + w + 6, ay + 34), QPointF(x - 6, ay + 34)});
        c.fill(aw, f.awning_a, kind::building);
        c.save();
        c.clip(aw);
        const double stripe = 26;
        // The awning is already filled with the first colour, so stripes of the second are laid
        // with equal gaps between them. They start outside the left edge and lean slightly,
        // leaving the clip to shape the ends.
        for (double sx = x - 10; sx < x + w + 10; sx += stripe * 2)
            c.painter().fillPath(
                polygon_path({QPointF(sx, ay), QPointF(sx + stripe, ay), QPointF(sx + stripe * 1.1, ay + 34),
                              QPointF(sx + stripe * 0.1 - 0, ay + 34)}),
                f.awning_b);
        c.painter().fillRect(QRectF(x - 10, ay, w + 20, 10), alpha(Qt::white, 0.15));
        c.restore();
        c.stroke(aw, ink(2), kind::building);
        for (double sx = x - 6; sx < x + w + 6; sx += stripe) {
            QPainterPath scallop(QPointF(sx, ay + 34));
            scallop.quadTo(QPointF(sx + stripe / 2, ay + 44), QPointF(sx + stripe, ay + 34));
            c.fill(scallop, int((sx - x) / stripe) % 2 ? f.awning_b : f.awning_a, kind::building);
            c.stroke(scallop, ink(1.6));
        }
    }
    // Plinth and steps, down to the pavement line.
    c.shape(rect_path(QRectF(x - 2, base - 6, w + 4, ground_y - base + 6)),
            vertical(base - 6, ground_y, {QColor(0xb8, 0xab, 0x95), QColor(0x8c, 0x80, 0x6c)}),
            kind::building, 2);
    // Laid over the plinth and 10 wider than the door on each side, this carries kind::door down
    // to ground_y, so the doorway is not cut off from the pavement by the plinth's kind::building.
    const QRectF step(door.left() - 10, base - 4, door.width() + 20, ground_y - base + 4);
    c.shape(rect_path(step, 2),
            vertical(step.top(), step.bottom(), {QColor(0xd9, 0xcf, 0xbd), QColor(0xa9, 0x9e, 0x8a)}),
            kind::door, 1.8);
    // Repeats the wall's rectangle to restore its edge, which the layers painted since may have
    // covered.
    c.stroke(rect_path(QRectF(x, wall_top - 2, w, base - wall_top + 2)), ink(2.4), kind::building);
    return door;
}

} // namespace art
