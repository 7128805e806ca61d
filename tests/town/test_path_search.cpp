/*
 * Checks the town's path search on small hand-made grids and on the grids built for chapters 1 to
 * 8. A data table gives solid cells, start and goal with the expected point count and length, and
 * one test function runs each row. Paths that are found also go through a shared step checker,
 * which returns a description of the first fault, or an empty string. The checker judges only
 * whether steps are legal; the table's lengths are what catch a needless detour.
 */
#include "content/content.h"
#include "town/path_search.h"
#include "town/walk_grid.h"

#include <QTest>

#include <cmath>

using town_map::cell;
using town_map::cell_centre;

namespace {

// Every step goes to one of the eight neighbours, into a free cell, and never cuts a solid corner.
QString path_fault(const walk_grid &grid, const QList<QPointF> &path) {
    // Starting at 1 lets empty and one-point paths pass. The first cell is never tested for being
    // solid, as a path may leave a solid start.
    for (qsizetype i = 1; i < path.size(); ++i) {
        const QPoint a = cell(path[i - 1]), b = cell(path[i]);
        const QPoint d = b - a;
        if (std::abs(d.x()) > 1 || std::abs(d.y()) > 1 || d.isNull())
            return QStringLiteral("step %1 is not to a neighbour").arg(i);
        if (grid.solid(b)) return QStringLiteral("step %1 enters a solid cell").arg(i);
        // For a step from (5, 5) to (6, 6) these are (6, 5) and (5, 6); either one being solid
        // forbids the diagonal.
        if (d.x() != 0 && d.y() != 0 &&
            (grid.solid(a.x() + d.x(), a.y()) || grid.solid(a.x(), a.y() + d.y())))
            return QStringLiteral("step %1 cuts a corner").arg(i);
        // cell() maps a point to its cell, so only this exact comparison catches a point that is
        // off centre.
        if (path[i] != cell_centre(b)) return QStringLiteral("point %1 is not a cell centre").arg(i);
    }
    return {};
}

walk_grid grid_with(const QList<QPoint> &solid) {
    walk_grid grid;
    for (QPoint c : solid)
        grid.set_solid(c.x(), c.y(), true);
    return grid;
}

// The cell c itself stays free, so a walled-in goal fails for being unreachable, not for being
// solid.
QList<QPoint> ring_around(QPoint c) {
    QList<QPoint> out;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy) out << c + QPoint(dx, dy);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(QList<QPoint>)

class test_path_search : public QObject {
    Q_OBJECT

  private slots:
    void searches_data() {
        QTest::addColumn<QList<QPoint>>("solid");
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QPoint>("goal");
        // Counts both ends, so it is one more than the number of steps; 0 means no path.
        QTest::addColumn<int>("points");
        // In cell sides: a straight step adds 1, a diagonal one the square root of 2.
        QTest::addColumn<double>("cells_long");

        const double r2 = std::sqrt(2.0);
        QTest::addRow("open diagonal") << QList<QPoint>{} << QPoint(5, 5) << QPoint(6, 6) << 2 << r2;
        QTest::addRow("one corner solid: no diagonal past it")
            << QList<QPoint>{{6, 5}} << QPoint(5, 5) << QPoint(6, 6) << 3 << 2.0;
        QTest::addRow("other corner solid")
            << QList<QPoint>{{5, 6}} << QPoint(5, 5) << QPoint(6, 6) << 3 << 2.0;
        // Every diagonal near the wall would pass a solid corner, so six straight steps remain:
        // (5, 4), (6, 4), (7, 4), (7, 5), (7, 6), (6, 6), or their mirror image.
        QTest::addRow("both corners solid: round the wall")
            << QList<QPoint>{{6, 5}, {5, 6}} << QPoint(5, 5) << QPoint(6, 6) << 7 << 6.0;
        QTest::addRow("same cell gives its centre")
            << QList<QPoint>{} << QPoint(9, 3) << QPoint(9, 3) << 1 << 0.0;
        QTest::addRow("solid goal gives nothing")
            << QList<QPoint>{{9, 4}} << QPoint(2, 2) << QPoint(9, 4) << 0 << 0.0;
        QTest::addRow("solid goal equal to start gives nothing")
            << QList<QPoint>{{9, 4}} << QPoint(9, 4) << QPoint(9, 4) << 0 << 0.0;
        QTest::addRow("walled-in goal gives nothing")
            << ring_around({40, 20}) << QPoint(2, 2) << QPoint(40, 20) << 0 << 0.0;
        QTest::addRow("walled-in start gives nothing")
            << ring_around({3, 3}) << QPoint(3, 3) << QPoint(30, 3) << 0 << 0.0;
        QTest::addRow("solid start may be left")
            << QList<QPoint>{{3, 3}} << QPoint(3, 3) << QPoint(6, 3) << 4 << 3.0;
        // 44 diagonal steps cover all the rows and 44 of the 79 columns; 35 straight steps cover
        // the rest, 79 steps in all.
        QTest::addRow("corner to corner, open")
            << QList<QPoint>{} << QPoint(0, 0) << QPoint(79, 44) << 80 << 35 + 44 * r2;
        QTest::addRow("goal off the grid") << QList<QPoint>{} << QPoint(0, 0) << QPoint(80, 10) << 0 << 0.0;
    }
    void searches() {
        QFETCH(QList<QPoint>, solid);
        QFETCH(QPoint, start);
        QFETCH(QPoint, goal);
        QFETCH(int, points);
        QFETCH(double, cells_long);
        const walk_grid grid = grid_with(solid);
        const QList<QPointF> path = path_search::find_path(grid, start, goal);
        QCOMPARE(path.size(), points);
        // first() and last() need a non-empty list.
        if (path.isEmpty()) return;
        QCOMPARE(path.first(), cell_centre(start));
        QCOMPARE(path.last(), cell_centre(goal));
        const QString fault = path_fault(grid, path);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // A cell is 20 units wide; the tolerance absorbs rounding from summing diagonal steps.
        QVERIFY(std::abs(path_search::length(path) - cells_long * 20) < 1e-6);
    }

    // A gap one cell wide, entered only diagonally, is no way through.
    void diagonal_gap_is_closed() {
        walk_grid grid;
        for (int y = 0; y < town_map::ROWS; ++y)
            if (y != 10) grid.set_solid(20, y, true);
        grid.set_solid(21, 10, true);
        grid.set_solid(19, 10, true);
        // Cells (19, 10) and (21, 10) are solid, so (20, 10) can only be reached by diagonals past solid
        // corners.
        QVERIFY(path_search::find_path(grid, {5, 10}, {30, 10}).isEmpty());
        grid.set_solid(21, 10, false);
        grid.set_solid(19, 10, false);
        const auto path = path_search::find_path(grid, {5, 10}, {30, 10});
        QVERIFY(!path.isEmpty());
        // Column 20 is solid in every other row, so a path across must use this cell.
        QVERIFY(path.contains(cell_centre(20, 10)));
    }

    // On the real grids: from every spawn point to every venue's goal cell, and every path is sound.
    void real_grids_reach_every_venue() {
        for (int chapter = 1; chapter <= 8; ++chapter) {
            const walk_grid grid = build_grid(chapter);
            const QPoint spawn = cell(content::spawn_for(chapter));
            for (const auto &v : content::chapter_venues(chapter)) {
                const QPointF goal =
                    content::outdoor(v.id) ? town_map::interaction_point(chapter, v.id, {}) : v.door;
                const auto path = path_search::find_path(grid, spawn, cell(goal));
                QVERIFY2(!path.isEmpty(), qPrintable(v.id));
                const QString fault = path_fault(grid, path);
                QVERIFY2(fault.isEmpty(), qPrintable(v.id + QLatin1String(": ") + fault));
            }
        }
    }
};

QTEST_GUILESS_MAIN(test_path_search)
#include "test_path_search.moc"
