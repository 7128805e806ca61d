#include "town/picture_cache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#ifndef __EMSCRIPTEN__
#include <QThreadPool>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace picture_cache {

namespace {

QMutex g_mutex;
QString g_folder;
bool g_folder_known = false;

#ifndef __EMSCRIPTEN__

constexpr char MAGIC[8] = {'K', 'V', 'P', 'I', 'X', 0, 0, 1};
constexpr int MAX_SIDE = 1 << 15;
// Entries past this total are let go, the oldest written first.
constexpr qint64 FOLDER_LIMIT = qint64(512) << 20;

struct header {
    char magic[8];
    quint64 key[2];
    quint64 source_length;
    quint32 width, height, bytes_per_line, format;
    quint64 checksum;
    quint64 reserved;
};
static_assert(sizeof(header) == 64, "the pixels start 64 bytes in, aligned for any pixel format");

struct entry_key {
    quint64 part[2];
    QString name() const {
        return QString::asprintf("%016llx%016llx.px", (unsigned long long)part[0],
                                 (unsigned long long)part[1]);
    }
};

// A 64-bit hash of the words of `data`, four lanes at a time so it keeps up with memory; stable
// across runs (Qt's own hash is seeded per process).
quint64 hash_of(const void *data, std::size_t size, quint64 seed) {
    constexpr quint64 P1 = 0x9E3779B185EBCA87ull, P2 = 0xC2B2AE3D27D4EB4Full, P3 = 0x165667B19E3779F9ull;
    const auto rotl = [](quint64 x, int r) { return (x << r) | (x >> (64 - r)); };
    const auto *p = static_cast<const uchar *>(data);
    quint64 v[4] = {seed + P1 + P2, seed + P2, seed, seed - P1};
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32)
        for (int k = 0; k < 4; ++k) {
            quint64 w;
            std::memcpy(&w, p + i + 8 * k, 8);
            v[k] = rotl(v[k] + w * P2, 31) * P1;
        }
    quint64 h = rotl(v[0], 1) + rotl(v[1], 7) + rotl(v[2], 12) + rotl(v[3], 18) + quint64(size);
    for (; i < size; ++i)
        h = rotl(h ^ (p[i] * P3), 11) * P1;
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    h ^= h >> 32;
    return h;
}

entry_key key_of(const QByteArray &file, const char *recipe) {
    // Two differently seeded hashes of the file, seeded by the recipe: 128 bits.
    const std::size_t len = std::strlen(recipe);
    entry_key k;
    for (int i = 0; i < 2; ++i)
        k.part[i] = hash_of(file.constData(), std::size_t(file.size()), hash_of(recipe, len, quint64(i) + 1));
    return k;
}

quint64 checksum(const uchar *pixels, std::size_t size) {
    return hash_of(pixels, size, 0x70697873);
}

bool cached_format(QImage::Format f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

struct mapping {
    void *base;
    std::size_t size;
};

void unmap(void *info) {
    auto *m = static_cast<mapping *>(info);
    munmap(m->base, m->size);
    delete m;
}

// The entry's pixels if its header, length and checksum all match; an empty image otherwise.
QImage mapped(const QString &path, const entry_key &key, qint64 source_length) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < qint64(sizeof(header))) {
        ::close(fd);
        return {};
    }
    const std::size_t size = std::size_t(st.st_size);
    // Populated at once: the checksum reads every page anyway.
    void *base = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (base == MAP_FAILED) return {};
    const auto *h = static_cast<const header *>(base);
    const auto *pixels = static_cast<const uchar *>(base) + sizeof(header);
    const bool whole = std::memcmp(h->magic, MAGIC, sizeof MAGIC) == 0 && h->key[0] == key.part[0] &&
                       h->key[1] == key.part[1] && h->source_length == quint64(source_length) &&
                       cached_format(QImage::Format(h->format)) && h->width > 0 && h->height > 0 &&
                       h->width <= MAX_SIDE && h->height <= MAX_SIDE && h->bytes_per_line == h->width * 4 &&
                       quint64(size) == sizeof(header) + quint64(h->bytes_per_line) * h->height &&
                       checksum(pixels, size - sizeof(header)) == h->checksum;
    if (!whole) {
        munmap(base, size);
        return {};
    }
    QImage image(pixels, int(h->width), int(h->height), int(h->bytes_per_line), QImage::Format(h->format),
                 unmap, new mapping{base, size});
    return image;
}

void let_go_of_old_entries(const QString &folder) {
    // A write cut off by the end of its program leaves its temporary file; one an hour old is dead.
    const QDateTime hour_ago = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (const QFileInfo &e : QDir(folder).entryInfoList({QStringLiteral("*.tmp")}, QDir::Files))
        if (e.lastModified().toUTC() < hour_ago) QFile::remove(e.filePath());
    QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral("*.px")}, QDir::Files, QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo &e : entries)
        total += e.size();
    // Removing a file another start has mapped is safe: its pages stay until it lets go of them.
    for (const QFileInfo &e : entries) {
        if (total <= FOLDER_LIMIT) break;
        total -= e.size();
        QFile::remove(e.filePath());
    }
}

// Set once the application ends: nothing is written after this entry.
std::atomic<bool> g_ending{false};

// Written under a name of its own and renamed over the entry, so a mapped entry is never cut short
// and a torn write is never found under the entry's name. Each entry reaches the disk before the
// next is written: left to pile up, the whole cache's first writing went out at once and the
// next save's own sync on the GUI thread waited behind it. The last entry, written while the
// program ends, is left to the system to write out: nothing follows it to wait behind it, and the
// end waiting for the disk took tens of ms (an entry cut short by a crash fails its checksum).
void store(const QString &folder, const QString &path, const entry_key &key, qint64 source_length,
           const QImage &image) {
    if (!QDir().mkpath(folder)) return;
    static std::atomic<int> serial{0};
    const QString temporary =
        path + QStringLiteral(".%1-%2.tmp").arg(QCoreApplication::applicationPid()).arg(++serial);
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly)) return;
    header h{};
    std::memcpy(h.magic, MAGIC, sizeof MAGIC);
    h.key[0] = key.part[0];
    h.key[1] = key.part[1];
    h.source_length = quint64(source_length);
    h.width = quint32(image.width());
    h.height = quint32(image.height());
    h.bytes_per_line = quint32(image.bytesPerLine());
    h.format = quint32(image.format());
    const std::size_t bytes = std::size_t(image.sizeInBytes());
    h.checksum = checksum(image.constBits(), bytes);
    const bool written =
        out.write(reinterpret_cast<const char *>(&h), sizeof h) == qint64(sizeof h) &&
        out.write(reinterpret_cast<const char *>(image.constBits()), qint64(bytes)) == qint64(bytes) &&
        out.flush() && (g_ending.load() || ::fdatasync(out.handle()) == 0);
    out.close();
    if (!written ||
        std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return;
    }
    let_go_of_old_entries(folder);
}

// One writer, so entries are written one at a time beside the start-up instead of inside the decode
// that the first frame waits for.
QThreadPool *g_writer = nullptr;

QThreadPool &writer() {
    static const bool made = [] {
        g_writer = new QThreadPool; // lives as long as the program, like the global pool
        g_writer->setMaxThreadCount(1);
        // At the end of the application the entry being written is finished and the rest are
        // dropped, so no write is still running while the libraries it uses are torn down.
        qAddPostRoutine([] {
            g_ending = true;
            g_writer->clear();
            g_writer->waitForDone();
        });
        return true;
    }();
    Q_UNUSED(made);
    return *g_writer;
}

#endif

} // namespace

QImage without_alpha_if_opaque(QImage image) {
    if (image.isNull() || !image.hasAlphaChannel()) return image;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255) return image;
    }
    return argb.convertToFormat(QImage::Format_RGB32);
}

void finish_writing() {
#ifndef __EMSCRIPTEN__
    writer().waitForDone();
#endif
}

void set_folder(const QString &folder) {
    QMutexLocker lock(&g_mutex);
    g_folder = folder;
    g_folder_known = true;
}

QString folder() {
    QMutexLocker lock(&g_mutex);
    if (!g_folder_known) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        g_folder = base.isEmpty() ? QString() : base + QStringLiteral("/pictures");
        g_folder_known = true;
    }
    return g_folder;
}

QImage decoded(const QByteArray &file, decoder decode, const char *recipe) {
#ifdef __EMSCRIPTEN__
    // The page keeps no cache folder of its own worth mapping from.
    (void)recipe;
    return decode(file);
#else
    const QString dir = folder();
    if (file.isEmpty() || dir.isEmpty()) return decode(file);
    const entry_key key = key_of(file, recipe);
    const QString path = dir + QLatin1Char('/') + key.name();
    QImage image = mapped(path, key, file.size());
    if (!image.isNull()) return image;
    image = decode(file);
    if (!image.isNull() && cached_format(image.format()) && image.bytesPerLine() == image.width() * 4)
        writer().start([dir, path, key, size = file.size(), image] { store(dir, path, key, size, image); });
    return image;
#endif
}

} // namespace picture_cache
