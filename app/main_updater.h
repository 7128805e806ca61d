// The root's side of the Android updater: made only on Android outside QA mode, ticked with the
// frame, run by the settings page's button and by a return to the foreground, its dialog drawn over
// the stage.
#pragma once

#include "online/app_updater.h"
#include "platform/platform.h"

#include <QObject>
#include <functional>

class main_v2;

class main_updater : public QObject, public app_updater::root {
    Q_OBJECT
  public:
    main_updater(main_v2 &root, const platform::host &host);
    app_updater &updater() { return *updater_; }
    void tick(double dt) { updater_->tick(dt); }

    // Whether a voice channel is open (the social client's, wired by the root).
    std::function<bool()> voice_open;

    bool has_profile() const override;
    bool english() const override;
    QString active_tab() const override;
    bool chapter_trip_under_way() const override;
    bool voice_channel_open() const override { return voice_open && voice_open(); }

  private:
    main_v2 &root_;
    app_updater *updater_;
};
