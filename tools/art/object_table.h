// Inspectable objects and the pictures they are painted in: each hit rectangle outlines the thing
// its id names. Shared by the generator and its tests.
#pragma once

#include <QList>
#include <QRectF>

namespace art {

// Holds one fixed list of named rectangles, grouped by picture, and turns a picture and id into a
// position within that picture's group. The list is built once, on the first call, and callers
// share it by reference. object_index walks it from the start, so row order is part of the result:
// inserting or moving a row shifts the index of later rows of the same picture.
struct inspectable {
    const char *picture;
    const char *id;
    // Left, top, width and height: {32, 420, 90, 65} spans x 32 to 122 and y 420 to 485, with y
    // growing downwards.
    QRectF rect;
};

inline const QList<inspectable> &inspectables() {
    static const QList<inspectable> table{
        {"market", "red_apples", {32, 420, 90, 65}},
        {"market", "green_apples", {112, 384, 95, 42}},
        {"market", "bread", {1440, 420, 145, 145}},
        {"cafe", "croissant", {430, 238, 78, 43}},
        {"cafe", "cream_cake", {540, 240, 58, 35}},
        {"cafe", "chocolate_cake", {626, 266, 78, 30}},
        {"bakery", "six_rolls", {20, 495, 210, 200}},
        {"bakery", "two_croissants", {255, 480, 255, 200}},
        {"bakery", "muffins", {545, 490, 225, 180}},
        {"bookshop", "blue_map", {25, 390, 210, 200}},
        {"bookshop", "green_guide", {280, 465, 145, 185}},
        {"bookshop", "red_novel", {455, 460, 120, 160}},
        {"florist", "five_tulips", {15, 395, 200, 260}},
        {"florist", "red_roses", {210, 415, 155, 240}},
        {"florist", "white_daisies", {375, 470, 150, 205}},
        {"museum", "brass_compass", {30, 425, 220, 245}},
        {"museum", "oak_leaf", {270, 410, 170, 225}},
        {"museum", "ceramic_vase", {465, 500, 125, 140}},
        {"postoffice", "garden_postcard", {30, 420, 300, 210}},
        {"postoffice", "red_envelope", {345, 460, 145, 130}},
        {"postoffice", "padded_parcel", {505, 445, 180, 120}},
        {"cycle", "blue_helmet", {90, 405, 165, 115}},
        {"cycle", "red_helmet", {260, 390, 125, 105}},
        {"cycle", "green_cycle_map", {390, 375, 180, 90}},
        {"botanical", "palm_leaf", {835, 115, 150, 140}},
        {"botanical", "garden_rose", {510, 375, 155, 80}},
        {"botanical", "swimming_ducks", {1300, 455, 110, 45}},
        {"botanical", "water_lilies", {1170, 495, 100, 50}},
        {"clothes", "blue_scarf", {5, 298, 125, 95}},
        {"clothes", "red_scarf", {155, 285, 100, 90}},
        {"clothes", "striped_scarf", {270, 282, 105, 88}},
        {"hillcrest_library", "local_history_guide", {15, 280, 150, 170}},
        {"hillcrest_library", "library_leaflet", {715, 292, 85, 80}},
        {"hillcrest_library", "library_clock", {970, 20, 130, 130}},
        {"southbank_books", "sb_blue_bridge", {40, 145, 180, 200}},
        {"southbank_books", "sb_red_bus", {40, 365, 190, 180}},
        {"southbank_books", "sb_green_park", {50, 580, 190, 170}},
        {"shambles_chocolate", "yk_blue_star", {45, 110, 205, 125}},
        {"shambles_chocolate", "yk_red_star", {45, 275, 205, 140}},
        {"shambles_chocolate", "yk_blue_round", {45, 435, 205, 145}},
        {"shambles_tailor", "yk_checked", {65, 105, 110, 90}},
        {"shambles_tailor", "yk_striped", {60, 220, 120, 170}},
        {"shambles_tailor", "yk_plain", {65, 420, 120, 165}},
        {"shambles_antiques", "yk_brass", {75, 100, 90, 155}},
        {"shambles_antiques", "yk_spoon", {85, 325, 80, 165}},
        {"shambles_antiques", "yk_notebook", {60, 560, 145, 200}},
    };
    return table;
}

// Index of an object among those of its picture, in table order.
inline int object_index(const char *picture, const char *id) {
    // Counts only the rows of the wanted picture, not rows of the table.
    int i = 0;
    for (const auto &o : inspectables()) {
        // Skipped before the counter moves, so "cafe" and "cream_cake" give 1 although that row is
        // the fifth of the table. The wrappers make this a comparison of text; comparing the bare
        // pointers would compare addresses.
        if (QLatin1String(o.picture) != QLatin1String(picture)) continue;
        if (QLatin1String(o.id) == QLatin1String(id)) return i;
        ++i;
    }
    // Reached for an unknown picture and also for an id that belongs to another picture, so check
    // for it before using the result as an index.
    return -1;
}

} // namespace art
