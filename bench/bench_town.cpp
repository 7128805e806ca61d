// Town figures: A* corner to corner on every chapter's grid, rebuilding all eight chapters, and one
// frame (tick and painting the street with everyone in it) against painting the background alone.
// Usage: bench_town [resource folder]; without pictures there, small generated ones stand in.
#include "bench/bench_pictures.h"
#include "bench/bench_support.h"
#include "bench/room_peers.h"
#include "content/content.h"
#include "platform/resource_tree.h"
#include "town/path_search.h"
#include "town/town_painter.h"
#include "town/town_v2.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Pictures of the real sizes: a noisy 1600 by 900 street and avatar sheets of 96 by 192 figures.
void make_pictures(const QString &root) {
    QDir().mkpath(root + "/assets/environments");
    QDir().mkpath(root + "/assets/avatars");
    noise_street(11).save(root + "/assets/environments/street.png");
    QJsonObject regions;
    for (int id = 0; id < 40; ++id) {
        QImage sheet(4 * 96, 5 * 192, QImage::Format_ARGB32);
        sheet.fill(Qt::transparent);
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        QJsonObject poses;
        const char *const names[] = {"idle", "0", "1", "2", "3"};
        for (int d = 0; d < 4; ++d) {
            for (int k = 0; k < 5; ++k) {
                const QRect r(d * 96, k * 192, 96, 192);
                p.setBrush(QColor::fromHsv((id * 37) % 360, 160, 200));
                p.setPen(Qt::NoPen);
                p.drawRoundedRect(r.adjusted(24, 50, -24, -4), 12, 12);
                p.setBrush(QColor(230, 190, 160));
                p.drawEllipse(QPoint(r.center().x(), r.top() + 30), 20, 22);
                poses.insert(QStringLiteral("%1_%2").arg(d).arg(names[k]), QJsonArray{r.x(), r.y(), 96, 192});
            }
        }
        p.end();
        sheet.save(root + town_painter::avatar_path(id).prepend('/'));
        regions.insert(QString::number(id), poses);
    }
    QFile f(root + "/assets/avatars/regions.json");
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(regions).toJson(QJsonDocument::Compact));

    // Legacy sheets for the chapter 1 keepers: identities 2 and 3, every direction, standing and walking.
    QDir().mkpath(root + "/assets/characters");
    QImage legacy(4 * 96, 2 * 192, QImage::Format_ARGB32);
    legacy.fill(Qt::transparent);
    QPainter p(&legacy);
    p.setPen(Qt::NoPen);
    QJsonObject frames;
    for (int d = 0; d < 4; ++d) {
        for (int identity : {2, 3}) {
            const QRect r(d * 96, (identity - 2) * 192, 96, 192);
            p.setBrush(QColor(120, 80 + 40 * identity, 60));
            p.drawRoundedRect(r.adjusted(24, 50, -24, -4), 12, 12);
            for (const char *frame : {"idle", "0", "1"})
                frames.insert(QStringLiteral("%1_%2_%3").arg(identity).arg(d).arg(frame),
                              QJsonArray{r.x(), r.y(), r.width(), r.height()});
        }
    }
    p.end();
    frames.insert(QStringLiteral("0_0_idle"), QJsonArray{0, 0, 96, 192});
    for (const char *sheet : {"people", "men", "idle"})
        legacy.save(root + "/assets/characters/" + sheet + ".png");
    QFile table(root + "/assets/characters/regions.json");
    table.open(QIODevice::WriteOnly);
    table.write(QJsonDocument(frames).toJson(QJsonDocument::Compact));
}

// Free cells reachable from the spawn point nearest the top left and the bottom right corners.
std::pair<QPoint, QPoint> far_corners(const walk_grid &grid, int chapter) {
    const QPoint spawn = town_map::cell(content::spawn_for(chapter));
    QPoint best_low = spawn, best_high = spawn;
    for (int y = 0; y < town_map::ROWS; ++y) {
        for (int x = 0; x < town_map::COLUMNS; ++x) {
            if (grid.solid(x, y)) continue;
            if (path_search::find_path(grid, spawn, {x, y}).isEmpty()) continue;
            if (x + y < best_low.x() + best_low.y()) best_low = {x, y};
            if (x + y > best_high.x() + best_high.y()) best_high = {x, y};
        }
    }
    return {best_low, best_high};
}

void path_figures() {
    double worst = 0;
    int worst_chapter = 0;
    for (int chapter = 1; chapter <= 8; ++chapter) {
        content::set_chapter(chapter);
        const walk_grid grid = build_grid(chapter);
        const auto [from, to] = far_corners(grid, chapter);
        std::vector<double> runs;
        qsizetype points = 0;
        for (int i = 0; i < 400; ++i) {
            QElapsedTimer t;
            t.start();
            points = path_search::find_path(grid, from, to).size();
            runs.push_back(t.nsecsElapsed() / 1000.0);
        }
        const double m = median(runs);
        std::printf("A* chapter %d, (%d,%d) to (%d,%d), %lld points: median %.1f us\n", chapter, from.x(),
                    from.y(), to.x(), to.y(), static_cast<long long>(points), m);
        if (m > worst) {
            worst = m;
            worst_chapter = chapter;
        }
    }
    std::printf("A* corner to corner, busiest grid (chapter %d): %.1f us (target < 200 us)\n", worst_chapter,
                worst);
}

void configure_figures() {
    town_v2 town;
    town.start();
    std::vector<double> runs;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer t;
        t.start();
        for (int chapter = 1; chapter <= 8; ++chapter) {
            content::set_chapter(chapter);
            town.configure_chapter();
        }
        runs.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("configure_chapter, all eight chapters: median %.2f ms (target < 20 ms)\n", median(runs));
}

void frame_figures() {
    content::set_chapter(1);
    town_painter painter;
    painter.load();
    town_v2 town;
    town.set_avatar(3);
    town.start();
    QRandomGenerator rng(5);
    QList<peer_record> peers = spread_peers(rng, 20, 200, 1200, 460, 300, 20);
    town.set_online_players(peers);
    town.walk_to({1300, 560});

    // Background alone and whole frames alternate, so both see the same machine.
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&](bool whole) {
        QElapsedTimer t;
        t.start();
        if (whole) town.tick(1.0 / 60);
        QPainter p(&frame);
        p.scale(1920.0 / 1600, 1080.0 / 900);
        if (whole)
            painter.paint(p, town);
        else
            painter.paint_background(p, town);
        p.end();
        return t.nsecsElapsed() / 1e6;
    };
    for (int i = 0; i < 30; ++i)
        paint(true); // warm up: glyphs, scaled pictures
    // The background back to back, then alternating with whole frames so both see the same caches.
    std::vector<double> alone, backgrounds, frames;
    for (int i = 0; i < 300; ++i)
        alone.push_back(paint(false));
    for (int i = 0; i < 600; ++i) {
        backgrounds.push_back(paint(false));
        frames.push_back(paint(true));
        // Peers report new spots now and then, as presence does.
        if (i % 90 == 0) {
            for (auto &peer : peers)
                peer.x = std::clamp(peer.x + rng.bounded(60) - 30.0, 150.0, 1450.0);
            town.set_online_players(peers);
        }
    }
    const double whole = median(frames);
    std::printf("frame at 1920x1080 (tick + street, 4 keepers, 2 walkers, player, 20 peers): median %.2f ms "
                "(target < 4 ms)\n",
                whole);
    std::printf(
        "background alone, back to back: median %.2f ms; frame / background = %.2f (target within 2x)\n",
        median(alone), whole / median(alone));
    std::printf("background alone, alternating with frames: median %.2f ms; frame / background = %.2f\n",
                median(backgrounds), whole / median(backgrounds));
    std::printf("decoded pictures: %.1f MB\n", painter.picture_bytes() / 1048576.0);
}

// Frames with a crowd: peers spread over the street, walking between presence reports. The first
// frame is cold (no figure or tag drawn yet); the rest are measured after a warm-up.
void crowd_figures(const std::vector<int> &counts, int measured, bool hide_covered = true) {
    content::set_chapter(1);
    town_painter painter;
    painter.load();
    painter.hide_covered = hide_covered;
    if (hide_covered)
        std::printf("crowd frames at 1920x1080 (tick + street, peers walking; targets: 30 peers < 4 ms, 1000 "
                    "peers median < 8 ms and worst < 16 ms):\n");
    else
        std::printf("the same with every figure drawn whole, hidden parts included:\n");
    for (const int count : counts) {
        town_v2 town;
        town.set_avatar(3);
        town.start();
        QRandomGenerator rng(11);
        QList<peer_record> peers = spread_peers(rng, count, 150, 1300, 470, 280, 40);
        town.set_online_players(peers);
        QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        qint64 tick_ns = 0;
        const auto paint = [&] {
            QElapsedTimer t;
            t.start();
            town.tick(1.0 / 60);
            tick_ns = t.nsecsElapsed();
            QPainter p(&frame);
            p.scale(1920.0 / 1600, 1080.0 / 900);
            painter.paint(p, town);
            p.end();
            return t.nsecsElapsed() / 1e6;
        };
        // Every 1.5 s (90 frames) each peer reports a new spot a few steps away, as presence does.
        const auto report = [&] {
            for (auto &peer : peers) {
                peer.x = std::clamp(peer.x + rng.bounded(120) - 60.0, 150.0, 1450.0);
                peer.y = std::clamp(peer.y + rng.bounded(40) - 20.0, 470.0, 750.0);
            }
            town.set_online_players(peers);
        };
        const double cold = paint();
        for (int i = 1; i < 180; ++i) {
            if (i % 90 == 0) report();
            paint();
        }
        std::vector<double> frames;
        struct slow_frame {
            double ms;
            int index;
            qint64 tick_ns;
            town_painter::frame_costs costs;
        };
        std::vector<slow_frame> slow;
        // Figures a frame had no time to make are drawn from a neighbouring size or pose: a fast frame
        // that shows many of them is not the walk it should be.
        qint64 stand_ins = 0;
        int most_stand_ins = 0;
        for (int i = 0; i < measured; ++i) {
            if (i % 90 == 0) report();
            frames.push_back(paint());
            slow.push_back({frames.back(), i, tick_ns, painter.last_costs()});
            stand_ins += painter.stand_ins();
            most_stand_ins = std::max(most_stand_ins, painter.stand_ins());
        }
        // KELVANO_BENCH_SHOT=folder: the last frame of each crowd, to look at.
        if (const QString shot = qEnvironmentVariable("KELVANO_BENCH_SHOT"); !shot.isEmpty())
            frame.save(QStringLiteral("%1/crowd-%2.png").arg(shot).arg(count));
        std::printf(
            "  %4d peers: median %6.2f ms, worst %6.2f ms, cold first frame %7.2f ms; stand-ins %.1f%% "
            "of figures, at most %d in a frame\n",
            count, median(frames), *std::max_element(frames.begin(), frames.end()), cold,
            100.0 * double(stand_ins) / (double(measured) * (count + 7)), most_stand_ins);
        // KELVANO_BENCH_SLOW=N: what the N slowest frames spent their time on, after the median frame.
        const int show = std::min(int(slow.size()), qEnvironmentVariableIntValue("KELVANO_BENCH_SLOW"));
        if (show > 0) {
            const auto part = [&](auto of) {
                std::vector<double> v;
                for (const slow_frame &f : slow)
                    v.push_back(double(of(f)));
                return median(v);
            };
            std::printf(
                "        median parts: tick %.2f, plan %.2f, make %.2f, compose %.2f ms; %.0f figures "
                "made\n",
                part([](const slow_frame &f) { return f.tick_ns; }) / 1e6,
                part([](const slow_frame &f) { return f.costs.plan_ns; }) / 1e6,
                part([](const slow_frame &f) { return f.costs.make_ns; }) / 1e6,
                part([](const slow_frame &f) { return f.costs.compose_ns; }) / 1e6,
                part([](const slow_frame &f) { return f.costs.made; }));
        }
        std::partial_sort(slow.begin(), slow.begin() + show, slow.end(),
                          [](const slow_frame &a, const slow_frame &b) { return a.ms > b.ms; });
        for (int k = 0; k < show; ++k) {
            const slow_frame &f = slow[size_t(k)];
            std::printf("        %6.2f ms, frame %d (%d after a report): tick %.2f, plan %.2f, make %.2f, "
                        "compose %.2f ms; %d figures made, %d pictures\n",
                        f.ms, f.index, f.index % 90, f.tick_ns / 1e6, f.costs.plan_ns / 1e6,
                        f.costs.make_ns / 1e6, f.costs.compose_ns / 1e6, f.costs.made, f.costs.pictures);
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QTemporaryDir generated;
    QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (root.isEmpty() || !QFile::exists(root + "/assets/environments/street.png")) {
        make_pictures(generated.path());
        root = generated.path();
        std::printf("pictures: generated stand-ins (pass a resource folder with the real ones)\n");
    } else {
        std::printf("pictures: %s\n", qPrintable(root));
    }
    resource_tree::init(root);
    // "crowd N..." after the folder measures only frames with those crowds (for a profiler);
    // "crowd-whole N..." the same with every figure drawn whole.
    if (argc > 2 && (QByteArray(argv[2]) == "crowd" || QByteArray(argv[2]) == "crowd-whole")) {
        std::vector<int> counts;
        for (int i = 3; i < argc; ++i)
            counts.push_back(std::atoi(argv[i]));
        crowd_figures(counts, 270, QByteArray(argv[2]) == "crowd");
        resource_tree::shutdown();
        return 0;
    }
    path_figures();
    configure_figures();
    frame_figures();
    crowd_figures({0, 30, 100, 400, 600, 1000, 2000}, 900);
    crowd_figures({100, 400, 1000}, 900, false);
    resource_tree::shutdown();
    return 0;
}
