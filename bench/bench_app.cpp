// Figures of the whole game: start-up to the first frame drawn, and resident memory after every
// chapter's background and every interior has been shown. Run from the build folder (it uses the
// build's resource tree and course pack).
#include "app/main_v2.h"
#include "app/stage.h"
#include "content/content.h"
#include "platform/platform.h"
#include "platform/resource_tree.h"
#include "town/town_v2.h"
#include "town/town_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <cstdio>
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

} // namespace

int main(int argc, char **argv) {
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    QTemporaryDir save;
    platform::host host = platform::detect_desktop(QApplication::applicationFilePath(), {});
    host.arguments = {QStringLiteral("--qa-dir=") + save.path()};
    platform::set_current(host);
    resource_tree::init(host.resource_root);

    stage view;
    view.resize(1920, 1080);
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
    std::vector<double> frame_ms;
    for (int i = 0; i < 240; ++i) {
        QElapsedTimer one;
        one.start();
        root->tick(1.0 / 60);
        view.viewport()->repaint();
        frame_ms.push_back(one.nsecsElapsed() / 1e6);
    }
    std::sort(frame_ms.begin(), frame_ms.end());
    std::printf("whole frame in the town view at %dx%d: median %.2f ms, 95th percentile %.2f ms\n",
                view.viewport()->width(), view.viewport()->height(), frame_ms[frame_ms.size() / 2],
                frame_ms[frame_ms.size() * 95 / 100]);

    // The worst frame of each scene change a learner makes, counting the change itself: the call, then
    // the frames that follow until the scene has settled (a ride: all of it).
    const auto frame = [&] {
        QElapsedTimer one;
        one.start();
        root->tick(1.0 / 60);
        view.viewport()->repaint();
        return one.nsecsElapsed() / 1e6;
    };
    const auto worst_of = [&](const std::function<void()> &change, int frames) {
        QElapsedTimer one;
        one.start();
        change();
        double worst = one.nsecsElapsed() / 1e6 + frame(); // the change lands in the frame that shows it
        for (int i = 1; i < frames; ++i)
            worst = std::max(worst, frame());
        return worst;
    };
    std::printf("worst frame of each scene change (target < 16 ms):\n");
    for (int chapter = 1; chapter <= 8; ++chapter)
        root->profile->set_chapter_unlocked(chapter, true);
    for (const QString &tab : {QStringLiteral("tasks"), QStringLiteral("profile"), QStringLiteral("words"),
                               QStringLiteral("notebook"), QStringLiteral("word_game"), QStringLiteral("settings"),
                               QStringLiteral("account"), QStringLiteral("quests")})
        std::printf("  open tab %-12s %6.2f ms\n", qPrintable(tab),
                    worst_of([&] { root->show_tab(tab); }, 20));
    for (int chapter = 1; chapter <= 8; ++chapter) {
        const double change = worst_of(
            [&] {
                content::set_chapter(chapter);
                root->profile->chapter = chapter;
                root->town->configure_chapter();
            },
            30);
        double enter = 0, leave = 0;
        QString worst_venue;
        for (const auto &v : content::venues()) {
            const double in = worst_of([&] { root->_open_venue(v.id); }, 30);
            if (in > enter) worst_venue = v.id;
            enter = std::max(enter, in);
            leave = std::max(leave, worst_of([&] { root->show_tab(QStringLiteral("quests")); }, 30));
        }
        std::printf("  chapter %d: chapter change %6.2f ms, entering a venue %6.2f ms (%s), leaving %6.2f ms\n",
                    chapter, change, enter, qPrintable(worst_venue), leave);
    }
    content::set_chapter(2);
    root->profile->chapter = 2;
    root->town->configure_chapter();
    for (int i = 0; i < 30; ++i)
        frame();
    root->show_tab(QStringLiteral("destinations"));
    for (int i = 0; i < 10; ++i)
        frame();
    // A whole ride to chapter 3 and its arrival, first frame included.
    std::printf("  bus journey 2 -> 3 (every frame of the ride and arrival) %6.2f ms\n",
                worst_of([&] { root->start_chapter_trip(3); }, 60 * 8 + 30));
    // Through the garden gate and back: the fade out, the other side behind the cover, the fade in.
    for (const char *way : {"3 -> 4", "4 -> 3"})
        std::printf("  garden gate %s (every frame of the fades) %6.2f ms\n", way,
                    worst_of([&] { root->_open_venue(QStringLiteral("garden_gate")); }, 60));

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
    return 0;
}
