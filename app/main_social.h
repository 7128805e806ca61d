// The root's side of the community layer: creates the social client and the notification centre,
// ticks them in the frame order, shows the client's failures as notices, and leaves the room when
// the learner signs out or travels to another chapter.
#pragma once

#include <QObject>
#include <memory>

class account_client;
class chime_player;
class main_v2;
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

    // Between the account client and the town: voice upkeep and the presence poll, then the chime.
    void tick(double dt);

  private:
    main_v2 &root_;
    std::unique_ptr<chime_player> chime_;
};
