// Builds the small test course pack: a course file, chapter files and a few silent recordings,
// with a catalog that holds the pack's real digest.
#include "tools/packlib/zip_writer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstdio>

namespace {

// Pipes raw samples through the lame program and returns what it writes to standard output. An
// empty array means that lame could not start or reported an error; main() stops on that.
QByteArray silent_mp3() {
    // A tenth of a second of silence, 16-bit mono at 8 kHz.
    QProcess lame;
    // Raw input has no header, so the rate, sample width and channel mode must be given here and
    // must agree with the bytes written below.
    lame.start(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-r"), QStringLiteral("-s"),
                                        QStringLiteral("8"), QStringLiteral("--bitwidth"), QStringLiteral("16"),
                                        QStringLiteral("-m"), QStringLiteral("m"), QStringLiteral("-"),
                                        QStringLiteral("-")});
    if (!lame.waitForStarted()) return {};
    // 1600 bytes are 800 samples of two bytes, 0.1 s at 8 kHz.
    lame.write(QByteArray(1600, '\0'));
    // lame reads until its input ends; without this close it would go on waiting and so would
    // waitForFinished().
    lame.closeWriteChannel();
    lame.waitForFinished();
    return lame.exitCode() == 0 ? lame.readAllStandardOutput() : QByteArray();
}

// Creates the folders on the way and replaces an existing file. A folder that cannot be made shows
// up as a failed open, and a short write also returns false.
bool write_file(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name counts as the first argument, so three real ones make four. Wrong usage
    // exits with 2, later failures with 1.
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: make_fixture_pack COURSE_DIR OUT_DIR PREFIX\n");
        return 2;
    }
    const QDir course(args.at(1));
    const QDir out(args.at(2));
    const QString prefix = args.at(3);

    zip_writer zip;
    QFile course_file(course.absoluteFilePath(QStringLiteral("course.json")));
    if (!course_file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(course_file.fileName()));
        return 1;
    }
    zip.add(QStringLiteral("modules/en-tr/course.json"), course_file.readAll());
    // Takes only files directly in data, not in folders below it. The iterator promises no order,
    // so the order of entries, and with it the digest, may differ between machines.
    QDirIterator it(course.absoluteFilePath(QStringLiteral("data")), {QStringLiteral("*.json")}, QDir::Files);
    while (it.hasNext()) {
        // The iterator starts before the first entry, so next() has to come before filePath() and
        // fileName().
        it.next();
        QFile f(it.filePath());
        if (!f.open(QIODevice::ReadOnly)) return 1;
        zip.add(QStringLiteral("data/") + it.fileName(), f.readAll());
    }
    const QByteArray mp3 = silent_mp3();
    if (mp3.isEmpty()) {
        std::fprintf(stderr, "lame could not make the fixture recording\n");
        return 1;
    }
    const char *names[] = {"bakery_0_say.mp3", "station_2_reply.mp3", "word_kalkış.mp3",
                           "street_riverside_1_1_reply_male.mp3", "museum_0_say.mp3", "word_kask.mp3",
                           "street_oakwood_1_1_reply_female.mp3", "market_0_say.mp3", "market_0_reply.mp3",
                           "market_0_answer_female.mp3", "market_0_answer_male.mp3", "word_elma.mp3"};
    // All twelve names share the same recording. fromUtf8 keeps the ı and ş of "word_kalkış.mp3"
    // intact.
    for (const char *n : names) zip.add(QStringLiteral("modules/en-tr/speech/") + QString::fromUtf8(n), mp3);

    const QByteArray pack = zip.archive();
    // Hashes the same bytes that are written below, so the catalog matches the pack whatever the
    // order of its entries.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(pack, QCryptographicHash::Sha256).toHex());
    // The prefix is joined to the file name as it stands, so it must bring its own final slash:
    // "packs/" gives "packs/en-tr.pck".
    const QJsonObject catalog{{QStringLiteral("en-tr"),
                               QJsonObject{{QStringLiteral("sha256"), digest},
                                           {QStringLiteral("bytes"), double(pack.size())},
                                           {QStringLiteral("url"), prefix + QStringLiteral("en-tr.pck")}}}};
    // The catalog is written only after the pack succeeded, so a failed pack never gets a new
    // catalog describing it.
    const bool ok = write_file(out.absoluteFilePath(QStringLiteral("en-tr.pck")), pack) &&
                    write_file(out.absoluteFilePath(QStringLiteral("module_catalog.json")),
                               QJsonDocument(catalog).toJson());
    return ok ? 0 : 1;
}
