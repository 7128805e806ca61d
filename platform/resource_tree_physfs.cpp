// PhysicsFS behind the resource tree.
#include "platform/resource_tree.h"

#include "kelvano_config.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <physfs.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace resource_tree {

namespace {
// Set by init() and kept through shutdown(), so root() still answers with the last folder
// afterwards.
QString g_root;
// Packs in mount order; a path is added or removed only after PhysicsFS has accepted the change.
QStringList g_packs;

// A pack read through a buffer. PhysicsFS reads a zip's directory a few bytes at a time, which on
// a plain file is one system call each: thousands for a pack of recordings before it is mounted.
struct buffered_file {
    // Owned by this struct once make_pack_io() has stored it; pack_destroy() closes it.
    int fd = -1;
    PHYSFS_uint64 size = 0;
    PHYSFS_uint64 position = 0;
    // The buffer holds the file's bytes from buffer_start up to, but not including, buffer_start +
    // buffered. With buffered at 0 that range is empty, so the first small read fills it.
    PHYSFS_uint64 buffer_start = 0;
    std::vector<char> buffer;
    size_t buffered = 0;
};
// Both the size of a refill and the length from which a read skips the buffer.
constexpr size_t PACK_BUFFER = 64 << 10;

buffered_file &file_of(PHYSFS_Io *io) {
    return *static_cast<buffered_file *>(io->opaque);
}

// One read at an offset, retried when a signal breaks it off; -1 on an error.
ssize_t read_at(int fd, char *to, size_t length, PHYSFS_uint64 offset) {
    for (;;) {
        // pread leaves the descriptor's own offset alone. Descriptors made by pack_duplicate()
        // share that offset, so with plain read() the copies would move each other's position.
        const ssize_t n = ::pread(fd, to, length, off_t(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Each pass either copies what the buffer holds at position or fetches more, until length bytes
// are delivered or the file ends. A short read from the system just leads to another pass.
PHYSFS_sint64 pack_read(PHYSFS_Io *io, void *out, PHYSFS_uint64 length) {
    buffered_file &f = file_of(io);
    char *to = static_cast<char *>(out);
    PHYSFS_uint64 done = 0;
    while (done < length) {
        if (f.position >= f.buffer_start && f.position < f.buffer_start + f.buffered) {
            // With buffer_start 65536 and position 65546, at is 10; a request for 4 bytes copies
            // 4, and one for 70000 copies the 65526 left in a full buffer and goes round again.
            const size_t at = size_t(f.position - f.buffer_start);
            const size_t n = size_t(std::min<PHYSFS_uint64>(length - done, f.buffered - at));
            std::memcpy(to + done, f.buffer.data() + at, n);
            done += n;
            f.position += n;
            continue;
        }
        const PHYSFS_uint64 left = length - done;
        // A recording is read whole: straight into the caller's memory.
        const bool direct = left >= PACK_BUFFER;
        const ssize_t n = direct ? read_at(f.fd, to + done, size_t(left), f.position)
                                 : read_at(f.fd, f.buffer.data(), PACK_BUFFER, f.position);
        if (n < 0) {
            PHYSFS_setErrorCode(PHYSFS_ERR_IO);
            // Bytes already delivered are reported first; position has moved past them, so the
            // next read starts at the offset that failed.
            return done > 0 ? PHYSFS_sint64(done) : -1;
        }
        if (n == 0) break; // the end of the file
        // A direct read leaves the buffer as it was, still valid for its own range. A refill
        // delivers nothing yet: done and position stay put, and the next pass copies from the
        // buffer.
        if (direct) {
            done += PHYSFS_uint64(n);
            f.position += PHYSFS_uint64(n);
        } else {
            f.buffer_start = f.position;
            f.buffered = size_t(n);
        }
    }
    return PHYSFS_sint64(done);
}

PHYSFS_sint64 pack_write(PHYSFS_Io *, const void *, PHYSFS_uint64) {
    PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);
    return -1;
}

int pack_seek(PHYSFS_Io *io, PHYSFS_uint64 offset) {
    buffered_file &f = file_of(io);
    // The end itself is a valid position: in a file of 100 bytes, 100 is accepted and 101 refused.
    if (offset > f.size) {
        PHYSFS_setErrorCode(PHYSFS_ERR_PAST_EOF);
        return 0;
    }
    // Only the position moves. The buffer is kept, so going back to a place inside it needs no
    // system call.
    f.position = offset;
    return 1;
}

PHYSFS_sint64 pack_tell(PHYSFS_Io *io) {
    return PHYSFS_sint64(file_of(io).position);
}

PHYSFS_sint64 pack_length(PHYSFS_Io *io) {
    return PHYSFS_sint64(file_of(io).size);
}

int pack_flush(PHYSFS_Io *) {
    return 1;
}

// Declared ahead because pack_duplicate() calls it, while its definition stores a pointer to
// pack_duplicate().
PHYSFS_Io *make_pack_io(int fd, PHYSFS_uint64 size, PHYSFS_uint64 position);

PHYSFS_Io *pack_duplicate(PHYSFS_Io *io) {
    const buffered_file &f = file_of(io);
    // Each copy has a descriptor of its own, as PhysicsFS asks.
    const int fd = ::fcntl(f.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        PHYSFS_setErrorCode(PHYSFS_ERR_IO);
        return nullptr;
    }
    // The copy starts at the same position with an empty buffer of its own, so the two can then be
    // read and moved independently.
    PHYSFS_Io *copy = make_pack_io(fd, f.size, f.position);
    if (!copy) ::close(fd);
    return copy;
}

// Undoes make_pack_io(): the descriptor is closed before the struct holding its number is freed.
void pack_destroy(PHYSFS_Io *io) {
    auto *f = static_cast<buffered_file *>(io->opaque);
    ::close(f->fd);
    delete f;
    delete io;
}

// Takes over fd; from here on it is closed through the io's destroy callback.
PHYSFS_Io *make_pack_io(int fd, PHYSFS_uint64 size, PHYSFS_uint64 position) {
    auto *f = new buffered_file;
    f->fd = fd;
    f->size = size;
    f->position = position;
    f->buffer.resize(PACK_BUFFER);
    auto *io = new PHYSFS_Io{};
    io->version = 0;
    io->opaque = f;
    io->read = pack_read;
    io->write = pack_write;
    io->seek = pack_seek;
    io->tell = pack_tell;
    io->length = pack_length;
    io->duplicate = pack_duplicate;
    io->flush = pack_flush;
    io->destroy = pack_destroy;
    return io;
}

// The pack at a path as PhysicsFS reads it; null when it is not a readable regular file.
PHYSFS_Io *open_pack(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    // Checked on the open descriptor, so the answer belongs to the very file that will be read. A
    // folder can be opened read-only too, and is turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return make_pack_io(fd, PHYSFS_uint64(st.st_size), 0);
}

QByteArray physfs_path(const QString &path) {
    // PhysicsFS names are relative to the tree's root: "//a/b.json" becomes "a/b.json", and "/"
    // becomes the empty name, which is the root itself.
    QString p = path;
    while (p.startsWith(QLatin1Char('/'))) p.remove(0, 1);
    return p.toUtf8();
}
} // namespace

bool init(const QString &root) {
    // PHYSFS_init fails when the library is already initialised, so an earlier tree has to go
    // first.
    shutdown();
    if (!PHYSFS_init(nullptr)) return false;
    g_root = QDir(root).absolutePath();
    g_packs.clear();
    // A missing resource folder still gives a tree (empty), so packs can be mounted.
    if (QDir(g_root).exists()) PHYSFS_mount(QDir::toNativeSeparators(g_root).toUtf8().constData(), "/", 1);
    return true;
}

void shutdown() {
    if (PHYSFS_isInit()) PHYSFS_deinit();
    g_packs.clear();
}

bool ready() { return PHYSFS_isInit() != 0; }

QString root() { return g_root; }

// Adds the pack at the end of the search path, behind the resource folder that init() mounted.
bool mount_pack(const QString &absolute_path) {
    if (!ready()) return false;
    const QByteArray native = QDir::toNativeSeparators(absolute_path).toUtf8();
    PHYSFS_Io *io = open_pack(absolute_path);
    if (!io) return false;
    // Named by its path, so it is unmounted by it too.
    if (!PHYSFS_mountIo(io, native.constData(), "/", 1)) {
        // A refused io is still ours, so its descriptor and memory are released here.
        pack_destroy(io);
        return false;
    }
    g_packs.append(absolute_path);
    return true;
}

bool unmount_pack(const QString &absolute_path) {
    // Only paths mounted as packs pass, which keeps the resource folder from being unmounted
    // through this call.
    if (!ready() || !g_packs.contains(absolute_path)) return false;
    const QByteArray native = QDir::toNativeSeparators(absolute_path).toUtf8();
    // PhysicsFS refuses while files from the pack are still open; the pack then stays listed as
    // mounted.
    if (!PHYSFS_unmount(native.constData())) return false;
    g_packs.removeAll(absolute_path);
    return true;
}

QStringList mounted_packs() { return g_packs; }

bool exists(const QString &path) {
    if (!ready()) return false;
    PHYSFS_Stat st;
    const QByteArray p = physfs_path(path);
    // A folder is found by PHYSFS_stat as well, but does not count as existing here.
    return PHYSFS_stat(p.constData(), &st) != 0 && st.filetype == PHYSFS_FILETYPE_REGULAR;
}

QByteArray read_limited(const QString &path, qint64 limit, read_status *status) {
    // Stays missing when the tree is not ready or the file cannot be opened.
    read_status result = read_status::missing;
    QByteArray out;
    if (ready()) {
        const QByteArray p = physfs_path(path);
        if (PHYSFS_File *f = PHYSFS_openRead(p.constData())) {
            result = read_status::ok;
            // A pack entry's length comes from its directory, so an oversized one costs nothing to refuse.
            const PHYSFS_sint64 len = PHYSFS_fileLength(f);
            // The limit is inclusive: with a limit of 100, a file of 100 bytes is read and one of
            // 101 refused.
            if (len > limit) {
                result = read_status::too_large;
            } else if (len >= 0) {
                out.resize(qsizetype(len));
                if (PHYSFS_readBytes(f, out.data(), PHYSFS_uint64(len)) != len) result = read_status::unreadable;
            } else {
                char buf[65536];
                PHYSFS_sint64 n;
                while ((n = PHYSFS_readBytes(f, buf, sizeof buf)) > 0) {
                    // Tested before appending, so out never grows past the limit. With a limit of
                    // 100000, a first block of 65536 is kept and a second full one, making 131072,
                    // ends the read as too_large.
                    if (out.size() + n > limit) {
                        result = read_status::too_large;
                        break;
                    }
                    out.append(buf, qsizetype(n));
                }
                // After the too_large break n is still positive, so that result is not
                // overwritten.
                if (n < 0) result = read_status::unreadable;
            }
            PHYSFS_close(f);
        }
    }
    // Bytes of a failed or cut-off read are dropped, so callers get the whole file or nothing.
    if (result != read_status::ok) out.clear();
    if (status) *status = result;
    return out;
}

QStringList list(const QString &folder) {
    QStringList out;
    if (!ready()) return out;
    const QByteArray p = physfs_path(folder);
    // One list over all mounts, holding bare names without the folder. It ends with a null pointer
    // and belongs to PhysicsFS, so the names are copied before PHYSFS_freeList.
    char **names = PHYSFS_enumerateFiles(p.constData());
    if (!names) return out;
    for (char **n = names; *n; ++n) out.append(QString::fromUtf8(*n));
    PHYSFS_freeList(names);
    out.sort();
    return out;
}

} // namespace resource_tree
