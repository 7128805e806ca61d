// The published Android build: the update manifest the game reads and the package it downloads,
// both kept in the data folder's "downloads" folder and put there by `publish-android`.
#pragma once

#include <QByteArray>
#include <QString>

namespace service::android_release {

// Must match what the game accepts.
inline constexpr const char *PACKAGE = "com.dorvik.kelvano.entr";
inline constexpr const char *MANIFEST_ROUTE = "/kelvano/version-en-tr.json";
inline constexpr const char *PACKAGE_ROUTE = "/kelvano/downloads/Kelvano-en-tr-Android.apk";
inline constexpr long long MAX_VERSION_CODE = 2100000000;
inline constexpr long long MAX_BYTES = 536870911;

QString manifest_file(const QString &data_dir);
QString package_file(const QString &data_dir);

// Copies the package into place, then writes the manifest naming it (size and SHA-256 worked out
// here), each replaced whole so that a download never sees half of either. `host` is the service's
// public host, with its port when not 443. False with a reason on bad input or a failed write.
bool publish(const QString &data_dir, const QString &apk, long long version_code, const QString &version_name,
             const QString &host, QString *error);

// The manifest as served: the published one, or one that says no update is available.
QByteArray manifest(const QString &data_dir);

} // namespace service::android_release
