// A* over the walking grid: eight neighbours, diagonal steps only past two free corners.
#pragma once

#include "town/walk_grid.h"

#include <QList>
#include <QPoint>
#include <QPointF>

namespace path_search {

// Cell centres from the start cell to the goal cell, both included. Empty when the goal is solid or
// cannot be reached; one centre when start and goal are the same cell. The start may be solid.
QList<QPointF> find_path(const walk_grid &grid, QPoint start, QPoint goal);

// Sum of the distances between consecutive points.
double length(const QList<QPointF> &path);

} // namespace path_search
