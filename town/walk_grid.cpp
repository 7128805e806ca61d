// Walking grid construction and the town's fixed geometry tables.
#include "town/walk_grid.h"

#include "content/content.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace town_map {

namespace {

bool valid_chapter(int n) {
    return n >= 1 && n <= 8;
}

// content::venues() falls back to chapter 2's list for numbers outside 1..8; the grid follows it.
QList<content::venue_record> venues_of(int chapter) {
    return content::chapter_venues(valid_chapter(chapter) ? chapter : 2);
}

bool on_segment(QPointF a, QPointF b, QPointF p) {
    // The cross product is zero when p lies on the infinite line through a and b, with 1e-9
    // allowed for rounding; the box test after it then limits p to the stretch between the two
    // ends.
    const double cross = (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
    if (std::abs(cross) > 1e-9) return false;
    return std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x()) &&
           std::min(a.y(), b.y()) <= p.y() && p.y() <= std::max(a.y(), b.y());
}

bool rose_bed(QPointF p) {
    // An ellipse centred at (550, 420), scaled to a unit circle. The strict comparison leaves its
    // rim walkable: (770, 420) gives exactly 1 and is outside the bed.
    const double dx = (p.x() - 550) / 220, dy = (p.y() - 420) / 75;
    return dx * dx + dy * dy < 1;
}

// One row per chapter. Column i is the keeper of venue i in that chapter's list, so reordering the
// venues means reordering the row; columns 4 and 5 are the street walkers.
const std::array<QPointF, 6> BOTS[8] = {
    {{{318, 478}, {580, 485}, {1193, 478}, {1000, 735}, {480, 520}, {440, 740}}},
    {{{360, 478}, {800, 478}, {1170, 478}, {1230, 625}, {480, 500}, {750, 570}}},
    {{{535, 535}, {960, 555}, {1290, 565}, {1260, 730}, {540, 650}, {820, 740}}},
    {{{280, 450}, {850, 395}, {975, 565}, {1280, 730}, {470, 560}, {860, 720}}},
    {{{430, 530}, {810, 530}, {1210, 530}, {1380, 665}, {490, 565}, {800, 680}}},
    {{{310, 530}, {785, 530}, {1160, 530}, {1360, 680}, {580, 630}, {900, 740}}},
    {{{310, 570}, {795, 575}, {1300, 560}, {1360, 690}, {520, 640}, {900, 750}}},
    {{{240, 610}, {660, 590}, {1010, 600}, {1360, 690}, {520, 690}, {900, 750}}},
};

} // namespace

QPoint cell(QPointF p) {
    // Points off the map take the nearest edge cell, so the result is always a valid grid index.
    const int cx = std::clamp(static_cast<int>(std::floor(p.x() / CELL)), 0, COLUMNS - 1);
    const int cy = std::clamp(static_cast<int>(std::floor(p.y() / CELL)), 0, ROWS - 1);
    return {cx, cy};
}

QPointF cell_centre(int cx, int cy) {
    return {CELL * cx + CELL / 2.0, CELL * cy + CELL / 2.0};
}

// Even-odd rule: counts the edges crossed by a ray running right from p. Points on the outline
// count as inside.
bool inside(const QPolygonF &polygon, QPointF p) {
    const int n = polygon.size();
    bool odd = false;
    // j trails i and starts at the last vertex, so the closing edge is tested without repeating
    // the first point.
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const QPointF a = polygon[j], b = polygon[i];
        if (on_segment(a, b, p)) return true;
        // One end is compared strictly and the other not, so a vertex level with p is not counted
        // twice. Horizontal edges never pass, which keeps the division below from dividing by
        // zero.
        if ((b.y() > p.y()) != (a.y() > p.y())) {
            const double x = a.x() + (p.y() - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
            if (p.x() < x) odd = !odd;
        }
    }
    return odd;
}

double world_height(QPointF a) {
    // Height grows from 140 at y 390 to 172 at y 800 and stays flat beyond both; y 595 gives t =
    // 0.5 and 156.
    const double t = std::clamp((a.y() - 390) / 410, 0.0, 1.0);
    return 140 + 32 * t;
}

QRectF gate_rect(int chapter) {
    return chapter == 3 ? QRectF(65, 285, 145, 190) : QRectF(160, 555, 85, 160);
}

QPointF gate_point(int chapter) {
    return chapter == 3 ? QPointF(130, 430) : QPointF(210, 670);
}

// Joins the gate point of chapter 3, (130, 430), to the main floor, which begins only at (200,
// 520).
QPolygonF oakwood_path() {
    return QPolygonF({{105, 410}, {165, 410}, {190, 475}, {285, 520}, {285, 585}, {170, 555}, {105, 490}});
}

QPolygonF park_barrier_polygon() {
    return QPolygonF({{255, 575}, {295, 520}, {365, 560}, {465, 630}, {590, 770}, {720, 900}, {240, 900}});
}

bool oakwood_floor(QPointF p) {
    return content::contains(QRectF(200, 520, 1125, 270), p) || inside(oakwood_path(), p);
}

bool park_barrier(QPointF p) {
    return inside(park_barrier_polygon(), p);
}

bool park_floor(QPointF p) {
    const bool on_lawns = content::contains(QRectF(180, 365, 880, 420), p) ||
                          content::contains(QRectF(700, 650, 400, 240), p) ||
                          content::contains(QRectF(1020, 650, 470, 170), p);
    // The cut-outs win over the lawns: (1030, 500) lies on the first lawn but is refused by the
    // last rectangle.
    return on_lawns && !rose_bed(p) && !park_barrier(p) && !content::contains(QRectF(1010, 365, 590, 275), p);
}

std::array<QPointF, 6> npc_positions(int chapter) {
    return BOTS[valid_chapter(chapter) ? chapter - 1 : 0];
}

std::pair<double, double> walker_bounds(int chapter, int index) {
    // Each walker's starting x in BOTS lies within its pair, as 470 does in chapter 4's 360 to
    // 740; keep that when changing either.
    const bool first = index == 4;
    switch (chapter) {
    case 2:
        return first ? std::pair{280.0, 530.0} : std::pair{600.0, 1050.0};
    case 3:
        return first ? std::pair{300.0, 680.0} : std::pair{700.0, 1140.0};
    case 4:
        return first ? std::pair{360.0, 740.0} : std::pair{720.0, 1000.0};
    case 5:
    case 6:
    case 7:
    case 8:
        return first ? std::pair{280.0, 740.0} : std::pair{650.0, 1100.0};
    default:
        return first ? std::pair{280.0, 530.0} : std::pair{230.0, 775.0};
    }
}

int npc_index(int chapter, const QString &id) {
    const auto list = venues_of(chapter);
    for (int i = 0; i < list.size(); ++i)
        if (list[i].id == id) return i;
    // An unknown id gives 3, not -1, so the result can index the six keepers but does not tell a
    // missing venue.
    return 3;
}

QPointF interaction_point(int chapter, const QString &id, QPointF player) {
    if (id == QLatin1String("garden_gate")) return gate_point(chapter);
    const auto list = venues_of(chapter);
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto &v) { return v.id == id; });
    // An unknown venue yields the player's own position.
    if (it == list.end()) return player;
    if (chapter == 4) {
        if (id == QLatin1String("garden_guide")) return {430, 560};
        if (id == QLatin1String("glasshouse")) return {850, 450};
        if (id == QLatin1String("lily_pond")) return {870, 600};
        if (id == QLatin1String("picnic_lawn")) return {1150, 730};
        return it->door;
    }
    // The target is 150 pixels left of the keeper, well clear of the 28 pixel circle build_grid
    // blocks: a keeper at (1000, 735) is met at (850, 740).
    if (content::outdoor(id)) return npc_positions(chapter)[it - list.begin()] + QPointF(-150, 5);
    return it->door;
}

} // namespace town_map

bool walk_grid::solid(int cx, int cy) const {
    // Off the grid counts as solid, and testing the range first keeps the row-by-row index within
    // bounds.
    return !in_range(cx, cy) || solid_[cy * town_map::COLUMNS + cx];
}

void walk_grid::set_solid(int cx, int cy, bool value) {
    if (in_range(cx, cy)) solid_[cy * town_map::COLUMNS + cx] = value;
}

namespace {

bool floor_solid(int chapter, QPointF p) {
    using namespace town_map;
    switch (chapter) {
    case 3:
        return !oakwood_floor(p);
    case 4: {
        // A margin of 14 pixels sideways and 8 up and down keeps figures off the flower beds.
        for (QPointF d : {QPointF(0, 0), QPointF(-14, 0), QPointF(14, 0), QPointF(0, -8), QPointF(0, 8)})
            if (!park_floor(p + d)) return true;
        return false;
    }
    case 5:
        return !content::contains(QRectF(120, 510, 1400, 270), p);
    case 6:
        return !content::contains(QRectF(170, 520, 1300, 280), p);
    case 7:
    case 8:
        return !content::contains(QRectF(170, 550, 1300, 250), p);
    default:
        if (!content::contains(WALKABLE, p)) return true;
        if (chapter == 1) return content::contains(GARDEN, p);
        // The floor's lower edge slopes down to the right: at x 400 anything below y 568 is solid.
        return p.y() > 510 + 0.145 * p.x();
    }
}

} // namespace

walk_grid build_grid(int chapter) {
    using namespace town_map;
    walk_grid grid;
    grid.chapter_ = chapter;
    const auto venues = venues_of(chapter);
    const auto bots = npc_positions(chapter);
    for (int cy = 0; cy < ROWS; ++cy) {
        for (int cx = 0; cx < COLUMNS; ++cx) {
            // A cell is judged by its centre alone, so an obstacle that misses the centre does not
            // block it.
            const QPointF p = cell_centre(cx, cy);
            bool solid = floor_solid(chapter, p);
            for (int i = 0; i < venues.size() && !solid; ++i) {
                // Venues block 8 pixels beyond their rectangles, except in chapter 4, where only
                // the park floor and outdoor keepers decide.
                if (chapter != 4 && content::contains(content::grown(venues[i].rect, 8), p)) solid = true;
                // Keepers standing in the open block the cells around them.
                if (content::outdoor(venues[i].id) && QLineF(p, bots[i]).length() < 28) solid = true;
            }
            grid.set_solid(cx, cy, solid);
        }
    }
    return grid;
}
