// A* on the 80 by 45 walking grid. Costs and the estimate are straight-line distances in cell units;
// the estimate never overstates, so the first time the goal leaves the queue its path is shortest.
#include "town/path_search.h"

#include <QLineF>

#include <algorithm>
#include <array>
#include <cmath>
#include <queue>
#include <vector>

namespace path_search {

namespace {

// The search works on flat cell indices, y * W + x, with fixed arrays for each cell's best known
// cost, its parent and whether it is closed. Cells leave a priority queue by cost plus estimate,
// and the parent links are walked back from the goal to build the list of centres. length then
// measures such a list in the units of its points, not in cells.
constexpr int W = town_map::COLUMNS;
constexpr int H = town_map::ROWS;
constexpr int N = W * H;
constexpr double DIAGONAL = 1.4142135623730951;

struct open_entry {
    double f;
    int index;
    bool operator>(const open_entry &o) const { return f > o.f; }
};

double estimate(int x, int y, int gx, int gy) {
    return std::hypot(double(x - gx), double(y - gy));
}

} // namespace

QList<QPointF> find_path(const walk_grid &grid, QPoint start, QPoint goal) {
    const auto in_grid = [](QPoint c) { return c.x() >= 0 && c.x() < W && c.y() >= 0 && c.y() < H; };
    if (!in_grid(start) || !in_grid(goal) || grid.solid(goal)) return {};
    if (start == goal) return {town_map::cell_centre(goal)};

    // parent needs no initial fill: it is read only along the chain from a closed goal, and each
    // cell there was given a parent when it was queued.
    std::array<double, N> cost;
    std::array<int, N> parent;
    std::array<bool, N> closed{};
    cost.fill(INFINITY);

    std::vector<open_entry> storage;
    storage.reserve(512);
    std::priority_queue<open_entry, std::vector<open_entry>, std::greater<>> open(std::greater<>{},
                                                                                  std::move(storage));
    const int s = start.y() * W + start.x();
    const int g = goal.y() * W + goal.x();
    cost[s] = 0;
    parent[s] = -1;
    open.push({estimate(start.x(), start.y(), goal.x(), goal.y()), s});

    // The four straight steps come first, so k >= 4 means a diagonal.
    static constexpr int DX[8] = {1, -1, 0, 0, 1, 1, -1, -1};
    static constexpr int DY[8] = {0, 0, 1, -1, 1, -1, 1, -1};

    while (!open.empty()) {
        const int current = open.top().index;
        open.pop();
        // A cheaper route queues a cell again without removing its older entry; the cheapest comes
        // out first and later ones are skipped here.
        if (closed[current]) continue;
        closed[current] = true;
        if (current == g) break;
        const int cx = current % W, cy = current / W;
        for (int k = 0; k < 8; ++k) {
            const int nx = cx + DX[k], ny = cy + DY[k];
            if (grid.solid(nx, ny)) continue; // also rejects cells off the grid
            const bool diagonal = k >= 4;
            // Never cut a corner: both cells the diagonal passes between must be free.
            if (diagonal && (grid.solid(cx + DX[k], cy) || grid.solid(cx, cy + DY[k]))) continue;
            const int next = ny * W + nx;
            // A closed cell's cost is final, because the estimate never falls by more than the
            // cost of a step.
            if (closed[next]) continue;
            const double c = cost[current] + (diagonal ? DIAGONAL : 1.0);
            if (c < cost[next]) {
                cost[next] = c;
                parent[next] = current;
                open.push({c + estimate(nx, ny, goal.x(), goal.y()), next});
            }
        }
    }
    // The loop also ends when the queue runs dry, which leaves the goal unclosed.
    if (!closed[g]) return {};

    QList<QPointF> path;
    for (int i = g; i != -1; i = parent[i])
        path.append(town_map::cell_centre(i % W, i / W));
    std::reverse(path.begin(), path.end());
    return path;
}

double length(const QList<QPointF> &path) {
    double total = 0;
    for (qsizetype i = 1; i < path.size(); ++i)
        total += QLineF(path[i - 1], path[i]).length();
    return total;
}

} // namespace path_search
