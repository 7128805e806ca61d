/*
 * Checks the town's walking geometry: which 20-unit cells of the 80 by 45 grid are solid in a
 * chapter, and where venues, gates and keepers stand. solid_at() turns a point into a cell and
 * asks the grid that build_grid() made for the chapter, so its answer holds for the whole cell
 * around the point. The polygon and position helpers are called directly, without a grid. Points
 * are in town units, with y growing downwards.
 */
#include "content/content.h"
#include "town/walk_grid.h"

#include <QTest>

using namespace town_map;

namespace {
// Because cell() clamps, a point off the canvas is answered by the nearest border cell, not by the
// solid surround.
bool solid_at(const walk_grid &grid, QPointF p) {
    return grid.solid(cell(p));
}
} // namespace

class test_walk_grid : public QObject {
    Q_OBJECT

  private slots:
    void cell_clamps_to_the_grid_data() {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QPoint>("expected");
        QTest::addRow("origin") << QPointF(0, 0) << QPoint(0, 0);
        // 19.99 / 20 and 39.99 / 20 round down to column 0 and row 1; exactly 20 and 40 already
        // belong to column 1 and row 2.
        QTest::addRow("just below a cell edge") << QPointF(19.99, 39.99) << QPoint(0, 1);
        QTest::addRow("on a cell edge") << QPointF(20, 40) << QPoint(1, 2);
        QTest::addRow("left of and above the canvas") << QPointF(-35, -1) << QPoint(0, 0);
        // 1600 / 20 is 80 and 900 / 20 is 45, one past the last column and row, so both are pulled
        // back to 79 and 44.
        QTest::addRow("right of and below the canvas") << QPointF(1600, 900) << QPoint(79, 44);
        QTest::addRow("far off") << QPointF(99999, -99999) << QPoint(79, 0);
    }
    void cell_clamps_to_the_grid() {
        QFETCH(QPointF, point);
        QFETCH(QPoint, expected);
        QCOMPARE(cell(point), expected);
    }

    void spawn_points_and_goals_are_free() {
        for (int chapter = 1; chapter <= 8; ++chapter) {
            const walk_grid grid = build_grid(chapter);
            QVERIFY2(!solid_at(grid, content::spawn_for(chapter)), qPrintable(QString::number(chapter)));
            for (const auto &v : content::chapter_venues(chapter)) {
                // Outdoor venues are reached at their interaction point, indoor ones at the door.
                // The {} is the player position (0, 0), which comes back only for an id the
                // chapter does not have.
                const QPointF goal = content::outdoor(v.id) ? interaction_point(chapter, v.id, {}) : v.door;
                QVERIFY2(!solid_at(grid, goal), qPrintable(v.id));
            }
            if (chapter == 3 || chapter == 4) QVERIFY(!solid_at(grid, gate_point(chapter)));
        }
    }

    // The fourth venue's door is solid in chapters 6 to 8, so spawn_points_and_goals_are_free()
    // can only hold if content::outdoor() is true for these stops and their goal is the
    // interaction point. Chapter 5 is the contrast: its fourth door is free.
    void late_stops_stand_on_their_door() {
        for (int chapter : {6, 7, 8}) {
            const auto stop = content::chapter_venues(chapter).at(3);
            QVERIFY2(solid_at(build_grid(chapter), stop.door), qPrintable(stop.id));
        }
        QVERIFY(!solid_at(build_grid(5), content::chapter_venues(5).at(3).door));
    }

    void solid_and_free_spots_data() {
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("solid");
        QTest::addRow("1: inside the garden patch") << 1 << QPointF(800, 550) << true;
        QTest::addRow("1: just right of the garden") << 1 << QPointF(1010, 650) << false;
        QTest::addRow("1: above the street") << 1 << QPointF(570, 430) << true;
        QTest::addRow("1: below the street") << 1 << QPointF(400, 790) << true;
        QTest::addRow("1: in front of an indoor keeper") << 1 << QPointF(318, 478) << false;
        QTest::addRow("1: the bus stop keeper") << 1 << QPointF(1000, 735) << true;
        QTest::addRow("1: 30 px from the bus stop keeper") << 1 << QPointF(970, 730) << false;
        QTest::addRow("1: the bus stop shelter") << 1 << QPointF(1300, 680) << true;
        QTest::addRow("2: above the river bank") << 2 << QPointF(150, 510) << false;
        QTest::addRow("2: below the river bank") << 2 << QPointF(150, 550) << true;
        QTest::addRow("2: the station") << 2 << QPointF(1450, 600) << true;
        QTest::addRow("3: the path to the gate") << 3 << QPointF(150, 450) << false;
        QTest::addRow("3: beside the path") << 3 << QPointF(250, 450) << true;
        QTest::addRow("3: the forest floor below the museum") << 3 << QPointF(400, 530) << false;
        QTest::addRow("4: inside the rose bed") << 4 << QPointF(550, 430) << true;
        // x 190 falls in column 9 (180 to 200) and x 210 in column 10 (200 to 220), so the lawn
        // turns walkable between two neighbouring cells.
        QTest::addRow("4: 10 px inside the lawn's left edge") << 4 << QPointF(190, 510) << true;
        QTest::addRow("4: 30 px inside the lawn's left edge") << 4 << QPointF(210, 510) << false;
        QTest::addRow("4: the park barrier") << 4 << QPointF(300, 700) << true;
        QTest::addRow("4: the lily pond") << 4 << QPointF(1200, 500) << true;
        QTest::addRow("4: venue footprints stay walkable") << 4 << QPointF(1350, 730) << false;
        QTest::addRow("5: the quay") << 5 << QPointF(300, 770) << false;
        QTest::addRow("5: the water") << 5 << QPointF(300, 790) << true;
        QTest::addRow("5: footprint grown by 8") << 5 << QPointF(1230, 510) << true;
        QTest::addRow("6: top of the square") << 6 << QPointF(300, 530) << false;
        QTest::addRow("7: the embankment") << 7 << QPointF(300, 560) << false;
        QTest::addRow("7: the river") << 7 << QPointF(300, 810) << true;
        QTest::addRow("8: below the chocolatier") << 8 << QPointF(240, 570) << true;
        QTest::addRow("8: in front of the chocolatier") << 8 << QPointF(240, 610) << false;
        // Same point and result as the chapter 2 row below the river bank: a chapter number past 8
        // still yields a usable grid.
        QTest::addRow("9: falls back to the bank line") << 9 << QPointF(150, 550) << true;
    }
    void solid_and_free_spots() {
        QFETCH(int, chapter);
        QFETCH(QPointF, point);
        QFETCH(bool, solid);
        QCOMPARE(solid_at(build_grid(chapter), point), solid);
    }

    void outside_the_grid_is_solid() {
        const walk_grid grid = build_grid(1);
        QVERIFY(grid.solid(-1, 30));
        // 80 and 45 are the first column and row past the end. cell() cannot return them, but
        // stepping from a border cell to its neighbour can, and a solid answer stops the step
        // there.
        QVERIFY(grid.solid(80, 30));
        QVERIFY(grid.solid(30, 45));
        QCOMPARE(grid.chapter(), 1);
    }

    void polygon_boundaries_count_as_inside() {
        QVERIFY(oakwood_floor({105, 410}));
        QVERIFY(oakwood_floor({135, 410}));
        // y 410 is still floor at this x and half a unit higher is not; the barrier ends the same
        // way at y 900, the bottom of the canvas.
        QVERIFY(!oakwood_floor({135, 409.5}));
        QVERIFY(park_barrier({240, 900}));
        QVERIFY(park_barrier({480, 900}));
        QVERIFY(!park_barrier({480, 900.5}));
    }

    void geometry_helpers() {
        QCOMPARE(world_height({0, 100}), 140.0);
        QCOMPARE(world_height({0, 595}), 156.0);
        // The three heights are not on one straight line: the slope from y 100 to 595 would give
        // about 175.6 here, not 172.
        QCOMPARE(world_height({0, 1200}), 172.0);
        QCOMPARE(gate_rect(3), QRectF(65, 285, 145, 190));
        QCOMPARE(gate_point(3), QPointF(130, 430));
        QCOMPARE(gate_rect(4), QRectF(160, 555, 85, 160));
        QCOMPARE(gate_point(7), QPointF(210, 670));
        QCOMPARE(npc_positions(9)[0], npc_positions(1)[0]);
        QCOMPARE(npc_positions(4)[3], QPointF(1280, 730));
        // The extra parentheses keep the comma inside the braces from splitting the QCOMPARE
        // macro's arguments.
        QCOMPARE(walker_bounds(6, 5), (std::pair{650.0, 1100.0}));
        QCOMPARE(walker_bounds(0, 4), (std::pair{280.0, 530.0}));
        QCOMPARE(npc_index(2, "florist"), 2);
        // The market is not a chapter 2 venue, and its id comes back as 3, not as -1.
        QCOMPARE(npc_index(2, "market"), 3);
    }

    void interaction_points_data() {
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QPointF>("expected");
        QTest::addRow("outdoor: left of the keeper") << 1 << "bus" << QPointF(850, 740);
        QTest::addRow("indoor: the door") << 1 << "cafe" << QPointF(590, 490);
        QTest::addRow("garden venue") << 4 << "garden_guide" << QPointF(430, 560);
        QTest::addRow("garden gate") << 3 << "garden_gate" << QPointF(130, 430);
        // (77, 88) is the player position the test passes in. No other row expects it, so getting
        // it back shows that the fallback was taken.
        QTest::addRow("not in this chapter: the player") << 2 << "market" << QPointF(77, 88);
    }
    void interaction_points() {
        QFETCH(int, chapter);
        QFETCH(QString, id);
        QFETCH(QPointF, expected);
        QCOMPARE(interaction_point(chapter, id, QPointF(77, 88)), expected);
    }
};

// Points, rectangles and grids need no window system, so this runs on a QCoreApplication; a test
// that creates widgets would need QTEST_MAIN.
QTEST_GUILESS_MAIN(test_walk_grid)
#include "test_walk_grid.moc"
