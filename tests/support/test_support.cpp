/*
 * Gives tests a private resource and user folder, helpers that place content in them, and a way to
 * make file writes fail. A sandbox creates its folders, points the platform layer at them and
 * initialises the resource tree; its destructor shuts the tree down and puts the shared state back
 * to defaults. That state is global to the process, so two sandboxes must not overlap.
 */
#include "tests/support/test_support.h"

#include "content/chapter_content.h"
#include "content/content.h"
#include "content/module_manager.h"
#include "platform/resource_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sys/resource.h>
#include <QJsonArray>
#include <QJsonDocument>

namespace test_support {

QString fixture_pack() { return QStringLiteral(KELVANO_BUILD_DIR "/fixture_pack/en-tr.pck"); }
QString fixture_catalog() { return QStringLiteral(KELVANO_BUILD_DIR "/fixture_pack/module_catalog.json"); }

// An unreadable file and an empty one both give an empty array.
QByteArray read_file(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

full_disk::full_disk() {
    // Past the limit a write fails with EFBIG instead of raising SIGXFSZ.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    soft_ = limit.rlim_cur;
    // Files cannot grow past 4 bytes anywhere in this process while the object lives. Only the
    // soft limit is lowered, because an unprivileged process could not raise a lowered hard limit
    // again.
    limit.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

full_disk::~full_disk() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(soft_);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The handler returns after the limit is lifted; in the other order a write in between could
    // raise SIGXFSZ.
    std::signal(SIGXFSZ, old_handler_);
}

void write_file(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data);
}

sandbox::sandbox(platform::kind kind) : kind_(kind) {
    QDir().mkpath(res());
    QDir().mkpath(user());
    start();
}

sandbox::~sandbox() {
    resource_tree::shutdown();
    module_manager::reset();
    chapter_content::reset();
    content::set_chapter(1);
    platform::set_current({});
}

// The development environment looks one level above res/, desktop beside the executable: both are root/modules.
QString sandbox::native_modules() const { return root() + QStringLiteral("/modules"); }

void sandbox::put(const QString &relative, const QByteArray &data) { write_file(res() + '/' + relative, data); }

// Fills in only absent keys: an empty object becomes pair "en-tr" with lessons {"market": []},
// while a test's own values stay.
void sandbox::put_course(QJsonObject course) {
    if (!course.contains(QStringLiteral("pair"))) course.insert(QStringLiteral("pair"), QStringLiteral("en-tr"));
    if (!course.contains(QStringLiteral("lessons")))
        course.insert(QStringLiteral("lessons"), QJsonObject{{QStringLiteral("market"), QJsonArray()}});
    put(QStringLiteral("modules/en-tr/course.json"), QJsonDocument(course).toJson());
}

void sandbox::install_fixture_catalog() { put_catalog(read_file(fixture_catalog())); }

// This copy lies outside res/, whereas install_shipped_pack() puts the same pack inside it, under
// bundled/.
void sandbox::install_native_pack() { write_file(native_modules() + QStringLiteral("/en-tr.pck"), read_file(fixture_pack())); }

void sandbox::install_shipped_pack() { put(QStringLiteral("bundled/en-tr.pck"), read_file(fixture_pack())); }

// The host is set before the resource tree is initialised, and both are given the same res()
// folder.
void sandbox::start() {
    platform::host h;
    h.kind = kind_;
    h.resource_root = res();
    // Desktop and Android builds keep modules/ beside the executable: make that the sandbox root.
    h.executable_dir = root();
    h.user_data_dir = user();
    platform::set_current(h);
    module_manager::reset();
    chapter_content::reset();
    content::set_chapter(1);
    resource_tree::init(res());
}

} // namespace test_support
