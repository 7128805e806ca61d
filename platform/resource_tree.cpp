// What every backend of the resource tree shares: reads built on read_limited.
#include "platform/resource_tree.h"

#include "kelvano_config.h"

#include <QJsonDocument>
#include <limits>

namespace resource_tree {

// The largest qint64 serves as the limit, so no length can exceed it; every status other than ok
// becomes false in the caller's flag.
QByteArray read(const QString &path, bool *ok) {
    read_status status;
    QByteArray out = read_limited(path, std::numeric_limits<qint64>::max(), &status);
    if (ok) *ok = status == read_status::ok;
    return out;
}

json_file read_json_object(const QString &path) {
    json_file file;
    file.text = read_limited(path, kelvano_config::max_data_file_bytes, &file.status);
    if (file.status != read_status::ok) return file;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.text, &error);
    // Valid JSON such as [1, 2] leaves parsed false while status stays ok, so callers must check
    // parsed before using object.
    file.parsed = error.error == QJsonParseError::NoError && doc.isObject();
    if (file.parsed) file.object = doc.object();
    return file;
}

} // namespace resource_tree
