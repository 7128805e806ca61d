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
#include <cstdio>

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

    // Every background, and every interior over it, drawn at full window size.
    root->set_frame_loop(false);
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
