// The town's walking grid and the pure geometry behind it: which 20-pixel cells of a chapter are free,
// where the bots stand, where the garden gate is. Depends only on the chapter number.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <bitset>
#include <utility>

namespace town_map {

inline constexpr int COLUMNS = 80;
inline constexpr int ROWS = 45;
inline constexpr int CELL = 20;
inline const QSizeF SIZE{1600, 900};
inline const QRectF WALKABLE{120, 440, 1400, 340};
inline const QRectF GARDEN{605, 440, 390, 231};

// The cell holding p, clamped to the grid, so points off the canvas map to the nearest edge cell.
QPoint cell(QPointF p);
QPointF cell_centre(int cx, int cy);
inline QPointF cell_centre(QPoint c) {
    return cell_centre(c.x(), c.y());
}

// A point on the boundary counts as inside.
bool inside(const QPolygonF &polygon, QPointF p);

double world_height(QPointF a);
QRectF gate_rect(int chapter);
QPointF gate_point(int chapter);
bool oakwood_floor(QPointF p);
bool park_barrier(QPointF p);
bool park_floor(QPointF p);
QPolygonF oakwood_path();
QPolygonF park_barrier_polygon();

// Keepers 0..3 in the chapter's venue order, then street walkers 4 and 5.
std::array<QPointF, 6> npc_positions(int chapter);
// x range a street walker (4 or 5) paces.
std::pair<double, double> walker_bounds(int chapter, int index);
// Index of a venue in the chapter's list; 3 when it is not there.
int npc_index(int chapter, const QString &id);
QPointF interaction_point(int chapter, const QString &id, QPointF player);

} // namespace town_map

// Free and solid cells of one chapter. A plain value: build it once per chapter and query it.
class walk_grid {
  public:
    walk_grid() = default;

    // Outside the grid counts as solid.
    bool solid(int cx, int cy) const;
    bool solid(QPoint c) const { return solid(c.x(), c.y()); }
    bool free(int cx, int cy) const { return !solid(cx, cy); }
    void set_solid(int cx, int cy, bool value);
    int chapter() const { return chapter_; }

    friend walk_grid build_grid(int chapter);

  private:
    static constexpr bool in_range(int cx, int cy) {
        return cx >= 0 && cx < town_map::COLUMNS && cy >= 0 && cy < town_map::ROWS;
    }
    std::bitset<town_map::COLUMNS * town_map::ROWS> solid_;
    int chapter_ = 0;
};

// The grid of a chapter: the floor rule of the chapter, the venue footprints grown by 8 (not in the
// garden), and the cells within 28 of a keeper who stands in the open.
walk_grid build_grid(int chapter);
