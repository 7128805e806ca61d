// The read-only resource tree: the program's resource folder with course packs mounted after it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace resource_tree {

// (Re)starts the tree over a resource folder; earlier mounts are dropped.
bool init(const QString &root);
void shutdown();
bool ready();
QString root();

// Mounts a pack (zip archive) by absolute path after everything mounted so far, so its files
// never replace paths that already exist.
bool mount_pack(const QString &absolute_path);
QStringList mounted_packs();

bool exists(const QString &path);
// Whole-file read; ok tells a missing or unreadable file from an empty one.
QByteArray read(const QString &path, bool *ok = nullptr);
QStringList list(const QString &folder);

} // namespace resource_tree
