// The root's side of the community layer: creates the social client and the notification centre,
// ticks them in the frame order, shows the client's failures as notices, and leaves the room when
// the learner signs out or travels to another chapter.
#pragma once

#include "online/social_ui.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QHBoxLayout;
class notification_bell;

class account_client;
class chime_player;
class main_v2;
class main_voice;
class request_notifications;
class social_client;
class town_v2;

class main_social : public QObject {
    Q_OBJECT
  public:
    // Sound is off in QA runs; the chime then only counts.
    main_social(main_v2 &root, account_client *account, town_v2 *town, bool qa_mode);
    ~main_social() override;

    social_client *client = nullptr;
    request_notifications *centre = nullptr;
    main_voice *voice = nullptr;

    // Between the account client and the town: voice upkeep and the presence poll, then the chime.
    void tick(double dt);

    // --- the screens (app/main_social_ui.cpp) ---
    // What the community panel keeps between redraws.
    social_ui::fields panel;
    // The bell of the online row; rebuilt with the frame.
    QPointer<notification_bell> bell;
    // Connects the client's `changed` to social_changed.
    void connect_screens();
    void render_lobby();
    void render_social();
    // Opens the community panel on a player.
    void select_peer(int uid);
    // Every change of the social client: facing a new partner, the centre and bell, the status
    // line, the panel when its content changed, the chat history, and the notices of arrivals.
    void social_changed();
    // The Community button and the bell, in the online row (the bell stands alone on Android).
    void add_to_online_row(QHBoxLayout *row);

  private:
    main_v2 &root_;
    std::unique_ptr<chime_player> chime_;
};
