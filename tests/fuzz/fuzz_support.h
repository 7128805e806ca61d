// Shared set-up of the fuzz targets: a Qt application, and a resource tree in a temporary folder
// holding the test course (course file and chapter files), so the readers see what the game sees.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace fuzz_support {

// Starts the Qt application (offscreen) and the resource tree over a fresh folder with the test
// course in it; call once from LLVMFuzzerInitialize.
void init(int *argc, char ***argv, bool gui = false);
// The resource tree's folder.
QString res();
// Puts (or replaces) a file of the resource tree.
void put(const QString &relative, const QByteArray &data);
// Forgets every cached course state, so the next reader reads the files again.
void forget();

inline QByteArray bytes(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace fuzz_support
