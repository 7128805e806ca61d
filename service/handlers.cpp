// The actions of the account and course endpoints.
#include "service/handlers.h"

#include "progress/birth_date.h"
#include "progress/profile.h"
#include "service/fields.h"
#include "service/secrets.h"

#include <QDateTime>
#include <QJsonDocument>
#include <bit>

namespace service {

// Answers account requests and the course actions of a logged-in learner with JSON objects whose
// ok flag tells success from refusal. course() picks the member for an action. Actions that earn
// or reset progress go through progress_event(), which locks the account, replays the stored
// answer of a repeated event id, or else runs the handler's lambda and stores its answer in the
// same transaction. Those lambdas work from the score and unlock flags read under that lock.
// Logging in is split in two, so that the password check can run between begin_login() and
// finish_login().
QJsonObject refusal(const QString &code, const QString &field) {
    QJsonObject o{{QStringLiteral("ok"), false}, {QStringLiteral("error"), code}};
    if (!field.isEmpty()) o.insert(QStringLiteral("field"), field);
    return o;
}

namespace {

const QString OK = QStringLiteral("ok");

QJsonObject storage_failure() { return refusal(QStringLiteral("storage")); }


// Takes 3 to 32 UTF-16 units: letters and digits of many scripts, plus "_", "-" and ".". Spaces
// are refused, which is why begin_login() can trim what was typed without changing a real name.
bool valid_username(const QString &name) {
    if (name.size() < 3 || name.size() > 32) return false;
    for (QChar c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return false;
    return true;
}

// Bit n of the mask stands for chapter n, so 12 (4 + 8) gives [2, 3]. Chapter 1 has no flag here,
// as it needs no unlocking.
QJsonArray chapters_of(qint64 mask) {
    QJsonArray out;
    for (int n = 2; n <= 8; ++n)
        if (mask & (qint64(1) << n)) out.append(n);
    return out;
}

} // namespace

handlers::handlers(store &db, const course_book &course, settings s)
    : clock([] { return QDateTime::currentSecsSinceEpoch(); }),
      clock_ms([] { return QDateTime::currentMSecsSinceEpoch(); }), db_(db), course_(course), settings_(s) {
    // An unknown user name costs the same time as a wrong password.
    static const QString dummy = secrets::hash_password(secrets::new_token());
    // Hashed once per process and shared by later handlers objects. begin_login() hands it out
    // when no account matches.
    dummy_hash_ = dummy;
}

// The day is taken in UTC from clock(), so ages and birth date checks turn over at midnight UTC,
// whatever the learner's time zone.
QString handlers::today() const {
    return QDateTime::fromSecsSinceEpoch(clock(), Qt::UTC).date().toString(QStringLiteral("yyyy-MM-dd"));
}

// ---------------------------------------------------------------- accounts

QJsonObject handlers::create_account(const QString &username, const QString &password,
                                     const QString &address) {
    // Name and password are checked before the hashing, which is slow on purpose and would be
    // wasted on input that is refused anyway.
    if (auto problem = account_problem(username, password)) return *problem;
    const QString hash = secrets::hash_password(password);
    if (hash.isEmpty()) return storage_failure();
    return create_hashed_account(username, hash, address);
}

// The password is no longer visible here, so a caller that brings its own hash must have run
// account_problem() first. The name is checked again, and an empty address skips the hourly limit.
QJsonObject handlers::create_hashed_account(const QString &username, const QString &hash,
                                            const QString &address) {
    if (!valid_username(username)) return refusal(QStringLiteral("invalid_username"));
    if (!address.isEmpty()) {
        // Registrations are counted in the login_failures table under their own scope, apart from
        // failed logins. An address with no row in the last hour gives an invalid value, which
        // reads as 0.
        const QVariant made = db_.scalar(QStringLiteral("SELECT failures FROM login_failures WHERE scope = 'register'"
                                                        " AND key = ? AND last_at > ?"),
                                         {address, clock() - 3600});
        if (made.toInt() >= settings_.accounts_per_address_hour) return refusal(QStringLiteral("rate_limited"));
    }
    const QJsonObject made = insert_account(db_, username, hash, clock());
    // Only an account that was really made counts towards the limit, so trying a taken name uses
    // up nothing. The count has its own transaction and cannot undo the account.
    if (made.value(OK).toBool() && !address.isEmpty())
        db_.transaction([&] { return note_failure(QStringLiteral("register"), address, 3600), true; });
    return made;
}

std::optional<QJsonObject> handlers::account_problem(const QString &username, const QString &password) {
    if (!valid_username(username)) return refusal(QStringLiteral("invalid_username"));
    // The upper bound equals the password length begin_login() reads, so a password accepted here
    // can also be sent at login.
    if (password.size() < 8 || password.size() > 1024) return refusal(QStringLiteral("weak_password"));
    return std::nullopt;
}

// Does the work of create_account() with the store and the time passed in, and without the limit
// per address.
QJsonObject handlers::make_account(store &db, const QString &username, const QString &password, qint64 now) {
    if (auto problem = account_problem(username, password)) return *problem;
    const QString hash = secrets::hash_password(password);
    if (hash.isEmpty()) return storage_failure();
    return insert_account(db, username, hash, now);
}

// Checks the name and writes the account with its first round in one transaction, so an account is
// not left without the round its round_id points to.
QJsonObject handlers::insert_account(store &db, const QString &username, const QString &hash, qint64 now) {
    qint64 id = 0;
    bool taken = false;
    const bool ok = db.transaction([&] {
        // The folded key is compared, not the spelling: "Maria" and "MARIA" are the same user.
        if (db.scalar(QStringLiteral("SELECT id FROM accounts WHERE username_key = ?"), {name_key(username)}).isValid()) {
            taken = true;
            return false;
        }
        // The two rows refer to each other. The round id is made first so that the account can
        // carry it, and the rounds row follows once the database has given the account its id.
        const QString round = secrets::new_id();
        id = db.scalar(QStringLiteral("INSERT INTO accounts (username, username_key, password_hash, created_at,"
                                      " round_id) VALUES (?, ?, ?, ?, ?) RETURNING id"),
                       {username, name_key(username), hash, now, round})
                 .toLongLong();
        // An insert that returned no row leaves id at 0, and the round is then not written.
        return id > 0 && db.exec(QStringLiteral("INSERT INTO rounds (id, account_id, number, course, platform,"
                                                " started_at) VALUES (?, ?, 1, '', '', ?)"),
                                 {round, id, now});
    });
    // Tested before ok, because a taken name also makes the transaction return false and would
    // otherwise be reported as a storage failure.
    if (taken) return refusal(QStringLiteral("username_taken"));
    if (!ok) return storage_failure();
    return {{OK, true}, {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("username"), username}}}};
}

// Refuses when either the user name or the address has reached the limit and its latest failure
// lies inside the window. Counting both catches many guesses at one name as well as one address
// trying many names.
std::optional<QJsonObject> handlers::throttled(const QString &username_key, const QString &address) {
    const qint64 since = clock() - settings_.throttle_window;
    for (const auto &[scope, key] : {std::pair{QStringLiteral("user"), username_key}, std::pair{QStringLiteral("address"), address}}) {
        const auto rows = db_.query(QStringLiteral("SELECT failures FROM login_failures WHERE scope = ? AND key = ?"
                                                   " AND last_at > ?"),
                                    {scope, key, since});
        // A count that cannot be read refuses the login instead of letting it pass unlimited.
        if (!rows) return storage_failure();
        if (!rows->empty() && rows->front().at(0).toInt() >= settings_.throttle_failures)
            return refusal(QStringLiteral("rate_limited"));
    }
    return std::nullopt;
}

// With a window of 3600 and a last failure at 1000, a new one at 2000 adds to the count, while one
// at 5000 finds 1000 older than 1400 and starts again at 1. last_at moves with each failure, so
// the window runs from the latest one, not the first.
void handlers::note_failure(const QString &scope, const QString &key, qint64 window) {
    const qint64 now = clock();
    // A failure after a quiet window starts the count again.
    db_.exec(QStringLiteral("INSERT INTO login_failures (scope, key, failures, last_at) VALUES (?, ?, 1, ?)"
                            " ON CONFLICT (scope, key) DO UPDATE SET failures = CASE WHEN login_failures.last_at > ?"
                            " THEN login_failures.failures + 1 ELSE 1 END, last_at = excluded.last_at"),
             {scope, key, now, now - window});
}

// The quick half of a login: reads the fields, applies the limits and finds the hash to check
// against. If answer is set, the login is already decided and no hash has been chosen. Otherwise
// the caller verifies the password against hash and passes the result to finish_login().
login_attempt handlers::begin_login(const QJsonObject &body, const QString &address) {
    login_attempt a;
    a.address = address;
    fields f(body);
    a.username = f.text(QStringLiteral("username"), 64);
    a.password = f.text(QStringLiteral("password"), 1024);
    if (f.problem) {
        a.answer = f.problem;
        return a;
    }
    a.username_key = name_key(a.username.trimmed());
    // Comes before the account lookup, so a limited login costs neither that query nor a password
    // check, and a right password does not get past the limit.
    if (auto t = throttled(a.username_key, address)) {
        a.answer = t;
        return a;
    }
    const auto rows = db_.query(QStringLiteral("SELECT id, username, password_hash FROM accounts WHERE username_key = ?"),
                                {a.username_key});
    if (!rows) {
        a.answer = storage_failure();
        return a;
    }
    if (rows->empty()) {
        // The account id stays unset here, and finish_login() refuses on that, whatever the
        // password check says.
        a.hash = dummy_hash_;
    } else {
        a.account = rows->front().at(0).toLongLong();
        // The stored spelling replaces the typed one, so "MARIA" is answered as "Maria" if the
        // account was made that way.
        a.username = rows->front().at(1).toString();
        a.hash = rows->front().at(2).toString();
    }
    return a;
}

// The second half of a login: records the failure, or makes a token. A wrong password and an
// unknown name get the same answer, so the reply does not tell which names exist.
QJsonObject handlers::finish_login(const login_attempt &a, bool password_ok) {
    if (a.answer) return *a.answer;
    if (!password_ok || a.account <= 0) {
        // Both counts are written together. The result is not looked at, because the answer is the
        // same refusal even if they could not be stored.
        db_.transaction([&] {
            note_failure(QStringLiteral("user"), a.username_key, settings_.throttle_window);
            note_failure(QStringLiteral("address"), a.address, settings_.throttle_window);
            return true;
        });
        return refusal(QStringLiteral("invalid_credentials"));
    }
    const QString token = secrets::new_token();
    const qint64 now = clock();
    // A success clears the count of the user name but leaves that of the address, so logging in to
    // one account does not wipe out failures against others. Expired tokens of the account are
    // removed on the way. Only the digest of the new token is stored, so the token itself can be
    // given out in this answer and not looked up later.
    const bool ok = db_.transaction([&] {
        return db_.exec(QStringLiteral("DELETE FROM login_failures WHERE scope = 'user' AND key = ?"), {a.username_key}) &&
               db_.exec(QStringLiteral("DELETE FROM tokens WHERE account_id = ? AND expires_at <= ?"), {a.account, now}) &&
               db_.exec(QStringLiteral("INSERT INTO tokens (hash, account_id, created_at, expires_at) VALUES (?, ?, ?, ?)"),
                        {secrets::token_digest(token), a.account, now, now + settings_.token_lifetime});
    });
    if (!ok) return storage_failure();
    return {{OK, true},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), a.account}, {QStringLiteral("username"), a.username}}},
            {QStringLiteral("token"), token},
            {QStringLiteral("expires_at"), now + settings_.token_lifetime}};
}

// Runs both halves in one call, with the slow password check in between on the calling thread.
QJsonObject handlers::login(const QJsonObject &body, const QString &address) {
    const login_attempt a = begin_login(body, address);
    if (a.answer) return *a.answer;
    return finish_login(a, secrets::verify_password(a.hash, a.password));
}

// The token is marked, not deleted; its row goes at a later login once it has expired. A second
// logout with the same token is answered with login_required.
QJsonObject handlers::logout(const QString &token) {
    if (account_for_token(token) <= 0) return refusal(QStringLiteral("login_required"));
    if (!db_.transaction([&] {
            return db_.exec(QStringLiteral("UPDATE tokens SET revoked = 1 WHERE hash = ?"), {secrets::token_digest(token)});
        }))
        return storage_failure();
    return {{OK, true}};
}

// Returns 0 for a token that is unknown, revoked or expired, so callers test for a positive id. A
// string that is not 64 characters long is turned away without hashing it or asking the database.
qint64 handlers::account_for_token(const QString &token) {
    if (token.size() != 64) return 0;
    const QVariant id = db_.scalar(QStringLiteral("SELECT account_id FROM tokens WHERE hash = ? AND revoked = 0"
                                                  " AND expires_at > ?"),
                                   {secrets::token_digest(token), clock()});
    return id.isValid() ? id.toLongLong() : 0;
}

QString handlers::username_for_token(const QString &token) {
    const qint64 account = account_for_token(token);
    if (account <= 0) return {};
    return db_.scalar(QStringLiteral("SELECT username FROM accounts WHERE id = ?"), {account}).toString();
}

// ---------------------------------------------------------------- course endpoint

QJsonObject handlers::course(const QString &action, qint64 account, const QJsonObject &body) {
    using member = QJsonObject (handlers::*)(qint64, const QJsonObject &);
    static const QHash<QString, member> table = {
        {QStringLiteral("me"), &handlers::me},
        {QStringLiteral("begin_round"), &handlers::begin_round},
        {QStringLiteral("answer"), &handlers::answer},
        {QStringLiteral("word_answer"), &handlers::word_answer},
        {QStringLiteral("word_reset"), &handlers::word_reset},
        {QStringLiteral("quest_event"), &handlers::quest_event},
        {QStringLiteral("leaderboard"), &handlers::leaderboard},
        {QStringLiteral("global_leaderboard"), &handlers::global_leaderboard},
        {QStringLiteral("profile_save"), &handlers::profile_save},
        {QStringLiteral("room_join"), &handlers::room_join},
        {QStringLiteral("presence"), &handlers::presence},
        {QStringLiteral("notices_ack"), &handlers::notices_ack},
        {QStringLiteral("social_request"), &handlers::social_request},
        {QStringLiteral("social_reply"), &handlers::social_reply},
        {QStringLiteral("text_exchange"), &handlers::text_exchange},
        {QStringLiteral("channel_end"), &handlers::channel_end},
        {QStringLiteral("voice_exchange"), &handlers::voice_exchange},
        {QStringLiteral("room_leave"), &handlers::room_leave},
        {QStringLiteral("friend_remove"), &handlers::friend_remove},
        {QStringLiteral("block"), &handlers::block},
        {QStringLiteral("report"), &handlers::report},
    };
    // Known but not served yet.
    static const QStringList later = {QStringLiteral("social_profile")};
    const auto it = table.constFind(action);
    // The order of the refusals matters to the client: an unknown action is reported even without
    // a login, while not_available is told only to a logged-in learner.
    if (it == table.constEnd() && !later.contains(action)) return refusal(QStringLiteral("unknown_action"));
    if (account <= 0) return refusal(QStringLiteral("login_required"));
    if (it == table.constEnd()) return refusal(QStringLiteral("not_available"));
    return (this->*it.value())(account, body);
}

// Gives {} when the account cannot be read, without an error of its own, so callers pass that on
// as an empty profile.
QJsonObject handlers::profile_object(qint64 account) {
    const auto rows = db_.query(QStringLiteral("SELECT birth_date, avatar, has_avatar, chapter, teacher FROM accounts"
                                               " WHERE id = ?"),
                                {account});
    if (!rows || rows->empty()) return {};
    const row &r = rows->front();
    const QString birth = r.at(0).toString();
    const QString date = today();
    // An unset birth date gives age 0, and a negative age is raised to 0.
    const int age = birth.isEmpty() ? 0 : std::max(0, birth_date::age(birth, date));
    QJsonObject out{{QStringLiteral("date_today"), date},      {QStringLiteral("birth_date"), birth},
                    {QStringLiteral("age"), age},              {QStringLiteral("avatar"), r.at(1).toInt()},
                    {QStringLiteral("has_avatar"), r.at(2).toInt() != 0}, {QStringLiteral("chapter"), r.at(3).toInt()},
                    {QStringLiteral("teacher"), r.at(4).toInt() != 0}};
    // The place last sent in a room of the account's chapter, so a game started again (or on
    // another device) puts the learner back where they stood; none once the learner has left.
    const auto place = db_.query(QStringLiteral("SELECT x, y FROM presence WHERE account_id = ? AND chapter = ?"
                                                " AND placed = 1"),
                                 {account, r.at(3).toInt()});
    // Without a stored place x and y are left out altogether, since 0 and 0 would read as a real
    // position.
    if (place && !place->empty()) {
        out.insert(QStringLiteral("x"), place->front().at(0).toDouble());
        out.insert(QStringLiteral("y"), place->front().at(1).toDouble());
    }
    return out;
}

// Collects the whole saved state of a learner. Answers are those of the current round only, while
// quests, words and score belong to the account and carry over from round to round.
QJsonObject handlers::me(qint64 account, const QJsonObject &) {
    QJsonObject out;
    // The lambda is called on the spot, so that each early return ends in the one storage failure
    // below and no half-filled answer goes out.
    const bool ok = [&] {
        const auto rows = db_.query(QStringLiteral("SELECT username, round_number, round_id, score, unlocked FROM accounts"
                                                   " WHERE id = ?"),
                                    {account});
        if (!rows || rows->empty()) return false;
        const row &a = rows->front();
        const QString round = a.at(2).toString();
        QJsonArray answers, quests, words;
        const auto ar = db_.query(QStringLiteral("SELECT question, attempts, points, solved FROM answers WHERE round_id = ?"
                                                 " ORDER BY question"),
                                  {round});
        const auto qr = db_.query(QStringLiteral("SELECT quest, state, points FROM quests WHERE account_id = ? ORDER BY quest"),
                                  {account});
        const auto wr = db_.query(QStringLiteral("SELECT word, correct, points FROM words WHERE account_id = ? ORDER BY word"),
                                  {account});
        if (!ar || !qr || !wr) return false;
        for (const row &r : *ar)
            answers.append(QJsonObject{{QStringLiteral("question"), r.at(0).toString()},
                                       {QStringLiteral("attempts"), r.at(1).toInt()},
                                       {QStringLiteral("points"), r.at(2).toInt()},
                                       {QStringLiteral("solved"), r.at(3).toInt()}});
        for (const row &r : *qr)
            quests.append(QJsonObject{{QStringLiteral("quest"), r.at(0).toString()},
                                      {QStringLiteral("state"), r.at(1).toInt()},
                                      {QStringLiteral("points"), r.at(2).toInt()}});
        for (const row &r : *wr)
            words.append(QJsonObject{{QStringLiteral("word"), r.at(0).toString()},
                                     {QStringLiteral("correct"), r.at(1).toInt()},
                                     {QStringLiteral("points"), r.at(2).toInt()}});
        out = {{OK, true},
               {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), account}, {QStringLiteral("username"), a.at(0).toString()}}},
               {QStringLiteral("score"), a.at(3).toLongLong()},
               {QStringLiteral("round"), QJsonObject{{QStringLiteral("id"), round}, {QStringLiteral("number"), a.at(1).toInt()}}},
               {QStringLiteral("round_number"), a.at(1).toInt()},
               {QStringLiteral("content_revision"), settings_.content_revision},
               {QStringLiteral("answers"), answers},
               {QStringLiteral("quests"), quests},
               {QStringLiteral("words"), words},
               {QStringLiteral("unlocked_chapters"), chapters_of(a.at(4).toLongLong())},
               {QStringLiteral("profile"), profile_object(account)}};
        return true;
    }();
    return ok ? out : storage_failure();
}

// Applies an event once, however often it is sent. The first time an event id arrives, apply runs
// and its answer is stored with the id; when a client that lost the reply sends it again, it gets
// that stored answer and no second helping of points. Handlers check their own fields before
// calling this, so apply deals only with what depends on stored data.
QJsonObject handlers::progress_event(const QString &action, qint64 account, const QJsonObject &body,
                                     const event_handler &apply) {
    fields f(body);
    const QString event_id = f.text(QStringLiteral("event_id"), 64);
    if (f.problem) return *f.problem;
    if (!plain_id(event_id)) return refusal(QStringLiteral("invalid_field"), QStringLiteral("event_id"));
    // With revision 3 published, an answer for a venue that chapter 4 lists is refused here,
    // before the account is locked.
    if (course_.required_revision(action, body) > settings_.content_revision)
        return refusal(QStringLiteral("content_unavailable"));

    QJsonObject out;
    bool refused = false;
    const bool ok = db_.transaction([&] {
        // One round trip locks the account, reads what the handlers need of it and finds a repeat.
        const auto rows =
            db_.query(QStringLiteral("SELECT a.score, a.unlocked, e.action, e.answer FROM accounts a"
                                     " LEFT JOIN events e ON e.account_id = a.id AND e.event_id = ?"
                                     " WHERE a.id = ?") +
                          db_.row_lock(QStringLiteral("a")),
                      {event_id, account});
        if (!rows || rows->empty()) return false;
        const row &r = rows->front();
        // The left join gives a null action when this event id is new for the account. An id seen
        // before must come with the same action; only then is its stored answer replayed.
        if (!r.at(2).isNull()) {
            refused = true; // nothing to write
            out = r.at(2).toString() == action ? QJsonDocument::fromJson(r.at(3).toString().toUtf8()).object()
                                               : refusal(QStringLiteral("event_id_reused"));
            return false;
        }
        // apply runs while the account is held, so the score and flags passed in stay true until
        // the end of the transaction. A refusal is not stored, so the same event id can be sent
        // again later.
        out = apply({account, r.at(0).toLongLong(), r.at(1).toLongLong()});
        if (!out.value(OK).toBool()) {
            refused = true;
            return false;
        }
        // Written in the same transaction as the progress itself. Apart from it, a crash between
        // the two could leave points without a record, and the repeat would earn them twice.
        return db_.exec(QStringLiteral("INSERT INTO events (account_id, event_id, action, answer, created_at)"
                                       " VALUES (?, ?, ?, ?, ?)"),
                        {account, event_id, action, QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)),
                         clock()});
    });
    // A refusal or a replay also makes the transaction return false, so refused has to be looked
    // at before this is called a storage failure.
    if (ok || refused) return out;
    return storage_failure();
}

// Zero points need no write and count as success. The handlers report the held score plus the
// points, which matches the stored sum because the account is locked.
bool handlers::add_score(qint64 account, int points) {
    return points == 0 || db_.exec(QStringLiteral("UPDATE accounts SET score = score + ? WHERE id = ?"), {points, account});
}

// Starts a new round and makes it the current one; score, quests and words stay. Answers are kept
// per round, so in the new round the questions can earn their points again.
QJsonObject handlers::begin_round(qint64 account, const QJsonObject &body) {
    fields f(body);
    const QString course = f.text(QStringLiteral("course"), 16);
    const QString platform = f.text(QStringLiteral("platform"), 16);
    if (f.problem) return *f.problem;
    return progress_event(QStringLiteral("begin_round"), account, body, [&](const held_account &a) {
        const QString round = secrets::new_id();
        // The number is raised and read back in one statement, so the rounds row below carries
        // exactly the number the account now has.
        const QVariant number =
            db_.scalar(QStringLiteral("UPDATE accounts SET round_number = round_number + 1,"
                                      " round_id = ? WHERE id = ? RETURNING round_number"),
                       {round, a.id});
        if (!number.isValid() ||
            !db_.exec(
                QStringLiteral("INSERT INTO rounds (id, account_id, number, course, platform, started_at)"
                               " VALUES (?, ?, ?, ?, ?, ?)"),
                {round, a.id, number.toInt(), course, platform, clock()}))
            return storage_failure();
        return QJsonObject{{OK, true},
                           {QStringLiteral("round_id"), round},
                           {QStringLiteral("round_number"), number.toInt()},
                           {QStringLiteral("score"), a.score}};
    });
}

// The venue ids whose three steps are all among the solved questions of a round.
static QStringList completed_in(const QStringList &solved_questions) {
    // Counts solved steps by venue: "market:0", "market:1", "market:2" and "park:0" give just
    // "market". The count is right only if no question is listed twice, which the one row per
    // round and question and the check in answer() see to.
    QStringList out;
    QHash<QString, int> solved;
    for (const QString &q : solved_questions)
        solved[q.section(QLatin1Char(':'), 0, 0)] += 1;
    for (auto it = solved.begin(); it != solved.end(); ++it)
        if (it.value() >= 3) out.append(it.key());
    return out;
}

// solved must already hold the answer being saved, or the venue it finishes would open nothing
// until a later answer.
bool handlers::unlock_after(const held_account &account, const QStringList &solved) {
    // The game's own unlock cascade, over this round's finished venues and the flags already open.
    const qint64 before = account.unlocked;
    profile p;
    p.completed = completed_in(solved);
    for (int n = 2; n <= 8; ++n) p.set_chapter_unlocked(n, before & (qint64(1) << n));
    p.unlock_chapter_two();
    // Starts from the old flags and only adds to them, so a chapter once open stays open even in a
    // new round with no venue finished. If flag 2 was set (4) and the cascade opens chapter 3 (8),
    // the result is 12.
    qint64 after = before;
    for (int n = 2; n <= 8; ++n)
        if (p.chapter_unlocked(n)) after |= qint64(1) << n;
    return after == before ||
           db_.exec(QStringLiteral("UPDATE accounts SET unlocked = ? WHERE id = ?"), {after, account.id});
}

// Judges a typed reply and saves the attempt. Ten points go to a right answer on the first attempt
// at that question in the round, as long as the venue was not finished before.
QJsonObject handlers::answer(qint64 account, const QJsonObject &body) {
    fields f(body);
    const QString question = f.text(QStringLiteral("question"), 100);
    const QString reply = f.text(QStringLiteral("answer"), 2000);
    const QString round = f.text(QStringLiteral("round_id"), 64);
    if (f.problem) return *f.problem;
    const QJsonObject step = course_.step(question);
    if (step.isEmpty()) return refusal(QStringLiteral("unknown_question"));
    const QString venue = question.section(QLatin1Char(':'), 0, 0);
    return progress_event(QStringLiteral("answer"), account, body, [&](const held_account &a) {
        // The round's owner and every answer of the round, in one round trip.
        const auto rows =
            db_.query(QStringLiteral("SELECT r.account_id, s.question, s.solved FROM rounds r"
                                     " LEFT JOIN answers s ON s.round_id = r.id WHERE r.id = ?"),
                      {round});
        if (!rows) return storage_failure();
        // A round of another account gets the same answer as one that does not exist. An earlier
        // round of the learner is accepted, so events sent late still find their place.
        if (rows->empty() || rows->front().at(0).toLongLong() != a.id)
            return refusal(QStringLiteral("unknown_round"));
        bool first = true;
        QStringList solved;
        for (const row &r : *rows) {
            // A round without answers still gives one row, with a null question, so an empty
            // result can only mean that there is no such round.
            if (r.at(1).isNull()) continue;
            const QString q = r.at(1).toString();
            // A stored attempt ends the chance of points, even if it was wrong.
            if (q == question) first = false;
            if (r.at(2).toInt() == 1) solved.append(q);
        }
        const bool right = course_.judge(step, reply);
        // Worked out before this answer is added. With steps 0 and 1 solved, a right step 2 finds
        // the venue unfinished and can earn its 10 points; then it joins the list, and
        // unlock_after() sees all three.
        const bool finished = completed_in(solved).contains(venue);
        const int points = right && first && !finished ? 10 : 0;
        if (right && !solved.contains(question)) solved.append(question);
        // On a repeat the attempts go up but points are left alone, so the row keeps what the
        // first attempt earned. A solved question stays solved after a later wrong answer. The
        // unlock step runs only for a right answer in a venue that was still open, since nothing
        // else can finish one.
        const bool ok =
            db_.exec(QStringLiteral(
                         "INSERT INTO answers (round_id, account_id, question, attempts, points, solved)"
                         " VALUES (?, ?, ?, 1, ?, ?) ON CONFLICT (round_id, question) DO UPDATE SET"
                         " attempts = answers.attempts + 1,"
                         " solved = CASE WHEN excluded.solved > answers.solved THEN excluded.solved"
                         " ELSE answers.solved END"),
                     {round, a.id, question, points, right ? 1 : 0}) &&
            add_score(a.id, points) && (!right || finished || unlock_after(a, solved));
        if (!ok) return storage_failure();
        return QJsonObject{{OK, true},
                           {QStringLiteral("right"), right},
                           {QStringLiteral("points"), points},
                           {QStringLiteral("score"), a.score + points}};
    });
}

// Both word and choice must be words of the course, and the answer is right when they are equal.
// The refusal names the field that failed.
QJsonObject handlers::word_answer(qint64 account, const QJsonObject &body) {
    fields f(body);
    const QString word = f.text(QStringLiteral("word"), 100);
    const QString choice = f.text(QStringLiteral("choice"), 100);
    const bool hint = f.flag(QStringLiteral("hint"));
    if (f.problem) return *f.problem;
    if (!course_.has_word(word)) return refusal(QStringLiteral("unknown_word"), QStringLiteral("word"));
    if (!course_.has_word(choice)) return refusal(QStringLiteral("unknown_word"), QStringLiteral("choice"));
    return progress_event(QStringLiteral("word_answer"), account, body, [&](const held_account &a) {
        const qint64 id = a.id;
        const auto rows = db_.query(QStringLiteral("SELECT correct, points FROM words WHERE account_id = ? AND word = ?"),
                                    {id, word});
        if (!rows) return storage_failure();
        int correct = rows->empty() ? 0 : rows->front().at(0).toInt();
        int held = rows->empty() ? 0 : rows->front().at(1).toInt();
        // A mastered word is not asked again; a late answer to it changes nothing.
        const bool scored = correct < 3 && choice == word && !hint;
        // The 5 points come once per word and account. Three right answers take correct from 0 to
        // 3 and earn 5, 0 and 0. After word_reset() the held points are still there, so learning
        // the word again earns nothing. A wrong or hinted first answer holds no points and leaves
        // the 5 to be earned later.
        const int earned = scored && held == 0 ? 5 : 0;
        if (scored) correct = std::min(3, correct + 1);
        const bool ok = db_.exec(QStringLiteral("INSERT INTO words (account_id, word, correct, points) VALUES (?, ?, ?, ?)"
                                                " ON CONFLICT (account_id, word) DO UPDATE SET correct = excluded.correct,"
                                                " points = excluded.points"),
                                 {id, word, correct, held + earned}) &&
                        add_score(id, earned);
        if (!ok) return storage_failure();
        return QJsonObject{{OK, true},
                           {QStringLiteral("correct"), correct},
                           {QStringLiteral("points"), earned},
                           {QStringLiteral("score"), a.score + earned}};
    });
}

// Needs nothing but the event id, which keeps a delayed repeat from wiping out mastery gained
// since the first reset.
QJsonObject handlers::word_reset(qint64 account, const QJsonObject &body) {
    return progress_event(QStringLiteral("word_reset"), account, body, [&](const held_account &a) {
        // Mastery starts again; the points earned stay.
        if (!db_.exec(QStringLiteral("UPDATE words SET correct = 0 WHERE account_id = ?"), {a.id}))
            return storage_failure();
        return QJsonObject{{OK, true}, {QStringLiteral("score"), a.score}};
    });
}

// Moves a quest along its states and pays its points at the end. Quests belong to the account, not
// the round, so a finished one stays finished when a new round begins.
QJsonObject handlers::quest_event(qint64 account, const QJsonObject &body) {
    fields f(body);
    const QString id = f.text(QStringLiteral("quest"), 100);
    const QString event = f.text(QStringLiteral("event"), 16);
    if (f.problem) return *f.problem;
    static const QStringList events = {QStringLiteral("accept"), QStringLiteral("inspect"), QStringLiteral("deliver"),
                                       QStringLiteral("arrive")};
    if (!events.contains(event)) return refusal(QStringLiteral("invalid_field"), QStringLiteral("event"));
    QString object;
    if (event == QLatin1String("inspect")) {
        object = f.text(QStringLiteral("object"), 100);
        if (f.problem) return *f.problem;
    }
    if (!course_.has_quest(id)) return refusal(QStringLiteral("unknown_quest"));
    const quest_info quest = course_.quest(id);
    // A wrong pick is refused before progress_event(), so it leaves no trace and its event id
    // stays free. A quest without an object accepts whatever was picked.
    if (event == QLatin1String("inspect") && !quest.object.isEmpty() && object != quest.object)
        return refusal(QStringLiteral("wrong_object"));
    return progress_event(QStringLiteral("quest_event"), account, body, [&](const held_account &a) {
        const qint64 acc = a.id;
        const auto rows = db_.query(QStringLiteral("SELECT state, points FROM quests WHERE account_id = ? AND quest = ?"),
                                    {acc, id});
        if (!rows) return storage_failure();
        int state = rows->empty() ? 0 : rows->front().at(0).toInt();
        const int held = rows->empty() ? 0 : rows->front().at(1).toInt();
        // The quest flow of the game: accept 0 → 1; the right pick 1 → 3, or 1 → 2 for a quest that still
        // needs its delivery (or, for the park, its ride); the delivery or the ride 2 → 3. An event that does
        // not fit the state (sent twice from two devices, say) changes nothing and is not an error.
        const int before = state;
        // A quest with a delivery goes accept to 1, inspect to 2, deliver to 3; one without goes
        // from 1 straight to 3. The park closes with arrive, and deliver does nothing for it. No
        // branch leaves state 3.
        if (event == QLatin1String("accept") && state == 0)
            state = 1;
        else if (event == QLatin1String("inspect") && state == 1)
            state = quest.delivery ? 2 : 3;
        else if (event == QLatin1String("deliver") && state == 2 && quest.delivery && id != QLatin1String("park"))
            state = 3;
        else if (event == QLatin1String("arrive") && state == 2 && id == QLatin1String("park"))
            state = 3;
        // Pays on the step into state 3 only. A quest of 20 points earns 20 there, and a repeated
        // deliver finds before already at 3 and earns 0.
        const int earned = state == 3 && before != 3 && held == 0 ? quest.points : 0;
        // The row is written even when the event did not fit, so a deliver for a quest not yet
        // accepted leaves a row with state 0.
        const bool ok = db_.exec(QStringLiteral("INSERT INTO quests (account_id, quest, state, points) VALUES (?, ?, ?, ?)"
                                                " ON CONFLICT (account_id, quest) DO UPDATE SET state = excluded.state,"
                                                " points = excluded.points"),
                                 {acc, id, state, held + earned}) &&
                        add_score(acc, earned);
        if (!ok) return storage_failure();
        return QJsonObject{{OK, true},
                           {QStringLiteral("state"), state},
                           {QStringLiteral("points"), earned},
                           {QStringLiteral("score"), a.score + earned}};
    });
}

// Gives the best accounts in order of score, with equal scores in order of account id. A failed
// query gives an empty list, which the leaderboards send on as a success without rows.
QJsonArray handlers::ranking(int limit) {
    QJsonArray rows;
    const auto found = db_.query(QStringLiteral("SELECT username, score, visited FROM accounts ORDER BY score DESC, id ASC"
                                                " LIMIT ?"),
                                 {limit});
    if (!found) return rows;
    int rank = 0;
    // Lower than a score of 0, so that the first row counts as a new score and gets rank 1.
    qint64 last = -1;
    for (int i = 0; i < int(found->size()); ++i) {
        const row &r = found->at(size_t(i));
        const qint64 score = r.at(1).toLongLong();
        // Scores of 50, 50 and 30 get ranks 1, 1 and 3: the rank after a tie skips the places the
        // tie took up.
        if (score != last) rank = i + 1; // equal scores share a rank
        last = score;
        // visited has one bit for each chapter the learner has chosen, so chapters 2 and 5 make 4
        // + 32 = 36 and count as 2.
        rows.append(QJsonObject{{QStringLiteral("rank"), rank},
                                {QStringLiteral("username"), r.at(0).toString()},
                                {QStringLiteral("score"), score},
                                {QStringLiteral("neighbourhoods_visited"), std::popcount(quint64(r.at(2).toLongLong()))}});
    }
    return rows;
}

QJsonObject handlers::leaderboard(qint64, const QJsonObject &) {
    return {{OK, true}, {QStringLiteral("pair"), course_.pair()}, {QStringLiteral("rows"), ranking(settings_.leaderboard_rows)}};
}

QJsonObject handlers::global_leaderboard(qint64, const QJsonObject &) {
    // This service teaches one pair, so the totals over all pairs are that pair's scores.
    return {{OK, true}, {QStringLiteral("rows"), ranking(settings_.leaderboard_rows)}};
}

// Saves whichever of birth date, avatar and chapter are sent; at least one must be. They are saved
// together, so a refused chapter also keeps a new avatar from being stored.
QJsonObject handlers::profile_save(qint64 account, const QJsonObject &body) {
    fields f(body);
    const bool has_birth = f.has(QStringLiteral("birth_date")), has_avatar = f.has(QStringLiteral("avatar")),
               has_chapter = f.has(QStringLiteral("chapter"));
    if (!has_birth && !has_avatar && !has_chapter) return refusal(QStringLiteral("missing_field"));
    const QString birth = has_birth ? f.text(QStringLiteral("birth_date"), 10) : QString();
    const int avatar = has_avatar ? f.integer(QStringLiteral("avatar"), 0, 39) : 0;
    const int chapter = has_chapter ? f.integer(QStringLiteral("chapter"), 1, 8) : 0;
    if (f.problem) return *f.problem;
    // A negative age means a date after today, which is refused like a malformed one.
    if (has_birth && (!birth_date::valid(birth) || birth_date::age(birth, today()) < 0))
        return refusal(QStringLiteral("invalid_birth_date"));
    QJsonObject refused;
    const bool ok = db_.transaction([&] {
        // The lock comes before the read. Without it, two saves at once could both find no birth
        // date, and the second would overwrite the first.
        if (!db_.lock_account(account)) return false;
        const auto rows = db_.query(QStringLiteral("SELECT birth_date, unlocked FROM accounts WHERE id = ?"), {account});
        if (!rows || rows->empty()) return false;
        const QString held = rows->front().at(0).toString();
        const qint64 unlocked = rows->front().at(1).toLongLong();
        // A birth date is set once; correcting it is a matter for the management.
        if (has_birth && !held.isEmpty() && held != birth) {
            refused = refusal(QStringLiteral("birth_date_locked"));
            return false;
        }
        // Chapters the service has not published yet cannot be checked, so the learner's word stands.
        if (has_chapter && chapter > 1 && chapter <= settings_.content_revision && !(unlocked & (qint64(1) << chapter))) {
            refused = refusal(QStringLiteral("chapter_locked"));
            return false;
        }
        // A field that was not sent counts as done, and the first failed write stops the rest.
        // visited only gains bits: choosing chapter 3 adds 8 and keeps the chapters chosen before.
        return (!has_birth || db_.exec(QStringLiteral("UPDATE accounts SET birth_date = ? WHERE id = ?"), {birth, account})) &&
               (!has_avatar || db_.exec(QStringLiteral("UPDATE accounts SET avatar = ?, has_avatar = 1 WHERE id = ?"),
                                        {avatar, account})) &&
               (!has_chapter || db_.exec(QStringLiteral("UPDATE accounts SET chapter = ?, visited = visited | ? WHERE id = ?"),
                                         {chapter, qint64(1) << chapter, account}));
    });
    // A refusal also makes the transaction return false, so it must be tested before ok.
    if (!refused.isEmpty()) return refused;
    if (!ok) return storage_failure();
    // Read again after the transaction, so the client gets the saved values together with the
    // fields it did not send.
    return {{OK, true}, {QStringLiteral("profile"), profile_object(account)}};
}

} // namespace service
