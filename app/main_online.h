// The root's online flows: creating and configuring the account client at start-up, the first
// screen of the online mode, signing in and out, switching to the account's own profile, the
// online row, and everything the offline screens hand to the service (progress events, the
// profile saves of the age gate, the picker and the chapter changes).
#pragma once

#include "app/startup.h"
#include "online/account_screen.h"
#include "platform/platform.h"
#include "progress/profile_service.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <optional>

class QLabel;
class account_client;
class main_v2;

class main_online : public QObject, public profile_service, public account_screen::flows {
    Q_OBJECT
  public:
    // How the build and the run ask for the service. Tests set these before the root starts.
    struct settings {
        bool build_enabled = startup::kelvano_online_build(); // the build setting
        // A loopback test service ("http://127.0.0.1:PORT"): switches the client on in QA mode and
        // points both endpoints at it (QA runs of the built game, and tests of the root).
        QString qa_service;
    };

    main_online(main_v2 &root, const platform::host &host);

    // Start-up: creates the account client with its addresses, mode and storage.
    void setup(const startup::options &opts, const settings &how);
    account_client *account() const { return account_; }

    // The first screen when the service is on: the account tab, signed out. False when offline.
    bool show_first_screen();
    // The web build's deferred check of the site's own sign-in, when start-up asked for it.
    void restore_site_session_later();

    // --- profile_service (the age gate and the avatar picker) ---
    bool online() const override;
    bool signed_in() const override;
    QJsonObject cloud_profile() const override;
    void set_cloud_profile(const QJsonObject &profile) override;
    bool in_room() const override;
    QCoro::Task<QJsonObject> profile_save(QJsonObject body) override;

    // --- account_screen::flows ---
    QCoro::Task<QJsonObject> authenticate(QString username, QString password) override;
    QCoro::Task<> sign_out() override;
    QCoro::Task<> restore_site_session() override;
    bool web_build() const override;

    // Switches the game to the signed-in account's profile and continues to its first screen.
    void load_account_profile();

    // The account button and status badge of the frame's online row (only when the service is on).
    void build_online_row();
    QPointer<QLabel> online_status;

    // A progress event for the service's queue; dropped by the client offline or signed out.
    void event(const QString &action, const QJsonObject &body);
    // The practice round's online checks; false when the round must not start (told by a notice).
    bool round_may_start();
    bool preview_pending() const;
    void begin_round();
    // Saves a chapter change on the service: none offline or signed out, otherwise whether the
    // service took it.
    QCoro::Task<std::optional<bool>> save_chapter(int target);

    void tick(double dt);

  private:
    main_v2 &root_;
    platform::host host_;
    account_client *account_ = nullptr;
};
