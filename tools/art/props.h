// Drawing pieces shared by the town pictures: trees, lamps, benches, signs, water, paving, buildings.
#pragma once

#include "tools/art/canvas.h"

#include <QString>

#include <algorithm>

namespace art {

inline const QColor INK(0x3b, 0x2c, 0x24);

// A tree standing at its foot point; size is the canopy radius.
void tree(canvas &c, QPointF foot, double size, QColor leaves, kind k = kind::prop, int seed = 1);
void plane_tree(canvas &c, QPointF foot, double size, int seed = 1);
void pine(canvas &c, QPointF foot, double height, int seed = 1);
void bush(canvas &c, QPointF centre, double rx, double ry, QColor leaves, kind k, int seed = 1,
          QColor flowers = Qt::transparent);
// The box a bush of that size covers, outline included.
inline QRectF bush_box(QPointF centre, double rx, double ry) {
    const double half = rx * 0.75 + std::min(ry, rx * 0.7) + 2;
    return QRectF(centre.x() - half, centre.y() - ry * 1.2 - 2, 2 * half, ry * 2.4 + 4);
}
void lamp(canvas &c, QPointF foot, double height = 150);
void bench(canvas &c, QPointF foot, double width = 90);
void planter(canvas &c, QRectF box, QColor flowers);
void bollard(canvas &c, QPointF foot);
void railing(canvas &c, QPointF a, QPointF b, double height, QColor colour, kind k);
void hedge(canvas &c, const QRectF &box, kind k = kind::wall);
// Soft shadow lying on the ground.
void ground_shadow(canvas &c, QPointF centre, double rx, double ry, double strength = 0.28);

// Paving laid inside an area; the area's kind is ground unless told.
enum class paving { cobbles, slabs, gravel, planks, lawn, flagstones };
void pave(canvas &c, const QPainterPath &area, paving style, QColor base, int seed, kind k = kind::ground);
void water(canvas &c, const QPainterPath &area, QColor deep, QColor light, int seed);

// A name board with the venue's name.
void sign_board(canvas &c, const QRectF &box, const QString &text, QColor board, QColor letters,
                kind k = kind::building);
// Bus stop: pole with its round sign, standing at foot.
void stop_pole(canvas &c, QPointF foot, const QString &name);
void stop_shelter(canvas &c, const QRectF &box, const QString &name, QColor frame);
// The flat-coloured mark at a door point: a mat, a stop slab or a stone plaque.
void door_mat(canvas &c, QPointF centre, double width, double height, QColor colour, QColor border);
void door_runner(canvas &c, QPointF from_top, QPointF door_point, double width, QColor colour, QColor border);

struct facade {
    QColor wall, trim, roof, awning_a, awning_b, board, letters, door, glass = QColor(0x9c, 0xc3, 0xcf);
    enum roof_type { gable, flat, mansard, tiles } roof_style = tiles;
    int upper_floors = 1;
    bool awning = true;
    bool timber = false; // half-timbered upper floors
    QString sign;
};

// A building standing on its footprint, its door above the door point, with steps and a mat leading
// down to the door point. Returns the rectangle of the door leaf.
QRectF building(canvas &c, const QRectF &footprint, QPointF door_point, const facade &f, double ground_y);

} // namespace art
