// Pictures whose pixels lie together in large memory pages. A crowd's frame reads small parts of a
// thousand figures; spread over ordinary 4 KB pages, finding each page costs more than its pixels.
#pragma once

#include <QImage>

namespace pixel_arena {

// The same picture with its pixels in the arena; the picture itself where the system has no large
// pages or the arena holds too much that is no longer used. Pictures are only read once held.
QImage hold(const QImage &image);
// Whether the picture is among few left in a block that has half emptied: held again, it
// moves in with newer ones and the block can go back.
bool stranded(const QImage &image);
// The memory the arena has taken from the system, and what of it the pictures held now use.
qint64 reserved_bytes();
qint64 used_bytes();

} // namespace pixel_arena
