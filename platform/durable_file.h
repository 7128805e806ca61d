// Files that must survive a crash: written whole beside the target and renamed over it.
#pragma once

#include <QByteArray>
#include <QString>

namespace durable_file {

// Writes data to path + ".tmp", flushes it to disk, renames it over path and flushes the folder.
// The folder must exist. False when any step fails; the old file then stays as it was.
bool write(const QString &path, const QByteArray &data);

} // namespace durable_file
