/*
 * Builds a throwaway resource tree for the fuzz targets and lets them swap single files in it
 * between inputs. init() must run first, because res() and put() both resolve paths inside the
 * folder it creates. After changing a course file with put(), a target calls forget() before
 * reading again.
 */
#include "tests/fuzz/fuzz_support.h"

#include "content/chapter_content.h"
#include "content/content.h"
#include "content/module_manager.h"
#include "platform/platform.h"
#include "platform/resource_tree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdlib>

namespace fuzz_support {

namespace {
QTemporaryDir *g_dir = nullptr;

// An unreadable file gives empty bytes, just as an empty file does.
QByteArray read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

void init(int *argc, char ***argv, bool gui) {
    // Must precede the application object, since Qt chooses its platform plugin while constructing
    // QGuiApplication.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (gui) new QGuiApplication(*argc, *argv);
    else new QCoreApplication(*argc, *argv);
    g_dir = new QTemporaryDir;
    const QString fixtures = QStringLiteral(KELVANO_TEST_FIXTURES "/course/");
    // A catalog entry whose digest no pack has: the module's folder in the tree is the course.
    put(QStringLiteral("module_catalog.json"), R"({"en-tr": {"sha256": "0", "bytes": 1, "url": ""}})");
    put(QStringLiteral("modules/en-tr/course.json"), read(fixtures + QStringLiteral("course.json")));
    for (const QString &file : QDir(fixtures + QStringLiteral("data")).entryList({QStringLiteral("*.json")}))
        put(QStringLiteral("data/") + file, read(fixtures + QStringLiteral("data/") + file));
    platform::host h;
    h.kind = platform::kind::development;
    h.resource_root = res();
    h.executable_dir = g_dir->path();
    h.user_data_dir = g_dir->path() + QStringLiteral("/user");
    platform::set_current(h);
    resource_tree::init(res());
}

QString res() { return g_dir->path() + QStringLiteral("/res"); }

// For example, "data/chapter2.json" lands in res/data/chapter2.json under the temporary folder,
// with parent folders created as needed.
void put(const QString &relative, const QByteArray &data) {
    const QString path = res() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Truncating keeps the tail of a longer earlier input out of a shorter one.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) std::abort();
}

void forget() {
    module_manager::reset();
    chapter_content::reset();
    // Keeps one input from starting in a chapter that an earlier one selected.
    content::set_chapter(1);
}

} // namespace fuzz_support
