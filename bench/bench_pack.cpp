// Clean and warm builds of the course pack: every recording made from nothing, then again from
// the speech cache; prints the times and the pack size. Run under `taskset -c 0,1` for two cores.
#include "tools/pack/pack_build.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

bool timed_build(const pack_options &o, const char *what, double *seconds, pack_result *r) {
    QElapsedTimer clock;
    clock.start();
    *r = build_pack(o);
    *seconds = double(clock.elapsed()) / 1000.0;
    if (!r->ok) {
        std::fprintf(stderr, "%s build failed:\n%s\n", what, qPrintable(r->errors.join('\n')));
        return false;
    }
    std::printf("%-6s build: %6.1f s  (%d made, %d from the cache, %d in parallel)\n", what, *seconds,
                r->stats.rendered, r->stats.cached, r->jobs);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir work;
    pack_options o;
    o.source = args.size() > 1 ? args.at(1) : QStringLiteral(KELVANO_COURSE_SOURCE);
    o.out = work.filePath(QStringLiteral("out"));
    o.cache = work.filePath(QStringLiteral("cache"));

    pack_result r;
    double clean = 0, warm = 0;
    if (!timed_build(o, "clean", &clean, &r) || !timed_build(o, "warm", &warm, &r)) return 1;
    const double mb = double(r.bytes) / (1024.0 * 1024.0);
    std::printf("recordings: %d, pack entries: %d\n", r.recordings, r.entries);
    std::printf("pack size: %.1f MB (target under 25 MB: %s)\n", mb, mb < 25.0 ? "met" : "MISSED");
    std::printf("clean build: %.1f s on %d cores (target under 180 s on 2 cores: %s)\n", clean, r.jobs,
                r.jobs > 2 ? "run under taskset -c 0,1 to check" : (clean < 180.0 ? "met" : "MISSED"));
    return 0;
}
