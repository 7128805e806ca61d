// Deterministic zip archive writer (local headers, central directory, no zip64).
#include "tools/packlib/zip_writer.h"

#include <QSaveFile>
#include <zlib.h>

namespace {

// 1980-01-01 00:00:00 in DOS format: a fixed stamp keeps the digest stable.
constexpr quint16 dos_time = 0;
// Years since 1980 sit from bit 9, the month from bit 5 and the day in the low bits, giving 33.
// Month and day count from 1, so a plain 0 would not be a valid date.
constexpr quint16 dos_date = (0 << 9) | (1 << 5) | 1;

void put16(QByteArray &out, quint32 v) {
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

// Low half first, as zip is little-endian: 0x04034b50 comes out as the bytes 50 4b 03 04.
void put32(QByteArray &out, quint32 v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

bool worth_deflating(const QString &name) {
    static const char *stored[] = {".mp3", ".png", ".jpg", ".ogg", ".pck", ".zip"};
    for (const char *ext : stored)
        if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) return false;
    return true;
}

// Returns an empty array on failure, which archive takes as a cue to store the entry instead.
// deflateBound gives the worst-case size, so one deflate call with Z_FINISH can complete the
// stream.
QByteArray raw_deflate(const QByteArray &data) {
    z_stream zs{};
    // Negative window bits: raw deflate, as zip wants it.
    if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const auto written = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) return {};
    out.resize(int(written));
    return out;
}

} // namespace

// The map keeps entries sorted by name, so the order of add calls has no effect on the archive.
void zip_writer::add(const QString &name, const QByteArray &data) { entries_.insert(name, data); }

// Builds local records and the central directory in one pass, then appends the directory and the
// end record. Both headers of an entry must carry the same flags, method, checksum, sizes and
// name.
QByteArray zip_writer::archive() const {
    QByteArray out;
    QByteArray central;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        const QByteArray name = it.key().toUtf8();
        const QByteArray &data = it.value();
        // The checksum covers the original data, not the deflated body.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        QByteArray body = data;
        quint16 method = 0;
        if (worth_deflating(it.key()) && !data.isEmpty()) {
            QByteArray packed = raw_deflate(data);
            // Deflate can make short data longer; such an entry stays stored, with method 0 and
            // two equal sizes.
            if (!packed.isEmpty() && packed.size() < data.size()) {
                body = packed;
                method = 8;
            }
        }
        // Taken before the header is appended, because the directory must point at its first byte.
        // After a first entry with a 5-byte name and a 3-byte body, the next offset is 30 + 5 + 3
        // = 38.
        const quint32 offset = quint32(out.size());
        const quint16 flags = 0x0800; // names are UTF-8

        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, flags);
        put16(out, method);
        put16(out, dos_time);
        put16(out, dos_date);
        put32(out, crc);
        put32(out, quint32(body.size()));
        put32(out, quint32(data.size()));
        put16(out, quint32(name.size()));
        put16(out, 0);
        out.append(name);
        out.append(body);

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, flags);
        put16(central, method);
        put16(central, dos_time);
        put16(central, dos_date);
        put32(central, crc);
        put32(central, quint32(body.size()));
        put32(central, quint32(data.size()));
        put16(central, quint32(name.size()));
        put16(central, 0); // extra
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, 0); // external attributes
        put32(central, offset);
        central.append(name);
    }
    // Must be read before the directory is appended, since readers find the directory through this
    // offset in the end record.
    const quint32 central_offset = quint32(out.size());
    out.append(central);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(entries_.size()));
    put16(out, quint32(entries_.size()));
    put32(out, quint32(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

// Until the commit succeeds, a file already at path stays as it was. Write errors are remembered
// by QSaveFile and make the commit fail, so that one check covers them too.
bool zip_writer::write(const QString &path, QString *error) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    file.write(archive());
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}
