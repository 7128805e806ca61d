// Travel figures: one plan of an approach over the ten meeting points, on an open street and on the
// busiest grid, and one frame of the bus journey overlay at 1920 by 1080.
// Usage: bench_travel [resource folder [screenshot.png]]; without pictures there, generated ones of
// the real sizes stand in. With a screenshot path, the journey's frame at 3.5 s is saved there.
#include "bench/bench_pictures.h"
#include "bench/bench_support.h"
#include "content/content.h"
#include "platform/resource_tree.h"
#include "town/bus_journey.h"
#include "town/town_v2.h"
#include "ui/ui_font.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineF>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void make_pictures(const QString &root) {
    QDir().mkpath(root + "/assets/environments");
    quint32 seed = 5;
    for (const QString &name : {QStringLiteral("riverside"), QStringLiteral("bus-interior")})
        noise_street(seed++, QImage::Format_ARGB32).save(root + "/assets/environments/" + name + ".png");
}

// Microseconds of one plan, median over many, from the far side of the street to walker 5.
double plan_micros(int chapter) {
    content::set_chapter(chapter);
    town_v2 town;
    town.start();
    town.npc_wait = {1e9, 1e9, 1e9, 1e9, 1e9, 1e9};
    const QPointF walker = town.npc_positions[5];
    // The free cell farthest from the walker, so every meeting point needs a long search.
    QPointF from = town.player;
    double far = 0;
    for (int y = 0; y < town_map::ROWS; ++y)
        for (int x = 0; x < town_map::COLUMNS; ++x)
            if (!town.grid.solid(x, y)) {
                const QPointF c = town_map::cell_centre(x, y);
                const double d = QLineF(c, walker).length();
                if (d > far) {
                    far = d;
                    from = c;
                }
            }
    town.player = from;
    if (!town.approach.begin(QStringLiteral("bot"), 5)) return -1;
    std::vector<double> times;
    QElapsedTimer clock;
    for (int i = 0; i < 300; ++i) {
        clock.start();
        town.approach.plan();
        times.push_back(clock.nsecsElapsed() / 1000.0);
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir generated;
    QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (root.isEmpty() || !QFileInfo::exists(root + "/assets/environments/bus-interior.png")) {
        make_pictures(generated.path());
        root = generated.path();
    }
    resource_tree::init(root);

    std::printf("approach plan, ten meeting points (target < 2000 us):\n");
    for (int chapter = 1; chapter <= 8; ++chapter)
        std::printf("  chapter %d: %.1f us\n", chapter, plan_micros(chapter));

    bus_journey journey(2, QStringLiteral("en"));
    journey.load();
    const QFont font = ui_font::get_font();
    journey.set_font(font);
    QImage screen(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    QElapsedTimer clock;
    for (int i = 0; i < 300; ++i) {
        clock.start();
        journey.tick(1.0 / 60);
        QPainter p(&screen);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(1920 / 1600.0, 1080 / 900.0);
        journey.paint(p);
        p.end();
        frames.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf(
        "journey overlay frame at 1920x1080 (target < 4 ms): median %.2f ms, worst %.2f ms (%s pictures)\n",
        median(frames), *std::max_element(frames.begin(), frames.end()),
        root == generated.path() ? "generated" : "real");

    if (argc > 2) {
        bus_journey shot(3, QStringLiteral("en"));
        shot.load();
        shot.set_font(font);
        shot.elapsed = 3.5;
        QImage image(1600, 900, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        shot.paint(p);
        p.end();
        image.save(QString::fromLocal8Bit(argv[2]));
    }
    return 0;
}
