// The process-wide platform host and desktop detection.
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {
host &storage() {
    static host h;
    return h;
}
} // namespace

const host &current() { return storage(); }

void set_current(host h) { storage() = std::move(h); }

host detect_desktop(const QString &executable_path, const QStringList &arguments) {
    host h;
    const QFileInfo exe(executable_path);
    h.executable_dir = exe.absolutePath();
    h.resource_root = QDir(h.executable_dir).absoluteFilePath(QStringLiteral("res"));
    h.kind = QFileInfo::exists(QDir(h.executable_dir).absoluteFilePath(QStringLiteral("CMakeCache.txt")))
                 ? kind::development
                 : kind::desktop;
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
