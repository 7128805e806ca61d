// Rooms, presence, requests, channels and text. Every piece of state lives in the database, so any
// service process sharing it answers the same room.
#include "progress/birth_date.h"
#include "service/fields.h"
#include "service/handlers.h"
#include "service/secrets.h"

#include <QDateTime>
#include <QJsonDocument>
#include <algorithm>

namespace service {

namespace {

const QString OK = QStringLiteral("ok");
// Both edges belong to the town: place_of accepts x = 1600 and refuses 1600.5 instead of moving it
// back inside.
constexpr double TOWN_WIDTH = 1600, TOWN_HEIGHT = 900;
// The kinds a client may ask for. On acceptance "text" and "voice" are copied unchanged into
// channels.kind, while "friend" makes friends rows; the SQL below also names 'friend' and 'text'
// literally, so a renamed kind must change there too.
const QStringList REQUEST_KINDS = {QStringLiteral("friend"), QStringLiteral("text"), QStringLiteral("voice")};

QJsonObject storage_failure() { return refusal(QStringLiteral("storage")); }

QString cohort_name(bool youth) { return youth ? QStringLiteral("youth") : QStringLiteral("adult"); }

// A room's lock key: distinct for every chapter, cohort and room number.
qint64 room_key(int chapter, bool youth, int room) { return 7410200000LL + chapter * 100 + (youth ? 10 : 0) + room; }

} // namespace

// Gives nothing both for an unknown account and for a failed query. Callers therefore read it by
// whose account it is: for the one asking it is a storage failure, for the other learner an
// unknown account.
std::optional<handlers::member> handlers::member_of(qint64 account) {
    const auto rows = db_.query(QStringLiteral("SELECT username, birth_date, teacher FROM accounts WHERE id = ?"), {account});
    if (!rows || rows->empty()) return std::nullopt;
    member m;
    m.id = account;
    m.username = rows->front().at(0).toString();
    const QString birth = rows->front().at(1).toString();
    // An account without a birth date counts as young, so the stricter rules hold for it. The age
    // is worked out on each call, so a learner changes cohort on the eighteenth birthday without
    // any write.
    m.youth = birth.isEmpty() || birth_date::age(birth, today()) < 18;
    m.teacher = rows->front().at(2).toInt() != 0;
    return m;
}

// A young learner meets other young learners and approved teachers, never an adult stranger.
bool handlers::may_meet(const member &a, const member &b) const {
    // Past this line exactly one of the two is young, and the other, the adult, must be a teacher.
    // The result is the same with the arguments swapped, which lets callers pass the pair in
    // either order.
    if (a.youth == b.youth) return true;
    return a.youth ? b.teacher : a.teacher;
}

// A block counts in both directions, whoever made it, so the values are bound as a, b and then b,
// a.
bool handlers::blocked_between(qint64 a, qint64 b) {
    return db_.scalar(QStringLiteral("SELECT 1 FROM blocks WHERE (account_id = ? AND blocked_id = ?)"
                                     " OR (account_id = ? AND blocked_id = ?)"),
                      {a, b, b, a})
        .isValid();
}

// One direction is enough to look up, because social_reply inserts both rows of a friendship in
// one statement and friend_remove deletes both. Code that wrote a single row would make the answer
// depend on the order of the arguments.
bool handlers::friends(qint64 a, qint64 b) {
    return db_.scalar(QStringLiteral("SELECT 1 FROM friends WHERE account_id = ? AND friend_id = ?"), {a, b}).isValid();
}

// Rows of learners who fell silent stay until the purge, so a shared room alone is not enough:
// both must have been seen within presence_shown.
bool handlers::same_room(qint64 a, qint64 b) {
    return db_.scalar(QStringLiteral("SELECT 1 FROM presence p JOIN presence q ON p.chapter = q.chapter AND"
                                     " p.cohort = q.cohort AND p.room = q.room WHERE p.account_id = ? AND q.account_id = ?"
                                     " AND p.seen_at > ? AND q.seen_at > ?"),
                      {a, b, clock() - settings_.presence_shown, clock() - settings_.presence_shown})
        .isValid();
}

// Closes the open channels of an account (with one other learner, or all of them).
bool handlers::close_channels(qint64 account, qint64 other) {
    // A channel's voice goes with it.
    if (other > 0)
        return db_.exec(QStringLiteral(
                            "DELETE FROM voice_frames WHERE channel_id IN (SELECT id FROM channels WHERE"
                            " closed_at = 0 AND ((a = ? AND b = ?) OR (a = ? AND b = ?)))"),
                        {account, other, other, account}) &&
               db_.exec(QStringLiteral("UPDATE channels SET closed_at = ? WHERE closed_at = 0 AND"
                                       " ((a = ? AND b = ?) OR (a = ? AND b = ?))"),
                        {clock(), account, other, other, account});
    // The frames go before the update because the subquery finds their channels by closed_at = 0;
    // after the update it would match none and the frames would stay. The callers here run this
    // inside a transaction, so both steps hold or neither does. The messages stay, since a report
    // may still quote an ended channel.
    return db_.exec(
               QStringLiteral("DELETE FROM voice_frames WHERE channel_id IN (SELECT id FROM channels WHERE"
                              " closed_at = 0 AND (a = ? OR b = ?))"),
               {account, account}) &&
           db_.exec(
               QStringLiteral("UPDATE channels SET closed_at = ? WHERE closed_at = 0 AND (a = ? OR b = ?)"),
               {clock(), account, account});
}

// A learner silent for long has left: the room forgets them and their talks end.
void handlers::purge_presence() {
    // Once a second is enough: a row is purged two minutes after its learner fell silent.
    if (clock() == last_purge_) return;
    // Noted before the query, so a purge that fails is not tried again within the same second. The
    // mark belongs to this object: others that share the database purge by their own.
    last_purge_ = clock();
    const qint64 before = last_purge_ - settings_.presence_kept;
    // Looked for first, so that an ordinary poll writes nothing but its own place.
    const auto gone = db_.query(QStringLiteral("SELECT account_id FROM presence WHERE seen_at <= ?"), {before});
    if (!gone || gone->empty()) return;
    // All silent learners go in one transaction: a failure on one undoes the whole purge, and a
    // later one finds the same rows again. Requests for text or voice depend on being in the room
    // and go too, while friend requests wait for their answer.
    db_.transaction([&] {
        for (const row &r : *gone) {
            const qint64 id = r.at(0).toLongLong();
            if (!close_channels(id) ||
                !db_.exec(QStringLiteral("DELETE FROM social_requests WHERE kind <> 'friend' AND (sender = ? OR target = ?)"),
                          {id, id}) ||
                !db_.exec(QStringLiteral("DELETE FROM presence WHERE account_id = ? AND seen_at <= ?"), {id, before}))
                return false;
        }
        return true;
    });
}

// Takes the newest messages after the given id and returns them oldest first. With messages 11 to
// 15, after = 10 and limit = 3, the query yields 15, 14, 13 and the loop over it backwards gives
// 13, 14, 15. A failed query gives an empty list.
QJsonArray handlers::channel_messages(const QString &channel, qint64 after, int limit) {
    QJsonArray out;
    const auto rows = db_.query(QStringLiteral("SELECT id, sender, text FROM messages WHERE channel_id = ? AND id > ?"
                                               " ORDER BY id DESC LIMIT ?"),
                                {channel, after, limit});
    if (!rows) return out;
    for (auto it = rows->rbegin(); it != rows->rend(); ++it)
        out.append(QJsonObject{{QStringLiteral("id"), it->at(0).toLongLong()},
                               {QStringLiteral("sender"), it->at(1).toLongLong()},
                               {QStringLiteral("text"), it->at(2).toString()}});
    return out;
}

// ---------------------------------------------------------------- rooms

QJsonObject handlers::room_join(qint64 account, const QJsonObject &body) {
    fields f(body);
    const int room = f.integer(QStringLiteral("room"), 1, 4);
    // Older or simpler requests may leave out both fields: a missing youth means the adult side
    // and a missing chapter means chapter 1, while room is read without a default.
    const bool want_youth = f.has(QStringLiteral("youth")) ? f.flag(QStringLiteral("youth")) : false;
    const int chapter = f.has(QStringLiteral("chapter")) ? f.integer(QStringLiteral("chapter"), 1, 8) : 1;
    if (f.problem) return *f.problem;
    const auto me = member_of(account);
    if (!me) return storage_failure();
    purge_presence();
    // The service's own age decides: a young learner is always in a youth room, whatever the game asked;
    // an adult enters one only as an approved teacher.
    const bool youth = me->youth || want_youth;
    const qint64 now = clock();
    // Counts the others in a room and leaves out the asking learner. With a capacity of 30,
    // someone already inside with 29 others counts 29 and may join again, where a newcomer would
    // count 30 and be refused. Rows older than presence_shown take no place.
    auto players_in = [&](const QString &cohort, int n) {
        return db_.scalar(QStringLiteral("SELECT COUNT(*) FROM presence WHERE chapter = ? AND cohort = ? AND room = ?"
                                         " AND seen_at > ? AND account_id <> ?"),
                          {chapter, cohort, n, now - settings_.presence_shown, account})
            .toLongLong();
    };
    // A refused join names the rooms of the learner's own cohort that still have space.
    auto refuse = [&](const char *code, const QString &message, const QString &cohort, int skip) {
        QJsonObject r = refusal(QString::fromLatin1(code));
        r.insert(QStringLiteral("message"), message);
        QJsonArray alternatives;
        for (int n = 1; n <= 4; ++n) {
            // The room in skip is entered as full without a query, which keeps it off the list; it
            // was just found full under its lock. Rooms start at 1, so a skip of 0 leaves none
            // out. The counts of the other rooms are a hint, as those rooms are not locked.
            const qint64 players = n == skip ? settings_.room_capacity : players_in(cohort, n);
            if (players < settings_.room_capacity)
                alternatives.append(QJsonObject{{QStringLiteral("room"), n}, {QStringLiteral("players"), players},
                                                {QStringLiteral("capacity"), settings_.room_capacity}});
        }
        r.insert(QStringLiteral("alternatives"), alternatives);
        return r;
    };
    // Reached only by an adult who asked for a youth room and is no teacher, so the rooms offered
    // instead are adult ones.
    if (youth && !me->youth && !me->teacher)
        return refuse("room_forbidden", QStringLiteral("Bu mahalle genç öğrenciler içindir. / This room is for young learners."),
                      cohort_name(false), 0);
    const QString cohort = cohort_name(youth);
    // Carries a refusal out of the transaction. The lambda returns false to undo its work both for
    // a full room and for a database error, so refused has to be looked at before ok, or a full
    // room would be reported as a storage failure.
    QJsonObject refused;
    const bool ok = db_.transaction([&] {
        // Joins to the same room wait for each other here. Without the lock, two learners could
        // both count 29 of 30 and both enter. Chapter 3, youth, room 2 gives the key 7410200000 +
        // 300 + 10 + 2 = 7410200312; rooms must stay below 10 to keep the two cohorts' keys apart.
        if (!db_.lock_key(room_key(chapter, youth, room))) return false;
        if (players_in(cohort, room) >= settings_.room_capacity) {
            refused = refuse("room_full", QStringLiteral("Bu mahalle dolu. / This room is full."), cohort, room);
            return false;
        }
        // Moving to another room ends the talks of the old one.
        const auto held = db_.query(QStringLiteral("SELECT chapter, cohort, room FROM presence WHERE account_id = ?"), {account});
        if (!held) return false;
        // Joining the room one is already in, as after a reconnect, is no move and leaves open
        // talks alone. Without an earlier presence row there is nothing to move from.
        const bool moved = !held->empty() && (held->front().at(0).toInt() != chapter ||
                                              held->front().at(1).toString() != cohort || held->front().at(2).toInt() != room);
        if (moved && !close_channels(account)) return false;
        // An account has one presence row, so entering a room replaces the place held before.
        // placed goes back to 0 because the old coordinates belong to the former room: view_of
        // shows the learner to others only after place_of has stored a new position.
        return db_.exec(QStringLiteral("INSERT INTO presence (account_id, chapter, cohort, room, seen_at, joined_at)"
                                       " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (account_id) DO UPDATE SET"
                                       " chapter = excluded.chapter, cohort = excluded.cohort, room = excluded.room,"
                                       " seen_at = excluded.seen_at, joined_at = excluded.joined_at, placed = 0"),
                        {account, chapter, cohort, room, now, now});
    });
    if (!refused.isEmpty()) return refused;
    if (!ok) return storage_failure();
    return {{OK, true}, {QStringLiteral("room"), room}, {QStringLiteral("cohort"), cohort}, {QStringLiteral("chapter"), chapter}};
}

// Clears what purge_presence would clear for a silent learner, but at once. Friend requests stay
// here too. Leaving without being in a room deletes nothing and still succeeds.
QJsonObject handlers::room_leave(qint64 account, const QJsonObject &) {
    const bool ok = db_.transaction([&] {
        return close_channels(account) &&
               db_.exec(QStringLiteral("DELETE FROM social_requests WHERE kind <> 'friend' AND (sender = ? OR target = ?)"),
                        {account, account}) &&
               db_.exec(QStringLiteral("DELETE FROM presence WHERE account_id = ?"), {account});
    });
    if (!ok) return storage_failure();
    return {{OK, true}};
}

// A poll has two halves, storing the own position and reading the room, and each can also be run
// by itself through the functions below. If the first is refused, its refusal is the answer and
// the room is not read.
QJsonObject handlers::presence(qint64 account, const QJsonObject &body) {
    const QJsonObject place = presence_place(account, body);
    return place.value(OK).toBool() ? presence_view(account) : place;
}

QJsonObject handlers::presence_place(qint64 account, const QJsonObject &body) {
    return place_of(poller_of(account), body);
}

QJsonObject handlers::presence_view(qint64 account) {
    return view_of(poller_of(account));
}

// The variants by token need no separate sign-in query: the token's lookup becomes part of the
// statement that does the work, and absent sorts out the reason when that finds nothing.
QJsonObject handlers::presence_place_for(const QString &token, const QJsonObject &body) {
    return place_of(poller_of(token), body);
}

QJsonObject handlers::presence_view_for(const QString &token) {
    return view_of(poller_of(token));
}

// A poller is an SQL expression for the account id together with the values for its placeholders;
// place_of and view_of put it into their statements at (%1). For a known account it is a single
// placeholder, and by_token is false, so absent looks up no token.
handlers::poller handlers::poller_of(qint64 account) const {
    return {QStringLiteral("?"), {account}, false, {}};
}

handlers::poller handlers::poller_of(const QString &token) {
    // A token of the wrong length matches no digest: no lookup is needed to refuse it.
    if (token.size() != 64) return {QStringLiteral("?"), {0}, true, {}};
    // For an unknown, revoked or expired token this subquery yields NULL. Comparing account_id
    // with NULL matches no row, so the statement around it changes or returns nothing and the
    // caller goes on to absent.
    return {QStringLiteral("SELECT account_id FROM tokens WHERE hash = ? AND revoked = 0 AND expires_at > ?"),
            {secrets::token_digest(token), clock()},
            true,
            token};
}

// An empty result does not say whether the sign-in or the room was missing. The extra token lookup
// is made here alone, so a poll that succeeds does not pay for it.
QJsonObject handlers::absent(const poller &who) {
    if (who.by_token && account_for_token(who.token) <= 0) return refusal(QStringLiteral("login_required"));
    return refusal(QStringLiteral("not_in_room"));
}

QJsonObject handlers::place_of(const poller &who, const QJsonObject &body) {
    fields f(body);
    // The wide limits reject nonsense as a bad field; the town's own limits follow below with
    // their own code. So x = 2000 is answered with outside_town, while 2e9 is a field problem.
    const double x = f.number(QStringLiteral("x"), -1e9, 1e9);
    const double y = f.number(QStringLiteral("y"), -1e9, 1e9);
    // Sending either of the two means a direction is meant, so both are then read and checked.
    // With neither, zeros are stored and has_facing = 0 marks them as no direction.
    const bool facing = f.has(QStringLiteral("fx")) || f.has(QStringLiteral("fy"));
    const double fx = facing ? f.number(QStringLiteral("fx"), -1, 1) : 0;
    const double fy = facing ? f.number(QStringLiteral("fy"), -1, 1) : 0;
    if (f.problem) return *f.problem;
    if (x < 0 || x > TOWN_WIDTH || y < 0 || y > TOWN_HEIGHT) return refusal(QStringLiteral("outside_town"));
    // An update and not an insert: only room_join creates the row, so a learner who was purged
    // must join again. The values are bound by position, so who.values comes last, as (%1) is the
    // last part with placeholders. RETURNING tells by its rows whether there was a place to
    // update.
    const auto place = db_.query(
        QStringLiteral("UPDATE presence SET x = ?, y = ?, fx = ?, fy = ?, has_facing = ?, placed = 1,"
                       " seen_at = ? WHERE account_id = (%1) RETURNING account_id")
            .arg(who.sql),
        QVariantList{x, y, fx, fy, facing ? 1 : 0, clock()} + who.values);
    if (!place) return storage_failure();
    if (place->empty()) return absent(who);
    // Runs after the learner's own row got a fresh seen_at, so someone who comes back just in time
    // is not purged by their own poll.
    purge_presence();
    return {{OK, true}};
}

QJsonObject handlers::view_of(const poller &who) {
    const qint64 shown = clock() - settings_.presence_shown;
    // The learner's room with the learner's own row among it: one statement finds who asks (by token
    // too), their room and its peers.
    const auto others = db_.query(
        QStringLiteral(
            "SELECT p.account_id, a.username, p.x, p.y, p.fx, p.fy, p.has_facing, a.avatar,"
            " a.birth_date, a.teacher, me.room, me.cohort, me.account_id FROM presence me"
            " JOIN presence p ON p.chapter = me.chapter AND p.cohort = me.cohort AND p.room = me.room"
            " JOIN accounts a ON a.id = p.account_id"
            " WHERE me.account_id = (%1) AND (p.account_id = me.account_id OR"
            " (p.seen_at > ? AND p.placed = 1))"
            " AND NOT EXISTS (SELECT 1 FROM blocks b WHERE (b.account_id = me.account_id AND"
            " b.blocked_id = p.account_id) OR (b.account_id = p.account_id AND b.blocked_id = me.account_id))"
            " ORDER BY p.account_id")
            .arg(who.sql),
        who.values + QVariantList{shown});
    if (!others) return storage_failure();
    // The learner's own row is exempt from the seen and placed conditions, so it is in the result
    // even before the first position was stored. An empty result therefore means no presence row
    // for this poller, not an empty room.
    if (others->empty()) return absent(who);
    // Taken from the result because a poller made from a token does not know its account id
    // beforehand.
    const qint64 account = others->front().at(12).toLongLong();
    const int room = others->front().at(10).toInt();
    const QString cohort = others->front().at(11).toString();
    const QString date = today();
    // Builds from the joined row what member_of would fetch with a query for each peer. The age
    // rule, with an empty birth date counting as young, is the same as there and must change in
    // both places.
    auto member_in = [&](const row &r) {
        member m;
        m.id = r.at(0).toLongLong();
        m.username = r.at(1).toString();
        m.youth = r.at(8).toString().isEmpty() || birth_date::age(r.at(8).toString(), date) < 18;
        m.teacher = r.at(9).toInt() != 0;
        return m;
    };
    std::optional<member> me;
    for (const row &r : *others)
        if (r.at(0).toLongLong() == account) me = member_in(r);
    if (!me) return storage_failure();

    QJsonArray peers;
    for (const row &r : *others) {
        // Blocks are already filtered by the statement, the meeting rule only here. Someone who
        // may not be met is left out silently, so the client does not learn of them.
        if (r.at(0).toLongLong() == account || !may_meet(*me, member_in(r))) continue;
        QJsonObject peer{{QStringLiteral("uid"), r.at(0).toLongLong()}, {QStringLiteral("username"), r.at(1).toString()},
                         {QStringLiteral("x"), r.at(2).toDouble()},      {QStringLiteral("y"), r.at(3).toDouble()},
                         {QStringLiteral("avatar"), r.at(7).toInt()}};
        // The two fields are left out when no direction was sent, so that 0, 0 is not taken for
        // one.
        if (r.at(6).toInt() != 0) {
            peer.insert(QStringLiteral("fx"), r.at(4).toDouble());
            peer.insert(QStringLiteral("fy"), r.at(5).toDouble());
        }
        peers.append(peer);
    }

    // Requests, channels and friends pass the same test as peers: no adult stranger reaches a young learner.
    auto allowed = [&](qint64 other) {
        // Costs up to three lookups for each entry, on accounts that need not be in the room. What
        // it holds back stays stored: an entry can show up in a later poll if a block or a
        // teacher's approval changes.
        const auto m = member_of(other);
        return m && may_meet(*me, *m) && !blocked_between(account, other);
    };
    // The four lists in one statement, each in its own order: section, then its sort keys.
    //   requests: id, kind, sender's name, sender        notices (unread, 50): id, kind, other's name, other
    //   channels: kind, id, the other learner             friends: id, name, seen within 10 s
    const auto lists = db_.query(
        QStringLiteral(
            "SELECT 1, r.id, r.kind, a.username, r.sender, r.id, '' FROM social_requests r"
            " JOIN accounts a ON a.id = r.sender WHERE r.target = ? AND r.created_at > ?"
            " UNION ALL SELECT 2, n.id, n.kind, n.username, n.other_id, n.id, '' FROM (SELECT n.id, n.kind,"
            " a.username, n.other_id FROM notices n JOIN accounts a ON a.id = n.other_id"
            " WHERE n.account_id = ? AND n.read_at = 0"
            " ORDER BY n.id LIMIT 50) n"
            " UNION ALL SELECT 3, 0, c.kind, c.id, CASE WHEN c.a = ? THEN c.b ELSE c.a END, c.opened_at, c.id"
            " FROM channels c WHERE c.closed_at = 0 AND (c.a = ? OR c.b = ?)"
            " UNION ALL SELECT 4, f.friend_id, '', a.username, (SELECT COUNT(*) FROM presence p WHERE"
            " p.account_id = f.friend_id AND p.seen_at > ?), 0, a.username_key FROM friends f"
            " JOIN accounts a ON a.id = f.friend_id WHERE f.account_id = ?"
            " ORDER BY 1, 6, 7"),
        {account, clock() - settings_.request_lifetime, account, account, account, account, shown, account});
    if (!lists) return storage_failure();
    QJsonArray requests, notices, channels, friend_list;
    for (const row &r : *lists) {
        // The columns change meaning with the section. In sections 1 to 3 column 4 is the other
        // learner; among friends it is the number of their recent presence rows, 0 or 1 because an
        // account has one row, and the friend's id is in column 1. Channel ids are text, so they
        // come in column 3 and column 1 is 0.
        const qint64 id = r.at(1).toLongLong(), other = r.at(4).toLongLong();
        switch (r.at(0).toInt()) {
        case 1:
            // The statement already dropped requests past their lifetime, even though their rows
            // may still exist; social_reply uses the same limit when one is answered.
            if (allowed(other))
                requests.append(QJsonObject{{QStringLiteral("id"), id},
                                            {QStringLiteral("kind"), r.at(2).toString()},
                                            {QStringLiteral("username"), r.at(3).toString()}});
            break;
        case 2:
            // A notice names the other learner, so it is held back as they are.
            if (allowed(other))
                notices.append(QJsonObject{{QStringLiteral("id"), id},
                                           {QStringLiteral("kind"), r.at(2).toString()},
                                           {QStringLiteral("username"), r.at(3).toString()}});
            break;
        case 3:
            if (allowed(other))
                channels.append(QJsonObject{{QStringLiteral("id"), r.at(3).toString()},
                                            {QStringLiteral("kind"), r.at(2).toString()},
                                            {QStringLiteral("peer"), other}});
            break;
        case 4:
            // Tested by id, since other is the online count in this section. A friendship survives
            // a block or a change of cohort as rows, but the friend is not listed while the two
            // may not meet.
            if (allowed(id))
                friend_list.append(QJsonObject{{QStringLiteral("uid"), id},
                                               {QStringLiteral("username"), r.at(3).toString()},
                                               {QStringLiteral("online"), other > 0 ? 1 : 0}});
            break;
        }
    }

    return {{OK, true},
            {QStringLiteral("room"), room},
            {QStringLiteral("cohort"), cohort},
            {QStringLiteral("peers"), peers},
            {QStringLiteral("requests"), requests},
            {QStringLiteral("notices"), notices},
            {QStringLiteral("channels"), channels},
            {QStringLiteral("friends"), friend_list}};
}

QJsonObject handlers::notices_ack(qint64 account, const QJsonObject &body) {
    const QJsonValue v = body.value(QStringLiteral("ids"));
    if (v.isUndefined()) return refusal(QStringLiteral("missing_field"), QStringLiteral("ids"));
    if (!v.isArray() || v.toArray().size() > 500) return refusal(QStringLiteral("invalid_field"), QStringLiteral("ids"));
    QList<qint64> ids;
    for (const QJsonValue &e : v.toArray()) {
        bool number = false;
        // Ids must be sent as strings: ["12"] is accepted and [12] refused. Text that is no
        // number, or too large for 64 bits, fails in toLongLong and refuses the whole list before
        // anything is written.
        const qint64 id = e.isString() ? e.toString().toLongLong(&number) : 0;
        if (!number || id <= 0) return refusal(QStringLiteral("invalid_field"), QStringLiteral("ids"));
        ids.append(id);
    }
    // The account in the condition keeps a learner from marking someone else's notices; such an id
    // changes nothing and still counts as success. read_at = 0 preserves the time of the first
    // reading when an acknowledgement is repeated.
    const bool ok = db_.transaction([&] {
        for (qint64 id : ids)
            if (!db_.exec(QStringLiteral("UPDATE notices SET read_at = ? WHERE id = ? AND account_id = ? AND read_at = 0"),
                          {clock(), id, account}))
                return false;
        return true;
    });
    if (!ok) return storage_failure();
    return {{OK, true}};
}

// ---------------------------------------------------------------- requests

QJsonObject handlers::social_request(qint64 account, const QJsonObject &body) {
    fields f(body);
    const qint64 target = f.id(QStringLiteral("target"));
    const QString kind = f.text(QStringLiteral("kind"), 16);
    if (f.problem) return *f.problem;
    if (!REQUEST_KINDS.contains(kind)) return refusal(QStringLiteral("invalid_field"), QStringLiteral("kind"));
    if (target == account) return refusal(QStringLiteral("self_request"));
    const auto me = member_of(account);
    const auto other = member_of(target);
    if (!me) return storage_failure();
    if (!other) return refusal(QStringLiteral("unknown_account"));
    // Told apart from an unknown account only to the learner who blocked or was blocked.
    if (blocked_between(account, target)) return refusal(QStringLiteral("blocked"));
    // The same answer as for an account that does not exist, so an adult and a young learner
    // cannot find out about each other by asking.
    if (!may_meet(*me, *other)) return refusal(QStringLiteral("unknown_account"));
    const bool are_friends = friends(account, target);
    if (kind == QLatin1String("friend") && are_friends)
        return {{OK, true}, {QStringLiteral("already_friends"), true}};
    // Friends may ask for a talk from anywhere, others only from the same room. A friend request
    // between friends has been answered above, so a friend request that gets here always needs the
    // shared room.
    if (!are_friends && !same_room(account, target)) return refusal(QStringLiteral("not_in_room"));
    QJsonObject refused;
    qint64 id = 0;
    const bool ok = db_.transaction([&] {
        // Both directions lock the same account, the one with the smaller id: 7 asking 12 and 12
        // asking 7 both lock 7. social_reply takes the same lock, so it cannot open a channel
        // between the check below and the insert.
        if (!db_.lock_account(std::min(account, target))) return false;
        if (kind != QLatin1String("friend") &&
            db_.scalar(QStringLiteral("SELECT 1 FROM channels WHERE closed_at = 0 AND kind = ? AND"
                                      " ((a = ? AND b = ?) OR (a = ? AND b = ?))"),
                       {kind, account, target, target, account})
                .isValid()) {
            refused = refusal(QStringLiteral("channel_open"));
            return false;
        }
        // A request left unanswered past its lifetime is gone: asking again makes a new one, which
        // the target's bell rings for.
        if (!db_.exec(QStringLiteral("DELETE FROM social_requests WHERE sender = ? AND target = ? AND kind = ?"
                                     " AND created_at <= ?"),
                      {account, target, kind, clock() - settings_.request_lifetime}))
            return false;
        // The same request again (a retry, or a learner pressing on) stays one request.
        if (!db_.exec(QStringLiteral("INSERT INTO social_requests (sender, target, kind, created_at) VALUES (?, ?, ?, ?)"
                                     " ON CONFLICT (sender, target, kind) DO NOTHING"),
                      {account, target, kind, clock()}))
            return false;
        // Read back by its key, because an insert that met an existing request does nothing and
        // has no new id to give. A repeated request thus gets the id of the first.
        id = db_.scalar(QStringLiteral("SELECT id FROM social_requests WHERE sender = ? AND target = ? AND kind = ?"),
                        {account, target, kind})
                 .toLongLong();
        return id > 0;
    });
    if (!refused.isEmpty()) return refused;
    if (!ok) return storage_failure();
    return {{OK, true}, {QStringLiteral("already_friends"), false}, {QStringLiteral("id"), id}};
}

QJsonObject handlers::social_reply(qint64 account, const QJsonObject &body) {
    fields f(body);
    const QString id_text = f.text(QStringLiteral("id"), 20);
    const bool accept = f.flag(QStringLiteral("accept"));
    if (f.problem) return *f.problem;
    bool number = false;
    // The field allows 20 characters, but the largest 64-bit value has 19 digits; a longer number
    // fails in toLongLong and is refused like other text.
    const qint64 id = id_text.toLongLong(&number);
    if (!number || id <= 0) return refusal(QStringLiteral("invalid_field"), QStringLiteral("id"));
    const auto rows = db_.query(QStringLiteral("SELECT sender, target, kind, created_at FROM social_requests WHERE id = ?"), {id});
    if (!rows) return storage_failure();
    if (rows->empty()) return refusal(QStringLiteral("unknown_request"));
    const qint64 sender = rows->front().at(0).toLongLong();
    const QString kind = rows->front().at(2).toString();
    // The limit matches view_of, which lists a request while created_at is greater than this time:
    // the moment it drops out of the list it can no longer be accepted.
    const bool expired = rows->front().at(3).toLongLong() <= clock() - settings_.request_lifetime;
    // Only the target may answer, so a sender cannot accept their own request.
    if (rows->front().at(1).toLongLong() != account) return refusal(QStringLiteral("not_your_request"));
    const auto me = member_of(account);
    // May be empty when the sender's account is not found. That matters for accepting alone;
    // declining still works and removes the request.
    const auto other = member_of(sender);
    if (!me) return storage_failure();
    QJsonObject refused;
    const bool ok = db_.transaction([&] {
        if (!db_.lock_account(std::min(account, sender))) return false;
        // Deleted before anything is decided, so accepting, declining and the refusals below all
        // use the request up. A second answer to it usually finds no row above and gets
        // unknown_request.
        if (!db_.exec(QStringLiteral("DELETE FROM social_requests WHERE id = ?"), {id})) return false;
        if (!accept) return true;
        if (expired || !other || !may_meet(*me, *other) || blocked_between(account, sender)) {
            refused = refusal(QStringLiteral("unknown_request"));
            return true; // the request is gone either way
        }
        const qint64 now = clock();
        // Both rows are written, since friends looks at one direction only. The notice goes to the
        // sender, who is waiting for the answer; the one accepting learns it from this reply.
        if (kind == QLatin1String("friend")) {
            return db_.exec(QStringLiteral("INSERT INTO friends (account_id, friend_id, since) VALUES (?, ?, ?), (?, ?, ?)"
                                           " ON CONFLICT (account_id, friend_id) DO NOTHING"),
                            {account, sender, now, sender, account, now}) &&
                   db_.exec(QStringLiteral("INSERT INTO notices (account_id, kind, other_id, created_at)"
                                           " VALUES (?, 'friend_accepted', ?, ?)"),
                            {sender, account, now});
        }
        // The two may have parted since the request was made, so the condition of social_request
        // is tested again. Returning true commits the deletion of the request along with the
        // refusal.
        if (!friends(account, sender) && !same_room(account, sender)) {
            refused = refusal(QStringLiteral("not_in_room"));
            return true;
        }
        // One open channel of a kind per pair: accepting a second request of it opens nothing new.
        if (db_.scalar(QStringLiteral("SELECT 1 FROM channels WHERE closed_at = 0 AND kind = ? AND"
                                      " ((a = ? AND b = ?) OR (a = ? AND b = ?))"),
                       {kind, account, sender, sender, account})
                .isValid())
            return true;
        // Opened to the millisecond: a channel ended and opened again within one second is still the
        // newer one, for the presence list's order and for a report.
        return db_.exec(QStringLiteral("INSERT INTO channels (id, kind, a, b, opened_at) VALUES (?, ?, ?, ?, ?)"),
                        {secrets::new_id(), kind, sender, account, clock_ms()});
    });
    // Here ok comes first, unlike in social_request: the refusals of this function return true and
    // are meant to be committed, so a false result is a real storage error, even if refused was
    // already set when the commit failed.
    if (!ok) return storage_failure();
    if (!refused.isEmpty()) return refused;
    return {{OK, true}};
}

// ---------------------------------------------------------------- channels and text

QJsonObject handlers::text_exchange(qint64 account, const QJsonObject &body) {
    // One call both sends and fetches: without text it is a plain poll, with text it stores the
    // message first, so that the answer's list can already contain it.
    fields f(body);
    const QString channel = f.text(QStringLiteral("channel"), 64);
    const QString text = f.has(QStringLiteral("text")) ? f.text(QStringLiteral("text"), settings_.text_length) : QString();
    const qint64 after = f.has(QStringLiteral("after")) ? f.id(QStringLiteral("after")) : 0;
    // Text of blanks alone counts as no message, and then no nonce is asked for. The text itself
    // is stored as typed, not trimmed.
    const bool sending = !text.trimmed().isEmpty();
    const QString nonce = sending ? f.text(QStringLiteral("nonce"), 64) : QString();
    if (f.problem) return *f.problem;
    if (sending && !plain_id(nonce)) return refusal(QStringLiteral("invalid_field"), QStringLiteral("nonce"));
    const auto rows = db_.query(QStringLiteral("SELECT kind, a, b, closed_at FROM channels WHERE id = ?"), {channel});
    if (!rows) return storage_failure();
    // An unknown channel, a voice channel and a channel of two other learners get the same answer,
    // so an outsider cannot learn which ids exist.
    if (rows->empty() || rows->front().at(0).toString() != QLatin1String("text") ||
        (rows->front().at(1).toLongLong() != account && rows->front().at(2).toLongLong() != account))
        return refusal(QStringLiteral("not_in_channel"));
    // An ended channel refuses new messages, but its two members can still read it as long as they
    // may meet.
    const bool closed = rows->front().at(3).toLongLong() != 0;
    const qint64 peer = rows->front().at(1).toLongLong() == account ? rows->front().at(2).toLongLong() : rows->front().at(1).toLongLong();
    // A channel whose two may no longer meet (a block, a teacher's approval withdrawn) is closed to both.
    const auto me = member_of(account);
    const auto other = member_of(peer);
    if (!me) return storage_failure();
    if (!other || !may_meet(*me, *other) || blocked_between(account, peer)) return refusal(QStringLiteral("channel_closed"));
    QJsonObject answer{{OK, true}};
    if (sending) {
        // A message is recognised by channel, sender and nonce together, so the client repeats the
        // nonce when it retries and picks a new one for each new message.
        auto stored = [&] {
            return db_.scalar(QStringLiteral("SELECT id FROM messages WHERE channel_id = ? AND sender = ? AND nonce = ?"),
                              {channel, account, nonce})
                .isValid();
        };
        // A retry whose first send was stored before the channel ended is answered as that send was.
        if (closed && !stored()) return refusal(QStringLiteral("channel_closed"));
        QJsonObject refused;
        // A message's time is kept to the millisecond: whole seconds would let a sixth message through
        // barely four seconds after the first.
        const qint64 now_ms = clock_ms();
        // When closed is true here, the message was found stored just above, so nothing is left to
        // write and the transaction is skipped.
        const bool ok = closed || db_.transaction([&] {
            // One sender's sends, on any channel, take turns, so parallel ones cannot all pass the count.
            if (!db_.lock_account(account)) return false;
            // Taking the next id holds the channel's row, so parallel sends of one nonce store it once.
            const QVariant next = db_.scalar(QStringLiteral("UPDATE channels SET last_message = last_message + 1 WHERE id = ?"
                                                            " RETURNING last_message"),
                                             {channel});
            if (!next.isValid()) return false;
            // Tested under the locks, and before the rate limit, so a retry of a stored message is
            // not refused for sending too fast. Returning false also takes back the increment of
            // last_message, so a repeat uses up no id.
            if (stored()) {
                refused = answer; // a repeat: already stored, answered as a success
                return false;
            }
            // Counts the sender's messages on all channels. With a burst of 5 and a window of 5
            // seconds, a sixth message 4999 ms after the first still counts five and is refused;
            // at 5000 ms the first drops out and it passes.
            if (db_.scalar(QStringLiteral("SELECT COUNT(*) FROM messages WHERE sender = ? AND created_at > ?"),
                           {account, now_ms - settings_.text_burst_window * 1000})
                    .toLongLong() >= settings_.text_burst) {
                refused = refusal(QStringLiteral("rate_limited"));
                return false;
            }
            return db_.exec(QStringLiteral("INSERT INTO messages (channel_id, id, sender, text, nonce, created_at)"
                                           " VALUES (?, ?, ?, ?, ?, ?)"),
                            {channel, next.toLongLong(), account, text, nonce, now_ms});
        });
        // refused can hold a success here: for a repeat it is a copy of answer with ok true, which
        // goes on to "sent" below. That is also why a false ok is a storage failure only when
        // refused is empty.
        if (!refused.isEmpty() && !refused.value(OK).toBool()) return refused;
        if (refused.isEmpty() && !ok) return storage_failure();
        answer.insert(QStringLiteral("status"), QStringLiteral("sent"));
    }
    answer.insert(QStringLiteral("messages"), channel_messages(channel, after, settings_.text_window));
    return answer;
}

// Either member may end a channel of any kind. Ending it again succeeds and keeps the first
// closing time, because the update asks for closed_at = 0.
QJsonObject handlers::channel_end(qint64 account, const QJsonObject &body) {
    fields f(body);
    const QString channel = f.text(QStringLiteral("channel"), 64);
    if (f.problem) return *f.problem;
    const auto rows = db_.query(QStringLiteral("SELECT a, b FROM channels WHERE id = ?"), {channel});
    if (!rows) return storage_failure();
    if (rows->empty() || (rows->front().at(0).toLongLong() != account && rows->front().at(1).toLongLong() != account))
        return refusal(QStringLiteral("not_in_channel"));
    if (!db_.transaction([&] {
            return db_.exec(
                       QStringLiteral("UPDATE channels SET closed_at = ? WHERE id = ? AND closed_at = 0"),
                       {clock(), channel}) &&
                   db_.exec(QStringLiteral("DELETE FROM voice_frames WHERE channel_id = ?"), {channel});
        }))
        return storage_failure();
    return {{OK, true}};
}

// ---------------------------------------------------------------- safety

namespace {
// The target of friend_remove, block and report: a known account other than oneself.
std::optional<QJsonObject> check_target(store &db, fields &f, qint64 account, qint64 *target) {
    *target = f.id(QStringLiteral("target"));
    // Read for its check alone: a reason that is too long leaves a problem in f, and the value is
    // dropped. report takes the text from the body itself.
    if (f.has(QStringLiteral("reason"))) f.text(QStringLiteral("reason"), 500);
    if (f.problem) return f.problem;
    if (*target == account) return refusal(QStringLiteral("self_request"));
    // Only existence is asked, not whether the two may meet or are blocked, so a learner can still
    // report or block someone they no longer see.
    if (!db.scalar(QStringLiteral("SELECT 1 FROM accounts WHERE id = ?"), {*target}).isValid())
        return refusal(QStringLiteral("unknown_account"));
    return std::nullopt;
}
} // namespace

QJsonObject handlers::friend_remove(qint64 account, const QJsonObject &body) {
    fields f(body);
    qint64 target = 0;
    if (auto bad = check_target(db_, f, account, &target)) return *bad;
    if (!friends(account, target)) return refusal(QStringLiteral("not_friends"));
    // Both directions go together, as friends and the friend list rely on the pair. From then on a
    // text or voice request between the two needs a shared room again.
    if (!db_.transaction([&] {
            return db_.exec(QStringLiteral("DELETE FROM friends WHERE (account_id = ? AND friend_id = ?) OR"
                                           " (account_id = ? AND friend_id = ?)"),
                            {account, target, target, account});
        }))
        return storage_failure();
    return {{OK, true}};
}

QJsonObject handlers::block(qint64 account, const QJsonObject &body) {
    fields f(body);
    qint64 target = 0;
    if (auto bad = check_target(db_, f, account, &target)) return *bad;
    // Ends the open channels between the two and drops their requests in both directions, friend
    // requests included, in one step with the block. Friends rows stay, but view_of no longer
    // lists the friend. Blocking again changes nothing and succeeds.
    const bool ok = db_.transaction([&] {
        return db_.exec(QStringLiteral("INSERT INTO blocks (account_id, blocked_id, created_at) VALUES (?, ?, ?)"
                                       " ON CONFLICT (account_id, blocked_id) DO NOTHING"),
                        {account, target, clock()}) &&
               close_channels(account, target) &&
               db_.exec(QStringLiteral("DELETE FROM social_requests WHERE (sender = ? AND target = ?) OR (sender = ? AND target = ?)"),
                        {account, target, target, account});
    });
    if (!ok) return storage_failure();
    return {{OK, true}};
}

QJsonObject handlers::report(qint64 account, const QJsonObject &body) {
    fields f(body);
    qint64 target = 0;
    if (auto bad = check_target(db_, f, account, &target)) return *bad;
    // An empty text is stored as one, never as NULL: a report without a reason, or about someone the
    // learner never wrote to, is still a report.
    auto stored_text = [](const QString &text) { return text.isNull() ? QStringLiteral("") : text; };
    const QString reason = stored_text(body.value(QStringLiteral("reason")).toString());
    // The moderator sees the newest text channel of the two, open or ended.
    const QString channel = stored_text(db_.scalar(QStringLiteral("SELECT id FROM channels WHERE kind = 'text' AND"
                                                      " ((a = ? AND b = ?) OR (a = ? AND b = ?)) ORDER BY opened_at DESC,"
                                                      " id DESC LIMIT 1"),
                                       {account, target, target, account})
                                .toString());
    // A copy of the latest messages is stored in the report, so the moderator reads the talk as it
    // stood when it was reported. Without a text channel the list is empty and stored as "[]".
    const QJsonArray messages = channel.isEmpty() ? QJsonArray() : channel_messages(channel, 0, settings_.text_window);
    if (!db_.transaction([&] {
            return db_.exec(QStringLiteral("INSERT INTO reports (reporter, target, reason, channel_id, messages, created_at)"
                                           " VALUES (?, ?, ?, ?, ?, ?)"),
                            {account, target, reason, channel, QString::fromUtf8(QJsonDocument(messages).toJson(QJsonDocument::Compact)),
                             clock()});
        }))
        return storage_failure();
    return {{OK, true}};
}

// ---------------------------------------------------------------- management

bool handlers::set_teacher(store &db, const QString &username, bool teacher) {
    bool found = false;
    const bool ok = db.transaction([&] {
        const auto rows = db.query(QStringLiteral("UPDATE accounts SET teacher = ? WHERE username_key = ? RETURNING id"),
                                   {teacher ? 1 : 0, name_key(username)});
        // RETURNING gives a row only if the name matched, which tells an unknown name from a
        // change that was made. The lambda itself succeeds either way, because an update without a
        // match is no database error; the two results are joined at the end.
        found = rows && !rows->empty();
        return rows.has_value();
    });
    return ok && found;
}

namespace {
// A reason or message on one line of the listing: a line break typed into it must not read as
// another record or message to the moderator.
QString one_line(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\')
            out += QStringLiteral("\\\\");
        else if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}
} // namespace

QString handlers::list_reports(store &db) {
    QString out;
    const auto rows = db.query(QStringLiteral("SELECT r.id, r.created_at, a.username, b.username, r.reason, r.messages,"
                                              " r.reporter FROM reports r JOIN accounts a ON a.id = r.reporter"
                                              " JOIN accounts b ON b.id = r.target ORDER BY r.id"));
    if (!rows) return out;
    for (const row &r : *rows) {
        const QString reporter = r.at(2).toString(), target = r.at(3).toString();
        // All values go to one arg call as strings, which is why the number is converted first.
        // That form replaces the markers in a single pass, so a reason containing "%1" is printed
        // as typed; chained calls would fill it in.
        out += QStringLiteral("report %1 at %2: %3 about %4: %5\n")
                   .arg(QString::number(r.at(0).toLongLong()),
                        QDateTime::fromSecsSinceEpoch(r.at(1).toLongLong(), Qt::UTC).toString(Qt::ISODate), reporter, target,
                        one_line(r.at(4).toString()));
        for (const QJsonValue &m : QJsonDocument::fromJson(r.at(5).toString().toUtf8()).array()) {
            const QJsonObject o = m.toObject();
            // A channel has two members, so a message not sent by the reporter is the target's.
            const bool by_reporter = o.value(QStringLiteral("sender")).toInteger() == r.at(6).toLongLong();
            out += QStringLiteral("  %1 %2: %3\n")
                       .arg(QString::number(o.value(QStringLiteral("id")).toInteger()), by_reporter ? reporter : target,
                            one_line(o.value(QStringLiteral("text")).toString()));
        }
    }
    return out;
}

} // namespace service
