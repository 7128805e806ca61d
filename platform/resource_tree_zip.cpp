// The resource tree over Qt's zip reader: the resource folder first, then every mounted pack in
// mount order. A path belongs to the first source that has it; nothing mounted later replaces it.
#include "platform/resource_tree.h"

#include "kelvano_config.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QSet>
#include <QtGui/private/qzipreader_p.h>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace resource_tree {

namespace {

struct pack {
    QString path;
    std::unique_ptr<QZipReader> zip;
    QHash<QString, qint64> files; // entry name -> uncompressed size
    QSet<QString> folders;        // every folder named by an entry, without the trailing '/'
};

bool g_ready = false;
QString g_root;
std::vector<std::unique_ptr<pack>> g_packs;

// Paths are relative to the tree's root: no "." or ".." parts, no empty parts, no backslashes, so
// nothing outside the resource folder is reachable through it.
std::optional<QString> clean(const QString &path) {
    QString p = path;
    while (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (p.contains(QLatin1Char('\\')) || p.contains(QLatin1Char(':'))) return std::nullopt;
    if (p.isEmpty()) return p;
    for (const QString &part : p.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return std::nullopt;
    return p;
}

QString on_disk(const QString &relative) {
    return g_root + QLatin1Char('/') + relative;
}

const pack *pack_with(const QString &relative) {
    for (const auto &p : g_packs)
        if (p->files.contains(relative)) return p.get();
    return nullptr;
}

} // namespace

bool init(const QString &root) {
    shutdown();
    g_root = QDir(root).absolutePath();
    g_ready = true;
    return true;
}

void shutdown() {
    g_packs.clear();
    g_ready = false;
}

bool ready() {
    return g_ready;
}

QString root() {
    return g_root;
}

bool mount_pack(const QString &absolute_path) {
    if (!g_ready) return false;
    for (const auto &p : g_packs)
        if (p->path == absolute_path) return true;
    auto p = std::make_unique<pack>();
    p->path = absolute_path;
    p->zip = std::make_unique<QZipReader>(absolute_path);
    if (!p->zip->isReadable() || p->zip->status() != QZipReader::NoError) return false;
    const QList<QZipReader::FileInfo> entries = p->zip->fileInfoList();
    if (p->zip->status() != QZipReader::NoError) return false;
    for (const QZipReader::FileInfo &e : entries) {
        const auto name = clean(e.filePath);
        // An entry is read back by the name it is stored under, so only plain names count.
        if (!name || name->isEmpty() || (*name != e.filePath && *name + QLatin1Char('/') != e.filePath))
            continue;
        if (e.isFile) p->files.insert(*name, e.size);
        // Every parent folder, so list() of a folder named only through its files works.
        const QStringList parts = name->split(QLatin1Char('/'));
        QString folder;
        for (qsizetype i = 0; i + 1 < parts.size() || (e.isDir && i < parts.size()); ++i) {
            folder = folder.isEmpty() ? parts.at(i) : folder + QLatin1Char('/') + parts.at(i);
            p->folders.insert(folder);
        }
    }
    g_packs.push_back(std::move(p));
    return true;
}

bool unmount_pack(const QString &absolute_path) {
    for (auto it = g_packs.begin(); it != g_packs.end(); ++it) {
        if ((*it)->path != absolute_path) continue;
        g_packs.erase(it);
        return true;
    }
    return false;
}

QStringList mounted_packs() {
    QStringList out;
    for (const auto &p : g_packs)
        out.append(p->path);
    return out;
}

bool exists(const QString &path) {
    const auto p = clean(path);
    if (!g_ready || !p || p->isEmpty()) return false;
    return QFileInfo(on_disk(*p)).isFile() || pack_with(*p) != nullptr;
}

QByteArray read_limited(const QString &path, qint64 limit, read_status *status) {
    read_status result = read_status::missing;
    QByteArray out;
    const auto p = clean(path);
    if (g_ready && p && !p->isEmpty()) {
        const QFileInfo disk(on_disk(*p));
        if (disk.isFile()) {
            QFile f(disk.filePath());
            if (disk.size() > limit) {
                result = read_status::too_large;
            } else if (!f.open(QIODevice::ReadOnly)) {
                result = read_status::unreadable;
            } else {
                out = f.readAll();
                result = out.size() > limit ? read_status::too_large : read_status::ok;
            }
        } else if (const pack *k = pack_with(*p)) {
            // The entry's length comes from the pack's directory, so an oversized one costs nothing.
            if (k->files.value(*p) > limit) {
                result = read_status::too_large;
            } else {
                out = k->zip->fileData(*p);
                result = k->zip->status() == QZipReader::NoError && out.size() == k->files.value(*p)
                             ? read_status::ok
                             : read_status::unreadable;
            }
        }
    }
    if (result != read_status::ok) out.clear();
    if (status) *status = result;
    return out;
}

QStringList list(const QString &folder) {
    QStringList out;
    const auto f = clean(folder);
    if (!g_ready || !f) return out;
    QSet<QString> names;
    const QDir disk(f->isEmpty() ? g_root : on_disk(*f));
    if (disk.exists())
        for (const QString &n : disk.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            names.insert(n);
    const QString prefix = f->isEmpty() ? QString() : *f + QLatin1Char('/');
    for (const auto &p : g_packs) {
        const auto take = [&](const QString &entry) {
            if (!entry.startsWith(prefix)) return;
            const QString rest = entry.mid(prefix.size());
            if (!rest.isEmpty() && !rest.contains(QLatin1Char('/'))) names.insert(rest);
        };
        for (auto it = p->files.cbegin(); it != p->files.cend(); ++it)
            take(it.key());
        for (const QString &d : p->folders)
            take(d);
    }
    out = QStringList(names.cbegin(), names.cend());
    out.sort();
    return out;
}

} // namespace resource_tree
