// kelvano_pack: builds the course module from its sources and prints what it made.
#include "kelvano_config.h"
#include "tools/pack/pack_build.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <cstdio>

// Reads the command line, checks it, hands the options to build_pack and reports the outcome.
// Nothing is built until the required folders, the job count and the bit rate have passed their
// checks. The exit code tells the cases apart: 2 for a bad command line, 1 for a failed build, 0
// for success. Notes and errors go to stderr and the final summary to stdout, so a script can
// capture the summary alone.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvano_pack"));
    QCommandLineParser cli;
    cli.setApplicationDescription(
        QStringLiteral("Builds the en-tr course pack, its recordings and its catalog."));
    cli.addHelpOption();
    const QCommandLineOption source({QStringLiteral("source")}, QStringLiteral("Course source folder."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption out({QStringLiteral("out")}, QStringLiteral("Folder that receives the pack."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption res(
        {QStringLiteral("res")},
        QStringLiteral("Resource tree: gets bundled/en-tr.pck and module_catalog.json."),
        QStringLiteral("DIR"));
    const QCommandLineOption modules({QStringLiteral("modules")}, QStringLiteral("Native pack folder."),
                                     QStringLiteral("DIR"));
    // Has no default value here: left out, it stays empty and build_pack puts the cache under the
    // output folder.
    const QCommandLineOption cache({QStringLiteral("cache")},
                                   QStringLiteral("Speech cache folder (default OUT/speech_cache)."),
                                   QStringLiteral("DIR"));
    const QCommandLineOption prefix({QStringLiteral("prefix")},
                                    QStringLiteral("Download prefix of the catalog's url."),
                                    QStringLiteral("URL"), QString::fromUtf8(kelvano_config::module_prefix));
    const QCommandLineOption jobs({QStringLiteral("jobs")},
                                  QStringLiteral("Parallel recordings (default: usable cores)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption bitrate({QStringLiteral("bitrate")},
                                     QStringLiteral("Recordings' bit rate in kbit/s (default 40)."),
                                     QStringLiteral("KBPS"), QStringLiteral("40"));
    cli.addOptions({source, out, res, modules, cache, prefix, jobs, bitrate});
    // Handles --help and unknown options itself by ending the program, so the code below sees
    // parsed arguments.
    cli.process(app);

    if (!cli.isSet(source) || !cli.isSet(out)) {
        std::fprintf(stderr, "kelvano_pack: --source and --out are required (see --help)\n");
        return 2;
    }
    bool number = false;
    const int width = cli.value(jobs).toInt(&number);
    // Zero passes, since it stands for one job per usable core; "-1", "2.5" and "abc" are refused.
    if (!number || width < 0) {
        std::fprintf(stderr, "kelvano_pack: --jobs wants a whole number\n");
        return 2;
    }

    // The rates an MPEG-2 layer III stream of one channel at the synthesiser's rate can carry.
    const int kbps = cli.value(bitrate).toInt(&number);
    // The values are repeated in the message below, and the option's default of 40 has to stay
    // among them, or a run without --bitrate would be refused.
    if (!number || !QList<int>{8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}.contains(kbps)) {
        std::fprintf(stderr,
                     "kelvano_pack: --bitrate wants one of 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, "
                     "128, 144, 160\n");
        return 2;
    }

    // Options that were not given arrive as empty strings. For res and modules, build_pack takes
    // that as an order to skip those copies.
    pack_options o;
    o.voices.bitrate = kbps;
    o.source = cli.value(source);
    o.out = cli.value(out);
    o.res = cli.value(res);
    o.modules = cli.value(modules);
    o.cache = cli.value(cache);
    o.prefix = cli.value(prefix);
    o.jobs = width;

    QElapsedTimer clock;
    clock.start();
    const pack_result r = build_pack(o);
    // Printed before the result is tested, so notes appear for failed builds as well.
    for (const QString &n : r.notes)
        std::fprintf(stderr, "note: %s\n", qPrintable(n));
    if (!r.ok) {
        for (const QString &e : r.errors)
            std::fprintf(stderr, "error: %s\n", qPrintable(e));
        std::fprintf(stderr, "kelvano_pack: no pack written (%lld problem%s)\n", qlonglong(r.errors.size()),
                     r.errors.size() == 1 ? "" : "s");
        return 1;
    }
    // The casts match the %lld arguments, which printf cannot check. A megabyte is 1024 * 1024
    // here, so 5242880 bytes print as 5.0 MB.
    std::printf("%s: %d entries, %lld bytes (%.1f MB), sha256 %s\n", qPrintable(r.pack_path), r.entries,
                qlonglong(r.bytes), double(r.bytes) / (1024.0 * 1024.0), qPrintable(r.digest));
    std::printf("recordings: %d in the pack, %d made, %d from the cache, %d in parallel, %.1f s\n",
                r.recordings, r.stats.rendered, r.stats.cached, r.jobs, double(clock.elapsed()) / 1000.0);
    return 0;
}
