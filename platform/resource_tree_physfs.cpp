// PhysicsFS behind the resource tree.
#include "platform/resource_tree.h"

#include "kelvano_config.h"

#include <QDir>
#include <QJsonDocument>
#include <limits>
#include <physfs.h>

namespace resource_tree {

namespace {
QString g_root;
QStringList g_packs;

QByteArray physfs_path(const QString &path) {
    QString p = path;
    while (p.startsWith(QLatin1Char('/'))) p.remove(0, 1);
    return p.toUtf8();
}
} // namespace

bool init(const QString &root) {
    shutdown();
    if (!PHYSFS_init(nullptr)) return false;
    g_root = QDir(root).absolutePath();
    g_packs.clear();
    // A missing resource folder still gives a tree (empty), so packs can be mounted.
    if (QDir(g_root).exists()) PHYSFS_mount(QDir::toNativeSeparators(g_root).toUtf8().constData(), "/", 1);
    return true;
}

void shutdown() {
    if (PHYSFS_isInit()) PHYSFS_deinit();
    g_packs.clear();
}

bool ready() { return PHYSFS_isInit() != 0; }

QString root() { return g_root; }

bool mount_pack(const QString &absolute_path) {
    if (!ready()) return false;
    const QByteArray native = QDir::toNativeSeparators(absolute_path).toUtf8();
    if (!PHYSFS_mount(native.constData(), "/", 1)) return false;
    g_packs.append(absolute_path);
    return true;
}

bool unmount_pack(const QString &absolute_path) {
    if (!ready() || !g_packs.contains(absolute_path)) return false;
    const QByteArray native = QDir::toNativeSeparators(absolute_path).toUtf8();
    if (!PHYSFS_unmount(native.constData())) return false;
    g_packs.removeAll(absolute_path);
    return true;
}

QStringList mounted_packs() { return g_packs; }

bool exists(const QString &path) {
    if (!ready()) return false;
    PHYSFS_Stat st;
    const QByteArray p = physfs_path(path);
    return PHYSFS_stat(p.constData(), &st) != 0 && st.filetype == PHYSFS_FILETYPE_REGULAR;
}

QByteArray read_limited(const QString &path, qint64 limit, read_status *status) {
    read_status result = read_status::missing;
    QByteArray out;
    if (ready()) {
        const QByteArray p = physfs_path(path);
        if (PHYSFS_File *f = PHYSFS_openRead(p.constData())) {
            result = read_status::ok;
            // A pack entry's length comes from its directory, so an oversized one costs nothing to refuse.
            const PHYSFS_sint64 len = PHYSFS_fileLength(f);
            if (len > limit) {
                result = read_status::too_large;
            } else if (len >= 0) {
                out.resize(qsizetype(len));
                if (PHYSFS_readBytes(f, out.data(), PHYSFS_uint64(len)) != len) result = read_status::unreadable;
            } else {
                char buf[65536];
                PHYSFS_sint64 n;
                while ((n = PHYSFS_readBytes(f, buf, sizeof buf)) > 0) {
                    if (out.size() + n > limit) {
                        result = read_status::too_large;
                        break;
                    }
                    out.append(buf, qsizetype(n));
                }
                if (n < 0) result = read_status::unreadable;
            }
            PHYSFS_close(f);
        }
    }
    if (result != read_status::ok) out.clear();
    if (status) *status = result;
    return out;
}

QStringList list(const QString &folder) {
    QStringList out;
    if (!ready()) return out;
    const QByteArray p = physfs_path(folder);
    char **names = PHYSFS_enumerateFiles(p.constData());
    if (!names) return out;
    for (char **n = names; *n; ++n) out.append(QString::fromUtf8(*n));
    PHYSFS_freeList(names);
    out.sort();
    return out;
}

} // namespace resource_tree
