// Where the game runs: the platform kind, its folders, its command line and its bridges.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class web_bridge;
class android_bridge;

namespace platform {

enum class kind { development, desktop, android, web };

// What the running platform offers. One value per process; tests replace it to act as
// Android or the web build.
struct host {
    platform::kind kind = platform::kind::desktop;
    QString executable_dir;  // folder of the program's executable
    QString user_data_dir;   // per-user data folder
    QString resource_root;   // the program's resource folder (root of the resource tree)
    // A portable copy: the executable's folder is the program's own and may be written, so the save
    // stays beside the executable. A system install (resources under share/kelvano) or a folder the
    // user cannot write keeps it in the per-user data folder instead.
    bool portable = true;
    QStringList arguments;   // command line without the program name
    std::shared_ptr<::web_bridge> web;         // only in the web build
    std::shared_ptr<::android_bridge> android; // only on Android
};

// The host of this process. Before detect() or set_current() it is a desktop host with empty folders.
const host &current();
void set_current(host h);

// The desktop host of this program: running from a build tree (a CMakeCache.txt beside the
// executable) is the development environment, anything else the desktop build. The resources are
// res/ beside the executable, or share/kelvano/res one level up when installed as bin/kelvano
// (a Debian package's /usr/bin and /usr/share/kelvano); the course packs sit in modules/ beside res/.
host detect_desktop(const QString &executable_path, const QStringList &arguments);

QString kind_name(platform::kind k);

} // namespace platform
