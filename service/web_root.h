// The web build's files, served by the service itself so that the game's page and its requests
// share one origin (the browser then sends the site's sign-in with them).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace service::web_root {

inline constexpr const char *PREFIX = "/kelvano/play/";

struct file {
    QString path;        // the file to send
    QByteArray type;     // its Content-Type
    QByteArray encoding; // "br", "gzip", or empty for the file as it is
};

// The file under root that url_path (decoded, below PREFIX) names, in the best stored form that
// accept_encoding allows. Nothing for a path that leaves root (".." or a link pointing out), a
// hidden or missing file, or a folder without kelvano.html.
std::optional<file> find(const QString &root, const QString &url_path, const QByteArray &accept_encoding);

} // namespace service::web_root
