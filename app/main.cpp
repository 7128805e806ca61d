// Entry point of the game executable.
#include "app/main_v2.h"
#include "app/stage.h"
#include "app/startup.h"
#include "platform/platform.h"
#include "platform/resource_tree.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvano"));
    const QStringList arguments = QApplication::arguments().mid(1);
    platform::set_current(platform::detect_desktop(QApplication::applicationFilePath(), arguments));
    const platform::host &host = platform::current();
    resource_tree::init(host.resource_root);

    if (startup::parse(arguments).export_probe) return startup::run_export_probe(arguments);

    stage view;
    view.setWindowTitle(QStringLiteral("Kelvano"));
    std::function<void()> start_root;
    start_root = [&] {
        auto *root = new main_v2(host, &view);
        root->full_screen_toggle = [&view] { view.toggle_full_screen(); };
        // A restart builds a fresh root once the old one has finished its current event.
        QObject::connect(
            root, &main_v2::restart_requested, &view,
            [&] { QMetaObject::invokeMethod(&view, start_root, Qt::QueuedConnection); },
            Qt::QueuedConnection);
        view.set_root(root);
        root->start();
    };
    start_root();
    view.show();
    return app.exec();
}
