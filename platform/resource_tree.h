// The read-only resource tree: the program's resource folder with course packs mounted after it.
#pragma once

#include <QByteArray>
#include <QJsonObject>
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
// Takes a pack out of the tree again (one that turned out unusable after mounting).
bool unmount_pack(const QString &absolute_path);
QStringList mounted_packs();

bool exists(const QString &path);
// Whole-file read; ok tells a missing or unreadable file from an empty one.
QByteArray read(const QString &path, bool *ok = nullptr);

enum class read_status { ok, missing, too_large, unreadable };
// Whole-file read of at most limit bytes. A file whose length is known to be past the limit is refused
// before any of it is read; one of unknown length is read only up to the limit.
QByteArray read_limited(const QString &path, qint64 limit, read_status *status);

// A data file (course, chapter, region table) that must be one JSON object no larger than the
// build's limit. status tells a missing file from a present one that cannot be used.
struct json_file {
    read_status status = read_status::missing;
    bool parsed = false; // read and parsed into an object
    QJsonObject object;
    QByteArray text; // the text as read, for callers that scan it further
};
json_file read_json_object(const QString &path);
QStringList list(const QString &folder);

} // namespace resource_tree
