// Entry point of the game executable.
#include "app/main_v2.h"
#include "app/stage.h"
#include "app/startup.h"
#include "platform/platform.h"
#include "platform/resource_tree.h"

#include <QApplication>
#include <cstring>

namespace {
// The export probe needs no display: it runs before any window system is touched.
int export_probe(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    platform::set_current(platform::detect_desktop(QCoreApplication::applicationFilePath(), arguments));
    resource_tree::init(platform::current().resource_root);
    return startup::run_export_probe(arguments);
}
} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--qa-export-probe") == 0) return export_probe(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvano"));
    const QStringList arguments = QApplication::arguments().mid(1);
    platform::set_current(platform::detect_desktop(QApplication::applicationFilePath(), arguments));
    const platform::host &host = platform::current();
    resource_tree::init(host.resource_root);

    stage view;
    view.setWindowTitle(QStringLiteral("Kelvano"));
    main_v2::show_on(view, host);
    view.show();
    return app.exec();
}
