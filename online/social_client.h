// The community layer's client: joins a room, polls presence every 1.5 s with the player's place,
// and holds what the service answers (peers, requests, notices, channels, friends), the open text
// channel's messages, and the voice call's state.
#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include "town/town_v2.h"
#include "voice/voice_call.h"

class account_client;

// One message of the text channel, as "text_exchange" answers it.
struct text_message {
    qint64 id = 0;  // rising within the channel
    int sender = 0; // account id
    QString text;

    static text_message from_json(const QJsonObject &o);
    bool operator==(const text_message &) const = default;
};

class social_client : public QObject {
    Q_OBJECT
  public:
    static constexpr double POLL_SECONDS = 1.5;
    // Messages held for the open text channel, newest kept.
    static constexpr int MESSAGE_WINDOW = 60;
    // Raised by `failed` after the second failed poll in a row; Turkish only, shown as it stands.
    static inline const QString DISCONNECTED =
        QStringLiteral("Bağlantı kesildi. Mahalleye yeniden bağlanabilirsin.");

    social_client(account_client *account, town_v2 *town, QObject *parent = nullptr);
    ~social_client() override;

    // Collaborators: every request goes through the account client; the town gives the player's
    // place and facing and is handed the peers of the room.
    account_client *account = nullptr;
    town_v2 *town = nullptr;

    bool joined = false;
    int room = 1;
    QString cohort; // "youth" marks a youth room
    QList<peer_record> peers;
    QJsonArray requests; // {id, kind, username}
    QJsonArray notices;  // {id, kind, username}
    QJsonArray channels; // {id, kind, peer}
    QJsonArray friends;  // {uid, username, online}
    double time = 0.0;   // seconds since the last poll started
    int presence_epoch = 0;
    bool busy = false;
    QString text_channel;
    qint64 text_after = 0;
    QList<text_message> messages; // oldest first, at most MESSAGE_WINDOW
    int errors = 0;               // failed polls in a row
    qint64 last_ping_ms = 0;
    bool testing = false; // QA: voice channels are followed without audio devices

    // --- the voice call, and its state under the names the screens read ---
    voice_call voice;
    QString &voice_channel = voice.voice_channel;
    bool &push_to_talk = voice.push_to_talk;
    bool &automatic_guard = voice.automatic_guard;
    bool &muted = voice.muted;
    bool &transmit_active = voice.transmit_active;
    bool &touch_transmit = voice.touch_transmit;

    // --- operations; the asynchronous ones resume on the main loop ---
    // "room_join"; on ok moves into the answer's room and waits for one poll. A refusal (with
    // `message` and `alternatives`) is returned unchanged and changes nothing.
    QCoro::Task<QJsonObject> join(int room_number = 1, bool youth = false, int chapter = 1);
    // One presence exchange; returns at once while one runs or nobody is signed in.
    QCoro::Task<> poll();
    bool is_friend(int uid) const;
    // "notices_ack" for every held notice; polls after an ok.
    QCoro::Task<QJsonObject> read_notices();
    // "social_request" (kind "friend", "text" or "voice"); never polls.
    QCoro::Task<QJsonObject> invite(int target, QString kind);
    // "social_reply"; polls whatever the answer.
    QCoro::Task<QJsonObject> reply(QString request_id, bool accept);
    // "text_exchange" on the open text channel; an empty text only fetches.
    QCoro::Task<QJsonObject> exchange_text(QString text = QString());
    // Ends the voice channel (kind "voice") or the text channel (any other kind), then polls.
    QCoro::Task<> end_channel(QString kind);
    // Leaves the room at once here, then tells the service.
    QCoro::Task<> leave();

    // Per frame: the voice upkeep, then the presence timer.
    void tick(double dt);

    // --- voice (voice/voice_call): started and stopped as presence lists the voice channel
    void start_voice(const QString &id, bool synthetic = false);
    void stop_voice();
    void voice_tick(double dt);
    void set_mic_muted(bool value);
    // 0 push-to-talk, 1 headset (both talk freely), 2 automatic with the turn-taking guard.
    void set_voice_mode(int mode);

  signals:
    // After every successful poll, applied text exchange, leave and disconnection.
    void changed();
    // A message for the notice line.
    void failed(const QString &message);

  private:
    QCoro::Task<QJsonObject> voice_request(QString action, QJsonObject body);
    void apply_presence(const QJsonObject &answer, int uid);
    void disconnect_room();
    void hand_peers_to_town();

    QElapsedTimer clock_;
};
