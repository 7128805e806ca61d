// The process-wide platform host and desktop detection.
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace platform {

namespace {
host &storage() {
    static host h;
    return h;
}

// Tried, not read from the permission bits: root passes access() checks on folders it cannot
// create files in, and a read-only mount shows write bits.
bool can_write_in(const QString &dir) {
    QTemporaryFile probe(QDir(dir).absoluteFilePath(QStringLiteral(".kelvano-write-XXXXXX")));
    return probe.open();
}
} // namespace

const host &current() { return storage(); }

void set_current(host h) { storage() = std::move(h); }

host detect_desktop(const QString &executable_path, const QStringList &arguments) {
    host h;
    const QFileInfo exe(executable_path);
    h.executable_dir = exe.absolutePath();
    const QDir dir(h.executable_dir);
    h.resource_root = dir.absoluteFilePath(QStringLiteral("res"));
    h.kind = QFileInfo::exists(dir.absoluteFilePath(QStringLiteral("CMakeCache.txt"))) ? kind::development
                                                                                      : kind::desktop;
    const QString system_res = QDir::cleanPath(dir.absoluteFilePath(QStringLiteral("../share/kelvano/res")));
    if (h.kind == kind::desktop && !QFileInfo(h.resource_root).isDir() && QFileInfo(system_res).isDir()) {
        // A system install: the executable's folder is shared with other programs (/usr/bin), so
        // nothing of ours is written there, even by root.
        h.resource_root = system_res;
        h.portable = false;
    } else if (h.kind == kind::desktop) {
        h.portable = can_write_in(h.executable_dir);
    }
    // The application's data folder (AppDataLocation of the program "kelvano" without organisation),
    // named the same whichever process asks: tests and tools run under other program names.
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
    h.user_data_dir = QDir(data).absoluteFilePath(QStringLiteral("kelvano"));
    h.arguments = arguments;
    return h;
}

QString kind_name(platform::kind k) {
    switch (k) {
    case kind::development: return QStringLiteral("development");
    case kind::desktop: return QStringLiteral("desktop");
    case kind::android: return QStringLiteral("android");
    case kind::web: return QStringLiteral("web");
    }
    return {};
}

} // namespace platform
