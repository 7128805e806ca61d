// The eight neighbourhood backgrounds. Each is painted over its chapter's walking grid: open ground
// exactly where the grid is free, buildings on the venue footprints, doors at the door points.
#include "content/content.h"
#include "tools/art/props.h"
#include "tools/art/scenes.h"
#include "town/walk_grid.h"

#include <cmath>

namespace art {

namespace {

// mats lays red before indoor venues, gold at bus stops and green at the other outdoor venues.
const QColor MAT_RED = DOOR_MARKS[0], MAT_GOLD = DOOR_MARKS[1], MAT_GREEN = DOOR_MARKS[2];

// What a chapter's painter works on, built by paint_neighbourhood and handed down by reference. c
// and names are references, so the caller's objects must outlive it. step, door_x and signs start
// out empty: shops, or the painter itself, fills the first two and mats reads them at the end, so
// that order has to stay.
struct scene {
    canvas &c;
    int chapter;
    walk_grid grid;
    // The painters index 0 to 3 without a check, so a chapter needs four venues. Seven of the
    // scenes treat index 3 as the bus stop; the order in the content decides which building is
    // painted where.
    QList<content::venue_record> venues;
    std::array<QPointF, 6> bots;
    const venue_names &names;
    // Indexed like venues. An entry left at 0 is harmless for an outdoor venue, which mats paints
    // from its door point alone; an indoor one would get a runner starting at the top left corner
    // of the picture.
    std::array<double, 4> step{};   // where each venue's front steps meet the ground
    std::array<double, 4> door_x{}; // middle of each venue's door leaf
    // Filled by botanical and read by decor_ok. A board counts from the moment it is appended, so
    // that has to happen before the decoration is scattered.
    QList<QRectF> signs;            // name boards that decoration must not hide

    // Falls back on the venue id, so a board is never blank for want of a name in the table.
    QString name(int i) const {
        const QString id = venues[i].id;
        return names.value(id, id);
    }
    // True when no free cell centre lies inside the box: a prop there covers no open ground.
    bool clear(const QRectF &box) const {
        // Scans the whole grid and tests cell centres, with the box widened by 2 pixels: a box
        // from x 100 to 132 is refused if a free centre lies at x 133 within its height. Only
        // centres count, so a narrow prop may overlap the rim of a free cell.
        for (int cy = 0; cy < town_map::ROWS; ++cy)
            for (int cx = 0; cx < town_map::COLUMNS; ++cx)
                if (grid.free(cx, cy) && box.adjusted(-2, -2, 2, 2).contains(town_map::cell_centre(cx, cy)))
                    return false;
        return true;
    }
    // Decoration also keeps off the venues' sites and signs.
    bool decor_ok(const QRectF &box) const {
        // Margins differ on purpose of the test: 10 pixels around a venue's site, 6 around a
        // registered sign. The gate is tested in chapters 3 and 4 alone, the two whose scenes
        // paint one.
        for (const auto &v : venues)
            if (box.intersects(v.rect.adjusted(-10, -10, 10, 10))) return false;
        if ((chapter == 3 || chapter == 4) && box.intersects(town_map::gate_rect(chapter))) return false;
        for (const QRectF &r : signs)
            if (box.intersects(r.adjusted(-6, -6, 6, 6))) return false;
        // The scan over the grid comes last, after the few rectangle tests have had their chance
        // to refuse the box.
        return clear(box);
    }
};

// Covers the full width down to bottom, and later layers hide its lower part. The middle colour
// stop is already 60 percent horizon colour, so the pale tone reaches well up the picture.
void sky(canvas &c, double bottom, QColor top, QColor horizon) {
    c.fill(QRectF(0, 0, 1600, bottom), vertical(0, bottom, {top, mix(top, horizon, 0.6), horizon}),
           kind::sky);
    // Soft clouds.
    dice d{std::uint32_t(bottom)};
    // The clouds are seeded from the height, so two scenes with the same bottom get the same six
    // clouds. They stay in the upper 35 percent: for a bottom of 440 the centres lie between y 30
    // and 154.
    for (int i = 0; i < 6; ++i) {
        const QPointF q(d.range(60, 1540), d.range(30, bottom * 0.35));
        // Four overlapping puffs make a cloud, at offsets -50, -16, 18 and 52. The second and
        // fourth sit 10 pixels higher and are taller, which gives the uneven upper edge.
        for (int k = 0; k < 4; ++k)
            c.fill(ellipse_path(q + QPointF(k * 34 - 50, (k % 2) * -10), 46 - k * 4, 20 + (k % 2) * 6),
                   alpha(Qt::white, 0.55));
    }
}

// Builds a row of houses as one closed outline, from left to right. low and high bound the wall
// height; about half of the houses get a pointed roof 20 to 40 pixels above that. Everything
// random comes from seed, so a scene keeps its silhouette.
void skyline(canvas &c, double base, QColor colour, int seed, double low = 60, double high = 160) {
    dice d(seed);
    QPainterPath roofs(QPointF(0, base));
    double x = 0;
    while (x < 1600) {
        const double w = d.range(50, 120), h = d.range(low, high);
        roofs.lineTo(x, base - h);
        if (d.next() < 0.5) {
            roofs.lineTo(x + w / 2, base - h - d.range(20, 40));
            roofs.lineTo(x + w, base - h);
        } else {
            roofs.lineTo(x + w, base - h);
        }
        x += w;
    }
    // The last house may end beyond x 1600. The closing edge then slants back outside the picture,
    // so nothing of it shows.
    roofs.lineTo(1600, base);
    roofs.closeSubpath();
    // Starts 40 above high because a pointed roof can add that much to the tallest wall.
    c.fill(roofs, vertical(base - high - 40, base, {lighter(colour, 0.1), colour}), kind::sky);
    // Windows are thrown over the whole strip without regard to the houses; the clip removes those
    // that would hang in the sky between them.
    c.save();
    c.clip(roofs);
    for (int i = 0; i < 70; ++i)
        c.fill(rect_path(QRectF(d.range(0, 1600), d.range(base - high, base - 10), 6, 9)),
               alpha(lighter(colour, 0.35), 0.7));
    c.restore();
}

// Draws a ridge from arcs 200 pixels wide. An arc ends at most 0.7 of height above base and its
// control point lies at most 1.2 above, so the curve tops out at 0.35 + 0.6 = 0.95 of height: with
// height 120 it stays within 114 pixels.
void hills(canvas &c, double base, double height, QColor colour, int seed) {
    dice d(seed);
    QPainterPath p(QPointF(0, base));
    // The loop includes 1600, so the last arc ends at 1800 and the line back to the base runs
    // outside the picture.
    for (double x = 0; x <= 1600; x += 200)
        p.quadTo(QPointF(x + 100, base - height * d.range(0.6, 1.2)),
                 QPointF(x + 200, base - height * d.range(0.3, 0.7)));
    p.lineTo(1600, base);
    p.closeSubpath();
    c.fill(p, vertical(base - height, base, {lighter(colour, 0.15), colour}), kind::sky);
}

// Crowns with radii of 34 to 56 follow at steps of 40 to 70 and so merge into a band. Starting at
// -20 and ending near 1640 keeps the picture's edges covered. A crown of radius 50 is centred 40
// above base and reaches 5 below it.
void tree_line(canvas &c, double base, QColor colour, int seed) {
    dice d(seed);
    for (double x = -20; x < 1640; x += d.range(40, 70)) {
        const double r = d.range(34, 56);
        c.fill(ellipse_path(QPointF(x, base - r * 0.8), r, r * 0.9),
               radial(QPointF(x - r * 0.3, base - r * 1.2), r * 1.6,
                      {lighter(colour, 0.18), colour, darker(colour, 0.2)}),
               kind::sky);
    }
}

// A strip of kerb stones along the lower edge of open ground.
void kerb(canvas &c, double y, double x0, double x1, QColor stone) {
    c.shape(rect_path(QRectF(x0, y, x1 - x0, 12)),
            vertical(y, y + 12, {lighter(stone, 0.15), darker(stone, 0.15)}), kind::wall, 1.6);
    // Starts one stone in, so the left end gets no joint of its own.
    for (double x = x0 + 40; x < x1; x += 40)
        c.line(QPointF(x, y), QPointF(x, y + 12), QPen(darker(stone, 0.3), 1.2), kind::wall);
}

// The paved platform a bus stop stands on.
void stop_site(canvas &c, const QRectF &site) {
    pave(c, rect_path(site, 6), paving::slabs, QColor(0xb8, 0xb4, 0xaa), int(site.x()), kind::wall);
    c.stroke(rect_path(site, 6), QPen(QColor(0x8a, 0x84, 0x78), 5), kind::wall);
    c.stroke(rect_path(site, 6), QPen(INK, 1.6));
    // The yellow line lies 6 pixels inside the lower edge, where passengers face the road or the
    // quay.
    c.line(site.bottomLeft() + QPointF(8, -6), site.bottomRight() + QPointF(-8, -6),
           QPen(QColor(0xe3, 0xb5, 0x2c), 4), kind::wall);
}

void road(canvas &c, double top, double bottom) {
    c.fill(QRectF(0, top, 1600, bottom - top),
           vertical(top, bottom, {QColor(0x6b, 0x6a, 0x66), QColor(0x55, 0x54, 0x52)}), kind::road);
    // The dashes run 8 pixels below the true middle: a road from 792 to 900 has its middle at 846
    // and its line at 854. A dash of 60 is followed by a gap of 50.
    const double mid = (top + bottom) / 2 + 8;
    for (double x = 20; x < 1600; x += 110)
        c.fill(rect_path(QRectF(x, mid - 3, 60, 6), 2), QColor(0xee, 0xe6, 0xcf));
    c.fill(QRectF(0, top, 1600, 6), alpha(Qt::black, 0.2));
}

// A runner that leaves the door along the step and turns down to the door point, clear of the
// fenced area beside it.
void corner_runner(canvas &c, QPointF from_top, QPointF door_point, const QRectF &fenced, QColor colour,
                   QColor border) {
    // The runner is an L of two strips: 32 pixels wide going down, 16 high going across. It
    // expects the door to lie to the right of the door point, since the upper strip reaches from
    // the left edge of the lower one to door_right.
    const double half = 16, bottom = door_point.y() + 12;
    // Slides the lower strip left instead of letting it touch the fence. With a door point at x
    // 300 and the fence at 310, the right edge becomes min(316, 307) = 307 and the left edge 275.
    const double x1 = std::min(door_point.x() + half, fenced.left() - 3), x0 = x1 - 2 * half;
    // The upper strip must end above the fence by 3 pixels and at most 2 below the foot of the
    // steps. For steps ending at 438 and a fence further down it covers y 424 to 440, so it lies
    // mainly on the step.
    const double turn = std::min(from_top.y() + 2, fenced.top() - 3), top = turn - 16;
    const double door_right = from_top.x() + 22;
    const QPainterPath runner = polygon_path(
        {{x0, top}, {door_right, top}, {door_right, turn}, {x1, turn}, {x1, bottom}, {x0, bottom}});
    c.fill(runner.translated(2, 2), alpha(Qt::black, 0.18));
    c.shape(runner, border, kind::door, 1.8);
    // Inset by 4 or 5 pixels from the outline, which leaves the border colour showing all round.
    c.fill(polygon_path({{x0 + 5, top + 4},
                         {door_right - 5, top + 4},
                         {door_right - 5, turn - 4},
                         {x1 - 5, turn - 4},
                         {x1 - 5, bottom - 4},
                         {x0 + 5, bottom - 4}}),
           colour, kind::door);
}

// Called last in each scene: the ground must already be painted, and step and door_x must be set
// for the indoor venues. Three cases follow: a round plaque for an outdoor venue, a slab for a bus
// stop, a runner for a shop.
void mats(scene &s) {
    // Indoor venues: a runner from the steps to the door point. Outdoor venues: a flat stop slab.
    for (int i = 0; i < s.venues.size(); ++i) {
        const auto &v = s.venues[i];
        if (content::outdoor(v.id)) {
            const QColor colour = content::stop(v.id) ? MAT_GOLD : MAT_GREEN;
            if (!content::stop(v.id)) {
                // A round stone plaque set into the lawn.
                s.c.fill(ellipse_path(v.door + QPointF(2, 3), 22, 13), alpha(Qt::black, 0.2));
                s.c.shape(ellipse_path(v.door, 22, 13),
                          vertical(v.door.y() - 13, v.door.y() + 13,
                                   {QColor(0xe4, 0xdc, 0xc8), QColor(0xb0, 0xa6, 0x90)}),
                          kind::door, 1.8);
                s.c.shape(ellipse_path(v.door, 12, 7), colour, kind::door, 1.2);
                continue;
            }
            // Only bus stops get here, because the plaque branch leaves the iteration before.
            door_mat(s.c, v.door, 46, 26, colour, darker(colour, 0.35));
            // The dots stand at 7 and 14 pixels on both sides of the middle, in two rows, which
            // makes eight; the middle column is left out.
            if (content::stop(v.id)) {
                // Tactile dots of a stop slab.
                for (int k = -2; k <= 2; ++k)
                    for (int j : {-1, 1})
                        if (k != 0)
                            s.c.fill(ellipse_path(v.door + QPointF(k * 7, j * 5), 1.8, 1.8),
                                     darker(colour, 0.25));
            }
        } else {
            // The ground a straight runner would cover, half of its 44 pixels to each side and 12
            // past the door point. It is normalised first because the door point may lie left of
            // the leaf: leaf 500 and point 480 give x 458 to 522.
            const QPointF top(s.door_x[i], s.step[i]);
            const QRectF straight = QRectF(top, v.door).normalized().adjusted(-22, 0, 22, 12);
            if (s.chapter == 1 && straight.intersects(town_map::GARDEN)) {
                // Straight down it would cross the garden's fenced corner, which nobody walks on:
                // along the step first, then down beside the fence.
                corner_runner(s.c, top, v.door, town_map::GARDEN, MAT_RED, QColor(0xd9, 0xb3, 0x6a));
            } else {
                door_runner(s.c, top, v.door, 44, MAT_RED, QColor(0xd9, 0xb3, 0x6a));
            }
        }
    }
}

// Lamps and planters wherever they cover no open ground.
void street_props(scene &s, const QList<QPointF> &lamps, const QList<QRectF> &planters, QColor flowers) {
    // The positions given are wishes: a lamp whose box would cover a free cell centre is left out
    // without a message. The box runs from 150 above the foot to 2 below it, so a lamp at (1018,
    // 430) claims x 1002 to 1034 and y 280 to 432.
    for (QPointF p : lamps)
        if (s.clear(QRectF(p.x() - 16, p.y() - 150, 32, 152))) lamp(s.c, p);
    // The test box is larger than the planter, for the flowers: 30 percent more on both sides and
    // 130 percent of its height above. A planter of 90 by 40 at (20, 600) is tested as x -7 to 137
    // and y 548 to 640.
    for (const QRectF &r : planters)
        if (s.clear(r.adjusted(-r.width() * 0.3, -r.height() * 1.3, r.width() * 0.3, 0)))
            planter(s.c, r, flowers);
}

// The three shops of a chapter on their footprints; their steps reach down to ground(i).
template <typename F> void shops(scene &s, const facade (&styles)[3], F ground) {
    // styles[i] belongs to venues[i], so the facades must be listed in the order of the chapter's
    // venues.
    for (int i = 0; i < 3; ++i) {
        s.step[i] = ground(i);
        // building returns the rectangle of the door leaf. Its middle can differ from the venue's
        // door point, and mats needs both ends to lead the runner from one to the other.
        s.door_x[i] = building(s.c, s.venues[i].rect, s.venues[i].door, styles[i], s.step[i]).center().x();
    }
}

// ---- chapter 1: the plane-tree square --------------------------------------------------------

void street(scene &s) {
    // Painted from back to front, with no depth test: sky, far houses, trees, hedge, paving,
    // shops, garden, road, stop. A step moved up would be covered by what now comes after it.
    canvas &c = s.c;
    sky(c, 440, QColor(0x8e, 0xc6, 0xe0), QColor(0xf4, 0xe6, 0xc8));
    skyline(c, 440, QColor(0xb9, 0xb4, 0xc4), 11, 200, 300);
    // The trees at the two edges get a crown of 72; those at 585 and 1030 get 44.
    for (double x : {70.0, 585.0, 1030.0, 1535.0})
        plane_tree(c, QPointF(x, 432), x < 100 || x > 1500 ? 72 : 44, int(x));
    hedge(c, QRectF(0, 418, 1600, 22));
    // Paves the map's own rectangle, so the visible square follows the map if that changes.
    pave(c, rect_path(town_map::WALKABLE), paving::cobbles, QColor(0xd6, 0xc4, 0xa4), 1);
    // The fields are given by position, so this list must follow the declaration of facade, with
    // the sign last. The other shops copy it and change what differs; each copy must set its own
    // sign, or it would carry the name of the first shop.
    const facade market{QColor(0xe9, 0xc7, 0x8f),
                        QColor(0xf7, 0xef, 0xdc),
                        QColor(0xb5, 0x55, 0x3a),
                        QColor(0x3f, 0x8a, 0x4e),
                        QColor(0xf4, 0xec, 0xd6),
                        QColor(0x2f, 0x5d, 0x3c),
                        QColor(0xf6, 0xe7, 0xb8),
                        QColor(0x6a, 0x3f, 0x2a),
                        QColor(0x9c, 0xc3, 0xcf),
                        facade::tiles,
                        1,
                        true,
                        false,
                        s.name(0)};
    facade cafe = market;
    cafe.wall = QColor(0xc9, 0x6f, 0x55);
    cafe.roof = QColor(0x5a, 0x4c, 0x5e);
    cafe.awning_a = QColor(0x27, 0x4c, 0x6e);
    cafe.board = QColor(0x27, 0x4c, 0x6e);
    cafe.roof_style = facade::mansard;
    cafe.sign = s.name(1);
    facade salon = market;
    salon.wall = QColor(0xd8, 0xc6, 0xe0);
    salon.roof = QColor(0x6b, 0x5b, 0x7b);
    salon.awning_a = QColor(0xc9, 0x5f, 0x8a);
    salon.board = QColor(0x7b, 0x4a, 0x79);
    salon.roof_style = facade::gable;
    salon.sign = s.name(2);
    const facade styles[3] = {market, cafe, salon};
    shops(s, styles, [](int) { return 438.0; });
    // Planted edges of the square.
    for (double x : {0.0, 1520.0}) {
        // The left bed is 120 wide and the right one 80, filling x 0 to 120 and 1520 to 1600.
        hedge(c, QRectF(x, 440, x < 100 ? 120 : 80, 340));
        const double bx = x < 100 ? 50 : 1566;
        bush(c, QPointF(bx, 560), 30, 28, QColor(0x5a, 0x8a, 0x3c), kind::wall, int(x),
             QColor(0xf2, 0xd0, 0x5a));
        bush(c, QPointF(bx, 700), 30, 28, QColor(0x5a, 0x8a, 0x3c), kind::wall, int(x) + 3,
             QColor(0xe2, 0x6a, 0x6a));
    }
    // The community garden patch.
    const QRectF g = town_map::GARDEN;
    c.fill(g, QColor(0x8a, 0x6a, 0x46), kind::bed);
    // Inset by 6 pixels, so the earth colour below remains as a rim along the fence.
    pave(c, rect_path(g.adjusted(6, 6, -6, -6)), paving::gravel, QColor(0xb8, 0xa2, 0x7c), 7, kind::bed);
    dice d(5);
    const QColor crops[] = {QColor(0x5e, 0x9a, 0x3c), QColor(0x4f, 0x86, 0x36), QColor(0x74, 0xa8, 0x48)};
    const QColor blooms[] = {QColor(0xe8, 0x4f, 0x4f), QColor(0xf2, 0xc8, 0x3a), QColor(0xf0, 0xf0, 0xf0),
                             QColor(0xc0, 0x6a, 0xc8)};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // Nine beds of 104 by 46 at steps of 122 and 66. The last one ends 370 pixels from the
            // garden's left edge and 208 from its top, so a smaller garden would push beds over
            // the fence.
            const QRectF bed(g.left() + 22 + col * 122, g.top() + 30 + row * 66, 104, 46);
            c.shape(rect_path(bed, 4), QColor(0x7a, 0x4e, 0x30), kind::bed, 2);
            c.fill(rect_path(bed.adjusted(5, 5, -5, -5), 3), QColor(0x5b, 0x3c, 0x28), kind::bed);
            // Six plants fill a bed, 15.5 apart. Beds where row plus column is odd bloom, four of
            // the nine; the others pass a transparent flower colour, so they show leaves alone.
            for (int k = 0; k < 6; ++k)
                bush(c, QPointF(bed.left() + 14 + k * 15.5, bed.center().y() - 2), 9, 10,
                     crops[(row + k) % 3], kind::bed, row * 10 + col * 3 + k,
                     (row + col) % 2 ? blooms[(row * 3 + col + k) % 4] : QColor(Qt::transparent));
        }
    const QColor wood(0xf1, 0xe6, 0xcf);
    // Pickets go along the front and the two sides. The back has none and is marked only by the
    // outline drawn after them.
    for (double x = g.left() + 2; x <= g.right() - 2; x += 19.4)
        c.line(QPointF(x, g.bottom() - 2), QPointF(x, g.bottom() - 26), QPen(wood, 5), kind::wall);
    for (double y = g.top() + 12; y <= g.bottom() - 2; y += 20) {
        c.line(QPointF(g.left() + 3, y), QPointF(g.left() + 3, y - 18), QPen(wood, 5), kind::wall);
        c.line(QPointF(g.right() - 3, y), QPointF(g.right() - 3, y - 18), QPen(wood, 5), kind::wall);
    }
    c.line(QPointF(g.left() + 2, g.bottom() - 18), QPointF(g.right() - 2, g.bottom() - 18), QPen(wood, 3.5),
           kind::wall);
    c.stroke(rect_path(g.adjusted(2, 2, -2, -2)), QPen(darker(wood, 0.35), 2.2), kind::wall);
    // Ends 28 above the garden's lower edge while the front pickets reach up to 26, so the board
    // stands just clear of them.
    sign_board(c, QRectF(g.center().x() - 90, g.bottom() - 58, 180, 30), QStringLiteral("Mahalle Bahçesi"),
               QColor(0x5a, 0x7a, 0x3a), QColor(0xfb, 0xf4, 0xe4), kind::wall);
    // Bus stop with its shelter, and the road the bus takes.
    kerb(c, 780, 0, 1600, QColor(0xb8, 0xb0, 0xa0));
    // The kerb is 12 high and starts at 780, so the road joins it at 792.
    road(c, 792, 900);
    // shops has dealt with venues 0 to 2; the fourth is the bus stop and is painted here.
    const QRectF stop = s.venues[3].rect;
    stop_site(c, stop);
    // Begins 76 pixels into the site, which leaves the pole at 36 free with its own sign.
    stop_shelter(c, QRectF(stop.left() + 76, stop.top() + 10, stop.width() - 86, stop.height() - 16),
                 s.name(3), QColor(0x2c, 0x4a, 0x8c));
    stop_pole(c, QPointF(stop.left() + 36, stop.bottom() - 8), s.name(3));
    street_props(s, {{120 - 10, 430}, {1018, 430}, {1520 + 12, 430}}, {}, QColor());
    mats(s);
}

// ---- chapter 2: the riverside lane ----------------------------------------------------------

double bank_y(double x) {
    // The river bank is a straight slope from y 510 at the left edge to 742 at the right; at the
    // lane's ends, x 120 and 1520, it is 527.4 and 730.4. Lane, water, stones and joints all take
    // it from here, so they stay together. It has to agree with the bank of the walking grid.
    return 510 + 0.145 * x;
}

void riverside(scene &s) {
    canvas &c = s.c;
    sky(c, 440, QColor(0x9a, 0xcd, 0xe4), QColor(0xf6, 0xea, 0xcc));
    hills(c, 420, 120, QColor(0x9f, 0xb8, 0x8a), 21);
    tree_line(c, 440, QColor(0x6e, 0x96, 0x58), 22);
    hedge(c, QRectF(0, 420, 1600, 20));
    // The lower edge follows the bank, so the lane widens from about 87 pixels at the left to
    // about 290 at the right.
    QPainterPath lane = polygon_path({{120, 440}, {1520, 440}, {1520, bank_y(1520)}, {120, bank_y(120)}});
    pave(c, lane, paving::slabs, QColor(0xcf, 0xc3, 0xa8), 2);
    // Left end of the lane: a willow over the water.
    c.fill(QRectF(0, 440, 120, 90), QColor(0x6d, 0x94, 0x4e), kind::wall);
    // Water fills everything below the bank across the full width, and the row of stones is
    // painted after it to hide the bare edge.
    const QPainterPath river = polygon_path({{0, bank_y(0)}, {1600, bank_y(1600)}, {1600, 900}, {0, 900}});
    water(c, river, QColor(0x2f, 0x6f, 0x86), QColor(0x7e, 0xb8, 0xc4), 23);
    // Embankment stones just below the bank line.
    QPainterPath edge = polygon_path(
        {{0, bank_y(0) + 0.5}, {1600, bank_y(1600) + 0.5}, {1600, bank_y(1600) + 16}, {0, bank_y(0) + 16}});
    c.fill(edge, QColor(0xa8, 0x9c, 0x86), kind::wall);
    for (double x = 0; x < 1600; x += 36)
        c.line(QPointF(x, bank_y(x) + 1), QPointF(x + 4, bank_y(x) + 16), QPen(QColor(0x7b, 0x70, 0x5e), 1.4),
               kind::wall);
    c.line(QPointF(0, bank_y(0) + 16), QPointF(1600, bank_y(1600) + 16), QPen(INK, 2), kind::wall);
    // Ducks and a rowing boat on the river.
    for (QPointF q : {QPointF(420, 700), QPointF(460, 716), QPointF(1100, 820)}) {
        // q is the middle of the body. The head sits 11 to the left and 9 above, with the beak
        // further left, so these ducks swim to the left.
        c.shape(ellipse_path(q, 14, 8), QColor(0xf6, 0xf0, 0xe0), kind::water, 1.6);
        c.shape(ellipse_path(q + QPointF(-11, -9), 6, 6), QColor(0x2f, 0x6a, 0x3a), kind::water, 1.4);
        c.fill(polygon_path({q + QPointF(-17, -9), q + QPointF(-24, -7), q + QPointF(-17, -6)}),
               QColor(0xe8, 0xa0, 0x30));
    }
    c.shape(polygon_path({{700, 800}, {860, 800}, {840, 826}, {720, 826}}),
            vertical(800, 826, {QColor(0xc2, 0x6b, 0x3c), QColor(0x8a, 0x44, 0x28)}), kind::water, 2.2);
    c.line(QPointF(730, 806), QPointF(660, 836), QPen(QColor(0x8a, 0x62, 0x40), 4), kind::water);
    const facade bakery{QColor(0xf0, 0xd9, 0xae),
                        QColor(0xf8, 0xf1, 0xe2),
                        QColor(0xa8, 0x4b, 0x34),
                        QColor(0xc2, 0x5b, 0x34),
                        QColor(0xf6, 0xe8, 0xd0),
                        QColor(0x7a, 0x3e, 0x22),
                        QColor(0xf8, 0xe4, 0xb0),
                        QColor(0x6d, 0x3e, 0x2a),
                        QColor(0x9c, 0xc3, 0xcf),
                        facade::tiles,
                        1,
                        true,
                        false,
                        s.name(0)};
    facade bookshop = bakery;
    bookshop.wall = QColor(0x7f, 0x9c, 0x9a);
    bookshop.roof = QColor(0x4d, 0x55, 0x66);
    bookshop.roof_style = facade::mansard;
    bookshop.awning_a = QColor(0x2e, 0x4f, 0x5f);
    bookshop.board = QColor(0x23, 0x3f, 0x4c);
    bookshop.sign = s.name(1);
    facade florist = bakery;
    florist.wall = QColor(0xf2, 0xc4, 0xc0);
    florist.awning_a = QColor(0x6a, 0x9a, 0x4a);
    florist.board = QColor(0x4f, 0x7a, 0x3a);
    florist.roof_style = facade::gable;
    florist.sign = s.name(2);
    const facade styles[3] = {bakery, bookshop, florist};
    shops(s, styles, [](int) { return 438.0; });
    // Flower buckets outside the florist stand on the planted edge, not the lane.
    bush(c, QPointF(52, 482), 38, 28, QColor(0x5a, 0x8a, 0x3c), kind::wall, 3, QColor(0xf4, 0xd0, 0x4a));
    // The station: a small hall with a platform canopy, ending inside the picture, and the stop's
    // pole beside the canopy rather than in front of its name.
    const QRectF st = s.venues[3].rect;
    stop_site(c, st);
    // Leaves 74 pixels on the left for the pole and 30 of platform in front of the hall. The order
    // matters: platform, hall, clock, then the canopy across the hall's lower part, then the pole.
    const QRectF hall(st.left() + 74, st.top(), st.width() - 88, st.height() - 30);
    c.shape(rect_path(hall),
            vertical(hall.top(), hall.bottom(), {QColor(0xb9, 0x6a, 0x4a), QColor(0x93, 0x4f, 0x36)}),
            kind::building, 2.4);
    for (double y = hall.top() + 10; y < hall.bottom(); y += 12)
        c.line(QPointF(hall.left(), y), QPointF(hall.right(), y),
               QPen(alpha(QColor(0x6a, 0x36, 0x24), 0.4), 1));
    // The clock's lower rim is 62 below the hall's top and the canopy begins at 70, so the face
    // stays uncovered.
    c.shape(ellipse_path(QPointF(hall.center().x() + 20, hall.top() + 40), 22, 22), QColor(0xf8, 0xf1, 0xe2),
            kind::building, 2);
    c.line(QPointF(hall.center().x() + 20, hall.top() + 40), QPointF(hall.center().x() + 20, hall.top() + 26),
           QPen(INK, 2.5));
    c.line(QPointF(hall.center().x() + 20, hall.top() + 40), QPointF(hall.center().x() + 30, hall.top() + 44),
           QPen(INK, 2.5));
    stop_shelter(c, QRectF(st.left() + 68, st.top() + 70, st.width() - 78, st.height() - 76), s.name(3),
                 QColor(0x2c, 0x4a, 0x8c));
    stop_pole(c, QPointF(st.left() + 34, st.bottom() - 6), s.name(3));
    street_props(s, {{100, 436}, {620, 436}, {992, 436}, {1352, 436}}, {}, QColor());
    mats(s);
}

// ---- chapter 3: the wooded garden quarter ---------------------------------------------------

void forest_floor(canvas &c, const QRectF &area, int seed) {
    c.fill(area, vertical(area.top(), area.bottom(), {QColor(0x6f, 0x93, 0x4c), QColor(0x4e, 0x74, 0x3a)}),
           kind::bed);
    dice d(seed);
    c.save();
    c.clip(area);
    // One blade of grass for 300 square pixels: an area of 1600 by 600 gets 3200. Blades point up
    // to 9 pixels upward, so without the clip those at the upper edge would stick out of the
    // floor.
    for (int i = 0; i < int(area.width() * area.height() / 300); ++i) {
        const QPointF q(d.range(area.left(), area.right()), d.range(area.top(), area.bottom()));
        c.line(q, q + QPointF(d.range(-3, 3), -d.range(4, 9)),
               QPen(alpha(d.next() < 0.5 ? QColor(0x9c, 0xc0, 0x66) : QColor(0x36, 0x58, 0x2c), 0.8), 1.5));
    }
    c.restore();
}

void oakwood(scene &s) {
    canvas &c = s.c;
    sky(c, 300, QColor(0x9a, 0xc8, 0xdc), QColor(0xe8, 0xe8, 0xc8));
    tree_line(c, 330, QColor(0x4f, 0x7c, 0x46), 31);
    forest_floor(c, QRectF(0, 300, 1600, 600), 32);
    for (double x : {40.0, 250.0, 760.0, 1160.0, 1580.0}) {
        if (x < 100) continue;
        // The remainder staggers the feet a little: the trees at 250 and 760 stand at y 310, those
        // at 1160 and 1580 at 320.
        tree(c, QPointF(x, 300 + (int(x) % 3) * 10), 60, QColor(0x4d, 0x7e, 0x3c), kind::prop, int(x));
    }
    // The clearing and the path are united into one shape before paving, so the outline drawn
    // afterwards follows the outer edge and leaves no seam where they overlap.
    const QPainterPath floor = rect_path(QRectF(200, 520, 1125, 270)).united([] {
        QPainterPath p;
        p.addPolygon(town_map::oakwood_path());
        p.closeSubpath();
        return p;
    }());
    pave(c, floor, paving::gravel, QColor(0xd4, 0xbd, 0x8e), 33);
    c.stroke(floor, QPen(QColor(0x8e, 0x78, 0x52), 2));
    const facade museum{QColor(0xe6, 0xdd, 0xc8),
                        QColor(0xf6, 0xf2, 0xe6),
                        QColor(0x6f, 0x7b, 0x80),
                        QColor(0x7a, 0x4a, 0x3a),
                        QColor(0xe6, 0xdd, 0xc8),
                        QColor(0x3d, 0x45, 0x52),
                        QColor(0xf0, 0xe0, 0xb0),
                        QColor(0x4a, 0x34, 0x28),
                        QColor(0x9c, 0xc3, 0xcf),
                        facade::gable,
                        2,
                        false,
                        false,
                        s.name(0)};
    // The museum has no awning, so it is switched on here together with its two colours. The cycle
    // shop is copied from this facade, not from the museum, and thereby inherits the awning and
    // the single upper floor.
    facade post = museum;
    post.wall = QColor(0xf1, 0xd0, 0x6a);
    post.roof = QColor(0x9a, 0x4a, 0x36);
    post.roof_style = facade::tiles;
    post.board = QColor(0xc8, 0x32, 0x32);
    post.awning = true;
    post.awning_a = QColor(0xc8, 0x32, 0x32);
    post.awning_b = QColor(0xf6, 0xe8, 0xd0);
    post.upper_floors = 1;
    post.sign = s.name(1);
    facade cycle = post;
    cycle.wall = QColor(0x8f, 0xb0, 0x7c);
    cycle.roof = QColor(0x5a, 0x4a, 0x3e);
    cycle.board = QColor(0x2f, 0x5a, 0x3a);
    cycle.awning_a = QColor(0xe0, 0x9a, 0x2a);
    cycle.timber = true;
    cycle.sign = s.name(2);
    const facade styles[3] = {museum, post, cycle};
    // Here the steps follow each footprint and end 12 below it, unlike the street and the
    // riverside, where one line serves all three shops.
    shops(s, styles, [&](int i) { return s.venues[i].rect.bottom() + 12; });
    // Pilasters between the museum's upper windows.
    const QRectF m = s.venues[0].rect;
    // The number of columns depends on the width, with two as the least: a front of 380 gives 4
    // columns and therefore 5 pilasters, 95 apart, including one on both corners.
    const int cols = std::max(2, int(m.width() / 95));
    for (int i = 0; i <= cols; ++i) {
        const double x = m.left() + i * m.width() / cols;
        c.shape(rect_path(QRectF(x - 7, m.top() + 92, 14, 134)),
                horizontal(x - 7, x + 7, {QColor(0xfb, 0xf8, 0xee), QColor(0xc8, 0xbe, 0xaa)}),
                kind::building, 1.6);
    }
    // The garden gate at the top of the path.
    const QRectF gr = town_map::gate_rect(3);
    const double gate_bottom = 404;
    // The hedges reach 20 pixels into the gate's rectangle and the posts are painted over their
    // ends, so no gap opens beside the posts.
    hedge(c, QRectF(0, 330, gr.left() + 20, 74));
    hedge(c, QRectF(gr.right() - 20, 330, 80, 74));
    for (double x : {gr.left() + 8, gr.right() - 30}) {
        c.shape(rect_path(QRectF(x, gr.top() + 30, 22, gate_bottom - gr.top() - 30)),
                horizontal(x, x + 22, {QColor(0xd8, 0xcc, 0xb4), QColor(0xa0, 0x94, 0x7c)}), kind::wall, 2);
        c.shape(ellipse_path(QPointF(x + 11, gr.top() + 24), 13, 10), QColor(0xc8, 0xbc, 0xa4), kind::wall,
                2);
    }
    QPainterPath arch;
    arch.moveTo(gr.left() + 30, gr.top() + 60);
    arch.quadTo(QPointF(gr.center().x(), gr.top() + 10), QPointF(gr.right() - 30, gr.top() + 60));
    c.stroke(arch, QPen(QColor(0x2e, 0x3b, 0x38), 5), kind::wall);
    // Bars stop short of the posts on both sides. The two cross rails are drawn after them and
    // hold them together, and the board comes last so that arch and bars do not cut through the
    // name.
    for (double x = gr.left() + 36; x < gr.right() - 34; x += 10)
        c.line(QPointF(x, gr.top() + 70), QPointF(x, gate_bottom), QPen(QColor(0x2e, 0x3b, 0x38), 3),
               kind::wall);
    c.line(QPointF(gr.left() + 30, gr.top() + 90), QPointF(gr.right() - 30, gr.top() + 90),
           QPen(QColor(0x2e, 0x3b, 0x38), 4), kind::wall);
    c.line(QPointF(gr.left() + 30, gate_bottom - 16), QPointF(gr.right() - 30, gate_bottom - 16),
           QPen(QColor(0x2e, 0x3b, 0x38), 4), kind::wall);
    sign_board(c, QRectF(gr.left() + 14, gr.top() + 34, gr.width() - 28, 24),
               QStringLiteral("Botanik Bahçesi"), QColor(0x2f, 0x5a, 0x3a), QColor(0xf6, 0xea, 0xc0),
               kind::wall);
    // Ferns and trees of the wood, on solid ground only.
    dice d(34);
    // Sixty tries, not sixty ferns: a place that decor_ok refuses stays empty. A refused try has
    // used its dice rolls all the same, so moving a venue adds or removes ferns without shifting
    // the others.
    for (int i = 0; i < 60; ++i) {
        const QPointF q(d.range(0, 1600), d.range(520, 900));
        // The box must be asked for with the same centre and size as the bush that follows, or the
        // test would guard the wrong ground.
        if (s.decor_ok(bush_box(q - QPointF(0, 8), 24, 14)))
            bush(c, q - QPointF(0, 8), 24, 14, QColor(0x4e, 0x80, 0x3c), kind::bed, i,
                 i % 3 ? QColor(Qt::transparent) : QColor(0xf0, 0xe8, 0xf0));
    }
    for (QPointF q : {QPointF(60, 640), QPointF(120, 860), QPointF(420, 880), QPointF(980, 890),
                      QPointF(1560, 880), QPointF(1320, 880)})
        if (s.decor_ok(QRectF(q.x() - 60, q.y() - 170, 120, 172)))
            tree(c, q, 56, QColor(0x4a, 0x7a, 0x3a), kind::prop, int(q.x()));
    // The box is 132 high for a pine of 130, from the foot upward with 2 to spare.
    for (QPointF q : {QPointF(40, 520), QPointF(1590, 540), QPointF(60, 800), QPointF(700, 890)})
        if (s.decor_ok(QRectF(q.x() - 40, q.y() - 130, 80, 132))) pine(c, q, 130, int(q.y()));
    // Bus stop of the garden quarter: a wooden shelter.
    const QRectF gs = s.venues[3].rect;
    stop_site(c, gs);
    stop_shelter(c, QRectF(gs.left() + 30, gs.top() + 20, gs.width() - 40, gs.height() - 40), s.name(3),
                 QColor(0x6a, 0x4a, 0x30));
    stop_pole(c, QPointF(gs.left() + 36, gs.bottom() - 30), s.name(3));
    street_props(s, {{760, 515}, {1170, 516}}, {}, QColor());
    mats(s);
}

// ---- chapter 4: the botanical garden --------------------------------------------------------

QPainterPath park_floor_path() {
    // The open lawn: three overlapping rectangles joined, then the rose bed, the barrier and the
    // pond's surroundings cut out. The ellipse at (550, 420) and the rectangle at (1010, 365) are
    // written out again in botanical, where the bed and the pond are painted; both places have to
    // change together.
    QPainterPath lawns = rect_path(QRectF(180, 365, 880, 420))
                             .united(rect_path(QRectF(700, 650, 400, 240)))
                             .united(rect_path(QRectF(1020, 650, 470, 170)));
    QPainterPath barrier;
    barrier.addPolygon(town_map::park_barrier_polygon());
    barrier.closeSubpath();
    return lawns.subtracted(ellipse_path(QPointF(550, 420), 220, 75))
        .subtracted(barrier)
        .subtracted(rect_path(QRectF(1010, 365, 590, 275)));
}

// size is the height of the trunk, and the fronds scale with it. seed varies their angles
// slightly, so two palms do not look alike.
void palm(canvas &c, QPointF base, double size, int seed) {
    dice d(seed);
    c.shape(polygon_path({base + QPointF(-6, 0), base + QPointF(-3, -size), base + QPointF(3, -size),
                          base + QPointF(6, 0)}),
            QColor(0x8a, 0x6a, 0x44), kind::building, 1.6);
    const QPointF top = base - QPointF(0, size);
    for (int i = 0; i < 7; ++i) {
        // Seven fronds spread from left over the top to right in steps of 30 degrees, give or take
        // 0.1 radian.
        const double a = -M_PI + i * M_PI / 6 + d.range(-0.1, 0.1);
        // The added quarter of size lets the fronds droop. For size 130 the outer tips end about
        // 97 to the side and 32 below the crown, while the middle one rises only 26 above it.
        const QPointF tip = top + QPointF(std::cos(a) * size * 0.75, std::sin(a) * size * 0.45 + size * 0.25);
        QPainterPath leaf(top);
        // Out and back along two curves with different bends; the difference between 0.25 and 0.05
        // of size is the thickness of the leaf.
        leaf.quadTo(top + (tip - top) * 0.5 + QPointF(0, -size * 0.25), tip);
        leaf.quadTo(top + (tip - top) * 0.5 + QPointF(0, -size * 0.05), top);
        c.shape(leaf, QColor(0x3e, 0x8a, 0x3e), kind::building, 1.4);
        c.line(top, tip, QPen(QColor(0x2a, 0x60, 0x2a), 1.2));
    }
}

// The kind is a parameter because the same flower is painted both as part of the bed and as an
// object that can be inspected.
void rose(canvas &c, QPointF q, double r, QColor colour, kind k) {
    c.shape(
        ellipse_path(q, r, r * 0.9),
        radial(q - QPointF(r * 0.3, r * 0.3), r * 1.4, {lighter(colour, 0.3), colour, darker(colour, 0.3)}),
        k, 1.2);
    QPainterPath swirl(q + QPointF(-r * 0.5, 0));
    swirl.quadTo(q + QPointF(0, -r * 0.7), q + QPointF(r * 0.45, 0));
    swirl.quadTo(q + QPointF(0, r * 0.5), q + QPointF(-r * 0.2, 0));
    c.stroke(swirl, QPen(darker(colour, 0.4), 1.2));
}

void botanical(scene &s) {
    canvas &c = s.c;
    // Greens the whole picture as bed first. The lawn is laid over it afterwards, so any spot
    // outside the lawn's path that no later shape covers remains planting.
    c.fill(QRectF(0, 0, 1600, 900), vertical(0, 900, {QColor(0x5c, 0x86, 0x40), QColor(0x4a, 0x74, 0x36)}),
           kind::bed);
    sky(c, 120, QColor(0xa6, 0xd2, 0xe6), QColor(0xee, 0xf0, 0xd6));
    tree_line(c, 150, QColor(0x4a, 0x7a, 0x3e), 41);
    const QPainterPath floor = park_floor_path();
    pave(c, floor, paving::lawn, QColor(0x9c, 0xc4, 0x62), 42);
    // Gravel walks across the lawns.
    c.save();
    // The walks are drawn longer than the lawn: one starts at x 150 where the lawn begins at 180,
    // the other ends at 1500 where it stops at 1490. The clip cuts them at the edge and keeps them
    // out of the bed and the barrier.
    c.clip(floor);
    QPainterPath walk(QPointF(150, 640));
    walk.cubicTo(QPointF(420, 560), QPointF(700, 640), QPointF(900, 560));
    walk.cubicTo(QPointF(1000, 520), QPointF(880, 430), QPointF(850, 360));
    QPainterPath walk2(QPointF(860, 600));
    walk2.cubicTo(QPointF(900, 700), QPointF(1100, 760), QPointF(1500, 730));
    for (const QPainterPath &w : {walk, walk2}) {
        // A darker stroke of 58 under a lighter one of 48 leaves a rim of 5 pixels on both sides.
        c.stroke(w, QPen(QColor(0xc6, 0xb0, 0x82), 58, Qt::SolidLine, Qt::RoundCap));
        c.stroke(w, QPen(QColor(0xdc, 0xc8, 0x9a), 48, Qt::SolidLine, Qt::RoundCap));
    }
    c.restore();
    // Low box edging just inside the lawns, thin enough to leave every free cell open.
    c.stroke(floor, QPen(QColor(0x3e, 0x6a, 0x2e), 8), kind::keep);
    // Rose bed with the red roses.
    const QPainterPath bed = ellipse_path(QPointF(550, 420), 220, 75);
    c.shape(bed, radial(QPointF(550, 410), 230, {QColor(0x7a, 0x52, 0x34), QColor(0x5c, 0x3c, 0x26)}),
            kind::bed, 3, QColor(0x4a, 0x3a, 0x28));
    // These dice serve the rest of the scene, through the rockery to the bushes. An added or
    // removed roll therefore changes everything random that is painted after it.
    dice d(43);
    c.save();
    c.clip(bed);
    for (int i = 0; i < 90; ++i) {
        const QPointF q(d.range(340, 760), d.range(350, 492));
        bush(c, q, 14, 9, QColor(0x4a, 0x7e, 0x36), kind::bed, i);
    }
    for (int i = 0; i < 70; ++i) {
        const QPointF q(d.range(340, 760), d.range(352, 490));
        // Keeps a window of 165 by 90 free of pale roses for the red ones. Those are centred from
        // x 520 to 655 with radius 7, so they stay within 513 to 662, while a pale rose outside
        // the window reaches in no further than 510.5 or 664.5.
        if (QRectF(505, 370, 165, 90).contains(q)) continue;
        rose(c, q, 5.5, i % 2 ? QColor(0xf4, 0xb6, 0xc8) : QColor(0xfa, 0xf2, 0xe8), kind::bed);
    }
    c.restore();
    for (int i = 0; i < 34; ++i) {
        const QPointF q(d.range(520, 655), d.range(385, 446));
        // The object numbers tell the inspectable things of this picture apart: 0 the palm leaves,
        // 1 the red roses, 2 the ducks, 3 the water lilies. Swapping two would make a click on one
        // name the other.
        rose(c, q, 7, QColor(0xd6, 0x22, 0x32), object_kind(1));
    }
    // The park barrier: a rockery with shrubs.
    QPainterPath barrier;
    barrier.addPolygon(town_map::park_barrier_polygon());
    barrier.closeSubpath();
    c.shape(barrier, vertical(520, 900, {QColor(0x6a, 0x8a, 0x4a), QColor(0x4e, 0x6a, 0x3a)}), kind::wall,
            2.4);
    c.save();
    // Stones are scattered over the barrier's bounding area, and the clip trims them to the
    // polygon so that none spills onto the lawn. Every second stone gets a flowering shrub.
    c.clip(barrier);
    for (int i = 0; i < 26; ++i) {
        const QPointF q(d.range(240, 720), d.range(530, 900));
        c.shape(ellipse_path(q, d.range(14, 26), d.range(10, 16)),
                vertical(q.y() - 16, q.y() + 16, {QColor(0xc4, 0xbc, 0xa8), QColor(0x8c, 0x84, 0x70)}),
                kind::wall, 1.6);
        if (i % 2)
            bush(c, q + QPointF(10, -8), 20, 14, QColor(0x5a, 0x8a, 0x40), kind::wall, i,
                 QColor(0xc8, 0x8a, 0xe0));
    }
    c.restore();
    // The way out: gate posts in the hedge on the left.
    const QRectF gr = town_map::gate_rect(4);
    // Two pieces of hedge leave an opening from y 560 to 716, and the posts stand at its two ends.
    hedge(c, QRectF(0, 500, 178, 60));
    hedge(c, QRectF(0, 716, 178, 70));
    for (double y : {560.0, 700.0}) {
        c.shape(rect_path(QRectF(gr.left() + 2, y - 84, 18, 90)),
                horizontal(gr.left(), gr.left() + 20, {QColor(0xd8, 0xcc, 0xb4), QColor(0xa0, 0x94, 0x7c)}),
                kind::wall, 2);
        c.shape(ellipse_path(QPointF(gr.left() + 11, y - 88), 11, 8), QColor(0xc8, 0xbc, 0xa4), kind::wall,
                1.8);
    }
    for (double y = 566; y < 694; y += 9)
        c.line(QPointF(gr.left() - 30, y), QPointF(gr.left() + 2, y + 8), QPen(QColor(0x2e, 0x3b, 0x38), 2.5),
               kind::wall);
    c.fill(QRectF(0, 560, 160, 140), vertical(560, 700, {QColor(0xc6, 0xb0, 0x82), QColor(0xb0, 0x9a, 0x70)}),
           kind::wall);
    // Registered with the same rectangle as the board below, so the trees and bushes scattered
    // later keep 6 pixels away from it.
    s.signs.append(QRectF(14, 596, 130, 28));
    sign_board(c, QRectF(14, 596, 130, 28), QStringLiteral("← Çamlık"), QColor(0x2f, 0x5a, 0x3a),
               QColor(0xf6, 0xea, 0xc0), kind::wall);
    // The guide's kiosk with the garden map.
    const QRectF k = s.venues[0].rect;
    // The site is shared: the hut takes the left half and the map board starts at 58 percent. With
    // a site 200 wide the hut covers 10 to 110 and the board 116 to 192.
    const QRectF hut(k.left() + 10, k.top() + 30, k.width() * 0.5, k.height() - 40);
    c.shape(rect_path(hut),
            vertical(hut.top(), hut.bottom(), {QColor(0xb8, 0x84, 0x52), QColor(0x8c, 0x5e, 0x38)}),
            kind::building, 2.2);
    c.shape(polygon_path({hut.topLeft() + QPointF(-14, 4), QPointF(hut.center().x(), hut.top() - 36),
                          hut.topRight() + QPointF(14, 4)}),
            QColor(0x4e, 0x6e, 0x3a), kind::building, 2.2);
    c.shape(rect_path(QRectF(hut.left() + 16, hut.top() + 26, hut.width() - 32, 50), 3),
            QColor(0xf6, 0xe8, 0xc8), kind::building, 1.8);
    const QRectF map(k.left() + k.width() * 0.58, k.top() + 40, k.width() * 0.38, 92);
    c.shape(rect_path(map, 3), QColor(0xf4, 0xee, 0xd8), kind::building, 2);
    c.fill(ellipse_path(map.center() + QPointF(-10, 6), 26, 12), QColor(0x9c, 0xc4, 0x62));
    c.fill(ellipse_path(map.center() + QPointF(22, -10), 14, 10), QColor(0x6a, 0xa8, 0xc8));
    c.fill(rect_path(QRectF(map.left() + 10, map.top() + 8, 30, 16)), QColor(0xc8, 0xdc, 0xe0));
    for (double x : {map.left() + 10, map.right() - 14})
        c.line(QPointF(x, map.bottom()), QPointF(x, k.bottom() - 6), QPen(QColor(0x6a, 0x4a, 0x30), 5),
               kind::building);
    // On the hut's front below its window, above the hedge that borders the lawn.
    sign_board(c, QRectF(k.left() + 14, k.bottom() - 62, k.width() * 0.5 - 8, 28), s.name(0),
               QColor(0x2f, 0x5a, 0x3a), QColor(0xf6, 0xea, 0xc0));
    // The glasshouse with its palms.
    const QRectF gh = s.venues[1].rect;
    // One outline serves for the pane colour, for two clips and for the frame. The order makes the
    // glass: pane first, palms on it, glazing bars and shine over the plants, then the frame
    // strokes, which also hide the clipped ends of the bars.
    QPainterPath glass;
    glass.moveTo(gh.left(), gh.bottom());
    glass.lineTo(gh.left(), gh.top() + 110);
    glass.quadTo(QPointF(gh.left() + 20, gh.top() + 40), QPointF(gh.left() + 130, gh.top() + 30));
    glass.quadTo(QPointF(gh.center().x(), gh.top() - 40), QPointF(gh.right() - 130, gh.top() + 30));
    glass.quadTo(QPointF(gh.right() - 20, gh.top() + 40), QPointF(gh.right(), gh.top() + 110));
    glass.lineTo(gh.right(), gh.bottom());
    glass.closeSubpath();
    c.fill(glass, vertical(gh.top(), gh.bottom(), {QColor(0xd8, 0xee, 0xea), QColor(0xa8, 0xd2, 0xcc)}),
           kind::building);
    c.save();
    c.clip(glass);
    // These positions are fixed in the picture, as are the crown at 910, the door at 840 and the
    // board at 876; they do not move with the venue's rectangle.
    palm(c, QPointF(720, 330), 130, 1);
    palm(c, QPointF(1060, 330), 140, 2);
    c.restore();
    // Long palm leaves behind the central pane (an inspectable object).
    const QPointF crown(910, 120);
    // Nine leaves from about -167 to 4 degrees. The 118 added to the height bends them down, so
    // the tips hang 100 to 119 pixels below the crown and up to 72 to the side.
    for (int i = 0; i < 9; ++i) {
        const double a = -M_PI * 0.95 + i * M_PI * 0.95 / 8 + M_PI * 0.02;
        const QPointF tip = crown + QPointF(std::cos(a) * 72, std::sin(a) * 18 + 118);
        QPainterPath leaf(crown);
        leaf.quadTo(crown + (tip - crown) * 0.5 + QPointF(std::cos(a) * 10, -22), tip);
        leaf.quadTo(crown + (tip - crown) * 0.5 + QPointF(0, 4), crown);
        c.shape(leaf, vertical(crown.y(), tip.y(), {QColor(0x5e, 0xa8, 0x4a), QColor(0x2e, 0x72, 0x32)}),
                object_kind(0), 1.6);
        c.line(crown, tip, QPen(QColor(0x24, 0x58, 0x26), 1.4));
    }
    // The trunk carries the same object number as the leaves, so trunk and leaves count as one
    // thing.
    c.fill(polygon_path({{902, 120}, {918, 120}, {922, 250}, {898, 250}}), QColor(0x8a, 0x6a, 0x44),
           object_kind(0));
    c.save();
    c.clip(glass);
    for (double x = gh.left(); x <= gh.right(); x += 46)
        c.line(QPointF(x, gh.top()), QPointF(x, gh.bottom()), QPen(QColor(0xf6, 0xf6, 0xf0), 3.5));
    for (double y = gh.top() + 40; y <= gh.bottom(); y += 52)
        c.line(QPointF(gh.left(), y), QPointF(gh.right(), y), QPen(QColor(0xf6, 0xf6, 0xf0), 3));
    c.fill(polygon_path({{gh.left() + 40, gh.bottom()},
                         {gh.left() + 120, gh.top()},
                         {gh.left() + 170, gh.top()},
                         {gh.left() + 90, gh.bottom()}}),
           alpha(Qt::white, 0.18));
    c.restore();
    c.stroke(glass, QPen(QColor(0xf0, 0xf0, 0xea), 7), kind::building);
    c.stroke(glass, QPen(INK, 2), kind::building);
    // The door spans x 810 to 870, and the name board starts at 876 beside it.
    const QRectF gdoor(840 - 30, gh.bottom() - 92, 60, 92);
    c.shape(rect_path(gdoor, 2), QColor(0xf0, 0xf0, 0xea), kind::door, 2);
    c.fill(rect_path(gdoor.adjusted(8, 8, -8, 0)), QColor(0xb8, 0xdc, 0xd6), kind::door);
    // Low on the glass beside the door, clear of the frame's online row at any text size and of
    // the palm leaves.
    sign_board(c, QRectF(876, gh.bottom() - 44, 170, 25), s.name(1), QColor(0x2f, 0x5a, 0x3a),
               QColor(0xf6, 0xea, 0xc0));
    // The lily pond.
    const QRectF pr = s.venues[2].rect;
    // Fills the rectangle that park_floor_path leaves out, so the ground around the pond is
    // planting and not lawn.
    c.fill(QRectF(1010, 365, 590, 275),
           vertical(365, 640, {QColor(0x6a, 0x96, 0x4a), QColor(0x5a, 0x84, 0x40)}), kind::bed);
    // An ellipse joined with a rounded rectangle gives a fuller shore than the ellipse alone. The
    // water repeats the form about 10 pixels smaller, and the difference shows as a stone rim.
    QPainterPath pond =
        ellipse_path(pr.center(), pr.width() / 2, pr.height() / 2)
            .united(rect_path(QRectF(pr.left() + 60, pr.top() + 20, pr.width() - 120, pr.height() - 40), 40));
    c.shape(pond.translated(0, 0), QColor(0xb0, 0xa0, 0x80), kind::wall, 0);
    const QPainterPath pond_water =
        ellipse_path(pr.center(), pr.width() / 2 - 10, pr.height() / 2 - 10)
            .united(rect_path(QRectF(pr.left() + 70, pr.top() + 28, pr.width() - 140, pr.height() - 56), 36));
    water(c, pond_water, QColor(0x2e, 0x6e, 0x7a), QColor(0x7c, 0xbc, 0xc0), 44);
    c.stroke(pond_water, QPen(INK, 2));
    for (QPointF q : {QPointF(1120, 430), QPointF(1480, 560), QPointF(1530, 430), QPointF(1400, 575)}) {
        c.shape(ellipse_path(q, 16, 9), QColor(0x4e, 0x9a, 0x4a), kind::water, 1.2);
    }
    // Water lilies (object) and swimming ducks (object).
    for (QPointF q : {QPointF(1190, 515), QPointF(1228, 508), QPointF(1252, 530), QPointF(1205, 535)}) {
        c.shape(ellipse_path(q, 15, 9), QColor(0x4e, 0x9a, 0x4a), object_kind(3), 1.4);
        // A wedge in the colour of the water cuts the notch into the leaf. It carries no object
        // number.
        c.fill(polygon_path({q, q + QPointF(14, -3), q + QPointF(14, 3)}), QColor(0x2e, 0x6e, 0x7a));
        // Five petals, 72 degrees apart and alternating in two pinks, centred 4 pixels above the
        // leaf so that the flower seems to stand on it.
        for (int k = 0; k < 5; ++k) {
            const double a = k * 2 * M_PI / 5;
            c.shape(ellipse_path(q + QPointF(std::cos(a) * 4, std::sin(a) * 2.5 - 4), 4, 2.6),
                    k % 2 ? QColor(0xfb, 0xe4, 0xee) : QColor(0xf2, 0x9c, 0xc0), object_kind(3), 0.8);
        }
        c.fill(ellipse_path(q + QPointF(0, -4), 2.2, 2.2), QColor(0xf2, 0xc8, 0x3a));
    }
    for (QPointF q : {QPointF(1322, 482), QPointF(1358, 472), QPointF(1390, 488)}) {
        c.fill(ellipse_path(q + QPointF(2, 8), 18, 4), alpha(QColor(0x1e, 0x4a, 0x54), 0.5));
        c.shape(ellipse_path(q, 15, 9), QColor(0xc8, 0xa0, 0x72), object_kind(2), 1.5);
        c.shape(ellipse_path(q + QPointF(-12, -10), 6.5, 6), QColor(0x2f, 0x6a, 0x3a), object_kind(2), 1.4);
        c.fill(polygon_path({q + QPointF(-18, -10), q + QPointF(-25, -8), q + QPointF(-18, -7)}),
               QColor(0xe8, 0xa0, 0x30));
        c.fill(rect_path(QRectF(q.x() - 13, q.y() - 6, 6, 3)), QColor(0xf6, 0xf0, 0xe0));
    }
    // Reeds at the pond's edge.
    for (double x = pr.left() + 30; x < pr.right() - 20; x += 26) {
        const double y = pr.bottom() + 10 + (int(x) % 3) * 4;
        // A tuft that would rise in front of open ground is left out, so the shore has gaps where
        // people can walk up to it.
        if (!s.clear(QRectF(x - 6, y - 40, 12, 42))) continue;
        for (int k = -1; k <= 1; ++k)
            c.line(QPointF(x + k * 3, y), QPointF(x + k * 7, y - 34), QPen(QColor(0x4e, 0x7a, 0x36), 2.5),
                   kind::bed);
    }
    sign_board(c, QRectF(pr.right() - 210, pr.top() - 30, 200, 28), s.name(2), QColor(0x2f, 0x5a, 0x3a),
               QColor(0xf6, 0xea, 0xc0), kind::bed);
    // Picnic lawn: blankets lie on the grass, tables and the sign stand beyond the walkable part.
    for (QRectF blanket : {QRectF(1320, 760, 90, 48), QRectF(1400, 676, 70, 42)}) {
        c.fill(rect_path(blanket, 3), QColor(0xd8, 0x4a, 0x4a));
        c.save();
        c.clip(blanket);
        // Translucent stripes of 6 every 14 pixels in both directions; where they cross the white
        // is denser, which makes the check.
        for (double x = blanket.left(); x < blanket.right(); x += 14)
            c.fill(QRectF(x, blanket.top(), 6, blanket.height()), alpha(Qt::white, 0.55));
        for (double y = blanket.top(); y < blanket.bottom(); y += 14)
            c.fill(QRectF(blanket.left(), y, blanket.width(), 6), alpha(Qt::white, 0.45));
        c.restore();
        c.stroke(rect_path(blanket, 3), QPen(alpha(INK, 0.6), 1.4));
    }
    // The lawn ends at x 1490, so a table from 1500 takes no walkable ground and needs no test.
    const QRectF table(1500, 700, 80, 40);
    c.shape(rect_path(table, 3), QColor(0xb0, 0x74, 0x46), kind::prop, 2);
    c.shape(rect_path(QRectF(1500, 748, 80, 10), 2), QColor(0x9a, 0x62, 0x3a), kind::prop, 1.6);
    c.shape(ellipse_path(QPointF(1540, 696), 12, 9), QColor(0xc8, 0x9a, 0x5a), kind::prop, 1.4);
    // On the bed beyond the lawn: the bottom corner belongs to the frame's version label.
    const QRectF picnic_sign(1436, 606, 156, 28);
    s.signs.append(picnic_sign);
    sign_board(c, picnic_sign, s.name(3), QColor(0x2f, 0x5a, 0x3a), QColor(0xf6, 0xea, 0xc0), kind::bed);
    // Trees and flower borders around the lawns.
    for (QPointF q : {QPointF(120, 440), QPointF(1560, 360), QPointF(1200, 360), QPointF(1560, 880),
                      QPointF(1200, 895), QPointF(560, 330), QPointF(80, 900)})
        if (s.decor_ok(QRectF(q.x() - 70, q.y() - 190, 140, 192)))
            tree(c, q, 62, QColor(0x3e, 0x78, 0x3a), kind::prop, int(q.x() + q.y()));
    // Forty tries against sites, gate, signs and free cells. The two boards registered above are
    // respected here because they were appended earlier.
    for (int i = 0; i < 40; ++i) {
        const QPointF q(d.range(0, 1600), d.range(340, 900));
        if (s.decor_ok(bush_box(q, 28, 16)))
            bush(c, q, 28, 16, QColor(0x4a, 0x80, 0x3c), kind::bed, i,
                 i % 2 ? QColor(0xf2, 0xc8, 0x3a) : QColor(0xc8, 0x6a, 0xd8));
    }
    // Flower borders wherever the lawn is too close to a bed or an edge to walk on.
    const auto walls = s.grid;
    // Looks for cells that lie on the lawn but are not free. They would look open although nobody
    // can step there, so each gets a low bush, which makes the limit visible.
    for (int cy = 0; cy < town_map::ROWS; ++cy)
        for (int cx = 0; cx < town_map::COLUMNS; ++cx) {
            const QPointF p = town_map::cell_centre(cx, cy);
            bool keeper = false;
            // Spots within 30 pixels of the first four bot positions stay bare, so that no bush
            // grows where a figure stands, even if the cell is blocked.
            for (int i = 0; i < 4; ++i)
                keeper = keeper || QLineF(p, s.bots[i]).length() < 30;
            if (walls.free(cx, cy) || keeper || !town_map::park_floor(p)) continue;
            // The colour changes with the sum of column and row: cell (4, 2) is yellow, (5, 2)
            // purple and (6, 2) white, which runs as diagonal stripes through the border.
            bush(c, p, 8, 7, QColor(0x4a, 0x80, 0x3c), kind::bed, cx * 45 + cy,
                 (cx + cy) % 3 == 0
                     ? QColor(0xf2, 0xc8, 0x3a)
                     : ((cx + cy) % 3 == 1 ? QColor(0xc8, 0x6a, 0xd8) : QColor(0xf4, 0xf0, 0xf0)));
        }
    mats(s);
}

// ---- chapters 5 to 8 ------------------------------------------------------------------------

void sea(canvas &c, double top) {
    water(c, rect_path(QRectF(0, top, 1600, 900 - top)), QColor(0x1f, 0x5c, 0x80), QColor(0x5e, 0xa4, 0xc4),
          51);
}

// q lies near the waterline, and hull and cabin scale with w: for 240 the hull runs from 120 left
// to 130 right of q and ends 12 below it. The mast alone has a height of its own, 60 to 90 pixels.
void boat(canvas &c, QPointF q, double w, QColor hull, int seed) {
    dice d(seed);
    QPainterPath h = polygon_path({q + QPointF(-w / 2, -w * 0.12), q + QPointF(w / 2 + 10, -w * 0.16),
                                   q + QPointF(w / 2 - 14, w * 0.05), q + QPointF(-w / 2 + 10, w * 0.05)});
    c.shape(h, vertical(q.y() - w * 0.16, q.y() + w * 0.05, {lighter(hull, 0.15), darker(hull, 0.2)}),
            kind::water, 2.2);
    c.fill(rect_path(QRectF(q.x() - w * 0.45, q.y() - w * 0.14, w * 0.95, 5)), QColor(0xf6, 0xf0, 0xe0));
    c.shape(rect_path(QRectF(q.x() - w * 0.15, q.y() - w * 0.3, w * 0.3, w * 0.16), 3),
            QColor(0xf6, 0xf0, 0xe0), kind::water, 1.8);
    c.line(q + QPointF(0, -w * 0.3), q + QPointF(0, -w * 0.3 - d.range(60, 90)),
           QPen(QColor(0x6a, 0x4a, 0x30), 3), kind::water);
}

void harbour(scene &s) {
    canvas &c = s.c;
    sky(c, 510, QColor(0x86, 0xc0, 0xe2), QColor(0xee, 0xf0, 0xe8));
    // Painted over the lower sky, so the far water begins at 380. The hills come after it with
    // their base at 400 and stand on it as the opposite shore.
    water(c, rect_path(QRectF(0, 380, 1600, 130)), QColor(0x3a, 0x7a, 0x9c), QColor(0x8c, 0xc4, 0xd8), 52);
    hills(c, 400, 60, QColor(0x8a, 0xa8, 0x9a), 53);
    // Two layers of flagstones: the wide one is marked as wall, and the smaller one laid on it, x
    // 120 to 1520 and y 510 to 780, is the open quay. Both must stay in this order, or the wall
    // would close the quay.
    pave(c, rect_path(QRectF(0, 490, 1600, 290)), paving::flagstones, QColor(0xc8, 0xbc, 0xa6), 54,
         kind::wall);
    pave(c, rect_path(QRectF(120, 510, 1400, 270)), paving::flagstones, QColor(0xd2, 0xc6, 0xae), 55);
    const facade office{QColor(0xe8, 0xee, 0xf0),
                        QColor(0x2c, 0x4a, 0x6e),
                        QColor(0x2c, 0x4a, 0x6e),
                        QColor(0x2c, 0x4a, 0x6e),
                        QColor(0xf6, 0xf6, 0xf0),
                        QColor(0x2c, 0x4a, 0x6e),
                        QColor(0xf6, 0xf0, 0xd8),
                        QColor(0x2c, 0x4a, 0x6e),
                        QColor(0x9c, 0xc3, 0xcf),
                        facade::flat,
                        2,
                        true,
                        false,
                        s.name(0)};
    facade diner = office;
    diner.wall = QColor(0xf0, 0xe2, 0xc8);
    diner.trim = QColor(0xf8, 0xf4, 0xea);
    diner.roof = QColor(0xb0, 0x4a, 0x34);
    diner.roof_style = facade::tiles;
    diner.awning_a = QColor(0xc8, 0x3a, 0x32);
    diner.board = QColor(0x8a, 0x2a, 0x24);
    diner.upper_floors = 1;
    diner.sign = s.name(1);
    // Copied from the diner, so it keeps that facade's light trim and single upper floor rather
    // than the office's.
    facade clothes = diner;
    clothes.wall = QColor(0xa8, 0xc4, 0xc0);
    clothes.roof = QColor(0x4a, 0x5a, 0x6a);
    clothes.roof_style = facade::mansard;
    clothes.awning_a = QColor(0xe8, 0x9a, 0x3a);
    clothes.board = QColor(0x3a, 0x4a, 0x5a);
    clothes.sign = s.name(2);
    const facade styles[3] = {office, diner, clothes};
    // Ends the steps 4 pixels above the open quay, which begins at 510.
    shops(s, styles, [](int) { return 506.0; });
    // Quay edge, the sea and the boats.
    c.shape(rect_path(QRectF(0, 780, 1600, 16)),
            vertical(780, 796, {QColor(0xb8, 0xae, 0x98), QColor(0x86, 0x7c, 0x6a)}), kind::wall, 2);
    sea(c, 796);
    boat(c, QPointF(320, 860), 190, QColor(0x2c, 0x6a, 0xa8), 1);
    boat(c, QPointF(900, 870), 240, QColor(0xc8, 0x3a, 0x32), 2);
    boat(c, QPointF(1380, 858), 170, QColor(0x2e, 0x8a, 0x6a), 3);
    for (double x = 60; x < 1600; x += 180) {
        c.shape(rect_path(QRectF(x - 9, 772, 18, 16), 5), QColor(0x3a, 0x3e, 0x40), kind::wall, 1.6);
    }
    // Crates and the lighthouse on the quay ends.
    for (QPointF q :
         {QPointF(20, 560), QPointF(56, 600), QPointF(30, 700), QPointF(1530, 700), QPointF(1560, 740)}) {
        // Crates are placed without asking clear. They end at x 96 on the left and begin at 1530
        // on the right, outside the open quay from 120 to 1520; a new one has to keep to those
        // ends as well.
        const QRectF box(q.x(), q.y(), 40, 34);
        c.shape(rect_path(box, 2),
                vertical(box.top(), box.bottom(), {QColor(0xc0, 0x8a, 0x52), QColor(0x94, 0x66, 0x3a)}),
                kind::prop, 2);
        c.line(box.topLeft(), box.bottomRight(), QPen(QColor(0x6a, 0x46, 0x28), 2));
    }
    // Stands at x 1540 to 1584, beyond the open quay. The tower narrows by 8 pixels on both sides,
    // and the lantern room sits on its upper edge.
    const QRectF lh(1540, 300, 44, 200);
    c.shape(polygon_path({lh.bottomLeft(), lh.topLeft() + QPointF(8, 0), lh.topRight() - QPointF(8, 0),
                          lh.bottomRight()}),
            QColor(0xf6, 0xf2, 0xea), kind::building, 2);
    for (double y : {340.0, 400.0, 460.0})
        c.fill(QRectF(lh.left() + 2, y, lh.width() - 4, 18), QColor(0xc8, 0x3a, 0x32), kind::building);
    c.shape(rect_path(QRectF(lh.left() + 4, lh.top() - 26, lh.width() - 8, 26)), QColor(0xf8, 0xe0, 0x8a),
            kind::building, 2);
    // Harbour bus stop.
    const QRectF hs = s.venues[3].rect;
    stop_site(c, hs);
    // The shelter beside the pole, so that the pole's sign never hides the shelter's name.
    stop_shelter(c, QRectF(hs.left() + 66, hs.top() + 10, hs.width() - 70, hs.height() - 20), s.name(3),
                 QColor(0x2c, 0x4a, 0x8c));
    stop_pole(c, QPointF(hs.left() + 34, hs.bottom() - 10), s.name(3));
    street_props(s, {{630, 504}, {1040, 504}, {230, 504}}, {}, QColor());
    mats(s);
}

void balustrade(canvas &c, double y, double x0, double x1) {
    const QColor stone(0xe0, 0xd6, 0xc2);
    c.fill(QRectF(x0, y, x1 - x0, 40), vertical(y, y + 40, {stone, darker(stone, 0.2)}), kind::wall);
    // The posts reach from 10 to 34 below y, exactly the space between the two rails, which are
    // drawn afterwards and cover their ends.
    for (double x = x0 + 10; x < x1; x += 24) {
        QPainterPath post;
        post.addEllipse(QPointF(x, y + 22), 6, 12);
        c.shape(post, horizontal(x - 6, x + 6, {lighter(stone, 0.2), darker(stone, 0.25)}), kind::wall, 1.2);
    }
    c.shape(rect_path(QRectF(x0, y, x1 - x0, 9)), lighter(stone, 0.1), kind::wall, 1.8);
    c.shape(rect_path(QRectF(x0, y + 34, x1 - x0, 8)), darker(stone, 0.1), kind::wall, 1.8);
}

void hillcrest(scene &s) {
    canvas &c = s.c;
    sky(c, 520, QColor(0x7c, 0xb8, 0xe0), QColor(0xf8, 0xe4, 0xc4));
    hills(c, 380, 140, QColor(0xa6, 0xb4, 0xc8), 61);
    hills(c, 440, 110, QColor(0x8c, 0xa8, 0x86), 62);
    // As in the harbour, the wide paving is wall and the lighter one on it, x 170 to 1470 and y
    // 520 to 800, is the square people walk on.
    pave(c, rect_path(QRectF(0, 490, 1600, 410)), paving::flagstones, QColor(0xb8, 0xae, 0x9c), 63,
         kind::wall);
    pave(c, rect_path(QRectF(170, 520, 1300, 280)), paving::flagstones, QColor(0xd8, 0xcc, 0xb4), 64);
    // A compass rose set into the square.
    c.stroke(ellipse_path(QPointF(820, 665), 110, 50), QPen(QColor(0xa8, 0x8c, 0x62), 5));
    c.fill(polygon_path({{820, 620}, {836, 665}, {820, 710}, {804, 665}}),
           alpha(QColor(0xa8, 0x6c, 0x4a), 0.5));
    c.fill(polygon_path({{730, 665}, {820, 652}, {910, 665}, {820, 678}}),
           alpha(QColor(0xa8, 0x6c, 0x4a), 0.35));
    const facade hotel{QColor(0xf0, 0xe4, 0xd0),
                       QColor(0xfa, 0xf6, 0xee),
                       QColor(0x6a, 0x4a, 0x5a),
                       QColor(0x6a, 0x2a, 0x3a),
                       QColor(0xf0, 0xe4, 0xd0),
                       QColor(0x6a, 0x2a, 0x3a),
                       QColor(0xf6, 0xdc, 0x9a),
                       QColor(0x4a, 0x2a, 0x2a),
                       QColor(0x9c, 0xc3, 0xcf),
                       facade::mansard,
                       2,
                       true,
                       false,
                       s.name(0)};
    facade library = hotel;
    library.wall = QColor(0xd8, 0xcc, 0xb0);
    library.roof = QColor(0x5a, 0x74, 0x6a);
    library.roof_style = facade::gable;
    // The library goes without an awning. The repair shop below is copied from the hotel and not
    // from here, so it keeps one.
    library.awning = false;
    library.board = QColor(0x2e, 0x44, 0x3a);
    library.sign = s.name(1);
    facade repair = hotel;
    repair.wall = QColor(0xc4, 0x8a, 0x5e);
    repair.roof = QColor(0x4a, 0x4a, 0x4e);
    repair.roof_style = facade::flat;
    repair.trim = QColor(0xe8, 0xe0, 0xd0);
    repair.awning_a = QColor(0x3a, 0x6a, 0x9a);
    repair.board = QColor(0x2a, 0x3a, 0x4a);
    repair.upper_floors = 1;
    repair.sign = s.name(2);
    const facade styles[3] = {hotel, library, repair};
    shops(s, styles, [](int) { return 500.0; });
    balustrade(c, 800, 0, 1600);
    // The same function as for a distant city, here with its base on the picture's lower edge and
    // walls of 20 to 50 pixels, so the roofs of the lower town appear under the terrace.
    skyline(c, 900, QColor(0x9a, 0x84, 0x7a), 65, 20, 50);
    // Only open ground is tested here, not sites and boards as decor_ok would do, so a new
    // position has to be chosen clear of the shops.
    for (QPointF q : {QPointF(80, 760), QPointF(1530, 780), QPointF(1020, 500)})
        if (s.clear(QRectF(q.x() - 60, q.y() - 180, 120, 182)))
            tree(c, q, 54, QColor(0x4e, 0x80, 0x44), kind::prop, int(q.x()));
    const QRectF hs = s.venues[3].rect;
    stop_site(c, hs);
    stop_shelter(c, QRectF(hs.left() + 20, hs.top() + 10, hs.width() - 26, hs.height() - 30), s.name(3),
                 QColor(0x2c, 0x4a, 0x8c));
    stop_pole(c, QPointF(hs.left() + 36, hs.bottom() - 12), s.name(3));
    street_props(s, {{525, 500}, {1010, 500}, {1380, 500}},
                 {QRectF(20, 600, 90, 40), QRectF(1490, 660, 90, 40)}, QColor(0xe8, 0x6a, 0x8a));
    mats(s);
}

void southbank(scene &s) {
    canvas &c = s.c;
    sky(c, 560, QColor(0x94, 0xc4, 0xe0), QColor(0xf6, 0xe0, 0xc8));
    skyline(c, 420, QColor(0xa8, 0xae, 0xbe), 71, 80, 200);
    // Wall first, then the open pavement from y 550 to 800 on top of it. Footprints and river lie
    // outside that strip.
    pave(c, rect_path(QRectF(0, 420, 1600, 480)), paving::slabs, QColor(0xb4, 0xac, 0x9c), 72, kind::wall);
    pave(c, rect_path(QRectF(170, 550, 1300, 250)), paving::slabs, QColor(0xd4, 0xcc, 0xba), 73);
    // The book market under a row of arches.
    const QRectF bm = s.venues[0].rect;
    c.shape(rect_path(bm),
            vertical(bm.top(), bm.bottom(), {QColor(0x9a, 0x94, 0x8c), QColor(0x7a, 0x74, 0x6c)}),
            kind::building, 2.4);
    for (int i = 0; i < 4; ++i) {
        // The front less 14 at both ends is shared by four bays, and an arch is 12 narrower than
        // its bay: a front of 308 gives bays of 70 and arches of 58.
        const double ax = bm.left() + 14 + i * (bm.width() - 28) / 4;
        const double aw = (bm.width() - 28) / 4 - 12;
        QPainterPath arch;
        arch.moveTo(ax, bm.bottom() - 6);
        arch.lineTo(ax, bm.top() + 90);
        // The control point at 30 below the top puts the crown of the arch at 60. The name board
        // ends at 44, so it clears the arches.
        arch.quadTo(QPointF(ax + aw / 2, bm.top() + 30), QPointF(ax + aw, bm.top() + 90));
        arch.lineTo(ax + aw, bm.bottom() - 6);
        arch.closeSubpath();
        c.shape(arch, vertical(bm.top(), bm.bottom(), {QColor(0x3a, 0x36, 0x34), QColor(0x5a, 0x52, 0x4a)}),
                kind::building, 2);
        // Tables of books.
        const QRectF table(ax + 6, bm.bottom() - 60, aw - 12, 22);
        c.shape(rect_path(table, 2), QColor(0x8a, 0x5a, 0x36), kind::building, 1.6);
        // Dice of its own for each bay, seeded 70 to 73, so a change in one bay's books leaves the
        // others as they are.
        dice d(i + 70);
        // Books are 9 wide at steps of 11, and the last one starts more than 10 before the table's
        // end, so none hangs over it.
        for (double bx = table.left() + 4; bx < table.right() - 10; bx += 11)
            c.shape(rect_path(QRectF(bx, table.top() - 14 - d.range(0, 6), 9, 16), 1),
                    QColor::fromHsv(d.pick(360), 130, 200), kind::building, 1);
    }
    sign_board(c, QRectF(bm.left() + 40, bm.top() + 8, bm.width() - 80, 36), s.name(0),
               QColor(0x2a, 0x3a, 0x5a), QColor(0xf6, 0xea, 0xc0));
    // The market is not drawn by building, so the two values mats needs are set by hand. The step
    // comes first because the next shapes take their height from it.
    s.step[0] = 545;
    c.shape(rect_path(QRectF(bm.left() - 2, bm.bottom() - 6, bm.width() + 4, s.step[0] - bm.bottom() + 6)),
            QColor(0xa8, 0x9c, 0x88), kind::building, 2);
    // Keeps the entrance slab, 32 to each side, at least 15 pixels inside the front. A door point
    // 10 from the left edge is moved to 47. The front must be at least 94 wide, since clamp needs
    // its lower limit not to exceed the upper. The runner bridges the remaining distance to the
    // real door point.
    const double door_x = std::clamp(s.venues[0].door.x(), bm.left() + 47, bm.right() - 47);
    s.door_x[0] = door_x;
    c.shape(rect_path(QRectF(door_x - 32, bm.bottom() - 4, 64, s.step[0] - bm.bottom() + 4), 2),
            QColor(0xd9, 0xcf, 0xbd), kind::door, 1.8);
    // Visitor information pavilion: glass and timber.
    const QRectF info = s.venues[1].rect;
    facade pav{QColor(0xd8, 0xd0, 0xc0),
               QColor(0x5a, 0x4a, 0x3a),
               QColor(0x3a, 0x5a, 0x6a),
               QColor(0x2a, 0x8a, 0x9a),
               QColor(0xf6, 0xf6, 0xf0),
               QColor(0x2a, 0x6a, 0x8a),
               QColor(0xf6, 0xf6, 0xf0),
               QColor(0x3a, 0x4a, 0x5a),
               QColor(0xa8, 0xd0, 0xdc),
               facade::flat,
               1,
               true,
               false,
               s.name(1)};
    // These have to equal the 546 passed to building for both houses, or the runners would start
    // above or below the steps.
    s.step[1] = s.step[2] = 546;
    s.door_x[1] = building(c, info, s.venues[1].door, pav, 546).center().x();
    c.shape(ellipse_path(QPointF(info.right() - 44, info.top() + 60), 24, 24), QColor(0x2a, 0x6a, 0x8a),
            kind::building, 2);
    c.text(QRectF(info.right() - 68, info.top() + 36, 48, 48), QStringLiteral("i"), serif(34), Qt::white);
    // The theatre.
    facade theatre{QColor(0xc8, 0x5a, 0x4a),
                   QColor(0xf2, 0xe4, 0xc8),
                   QColor(0x6a, 0x2a, 0x2a),
                   QColor(0x2a, 0x1a, 0x3a),
                   QColor(0xf2, 0xc8, 0x5a),
                   QColor(0x2a, 0x1a, 0x3a),
                   QColor(0xf8, 0xd8, 0x7a),
                   QColor(0x5a, 0x1a, 0x1a),
                   QColor(0x9c, 0xc3, 0xcf),
                   facade::gable,
                   2,
                   true,
                   false,
                   s.name(2)};
    const QRectF th = s.venues[2].rect;
    s.door_x[2] = building(c, th, s.venues[2].door, theatre, 546).center().x();
    for (double x = th.left() + 20; x < th.right() - 10; x += 18)
        c.fill(ellipse_path(QPointF(x, th.bottom() - 172), 4, 4), QColor(0xff, 0xe6, 0x8a));
    // The two posters mirror each other, 16 pixels in from either side of the theatre.
    for (QRectF poster : {QRectF(th.left() + 16, th.bottom() - 150, 40, 60),
                          QRectF(th.right() - 56, th.bottom() - 150, 40, 60)}) {
        c.shape(rect_path(poster, 2), QColor(0xf6, 0xe8, 0xc8), kind::building, 1.6);
        c.fill(ellipse_path(poster.center() + QPointF(0, -6), 10, 12), QColor(0x8a, 0x2a, 0x3a));
    }
    // River beyond the railing.
    c.fill(QRectF(0, 800, 1600, 20), QColor(0xa8, 0x9c, 0x88), kind::wall);
    water(c, rect_path(QRectF(0, 820, 1600, 80)), QColor(0x2e, 0x5e, 0x7a), QColor(0x6e, 0xa4, 0xbc), 74);
    // Painted after the water, so its posts stand in front of the river.
    railing(c, QPointF(0, 818), QPointF(1600, 818), 16, QColor(0x2e, 0x3b, 0x38), kind::wall);
    const QRectF hs = s.venues[3].rect;
    stop_site(c, hs);
    // The shelter beside the pole, so that the pole's sign never hides the shelter's name.
    stop_shelter(c, QRectF(hs.left() + 66, hs.top() + 10, hs.width() - 70, hs.height() - 20), s.name(3),
                 QColor(0x2c, 0x4a, 0x8c));
    stop_pole(c, QPointF(hs.left() + 34, hs.bottom() - 10), s.name(3));
    street_props(s, {{560, 546}, {1045, 546}, {1410, 546}, {80, 700}, {1540, 760}}, {}, QColor());
    mats(s);
}

void shambles(scene &s) {
    canvas &c = s.c;
    sky(c, 300, QColor(0xa4, 0xc4, 0xd8), QColor(0xf0, 0xe2, 0xc8));
    skyline(c, 330, QColor(0x9a, 0x7e, 0x70), 81, 100, 200);
    // Cobbles over everything below 300 as wall, then the lighter lane from x 170 to 1470 and y
    // 550 to 800 as open ground.
    pave(c, rect_path(QRectF(0, 300, 1600, 600)), paving::cobbles, QColor(0xa8, 0x9a, 0x84), 82, kind::wall);
    pave(c, rect_path(QRectF(170, 550, 1300, 250)), paving::cobbles, QColor(0xc8, 0xb8, 0x9a), 83);
    const facade choc{QColor(0xf0, 0xe0, 0xc8),
                      QColor(0x5a, 0x36, 0x24),
                      QColor(0x5a, 0x4a, 0x44),
                      QColor(0x6a, 0x3a, 0x26),
                      QColor(0xf0, 0xd8, 0xb0),
                      QColor(0x4a, 0x2a, 0x1a),
                      QColor(0xf2, 0xd0, 0x8a),
                      QColor(0x4a, 0x2a, 0x1a),
                      QColor(0x9c, 0xc3, 0xcf),
                      facade::gable,
                      2,
                      true,
                      true,
                      s.name(0)};
    facade tailor = choc;
    tailor.wall = QColor(0xe8, 0xdc, 0xc4);
    tailor.awning_a = QColor(0x2a, 0x4a, 0x6a);
    tailor.board = QColor(0x2a, 0x4a, 0x6a);
    tailor.upper_floors = 1;
    tailor.sign = s.name(1);
    facade antiques = choc;
    antiques.wall = QColor(0xd8, 0xc8, 0xa8);
    antiques.awning_a = QColor(0x4a, 0x6a, 0x3a);
    antiques.board = QColor(0x3a, 0x4a, 0x2a);
    antiques.roof_style = facade::tiles;
    antiques.sign = s.name(2);
    const facade styles[3] = {choc, tailor, antiques};
    // Steps follow the footprint but end no higher than 548, just above the lane. A footprint
    // ending at 530 would give 538 and is brought down to 548; one ending at 545 gives 553.
    shops(s, styles, [&](int i) { return std::max(s.venues[i].rect.bottom() + 8, 548.0); });
    // The covered market hall, whose arch shelters the bus stop.
    const QRectF mh = s.venues[3].rect;
    // Venue 3 is both hall and bus stop here, so no separate platform is laid. Hall, arch and
    // stalls come first, and the shelter and pole are set in front of them.
    c.shape(rect_path(mh),
            vertical(mh.top(), mh.bottom(), {QColor(0xc8, 0x9a, 0x6a), QColor(0x9a, 0x6e, 0x46)}),
            kind::building, 2.4);
    for (double y = mh.top() + 20; y < mh.bottom(); y += 14)
        c.line(QPointF(mh.left(), y), QPointF(mh.right(), y),
               QPen(alpha(QColor(0x6a, 0x46, 0x2a), 0.4), 1.2));
    c.shape(polygon_path({mh.topLeft() + QPointF(-12, 4), QPointF(mh.center().x(), mh.top() - 50),
                          mh.topRight() + QPointF(12, 4)}),
            QColor(0x5a, 0x4a, 0x44), kind::building, 2.4);
    QPainterPath arch;
    arch.moveTo(mh.left() + 40, mh.bottom());
    arch.lineTo(mh.left() + 40, mh.top() + 170);
    // The arch peaks 115 below the hall's top, halfway between its springing at 170 and the
    // control point at 60; the clock ends at 66, above it.
    arch.quadTo(QPointF(mh.center().x(), mh.top() + 60), QPointF(mh.right() - 40, mh.top() + 170));
    arch.lineTo(mh.right() - 40, mh.bottom());
    arch.closeSubpath();
    c.shape(arch, vertical(mh.top() + 80, mh.bottom(), {QColor(0x3a, 0x2e, 0x2a), QColor(0x5a, 0x4a, 0x3e)}),
            kind::building, 2.2);
    c.shape(ellipse_path(QPointF(mh.center().x(), mh.top() + 40), 26, 26), QColor(0xf6, 0xf0, 0xe0),
            kind::building, 2);
    c.line(QPointF(mh.center().x(), mh.top() + 40), QPointF(mh.center().x(), mh.top() + 24), QPen(INK, 2.5));
    c.line(QPointF(mh.center().x(), mh.top() + 40), QPointF(mh.center().x() + 11, mh.top() + 44),
           QPen(INK, 2.5));
    // Market stalls glimpsed under the arch.
    for (int i = 0; i < 3; ++i) {
        // Three stalls at a fixed step of 62 end 232 pixels from the hall's left side. With the 40
        // of wall on the right, the hall needs a width of at least 272 to keep them under the
        // arch.
        const QRectF stall(mh.left() + 56 + i * 62, mh.bottom() - 120, 52, 60);
        c.shape(rect_path(stall, 2), QColor(0x8a, 0x5a, 0x36), kind::building, 1.4);
        c.fill(rect_path(QRectF(stall.left(), stall.top(), stall.width(), 14)),
               i % 2 ? QColor(0xc8, 0x3a, 0x32) : QColor(0xf2, 0xe8, 0xd0));
    }
    stop_shelter(c, QRectF(mh.left() + 50, mh.bottom() - 100, mh.width() - 100, 96), s.name(3),
                 QColor(0x2c, 0x4a, 0x8c));
    stop_pole(c, QPointF(mh.left() + 36, mh.bottom() - 4), s.name(3));
    // The lane's lower edge: a low wall with crates of produce.
    c.shape(rect_path(QRectF(0, 800, 1600, 22)),
            vertical(800, 822, {QColor(0xb0, 0xa0, 0x88), QColor(0x86, 0x78, 0x64)}), kind::wall, 2);
    dice d(84);
    for (double x = 20; x < 1600; x += 120) {
        const QRectF crate(x, 836, 70, 44);
        c.shape(rect_path(crate, 2), QColor(0xb0, 0x7a, 0x48), kind::prop, 2);
        // Rolled once for a crate, so its five fruits share one colour.
        const QColor fruit = d.next() < 0.5 ? QColor(0xd8, 0x3a, 0x32) : QColor(0xe8, 0x9a, 0x2a);
        for (int k = 0; k < 5; ++k)
            c.shape(ellipse_path(QPointF(crate.left() + 10 + k * 12.5, crate.top() + 2), 7, 6), fruit,
                    kind::prop, 1.2);
    }
    street_props(s, {{425, 548}, {800, 548}, {1195, 548}, {90, 760}, {1530, 760}}, {}, QColor());
    mats(s);
}

} // namespace

void paint_neighbourhood(canvas &c, int chapter, const venue_names &names) {
    // The initialisers follow the order of the members in scene; the three empty ones are filled
    // while painting. The grid comes from build_grid for the same chapter, so the tests for free
    // ground ask the map itself. All state belongs to this call, which lets main paint several
    // chapters at once on different canvases.
    scene s{c,
            chapter,
            build_grid(chapter),
            content::chapter_venues(chapter),
            town_map::npc_positions(chapter),
            names,
            {},
            {},
            {}};
    // Nothing of a town shows through: whatever no scene paints is rough ground, not open street.
    c.fill(QRectF(0, 0, 1600, 900), QColor(0x7a, 0x8a, 0x5a), kind::wall);
    // A number outside 1 to 8 is not an error here: no scene runs and the picture stays plain
    // rough ground.
    switch (chapter) {
    case 1:
        street(s);
        break;
    case 2:
        riverside(s);
        break;
    case 3:
        oakwood(s);
        break;
    case 4:
        botanical(s);
        break;
    case 5:
        harbour(s);
        break;
    case 6:
        hillcrest(s);
        break;
    case 7:
        southbank(s);
        break;
    case 8:
        shambles(s);
        break;
    default:
        break;
    }
}

} // namespace art
