// The pack build: sources → course file and chapter files → recordings → zip → copies → catalog.
#include "tools/pack/pack_build.h"

#include "tools/packlib/zip_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

// Carries the build from plan to finished files, stopping at the first stage that fails.
// build_pack plans the sources, has the lines recorded, zips everything in memory and writes those
// same bytes to each destination through write_whole. The result is filled in along the way, so a
// failed build still returns its notes, its errors and the recording counts reached so far.
bool write_whole(const QString &path, const QByteArray &data, QStringList *errors) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *errors << QStringLiteral("cannot create the folder of ") + path;
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an earlier file intact.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        *errors << QStringLiteral("cannot write ") + path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

} // namespace

pack_result build_pack(const pack_options &o) {
    pack_result r;
    const pack_plan plan = plan_pack(o.source);
    r.notes = plan.notes;
    if (!plan.ok()) {
        r.errors = plan.errors;
        return r;
    }
    // Checked ahead of the recordings so that a missing prefix fails before any speech is made.
    if (!o.res.isEmpty() && o.prefix.isEmpty()) {
        r.errors << QStringLiteral("a catalog needs the download prefix (--prefix)");
        return r;
    }

    recorder rec(o.cache.isEmpty() ? QDir(o.out).filePath(QStringLiteral("speech_cache")) : o.cache, o.voices,
                 o.jobs);
    r.jobs = rec.jobs();
    QMap<QString, QByteArray> sounds;
    QString problem;
    if (!rec.record(plan.lines, &sounds, &problem)) {
        r.errors << problem;
        r.stats = rec.stats();
        return r;
    }
    // The failing branch above copies the counts too, so callers see them either way.
    r.stats = rec.stats();
    r.recordings = int(sounds.size());

    const QString pair = QLatin1String(PACK_PAIR);
    const QString module = QStringLiteral("modules/") + pair + QLatin1Char('/');
    zip_writer zip;
    zip.add(module + QStringLiteral("course.json"),
            QJsonDocument(plan.course).toJson(QJsonDocument::Compact));
    // QMap iterates in key order, here and for the sounds below, so equal input adds its entries
    // in the same order each time.
    for (auto it = plan.chapters.cbegin(); it != plan.chapters.cend(); ++it)
        zip.add(QStringLiteral("data/chapter%1.json").arg(it.key()),
                QJsonDocument(it.value()).toJson(QJsonDocument::Compact));
    for (auto it = sounds.cbegin(); it != sounds.cend(); ++it)
        zip.add(module + QStringLiteral("speech/") + it.key(), it.value());
    r.entries = zip.size();

    const QByteArray pack = zip.archive();
    r.bytes = pack.size();
    // Hashes the very bytes written below, so the digest fits every copy.
    r.digest = QString::fromLatin1(QCryptographicHash::hash(pack, QCryptographicHash::Sha256).toHex());
    const QString name = pair + QStringLiteral(".pck");
    r.pack_path = QDir(o.out).filePath(name);
    if (!write_whole(r.pack_path, pack, &r.errors)) return r;
    if (!o.modules.isEmpty() && !write_whole(QDir(o.modules).filePath(name), pack, &r.errors)) return r;
    if (!o.res.isEmpty()) {
        if (!write_whole(QDir(o.res).filePath(QStringLiteral("bundled/") + name), pack, &r.errors)) return r;
        // Written after the bundled pack, so the catalog does not name a digest whose pack failed
        // to be written.
        const QJsonObject catalog{{pair, QJsonObject{{QStringLiteral("sha256"), r.digest},
                                                     {QStringLiteral("bytes"), double(r.bytes)},
                                                     {QStringLiteral("url"), o.prefix + name}}}};
        if (!write_whole(QDir(o.res).filePath(QStringLiteral("module_catalog.json")),
                         QJsonDocument(catalog).toJson(), &r.errors))
            return r;
    }
    // Reached once each requested file is in place; the earlier returns leave it false.
    r.ok = true;
    return r;
}
