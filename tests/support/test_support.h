// Shared test set-up: a throw-away game folder with its own resource tree and per-user folder.
#pragma once

#include "platform/platform.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

namespace test_support {

// The fixture pack and its catalog, built by the test build.
QString fixture_pack();
QString fixture_catalog();

// A game laid out in a temporary folder as the development environment:
//   <root>/res (resource tree), <root>/modules (native packs), <root>/user (per-user data).
class sandbox {
  public:
    explicit sandbox(platform::kind kind = platform::kind::development);
    ~sandbox();
    QString root() const { return dir_.path(); }
    QString res() const { return dir_.path() + QStringLiteral("/res"); }
    QString user() const { return dir_.path() + QStringLiteral("/user"); }
    QString native_modules() const;
    // Puts a file into the resource tree folder (before start()).
    void put(const QString &relative, const QByteArray &data);
    void put_catalog(const QByteArray &catalog) { put(QStringLiteral("module_catalog.json"), catalog); }
    // Puts a course file into the module's folder: the given keys, plus "pair" and one market lesson
    // when they are absent (a course without lessons is no module).
    void put_course(QJsonObject course);
    // Copies the fixture catalog into res/ and the fixture pack to where it is asked for.
    void install_fixture_catalog();
    void install_native_pack();
    void install_shipped_pack();
    // (Re)starts the resource tree over res/ and forgets every cached course state.
    void start();

  private:
    QTemporaryDir dir_;
    platform::kind kind_;
};

// While it lives, files of this process cannot grow past a few bytes: writes fail as on a full disk.
class full_disk {
  public:
    full_disk();
    ~full_disk();
    full_disk(const full_disk &) = delete;
    full_disk &operator=(const full_disk &) = delete;

  private:
    unsigned long long soft_ = 0;
    void (*old_handler_)(int) = nullptr;
};

QByteArray read_file(const QString &path);
void write_file(const QString &path, const QByteArray &data);

} // namespace test_support
