// Draws the updater's one dialog over the stage, centred, with touch-sized buttons, and hands its
// button presses back to the updater.
#pragma once

#include <QPointer>
#include <QWidget>

class app_host;
class app_updater;

namespace app_updater_ui {

// The dialog as the updater describes it now, replacing the one drawn before (none when it has
// none). Returns the dialog's widget, or null.
QWidget *render(app_host &host, app_updater &updater, QWidget *previous);

// Follows the updater's dialog for as long as both live.
void follow(app_host &host, app_updater &updater);

} // namespace app_updater_ui
