// Start-up of the whole game process against a bare window, side by side in one run: the game with
// "--qa-first-frame-exit" (a QA run that quits once its first frame is on screen) and bare_window,
// each started anew and timed to its exit, alternating, on the offscreen platform and on Xvfb when
// it is installed. Run from the build folder: bench_startup [runs] [empty-cache].
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "bench/bench_support.h"

#include <cstdio>
#include <vector>

namespace {

double run_ms(const QString &program, const QStringList &arguments, const QProcessEnvironment &env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s did not finish cleanly\n", qPrintable(program));
        return -1;
    }
    return clock.nsecsElapsed() / 1e6;
}

// With an empty cache each game run starts as a new learner's first start does: no decoded
// picture kept from an earlier run.
bool empty_cache = false;

void compare(const QString &platform, const QProcessEnvironment &env, int runs) {
    const QString dir = QCoreApplication::applicationDirPath();
    std::vector<double> game, bare;
    for (int i = 0; i < runs + 2; ++i) {
        QTemporaryDir save, cache;
        QProcessEnvironment game_env = env;
        if (empty_cache) game_env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
        const double g = run_ms(
            dir + "/kelvano",
            {QStringLiteral("--qa-dir=") + save.path(), QStringLiteral("--qa-first-frame-exit")}, game_env);
        const double b = run_ms(dir + "/bare_window", {}, env);
        if (g < 0 || b < 0) return;
        if (i < 2) continue; // the first runs fill the file cache
        game.push_back(g);
        bare.push_back(b);
    }
    const double gm = median(game), bm = median(bare);
    std::printf(
        "%-9s %sgame to first frame %.0f ms, bare window %.0f ms: %.2fx (target within 2x), %d runs each\n",
        qPrintable(platform), empty_cache ? "empty picture cache, " : "", gm, bm, gm / bm, runs);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    empty_cache = argc > 2 && QByteArray(argv[2]) == "empty-cache";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QTemporaryDir runtime; // Qt wants a private runtime folder
    if (!env.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    compare(QStringLiteral("offscreen"), env, runs);

    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        std::printf("xcb       skipped: Xvfb is not installed\n");
        return 0;
    }
    QProcess server;
    const QString display = QStringLiteral(":%1").arg(90 + QCoreApplication::applicationPid() % 100);
    server.start(xvfb, {display, QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server.waitForStarted(5000)) return 1;
    QThread::msleep(700);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    compare(QStringLiteral("xcb"), env, runs);
    server.terminate();
    server.waitForFinished(3000);
    return 0;
}
