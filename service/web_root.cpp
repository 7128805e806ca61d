/*
 * Turns a decoded URL path into a file under the root folder, with its content type and, where the
 * client accepts it, a compressed copy stored beside it. The path is first checked name by name as
 * text, then resolved on disk, so a link leading out of the root is refused too. Nothing is
 * compressed or read here; the caller gets a path to send.
 */
#include "service/web_root.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace service::web_root {

namespace {

QByteArray type_of(const QString &name) {
    static const std::pair<const char *, const char *> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
    };
    // The comparison is case-sensitive, so "A.PNG" gets the general binary type.
    for (const auto &[suffix, type] : types)
        if (name.endsWith(QLatin1String(suffix))) return type;
    return "application/octet-stream";
}

// Whether the encoding is among those accepted (and not with q=0).
bool accepts(const QByteArray &accept_encoding, const QByteArray &encoding) {
    // The first entry with the encoding's name decides. For "gzip;q=0, br" gzip is refused and br
    // accepted; a "*" entry matches neither.
    for (const QByteArray &item : accept_encoding.split(',')) {
        const QList<QByteArray> parts = item.split(';');
        if (parts.first().trimmed().toLower() != encoding) continue;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray p = parts.at(i).trimmed();
            if (p.startsWith("q=") && p.mid(2).toDouble() <= 0) return false;
        }
        return true;
    }
    return false;
}

// The real path of a regular file inside the real root, or empty.
QString inside(const QString &real_root, const QString &candidate) {
    const QFileInfo info(candidate);
    if (!info.isFile()) return {};
    const QString real = info.canonicalFilePath();
    // The added slash keeps a sibling such as /srv/web-old from passing as part of /srv/web.
    return real.startsWith(real_root + QLatin1Char('/')) ? real : QString();
}

} // namespace

std::optional<file> find(const QString &root, const QString &url_path, const QByteArray &accept_encoding) {
    const QString real_root = QFileInfo(root).canonicalFilePath();
    if (real_root.isEmpty()) return std::nullopt;
    QString rest = url_path;
    // An empty path and "a/" get the default page, while "a" alone fails when it is a folder,
    // since only regular files are served.
    if (rest.isEmpty() || rest.endsWith(QLatin1Char('/'))) rest += QStringLiteral("kelvano.html");
    const QStringList parts = rest.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        // No climbing, no empty or hidden names, nothing a file system could read as another path.
        if (part.isEmpty() || part.startsWith(QLatin1Char('.')) || part.contains(QLatin1Char('\\')) ||
            part.contains(QChar(0)))
            return std::nullopt;
    }
    const QString wanted = real_root + QLatin1Char('/') + parts.join(QLatin1Char('/'));
    const QString plain = inside(real_root, wanted);
    // The plain file must exist even if a compressed copy would be sent.
    if (plain.isEmpty()) return std::nullopt;
    // The type comes from the requested name, so app.wasm stays application/wasm when app.wasm.br
    // is sent.
    const QByteArray type = type_of(parts.last());
    // Brotli is tried first whatever weights the client gives; a missing copy falls through to
    // gzip, then to the plain file.
    for (const char *encoding : {"br", "gzip"}) {
        if (!accepts(accept_encoding, encoding)) continue;
        const QString stored =
            inside(real_root,
                   wanted + (qstrcmp(encoding, "br") == 0 ? QStringLiteral(".br") : QStringLiteral(".gz")));
        if (!stored.isEmpty()) return file{stored, type, encoding};
    }
    return file{plain, type, {}};
}

} // namespace service::web_root
