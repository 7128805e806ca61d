#include "town/pixel_arena.h"

#include <QColorSpace>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace pixel_arena {

#ifdef __linux__
namespace {

constexpr size_t LARGE_PAGE = size_t(2) << 20;
// Small pictures share blocks of one large page; a block goes back when its last picture goes, so
// a picture kept long holds its whole block. Past this much unused, pictures stay where they are.
constexpr qint64 MOST_UNUSED = qint64(64) << 20;

struct block {
    uchar *base = nullptr;
    size_t size = 0, taken = 0;
    int pictures = 0;
    qint64 bytes = 0; // what its pictures use
};
struct picture {
    block *home;
    qint64 bytes;
};

std::mutex guard;
block *filling = nullptr; // the block new pictures go into
qint64 reserved = 0, used = 0;
std::unordered_map<quintptr, block *> shared_blocks; // the blocks of small pictures, by address

block *new_block(size_t bytes) {
    const size_t size = (bytes + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
    void *memory = nullptr;
    if (posix_memalign(&memory, LARGE_PAGE, size) != 0) return nullptr;
    madvise(memory, size, MADV_HUGEPAGE); // a hint: without it the pages are ordinary ones
    reserved += qint64(size);
    auto *b = new block{static_cast<uchar *>(memory), size, 0, 0, 0};
    if (size == LARGE_PAGE) shared_blocks.emplace(quintptr(memory), b);
    return b;
}

void free_block(block *b) {
    shared_blocks.erase(quintptr(b->base));
    reserved -= qint64(b->size);
    std::free(b->base);
    delete b;
}

void let_go(void *info) {
    auto *gone = static_cast<picture *>(info);
    block *const b = gone->home;
    const std::lock_guard<std::mutex> lock(guard);
    used -= gone->bytes;
    b->bytes -= gone->bytes;
    delete gone;
    if (--b->pictures == 0 && b != filling) free_block(b);
}

} // namespace
#endif

QImage hold(const QImage &image) {
#ifdef __linux__
    if (image.isNull()) return image;
    const size_t bytes = size_t(image.sizeInBytes());
    // Each picture starts on a cache line of its own.
    const size_t room = (bytes + 63) / 64 * 64;
    uchar *pixels = nullptr;
    block *home = nullptr;
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (reserved - used > MOST_UNUSED) return image;
        if (room > LARGE_PAGE / 4) {
            home = new_block(room);
        } else {
            if (!filling || filling->taken + room > filling->size) {
                if (filling && filling->pictures == 0) free_block(filling);
                filling = new_block(LARGE_PAGE);
            }
            home = filling;
        }
        if (!home) return image;
        pixels = home->base + home->taken;
        home->taken += room;
        ++home->pictures;
        home->bytes += qint64(room);
        used += qint64(room);
    }
    std::memcpy(pixels, image.constBits(), bytes);
    QImage held(pixels, image.width(), image.height(), image.bytesPerLine(), image.format(), let_go,
                new picture{home, qint64(room)});
    held.setDevicePixelRatio(image.devicePixelRatio());
    if (image.colorSpace().isValid()) held.setColorSpace(image.colorSpace());
    return held;
#else
    return image;
#endif
}

bool stranded(const QImage &image) {
#ifdef __linux__
    const std::lock_guard<std::mutex> lock(guard);
    const auto found = shared_blocks.find(quintptr(image.constBits()) & ~quintptr(LARGE_PAGE - 1));
    if (found == shared_blocks.end() || found->second == filling) return false;
    return found->second->bytes * 2 < qint64(found->second->size);
#else
    (void)image;
    return false;
#endif
}

#ifdef __linux__
static qint64 read_locked(const qint64 &count) {
    const std::lock_guard<std::mutex> lock(guard);
    return count;
}
qint64 reserved_bytes() {
    return read_locked(reserved);
}
qint64 used_bytes() {
    return read_locked(used);
}
#else
qint64 reserved_bytes() {
    return 0;
}
qint64 used_bytes() {
    return 0;
}
#endif

} // namespace pixel_arena
