/*
 * Publishes an Android package into the downloads folder under a data directory, and reads back
 * the JSON manifest that describes it. Publishing checks its arguments first, then copies the
 * package while hashing it, and writes the manifest last from the byte count and digest of that
 * copy. Reading returns the stored manifest, or a fixed "not available" document when there is no
 * usable one. The two sides share nothing but the files under data_dir.
 */
#include "service/android_release.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace service::android_release {

namespace {

// The manifest is small; anything larger in its place is not ours.
constexpr qint64 MANIFEST_LIMIT = 16384;

// Returns false so that a caller can report and leave in one statement; error may be null when the
// caller wants no text.
bool fail(QString *error, const QString &why) {
    if (error) *error = why;
    return false;
}

// Checks length and characters, not form: "[::1]:8443" passes, while a slash, a space or "@" is
// refused, so the host cannot bring a path or user part into apk_url. The bound of 128 is needed
// because isLetterOrNumber also accepts letters outside ASCII.
bool host_valid(const QString &host) {
    if (host.isEmpty() || host.size() > 253) return false;
    for (QChar c : host)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u':' &&
            c != u'[' && c != u']')
            return false;
    return true;
}

} // namespace

QString manifest_file(const QString &data_dir) {
    return data_dir + QStringLiteral("/downloads/version-en-tr.json");
}
QString package_file(const QString &data_dir) {
    return data_dir + QStringLiteral("/downloads/Kelvano-en-tr-Android.apk");
}

bool publish(const QString &data_dir, const QString &apk, long long version_code, const QString &version_name,
             const QString &host, QString *error) {
    if (version_code < 1 || version_code > MAX_VERSION_CODE)
        return fail(
            error,
            QStringLiteral("--version-code must be a whole number from 1 to %1").arg(MAX_VERSION_CODE));
    if (version_name.trimmed().isEmpty())
        return fail(error, QStringLiteral("--version-name must not be empty"));
    if (!host_valid(host))
        return fail(error, QStringLiteral("--host must be a host name with an optional :port"));
    const QFileInfo info(apk);
    if (!info.isFile()) return fail(error, QStringLiteral("%1 is not a file").arg(apk));
    if (info.size() < 1 || info.size() > MAX_BYTES)
        return fail(error, QStringLiteral("%1 has %2 bytes; a package has 1 to %3")
                               .arg(apk)
                               .arg(info.size())
                               .arg(MAX_BYTES));
    if (!QDir().mkpath(data_dir + QStringLiteral("/downloads")))
        return fail(error, QStringLiteral("cannot make %1/downloads").arg(data_dir));

    QFile in(apk);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read %1: %2").arg(apk, in.errorString()));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // copy leaves the earlier package in place.
    QSaveFile out(package_file(data_dir));
    if (!out.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString()));
    // The digest is of the bytes copied, so it names what is served even if the source changes meanwhile.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 copied = 0;
    QByteArray chunk;
    // An empty chunk means either the end or a read error, which is why in.error() is asked after
    // the loop. A file of 2.5 MiB arrives as chunks of 1, 1 and 0.5 MiB.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        hash.addData(chunk);
        copied += chunk.size();
        // The limit is checked again here because the source may have grown since its size was
        // taken.
        if (copied > MAX_BYTES || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return fail(error, QStringLiteral("cannot copy %1").arg(apk));
        }
    }
    if (in.error() != QFile::NoError || copied < 1) {
        out.cancelWriting();
        return fail(error, QStringLiteral("cannot read %1: %2").arg(apk, in.errorString()));
    }
    if (!out.commit())
        return fail(error, QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString()));

    const QJsonObject android{
        {QStringLiteral("available"), true},
        {QStringLiteral("version_code"), version_code},
        {QStringLiteral("version_name"), version_name.trimmed()},
        {QStringLiteral("bytes"), copied},
        {QStringLiteral("package"), QString::fromLatin1(PACKAGE)},
        {QStringLiteral("apk_url"), QStringLiteral("https://") + host + QString::fromLatin1(PACKAGE_ROUTE)},
        {QStringLiteral("sha256"), QString::fromLatin1(hash.result().toHex())},
    };
    const QJsonObject manifest{{QStringLiteral("game"), QStringLiteral("kelvano")},
                               {QStringLiteral("android"), android}};
    QSaveFile m(manifest_file(data_dir));
    if (!m.open(QIODevice::WriteOnly) || m.write(QJsonDocument(manifest).toJson()) < 0 || !m.commit())
        return fail(error, QStringLiteral("cannot write %1: %2").arg(m.fileName(), m.errorString()));
    return true;
}

QByteArray manifest(const QString &data_dir) {
    QFile f(manifest_file(data_dir));
    // The size is checked before reading, so an oversized file is never loaded. Parsing is only a
    // test: the stored bytes are returned unchanged.
    if (f.open(QIODevice::ReadOnly) && f.size() <= MANIFEST_LIMIT) {
        const QByteArray body = f.readAll();
        if (QJsonDocument::fromJson(body).isObject()) return body;
    }
    return QByteArrayLiteral("{\"game\":\"kelvano\",\"android\":{\"available\":false}}\n");
}

} // namespace service::android_release
