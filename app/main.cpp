// Entry point of the game executable.
#include "app/main_v2.h"
#include "app/stage.h"
#include "app/startup.h"
#include "platform/platform.h"
#include "platform/resource_tree.h"
#ifdef __EMSCRIPTEN__
#include "platform/web_page.h"
#endif

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#if !defined(__EMSCRIPTEN__) && __has_include(<fontconfig/fontconfig.h>)
#include <fontconfig/fontconfig.h>
#include <thread>
#define KELVANO_FONTCONFIG_AHEAD 1
#endif

namespace {
// Quits the event loop right after the first paint of the watched widget.
class first_frame_exit : public QObject {
  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
};

// The export probe needs no display: it runs before any window system is touched.
int export_probe(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    platform::set_current(platform::detect_desktop(QCoreApplication::applicationFilePath(), arguments));
    resource_tree::init(platform::current().resource_root);
    return startup::run_export_probe(arguments);
}
#ifdef __EMSCRIPTEN__
// Tells the page once the first frame has been painted and handed to the canvas.
class first_frame_mark : public QObject {
  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, [] { web_page::mark_first_frame(); });
        }
        return false;
    }
};
#endif
} // namespace

int main(int argc, char **argv) {
#ifdef __GLIBC__
    // Pictures decode on the thread pool; an arena per thread would keep their freed memory resident.
    mallopt(M_ARENA_MAX, 2);
    // Without TZ the C library looks at /etc/localtime again on every mktime(), and mounting the
    // course pack converts the time of each of its entries: some 850 file looks, 2 ms of the start.
    // Named, the zone is read once; it is the same zone (Qt too reads this value as the default).
    // Set before any thread exists, as setenv() must be.
    if (!std::getenv("TZ")) setenv("TZ", ":/etc/localtime", 0);
#endif
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--qa-export-probe") == 0) return export_probe(argc, argv);

#ifdef KELVANO_FONTCONFIG_AHEAD
    // fontconfig reads its configuration and caches when the first text is laid out, several
    // milliseconds on the GUI thread; read now on a thread of its own, that overlaps the start-up.
    // It is safe to call from any thread, and a second caller finds the work done.
    const std::jthread fonts_ahead([] { FcInit(); });
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvano"));
    // The menu entry and icon of the installed package; shells match the window to them.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.kelvano.Kelvano"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("io.kelvano.Kelvano")));
    const QStringList arguments = QApplication::arguments().mid(1);
#ifdef __EMSCRIPTEN__
    platform::set_current(web_page::detect(arguments));
#else
    platform::set_current(platform::detect_desktop(QApplication::applicationFilePath(), arguments));
#endif
    const platform::host &host = platform::current();
    resource_tree::init(host.resource_root);

    stage view;
    view.setWindowTitle(QStringLiteral("Kelvano"));
    main_v2::show_on(view, host);
    // A QA run that only measures start-up ends once the first frame is on screen.
    first_frame_exit quit_after_first_frame;
    const startup::options opts = startup::parse(arguments);
    if (opts.has_qa_dir && arguments.contains(QStringLiteral("--qa-first-frame-exit")))
        view.viewport()->installEventFilter(&quit_after_first_frame);
#ifdef __EMSCRIPTEN__
    first_frame_mark mark_first_frame;
    view.viewport()->installEventFilter(&mark_first_frame);
    // The page's canvas is the screen: the game fills it.
    view.showFullScreen();
#else
    view.show();
#endif
    return app.exec();
}
