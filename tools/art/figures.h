// People: the 40 avatars and the legacy keeper sheets, drawn pose by pose into sheets with region tables.
#pragma once

#include <QImage>
#include <QJsonObject>
#include <QString>

namespace art {

inline constexpr int FRAME_W = 150;
inline constexpr int FRAME_H = 340;

// Pose ids: -1 standing; 0..3 the walk cycle (0 and 2 the strides, 1 and 3 the passing steps).
// Directions: 0 down (front), 1 up (back), 2 left, 3 right.
QImage avatar_frame(int avatar, int direction, int pose);

// The avatar's sheet and its pose key → [x, y, w, h] table.
QImage avatar_sheet(int avatar, QJsonObject &regions);
QString avatar_file(int avatar);

// The legacy sheets "people", "men" and "idle" with their shared frame table.
struct legacy_sheets {
    QImage people, men, idle;
    QJsonObject regions;
};
legacy_sheets legacy();

} // namespace art
