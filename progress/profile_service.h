// What the screens that store profile fields (the age gate, the avatar choice) need of the online
// account. The root hands one over once its account client exists; offline there is none.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

class profile_service {
  public:
    virtual ~profile_service() = default;

    // The online service is switched on.
    virtual bool online() const = 0;
    // Switched on and an account is signed in.
    virtual bool signed_in() const = 0;
    // The cloud progress document's "profile" object ({} before sign-in).
    virtual QJsonObject cloud_profile() const = 0;
    virtual void set_cloud_profile(const QJsonObject &profile) = 0;
    // The learner has joined a room of the lobby.
    virtual bool in_room() const = 0;
    // Sends the action "profile_save" with the body; the service result (never throws).
    virtual QCoro::Task<QJsonObject> profile_save(QJsonObject body) = 0;
};
