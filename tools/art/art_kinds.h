// What each painted pixel of a town picture stands for, recorded in the picture's mask so that the
// pictures can be checked against the walking grid. Shared by the generator and its tests.
#pragma once

#include <QColor>
#include <QList>

namespace art {

enum class kind : unsigned char {
    keep = 0, // paint that leaves the mask as it is (shading, texture, markings on the ground)
    ground = 1,
    door = 2,
    building = 3,
    water = 4,
    bed = 5,
    wall = 6,
    prop = 7,
    road = 8,
    sky = 9,
};

inline bool walkable(kind k) {
    return k == kind::ground || k == kind::door;
}

// Inspectable object i of a picture (in the order of the object table) is recorded as 100 + i.
inline constexpr int OBJECT_BASE = 100;
inline kind object_kind(int i) {
    return static_cast<kind>(OBJECT_BASE + i);
}

// Every door, doormat and stop marker carries one of these flat colours at its centre, so that a door
// point can be recognised in the picture itself.
inline const QList<QColor> DOOR_MARKS{QColor(0x8c, 0x2f, 0x39), QColor(0xe3, 0xb5, 0x2c),
                                      QColor(0x3f, 0x6e, 0x5a)};

} // namespace art
