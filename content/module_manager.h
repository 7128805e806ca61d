// Course modules: the catalog, verifying and mounting a pair's pack, the cached course file, and
// downloading a missing pack.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QtNetwork/qtnetwork-config.h>
#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#endif
#include <QString>
#include <QStringList>

namespace module_manager {

QString selected_pair();
// "modules/" + selected pair + "/" + name in the resource tree.
QString asset(const QString &name);
// "module_catalog.json" at the root of the resource tree, read anew on every call; {} when it is
// missing or not an object.
QJsonObject catalog();

QString native_path(const QString &pair);
QString user_pack_path(const QString &pair);
QString download_path(const QString &pair);
QString shipped_path(const QString &pair);

// True only when the pair's course file is readable and playable afterwards (a JSON object of the
// pair with lessons, and chapter files that can be read); a pack that fails that is taken out again
// and the next candidate is tried.
bool mount(const QString &pair = QStringLiteral("en-tr"));
// The course file of the selected pair, read once and cached; {} when unmountable or unacceptable.
QJsonObject data();
// Whether the selected pair's course has been read and accepted.
bool course_loaded();
// Grows whenever the cached course files change, so lookups built from them know when to rebuild.
int generation();
// The keys of a top-level object of the course file ("lessons", "quests", "venues") in the order the
// file lists them.
QStringList key_order(const QString &top_key);
QStringList lesson_order();

// Downloads, verifies and mounts a pair's pack; the request lives under host. Never throws.
QCoro::Task<bool> install(QObject *host, QString pair = QStringLiteral("en-tr"));

// The prefix a download address must begin with (from the build's service host).
QString download_prefix();

// Lower-case hex SHA-256 of a file, streamed; "" when it cannot be read.
QString sha256_file(const QString &path);
// How many pack files mounting has read whole to digest them since the last reset.
int packs_digested();

// For tests: another prefix, TLS settings for a local server, and a clean state.
void set_download_prefix(const QString &prefix);
#if QT_CONFIG(ssl)
void set_tls_configuration(const QSslConfiguration &config);
#endif
void reset();

} // namespace module_manager
