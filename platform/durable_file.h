// Files that must survive a crash: written whole beside the target and renamed over it.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace durable_file {

// Writes data to a new path + ".tmp" (a file or link already there is removed first, and a link is
// never followed), flushes it to disk, renames it over path and flushes the folder. The folder must
// exist. False when any step fails; the old file then stays as it was and no ".tmp" is left.
bool write(const QString &path, const QByteArray &data);

// The whole of a regular file; nothing when it is missing, unreadable or not a regular file (a FIFO,
// a folder, a device). Never blocks on what lies under the name.
std::optional<QByteArray> read(const QString &path);

} // namespace durable_file
