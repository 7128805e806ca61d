// Figures of the whole game: start-up to the first frame drawn, a steady town frame (alone and with a
// room of 30 peers walking), the worst frame of every scene change a learner makes (cold and warm), and
// resident memory after every chapter's background and every interior has been shown. Run from the
// build folder (it uses the build's resource tree and course pack).
#include "app/main_v2.h"
#include "app/stage.h"
#include "bench/room_peers.h"
#include "content/content.h"
#include "platform/platform.h"
#include "platform/resource_tree.h"
#include "town/town_v2.h"
#include "town/town_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// Resident set size of this process in MB, from /proc.
double resident_mb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Notes when the window's first paint has been drawn.
class first_paint : public QObject {
  public:
    QElapsedTimer *clock = nullptr;
    qint64 at_ms = -1;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint || at_ms >= 0) return false;
        watched->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event); // draw it now, then read the clock
        at_ms = clock->elapsed();
        return true;
    }
};

// Counts the paints of the window.
class paint_count : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

} // namespace

int main(int argc, char **argv) {
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    // Names of the scene changes to measure (tabs, chapters, bus, park, gate); all without any, none
    // with only "town" (the steady frames alone).
    const QStringList only = QApplication::arguments().mid(1);
    const auto wanted = [&](const char *name) {
        return only.isEmpty() || only.contains(QLatin1String(name));
    };
    QTemporaryDir save;
    platform::host host = platform::detect_desktop(QApplication::applicationFilePath(), {});
    host.arguments = {QStringLiteral("--qa-dir=") + save.path()};
    platform::set_current(host);
    resource_tree::init(host.resource_root);

    stage view;
    // KELVANO_BENCH_SIZE=WxH measures another window size (the canvas's own is 1600x900).
    QSize window(1920, 1080);
    if (const QByteArray size = qgetenv("KELVANO_BENCH_SIZE"); !size.isEmpty()) {
        const QList<QByteArray> wh = size.split('x');
        const int w = wh.value(0).toInt(), h = wh.value(1).toInt();
        if (wh.size() != 2 || w < 320 || h < 240) {
            std::fprintf(stderr, "KELVANO_BENCH_SIZE must be WIDTHxHEIGHT, at least 320x240\n");
            return 2;
        }
        window = QSize(w, h);
    }
    view.resize(window);
    first_paint watcher;
    watcher.clock = &clock;
    view.viewport()->installEventFilter(&watcher);
    auto *root = new main_v2(host, &view);
    view.set_root(root);
    root->start();
    if (root->module_missing) {
        std::fprintf(stderr, "no course module in %s: build the course pack first\n",
                     qPrintable(host.resource_root));
        return 1;
    }
    view.show();
    while (watcher.at_ms < 0 && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("start-up to first frame: %lld ms (target < 1500 ms)\n",
                static_cast<long long>(watcher.at_ms));
    std::printf("resident memory at the first frame: %.1f MB\n", resident_mb());

    // Whole frames in the town view, as the window shows them: tick, then paint.
    root->set_frame_loop(false);
    if (root->age_required) root->submit_age(30);
    if (root->choosing_avatar) root->choose_avatar(root->profile->avatar);
    QApplication::processEvents();
    // With peers, as a room shows them: spread over the street, and every half second each reports a
    // spot a little further than it walks in that time, so every peer is walking in every frame.
    // A frame is painted as the game's loop paints it: the tick, then the event loop draws what the
    // tick changed. Also measured with the whole window drawn again each frame (as after a scene
    // change), which is what a frame costs at most.
    paint_count town_paints;
    view.viewport()->installEventFilter(&town_paints);
    const auto town_frames = [&](int count, bool whole) {
        QRandomGenerator rng(7);
        QList<peer_record> peers = spread_peers(rng, count, 150, 1300, 470, 280, 40);
        const auto report = [&] {
            for (auto &peer : peers) {
                const double a = rng.bounded(2 * M_PI), d = town_v2::SPEED * 0.6;
                double x = peer.x + d * std::cos(a), y = peer.y + d * std::sin(a);
                if (x < 150 || x > 1450) x = peer.x - d * std::cos(a);
                if (y < 470 || y > 750) y = peer.y - d * std::sin(a);
                peer.x = x;
                peer.y = y;
            }
            root->town->set_online_players(peers);
        };
        const auto paint = [&] {
            if (whole) {
                view.viewport()->repaint();
                return;
            }
            const int before = town_paints.paints;
            QApplication::processEvents();
            if (town_paints.paints == before) QApplication::processEvents();
        };
        report();
        // Let the sheets of those who joined decode, then warm up.
        for (int i = 0; i < 60; ++i) {
            if (i % 30 == 0) report();
            root->art().finish_pictures();
            root->tick(1.0 / 60);
            paint();
            QApplication::processEvents();
        }
        std::vector<double> frame_ms;
        const int paints_before = town_paints.paints;
        for (int i = 0; i < 240; ++i) {
            QElapsedTimer one;
            one.start();
            if (i % 30 == 0) report();
            root->tick(1.0 / 60);
            paint();
            frame_ms.push_back(one.nsecsElapsed() / 1e6);
        }
        const int painted = town_paints.paints - paints_before;
        root->town->set_online_players({});
        std::sort(frame_ms.begin(), frame_ms.end());
        std::printf("whole frame in the town view at %dx%d, %d peers walking%s: median %.2f ms, 95th "
                    "percentile %.2f ms%s\n",
                    view.viewport()->width(), view.viewport()->height(), count,
                    whole ? ", whole window drawn" : "", frame_ms[frame_ms.size() / 2],
                    frame_ms[frame_ms.size() * 95 / 100], count == 30 && !whole ? " (target < 4 ms)" : "");
        if (painted < 240) std::printf("  (only %d of the 240 frames painted anything)\n", painted);
    };
    town_frames(0, false);
    town_frames(30, false);
    town_frames(0, true);
    town_frames(30, true);

    // The worst frame of each scene change a learner makes, counting the change itself: the call, then
    // the frames that follow until the scene has settled (a ride: all of it). A frame is a turn of the
    // event loop as the game's own loop takes it: posted events and deletions, the tick, the paint.
    // Cold is the first time a change is made in this run; warm is the same change made again.
    // KELVANO_BENCH_SLOW=FILE notes the monotonic clock's start and end (ns) of every frame over 16 ms
    // with the change it belongs to, so that a profiler's samples can be cut down to the slow frames.
    FILE *slow_log = qEnvironmentVariableIsEmpty("KELVANO_BENCH_SLOW")
                         ? nullptr
                         : std::fopen(qgetenv("KELVANO_BENCH_SLOW").constData(), "w");
    const auto now_ns = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    };
    QString section;
    const auto note = [&](qint64 start, double ms) {
        if (slow_log && ms > 16)
            std::fprintf(slow_log, "%lld %lld %s\n", (long long)start, (long long)now_ns(),
                         qPrintable(section));
        return ms;
    };
    // KELVANO_BENCH_SHOTS=DIR saves the window as the screen shows it in the first frames of each change
    // made for the first time (and every fourth of a gate's fades), to see that none shows a hole.
    const QString shots = qEnvironmentVariable("KELVANO_BENCH_SHOTS");
    int frame_in_change = 0;
    const auto shoot = [&] {
        const int k = frame_in_change++;
        const bool gate = section.startsWith(QLatin1String("gate"));
        if (shots.isEmpty() || !(k <= 2 || (gate && k % 4 == 0))) return;
        const QString name =
            QStringLiteral("%1/%2-%3.png").arg(shots, QString(section).replace(u':', u'-')).arg(k);
        if (!QFile::exists(name)) view.screen()->grabWindow(view.winId()).save(name);
    };
    paint_count painted;
    view.viewport()->installEventFilter(&painted);
    const auto frame = [&] {
        const qint64 start = now_ns();
        root->tick(1.0 / 60);
        // One paint a frame: the one the event loop makes for the tick's updates, or else one asked here.
        const int before = painted.paints;
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (painted.paints == before) view.viewport()->repaint();
        const double ms = note(start, (now_ns() - start) / 1e6);
        shoot();
        return ms;
    };
    const auto worst_of = [&](const std::function<void()> &change, int frames) {
        frame_in_change = 0;
        const qint64 start = now_ns();
        change();
        const double changed = (now_ns() - start) / 1e6;
        // The change lands in the frame that shows it.
        double worst = note(start, changed + frame());
        for (int i = 1; i < frames; ++i)
            worst = std::max(worst, frame());
        return worst;
    };
    const auto settle = [&](int frames) {
        for (int i = 0; i < frames; ++i)
            frame();
    };
    // Worst cold and warm figure of each kind of change, for the summary.
    struct worst_pair {
        double cold = 0, warm = 0;
        QString cold_at, warm_at;
        void add(bool warm_run, double ms, const QString &at) {
            double &w = warm_run ? warm : cold;
            if (ms > w) {
                w = ms;
                (warm_run ? warm_at : cold_at) = at;
            }
        }
    };
    worst_pair tabs, chapters, entering, leaving, rides, ride_starts, arrivals, gates;

    std::printf("worst frame of each scene change at %dx%d, cold / warm (target < 16 ms):\n",
                view.viewport()->width(), view.viewport()->height());
    for (int chapter = 1; chapter <= 8; ++chapter)
        root->profile->set_chapter_unlocked(chapter, true);
    // The street redraws where the peers of the frames above stood; that belongs to no change.
    settle(10);
    const QStringList tab_names = {QStringLiteral("tasks"),     QStringLiteral("profile"),
                                   QStringLiteral("words"),     QStringLiteral("notebook"),
                                   QStringLiteral("word_game"), QStringLiteral("mastered"),
                                   QStringLiteral("account")};
    for (const QString &tab : wanted("tabs") ? tab_names : QStringList()) {
        double ms[2];
        for (int pass = 0; pass < 2; ++pass) {
            section = QStringLiteral("tab:") + tab;
            ms[pass] = worst_of([&] { root->show_tab(tab); }, 20);
            section = QStringLiteral("leave:") + tab;
            tabs.add(pass == 1, ms[pass], tab);
            leaving.add(pass == 1, worst_of([&] { root->show_tab(QStringLiteral("quests")); }, 20),
                        tab + QStringLiteral(" tab"));
        }
        std::printf("  open tab %-12s %6.2f / %6.2f ms\n", qPrintable(tab), ms[0], ms[1]);
    }
    // Two passes through every chapter: the first finds nothing made yet, the second what the first left.
    for (int pass = 0; pass < 2 && wanted("chapters"); ++pass) {
        const bool warm = pass == 1;
        for (int chapter = 1; chapter <= 8; ++chapter) {
            section = QStringLiteral("chapter:%1").arg(chapter);
            const double change = worst_of(
                [&] {
                    content::set_chapter(chapter);
                    root->profile->chapter = chapter;
                    root->town->configure_chapter();
                },
                30);
            chapters.add(warm, change, QString::number(chapter));
            double enter = 0, leave = 0;
            QString worst_venue, worst_leave;
            const QPointF standing = root->town->player;
            for (const auto &v : content::venues()) {
                if (v.id == QLatin1String("garden_gate")) continue;
                // As a learner comes to talk: at the door (where E opens it) a moment first; those
                // frames count for entering too.
                section = QStringLiteral("door:") + v.id;
                const double door = worst_of([&] { root->town->player = v.door; }, 10);
                section = QStringLiteral("enter:") + v.id;
                const double in = std::max(door, worst_of([&] { root->_open_venue(v.id); }, 30));
                section = QStringLiteral("leave:") + v.id;
                const double out = worst_of([&] { root->show_tab(QStringLiteral("quests")); }, 30);
                if (in > enter) worst_venue = v.id;
                if (out > leave) worst_leave = v.id;
                enter = std::max(enter, in);
                leave = std::max(leave, out);
                entering.add(warm, in, v.id);
                leaving.add(warm, out, v.id);
            }
            root->town->player = standing;
            std::printf("  %s chapter %d: chapter change %6.2f ms, entering a venue %6.2f ms (%s), leaving "
                        "%6.2f ms (%s)\n",
                        warm ? "warm" : "cold", chapter, change, enter, qPrintable(worst_venue), leave,
                        qPrintable(worst_leave));
        }
    }

    // Bus journeys from the stop's destinations page, as the learner boards: the boarding frame, the
    // ride, and the arrival with the frames after it.
    const auto ride = [&](int from, int to, bool warm) {
        content::set_chapter(from);
        root->profile->chapter = from;
        root->town->configure_chapter();
        settle(30);
        QString stop;
        for (const auto &v : content::venues())
            if (content::stop(v.id) && content::outdoor(v.id)) stop = v.id;
        root->_open_venue(stop);
        settle(10);
        root->show_tab(QStringLiteral("destinations"));
        settle(10);
        section = QStringLiteral("board:%1-%2").arg(from).arg(to);
        frame_in_change = 0;
        const qint64 start = now_ns();
        root->start_chapter_trip(to);
        const double board = note(start, (now_ns() - start) / 1e6 + frame());
        double riding = 0, arrival = 0;
        int after = 0;
        for (int i = 0; i < 60 * 9 && after < 30; ++i) {
            const bool travelling = root->chapter_travelling;
            const QString now =
                QString::fromLatin1(travelling ? "ride:%1-%2" : "arrive:%1-%2").arg(from).arg(to);
            if (now != section) frame_in_change = 0;
            section = now;
            const double ms = frame();
            if (travelling && root->chapter_travelling)
                riding = std::max(riding, ms);
            else {
                arrival = std::max(arrival, ms);
                ++after;
            }
        }
        const QString name = QStringLiteral("%1 -> %2").arg(from).arg(to);
        ride_starts.add(warm, board, name);
        rides.add(warm, riding, name);
        arrivals.add(warm, arrival, name);
        std::printf("  %s bus journey %s: boarding %6.2f ms, the ride %6.2f ms, arriving %6.2f ms%s\n",
                    warm ? "warm" : "cold", qPrintable(name), board, riding, arrival,
                    content::chapter() == to ? "" : " (did not arrive)");
    };
    if (wanted("bus")) {
        ride(2, 3, false);
        ride(3, 2, false);
        ride(2, 3, true);
    }
    // The first chapter's bus ride to the park, within the street: from the stop's last step on.
    for (int pass = 0; pass < 2 && wanted("park"); ++pass) {
        const bool warm = pass == 1;
        content::set_chapter(1);
        root->profile->chapter = 1;
        root->town->configure_chapter();
        settle(30);
        root->_open_venue(QStringLiteral("bus"));
        settle(10);
        section = QStringLiteral("park");
        const qint64 start = now_ns();
        root->show_tab(QStringLiteral("quests"));
        root->town->start_trip();
        const double board = note(start, (now_ns() - start) / 1e6 + frame());
        double riding = 0, arrival = 0;
        for (int i = 0; i < 60 * 8 && root->town->trip_time >= 0; ++i)
            riding = std::max(riding, frame());
        for (int i = 0; i < 30; ++i)
            arrival = std::max(arrival, frame());
        ride_starts.add(warm, board, QStringLiteral("park ride"));
        rides.add(warm, riding, QStringLiteral("park ride"));
        arrivals.add(warm, arrival, QStringLiteral("park ride"));
        std::printf("  %s park ride in chapter 1: boarding %6.2f ms, the ride %6.2f ms, arriving %6.2f ms\n",
                    warm ? "warm" : "cold", board, riding, arrival);
    }

    // Through the garden gate and back: the fade out, the other side behind the cover, the fade in.
    for (int pass = 0; pass < 2 && wanted("gate"); ++pass)
        for (const int from : {3, 4}) {
            content::set_chapter(from);
            root->profile->chapter = from;
            root->town->configure_chapter();
            root->show_tab(QStringLiteral("quests"));
            settle(30);
            section = QStringLiteral("gate:%1").arg(from);
            const double ms = worst_of([&] { root->_open_venue(QStringLiteral("garden_gate")); }, 60);
            const QString name = QStringLiteral("%1 -> %2").arg(from).arg(from == 3 ? 4 : 3);
            gates.add(pass == 1, ms, name);
            std::printf("  %s garden gate %s (every frame of the fades) %6.2f ms%s\n", pass ? "warm" : "cold",
                        qPrintable(name), ms, content::chapter() == from ? " (did not cross)" : "");
        }

    std::printf("worst of each kind, cold / warm:\n");
    const auto summary = [](const char *what, const worst_pair &w) {
        std::printf("  %-22s %6.2f ms (%s) / %6.2f ms (%s)\n", what, w.cold, qPrintable(w.cold_at), w.warm,
                    qPrintable(w.warm_at));
    };
    summary("opening a tab", tabs);
    summary("a chapter change", chapters);
    summary("entering a venue", entering);
    summary("leaving to the town", leaving);
    summary("boarding the bus", ride_starts);
    summary("the ride", rides);
    summary("arriving by bus", arrivals);
    summary("the garden gate", gates);

    // Every background, and every interior over it, drawn at full window size.
    int shown = 0;
    for (int chapter = 1; chapter <= 8; ++chapter) {
        content::set_chapter(chapter);
        root->town->configure_chapter();
        QStringList scenes = {QString()};
        for (const auto &v : content::venues())
            if (!content::outdoor(v.id)) scenes.append(v.id);
        for (const QString &interior : scenes) {
            root->town->interior = interior;
            root->tick(1.0 / 60);
            view.viewport()->repaint();
            QApplication::processEvents();
            ++shown;
        }
    }
    std::printf("scenes drawn: %d (8 backgrounds and their interiors)\n", shown);
    std::printf("resident memory after every scene: %.1f MB (target < 400 MB)\n", resident_mb());
    if (slow_log) std::fclose(slow_log);
    return 0;
}
