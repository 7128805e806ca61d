// Presence, requests and the text channel of a room.
#include "online/social_client.h"

#include "online/account_client.h"

#include <QPointer>

#include <algorithm>

namespace {

// Keeps one room session in step with the service. Joining marks the session as open; from then on
// the frame tick starts a presence poll at intervals, and each good answer replaces the held lists
// and opens or closes the voice and text channels to match. `presence_epoch` changes on every
// join, leave and disconnection, which lets a poll recognise that its answer belongs to an earlier
// session. Coroutines that use members after a wait first check a guarded pointer, since the
// client may have been destroyed meanwhile.
QString key(const char *latin1) {
    return QString::fromLatin1(latin1);
}

// Has the same shape as a refusal from the service, so callers need no separate path for requests
// that were not sent.
QJsonObject refusal(const char *code) {
    return QJsonObject{{key("ok"), false}, {key("error"), key(code)}};
}

bool is_ok(const QJsonObject &answer) {
    return answer.value(QLatin1String("ok")).toBool();
}

// Ids arrive as numbers or as texts; both are read.
qint64 as_integer(const QJsonValue &v) {
    if (v.isString()) return v.toString().toLongLong();
    return v.toVariant().toLongLong();
}

QString as_text(const QJsonValue &v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(qint64(v.toDouble()));
    return QString();
}

// A list field of an answer; anything but a list counts as an empty one.
QJsonArray list_of(const QJsonObject &answer, const char *key) {
    const QJsonValue v = answer.value(QLatin1String(key));
    return v.isArray() ? v.toArray() : QJsonArray();
}

} // namespace

text_message text_message::from_json(const QJsonObject &o) {
    text_message m;
    m.id = as_integer(o.value(QLatin1String("id")));
    m.sender = int(as_integer(o.value(QLatin1String("sender"))));
    m.text = o.value(QLatin1String("text")).toString();
    return m;
}

// Voice sends its requests through this object, and the account id is read at each call rather
// than stored, so a later sign-in is picked up.
social_client::social_client(account_client *account_, town_v2 *town_, QObject *parent)
    : QObject(parent), account(account_), town(town_),
      voice([this](QString action,
                   QJsonObject body) { return voice_request(std::move(action), std::move(body)); },
            [this] { return qint64(account ? account->account_id() : 0); }, nullptr) {
    connect(&voice, &voice_call::changed, this, &social_client::changed);
    connect(&voice, &voice_call::failed, this, &social_client::failed);
}

social_client::~social_client() {
    stop_voice();
}

void social_client::tick(double dt) {
    voice_tick(dt);
    if (!joined) return;
    time += dt;
    // Time keeps adding up while a poll runs: after a poll of 0.4 s another 1.1 s pass, while one
    // of 2 s is followed by the next without a pause.
    if (time >= POLL_SECONDS && !busy) {
        time = 0;
        poll(); // not awaited: the next one starts on the first frame after this one ends
    }
}

bool social_client::is_friend(int uid) const {
    return std::any_of(friends.begin(), friends.end(), [uid](const QJsonValue &f) {
        return as_integer(f.toObject().value(QLatin1String("uid"))) == uid;
    });
}

void social_client::hand_peers_to_town() {
    // Outside a room the town gets an empty list, which clears the other players although `peers`
    // still holds the last answer.
    if (town) town->set_online_players(joined ? peers : QList<peer_record>());
}

QCoro::Task<QJsonObject> social_client::join(int room_number, bool youth, int chapter) {
    if (!account) co_return refusal("login_required");
    QPointer<social_client> self(this);
    // Bodies are built before the wait: a braced list's array must not live across a co_await.
    const QJsonObject body{{key("room"), room_number}, {key("youth"), youth}, {key("chapter"), chapter}};
    const QJsonObject answer = co_await account->request(key("room_join"), body);
    // Nothing has been changed up to here, so a refused join leaves the present room running.
    if (!self || !is_ok(answer)) co_return answer;
    stop_voice();
    text_channel.clear();
    messages.clear();
    text_after = 0;
    // Makes a poll still in flight for the former room drop its answer when it returns.
    ++presence_epoch;
    requests = QJsonArray();
    notices = QJsonArray();
    // Has to be set before the poll below, which discards its answer while not joined.
    joined = true;
    room = int(as_integer(answer.value(QLatin1String("room"))));
    cohort = answer.value(QLatin1String("cohort")).toVariant().toString();
    co_await poll();
    co_return answer;
}

QCoro::Task<> social_client::poll() {
    if (busy || !account || !account->signed_in()) co_return;
    busy = true;
    // Epoch and account are noted before the wait and compared after it, because a join, a leave
    // or a change of account can happen in between.
    const int epoch = presence_epoch;
    const int uid = account->account_id();
    QElapsedTimer started;
    started.start();

    QJsonObject body;
    if (town) {
        // The service refuses a place off the canvas; the player is never drawn there either.
        body.insert(key("x"), std::clamp(town->player.x(), 0.0, 1600.0));
        body.insert(key("y"), std::clamp(town->player.y(), 0.0, 900.0));
        body.insert(key("fx"), std::clamp(town->facing.x(), -1.0, 1.0));
        body.insert(key("fy"), std::clamp(town->facing.y(), -1.0, 1.0));
    }
    QPointer<social_client> self(this);
    const QJsonObject answer = co_await account->request(key("presence"), body);
    // With the client gone, even clearing `busy` would write to freed memory.
    if (!self) co_return;
    if (presence_epoch != epoch || !account || account->account_id() != uid || !joined) {
        // A stale answer is dropped, but the flag must still be cleared or no further poll could
        // start.
        busy = false;
        co_return;
    }
    last_ping_ms = started.elapsed();

    if (is_ok(answer)) {
        apply_presence(answer, uid);
        if (!text_channel.isEmpty()) {
            // Fetching messages runs under the same `busy` flag, so a slow text answer also holds
            // back the next presence poll.
            co_await exchange_text();
            if (!self) co_return;
        }
        emit changed();
    } else {
        ++errors;
        // One failed poll is tolerated; a good answer sets the counter back to 0, so only two in a
        // row end the session.
        if (errors >= 2) disconnect_room();
    }
    busy = false;
}

void social_client::apply_presence(const QJsonObject &answer, int uid) {
    errors = 0;
    peers.clear();
    for (const QJsonValue &v : list_of(answer, "peers")) {
        if (!v.isObject()) continue;
        const peer_record p = peer_record::from_json(v.toObject());
        // The learner's own entry is left out, which is why the player counts on screen add 1 to
        // the list's size.
        if (p.uid > 0 && p.uid != uid) peers.append(p);
    }
    requests = list_of(answer, "requests");
    notices = list_of(answer, "notices");
    channels = list_of(answer, "channels");
    friends = list_of(answer, "friends");
    hand_peers_to_town();

    // An empty text stands for "no such channel"; if a kind is listed twice, the last one wins.
    // The local `voice` hides the member of that name in this method.
    QString voice, text;
    for (const QJsonValue &v : std::as_const(channels)) {
        const QJsonObject c = v.toObject();
        const QString kind = c.value(QLatin1String("kind")).toString();
        if (kind == QLatin1String("voice"))
            voice = as_text(c.value(QLatin1String("id")));
        else if (kind == QLatin1String("text"))
            text = as_text(c.value(QLatin1String("id")));
    }
    // Only a change acts, so a running call is not restarted by every poll: "12" to "12" does
    // nothing, "12" to "" stops, "12" to "15" stops and starts.
    if (voice != voice_channel) {
        stop_voice();
        if (!voice.isEmpty()) start_voice(voice, testing);
    }
    // A channel that closes leaves its messages in view until the next one opens.
    if (text != text_channel) {
        text_channel = text;
        // Message ids rise within one channel only, so the mark starts again at 0 for another one.
        text_after = 0;
        if (!text.isEmpty()) messages.clear();
    }
}

void social_client::disconnect_room() {
    stop_voice();
    // Must come before the peers are handed over, since that call sends an empty list only when
    // not joined.
    joined = false;
    ++presence_epoch;
    requests = QJsonArray();
    notices = QJsonArray();
    channels = QJsonArray();
    hand_peers_to_town();
    emit changed();
    emit failed(DISCONNECTED);
}

QCoro::Task<QJsonObject> social_client::exchange_text(QString text) {
    // A copy, since the channel may close or change during the wait; an answer for the old one
    // must not be mixed into the new one's messages.
    const QString channel = text_channel;
    if (!account) co_return refusal("login_required");
    if (channel.isEmpty()) co_return refusal("not_in_channel");
    QPointer<social_client> self(this);
    const QJsonObject body{{key("channel"), channel}, {key("text"), text}, {key("after"), text_after}};
    const QJsonObject answer = co_await account->request(key("text_exchange"), body);
    if (!self || text_channel != channel) co_return answer;
    if (is_ok(answer)) {
        for (const QJsonValue &v : list_of(answer, "messages")) {
            if (!v.isObject()) continue;
            const text_message m = text_message::from_json(v.toObject());
            // A send and a poll's fetch can overlap. If both ask after 10 and both receive 11, the
            // first answer moves the mark to 11 and the second copy is skipped here.
            if (m.id <= text_after) continue; // already held
            messages.append(m);
            text_after = m.id;
        }
        if (messages.size() > MESSAGE_WINDOW) messages.remove(0, messages.size() - MESSAGE_WINDOW);
        emit changed();
    }
    co_return answer;
}

QCoro::Task<QJsonObject> social_client::read_notices() {
    if (!account) co_return refusal("login_required");
    QJsonArray ids;
    // The ids are collected before the wait, so a notice arriving meanwhile is not acknowledged
    // unseen.
    for (const QJsonValue &v : std::as_const(notices))
        ids.append(as_text(v.toObject().value(QLatin1String("id"))));
    QPointer<social_client> self(this);
    const QJsonObject body{{key("ids"), ids}};
    const QJsonObject answer = co_await account->request(key("notices_ack"), body);
    if (self && is_ok(answer)) co_await poll();
    co_return answer;
}

// Text parameters are taken by value because the coroutine can outlive the caller's arguments. No
// member is used after the wait, so no guard is needed.
QCoro::Task<QJsonObject> social_client::invite(int target, QString kind) {
    if (!account) co_return refusal("login_required");
    const QJsonObject body{{key("target"), target}, {key("kind"), kind}};
    co_return co_await account->request(key("social_request"), body);
}

QCoro::Task<QJsonObject> social_client::reply(QString request_id, bool accept) {
    if (!account) co_return refusal("login_required");
    QPointer<social_client> self(this);
    const QJsonObject body{{key("id"), request_id}, {key("accept"), accept}};
    const QJsonObject answer = co_await account->request(key("social_reply"), body);
    // Refused or not, the poll brings the request list back in line with what the service holds.
    if (self) co_await poll();
    co_return answer;
}

QCoro::Task<> social_client::end_channel(QString kind) {
    const bool voice = kind == QLatin1String("voice");
    // Taken before the local channel is cleared below; the request still needs it.
    const QString id = voice ? voice_channel : text_channel;
    if (voice)
        stop_voice();
    else
        text_channel.clear(); // the held messages stay until another text channel opens
    QPointer<social_client> self(this);
    if (!id.isEmpty() && account) {
        const QJsonObject body{{key("channel"), id}};
        co_await account->request(key("channel_end"), body);
        if (!self) co_return;
    }
    co_await poll();
}

QCoro::Task<> social_client::leave() {
    // The local state goes first, so the learner is out of the room even when the service cannot
    // be reached.
    ++presence_epoch;
    joined = false;
    requests = QJsonArray();
    notices = QJsonArray();
    channels = QJsonArray();
    stop_voice();
    hand_peers_to_town();
    emit changed();
    if (account && account->signed_in()) {
        const QJsonObject body{{key("leave"), true}};
        co_await account->request(key("room_leave"), body);
    }
}
