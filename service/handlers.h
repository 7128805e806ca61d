// One handler per action: each takes the signed-in account and the request body and gives the answer
// object. Nothing here knows HTTP, so the handlers are tested directly.
#pragma once

#include "service/course_book.h"
#include "service/store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

namespace service {

struct settings {
    int content_revision = 8;
    qint64 token_lifetime = 30 * 24 * 3600; // seconds
    int throttle_failures = 5;              // failed sign-ins before "rate_limited"
    qint64 throttle_window = 15 * 60;       // seconds a throttle lasts after the last failure
    int leaderboard_rows = 50;
    int accounts_per_address_hour = 20;
    int room_capacity = 30;       // learners in one room
    qint64 presence_shown = 10;   // seconds a learner stays visible after their last poll
    qint64 presence_kept = 120;   // seconds before a silent learner leaves the room for good
    qint64 request_lifetime = 60; // seconds a request waits for its reply (the panel tells learners so)
    int text_length = 500;        // characters of one message
    int text_window = 60;         // messages answered at most, and kept with a report
    int text_burst = 5;           // messages one sender may send ...
    qint64 text_burst_window = 5; // ... within this many seconds
    qint64 voice_kept_ms = 10000; // a voice frame is relayed for this long after it arrived
    int voice_frames_answered = 50;
    int voice_answer_chars = 65536; // Base64 of the frames in one answer, at most (the game takes 128 KiB)
};

// A sign-in between its two halves: the slow password check runs off the main thread.
struct login_attempt {
    std::optional<QJsonObject> answer; // set when the attempt is decided without a password check
    qint64 account = 0;
    QString username, username_key, address, hash, password;
};

class handlers {
  public:
    handlers(store &db, const course_book &course, settings s = {});

    // Seconds since the epoch; tests move it.
    std::function<qint64()> clock;
    // Milliseconds since the epoch, for voice timing; tests move it with clock.
    std::function<qint64()> clock_ms;

    // Accounts (the web page and add-user).
    // address, when given, limits how many accounts one address makes in an hour.
    QJsonObject create_account(const QString &username, const QString &password, const QString &address = {});
    // The same with the password already hashed (the service hashes on a worker, not on the storage thread).
    QJsonObject create_hashed_account(const QString &username, const QString &hash,
                                      const QString &address = {});
    // The same without a running service (add-user): no limit per address.
    static QJsonObject make_account(store &db, const QString &username, const QString &password, qint64 now);
    // Why a new account's name or password is refused, before anything is hashed or stored.
    static std::optional<QJsonObject> account_problem(const QString &username, const QString &password);

    // The account endpoint.
    QJsonObject login(const QJsonObject &body, const QString &address);
    login_attempt begin_login(const QJsonObject &body, const QString &address);
    QJsonObject finish_login(const login_attempt &attempt, bool password_ok);
    QJsonObject logout(const QString &token);

    // The account a bearer token signs in, or 0.
    qint64 account_for_token(const QString &token);
    // The user name of the account a token signs in, or empty.
    QString username_for_token(const QString &token);

    // The course endpoint: every action by name, for the account of the token (0: nobody).
    QJsonObject course(const QString &action, qint64 account, const QJsonObject &body);

    QJsonObject me(qint64 account, const QJsonObject &body);
    QJsonObject begin_round(qint64 account, const QJsonObject &body);
    QJsonObject answer(qint64 account, const QJsonObject &body);
    QJsonObject word_answer(qint64 account, const QJsonObject &body);
    QJsonObject word_reset(qint64 account, const QJsonObject &body);
    QJsonObject quest_event(qint64 account, const QJsonObject &body);
    QJsonObject leaderboard(qint64 account, const QJsonObject &body);
    QJsonObject global_leaderboard(qint64 account, const QJsonObject &body);
    QJsonObject profile_save(qint64 account, const QJsonObject &body);

    // Rooms, requests, channels and text (social.cpp).
    QJsonObject room_join(qint64 account, const QJsonObject &body);
    QJsonObject presence(qint64 account, const QJsonObject &body); // presence_place, then presence_view
    // A poll's two halves, which the service runs side by side: the place it stores ({ok} or a
    // refusal; one statement, committed by itself), and everything it answers, which writes nothing.
    QJsonObject presence_place(qint64 account, const QJsonObject &body);
    QJsonObject presence_view(qint64 account);
    // The same for the learner of a session token, which each half looks up within its own statement
    // (login_required when the token signs nobody in).
    QJsonObject presence_place_for(const QString &token, const QJsonObject &body);
    QJsonObject presence_view_for(const QString &token);
    QJsonObject notices_ack(qint64 account, const QJsonObject &body);
    QJsonObject social_request(qint64 account, const QJsonObject &body);
    QJsonObject social_reply(qint64 account, const QJsonObject &body);
    QJsonObject text_exchange(qint64 account, const QJsonObject &body);
    QJsonObject channel_end(qint64 account, const QJsonObject &body);
    QJsonObject voice_exchange(qint64 account, const QJsonObject &body); // voice.cpp
    QJsonObject room_leave(qint64 account, const QJsonObject &body);
    QJsonObject friend_remove(qint64 account, const QJsonObject &body);
    QJsonObject block(qint64 account, const QJsonObject &body);
    QJsonObject report(qint64 account, const QJsonObject &body);

    // The management's side (command line).
    static bool set_teacher(store &db, const QString &username, bool teacher);
    static QString list_reports(store &db);

    QJsonArray ranking(int limit);
    QString today() const;
    const settings &config() const { return settings_; }
    QString course_pair() const { return course_.pair(); }

  private:
    struct member {
        qint64 id = 0;
        QString username;
        bool youth = true; // no birth date yet counts as young
        bool teacher = false;
    };
    std::optional<member> member_of(qint64 account);
    bool may_meet(const member &a, const member &b) const;
    bool blocked_between(qint64 a, qint64 b);
    bool friends(qint64 a, qint64 b);
    bool same_room(qint64 a, qint64 b);
    bool close_channels(qint64 account, qint64 other = 0);
    void purge_presence();
    // Who polls: an account id, or a token to look up inside the poll's own statement. sql selects the
    // account id (one column); values are its parameters.
    struct poller {
        QString sql;
        QVariantList values;
        bool by_token = false;
        QString token;
    };
    poller poller_of(qint64 account) const;
    poller poller_of(const QString &token);
    QJsonObject place_of(const poller &who, const QJsonObject &body);
    QJsonObject view_of(const poller &who);
    // Why a poll found no row of its learner: no session, or not in a room.
    QJsonObject absent(const poller &who);
    QJsonArray channel_messages(const QString &channel, qint64 after, int limit);

    // The account's row as read (and, across processes, locked) at the start of a progress event.
    struct held_account {
        qint64 id = 0, score = 0, unlocked = 0;
    };
    using event_handler = std::function<QJsonObject(const held_account &)>;
    // Exactly once per (account, event_id): a repeat answers as the first time did.
    QJsonObject progress_event(const QString &action, qint64 account, const QJsonObject &body,
                               const event_handler &apply);
    QJsonObject profile_object(qint64 account);
    bool add_score(qint64 account, int points);
    bool unlock_after(const held_account &account, const QStringList &solved);
    static QJsonObject insert_account(store &db, const QString &username, const QString &hash, qint64 now);
    std::optional<QJsonObject> throttled(const QString &username_key, const QString &address);
    void note_failure(const QString &scope, const QString &key, qint64 window);

    store &db_;
    const course_book &course_;
    settings settings_;
    QString dummy_hash_;
    qint64 voice_swept_ms_ = 0;
    qint64 last_purge_ = 0;
};

// {"ok": false, "error": code} with an optional field name.
QJsonObject refusal(const QString &code, const QString &field = {});

} // namespace service
