/*
 * Answers the Android updater's questions about the game from the root's live fields, so each
 * answer is current when asked. It also passes every return to the foreground on as
 * focus_regained. As a child of the root, it goes with it.
 */
#include "app/main_updater.h"

#include "app/main_v2.h"
#include "online/app_updater_ui.h"

#include <QGuiApplication>

main_updater::main_updater(main_v2 &root, const platform::host &host)
    : QObject(&root), root_(root), updater_(new app_updater(this, host.android, host.user_data_dir, this)) {
    app_updater_ui::follow(root, *updater_);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) updater_->focus_regained();
    });
}

bool main_updater::has_profile() const {
    return root_.profile != nullptr;
}
bool main_updater::english() const {
    return root_.language() == QLatin1String("en");
}
QString main_updater::active_tab() const {
    return root_.active_tab;
}
bool main_updater::chapter_trip_under_way() const {
    return root_.chapter_travelling;
}
