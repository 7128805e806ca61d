// SQLite and PostgreSQL forms of the store, and the numbered migrations they share.
#include "service/store.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

namespace service {

namespace {

// Append only: a released migration is never edited, a change is a new number.
// "{serial}" is the dialect's auto-numbered primary key.
struct migration {
    // The position in the list matters as well as the number: migrate raises its reached version
    // as it goes, so an entry placed after a higher number would be skipped.
    int version;
    // Run one by one in this order, so an index comes after the table it covers.
    QStringList statements;
};

// Built once, on the first call, and shared by all stores afterwards; callers get a const
// reference and must copy a statement before changing it.
const std::vector<migration> &migrations() {
    static const std::vector<migration> list = {
        {1,
         {
             "CREATE TABLE accounts (id {serial}, username TEXT NOT NULL, username_key TEXT NOT NULL UNIQUE,"
             " password_hash TEXT NOT NULL, created_at BIGINT NOT NULL, birth_date TEXT NOT NULL DEFAULT '',"
             " avatar INTEGER NOT NULL DEFAULT 0, has_avatar INTEGER NOT NULL DEFAULT 0,"
             " chapter INTEGER NOT NULL DEFAULT 1, teacher INTEGER NOT NULL DEFAULT 0,"
             " visited INTEGER NOT NULL DEFAULT 2, unlocked INTEGER NOT NULL DEFAULT 0,"
             " round_number INTEGER NOT NULL DEFAULT 1, round_id TEXT NOT NULL DEFAULT '',"
             " score BIGINT NOT NULL DEFAULT 0)",
             "CREATE INDEX accounts_by_score ON accounts (score DESC, id)",
             "CREATE TABLE tokens (hash TEXT PRIMARY KEY, account_id BIGINT NOT NULL, created_at BIGINT NOT "
             "NULL,"
             " expires_at BIGINT NOT NULL, revoked INTEGER NOT NULL DEFAULT 0)",
             "CREATE INDEX tokens_by_account ON tokens (account_id)",
             "CREATE TABLE rounds (id TEXT PRIMARY KEY, account_id BIGINT NOT NULL, number INTEGER NOT NULL,"
             " course TEXT NOT NULL, platform TEXT NOT NULL, started_at BIGINT NOT NULL)",
             "CREATE TABLE answers (round_id TEXT NOT NULL, account_id BIGINT NOT NULL, question TEXT NOT "
             "NULL,"
             " attempts INTEGER NOT NULL, points INTEGER NOT NULL, solved INTEGER NOT NULL,"
             " PRIMARY KEY (round_id, question))",
             "CREATE TABLE quests (account_id BIGINT NOT NULL, quest TEXT NOT NULL, state INTEGER NOT NULL,"
             " points INTEGER NOT NULL, PRIMARY KEY (account_id, quest))",
             "CREATE TABLE words (account_id BIGINT NOT NULL, word TEXT NOT NULL, correct INTEGER NOT NULL,"
             " points INTEGER NOT NULL, PRIMARY KEY (account_id, word))",
             "CREATE TABLE events (account_id BIGINT NOT NULL, event_id TEXT NOT NULL, action TEXT NOT NULL,"
             " answer TEXT NOT NULL, created_at BIGINT NOT NULL, PRIMARY KEY (account_id, event_id))",
             "CREATE TABLE login_failures (scope TEXT NOT NULL, key TEXT NOT NULL, failures INTEGER NOT NULL,"
             " last_at BIGINT NOT NULL, PRIMARY KEY (scope, key))",
         }},
        {2,
         {
             // A learner's place in a room; a row that is not refreshed stops showing, then goes.
             "CREATE TABLE presence (account_id BIGINT PRIMARY KEY, chapter INTEGER NOT NULL, cohort TEXT "
             "NOT NULL,"
             " room INTEGER NOT NULL, x DOUBLE PRECISION NOT NULL DEFAULT 0, y DOUBLE PRECISION NOT NULL "
             "DEFAULT 0,"
             " fx DOUBLE PRECISION NOT NULL DEFAULT 0, fy DOUBLE PRECISION NOT NULL DEFAULT 0,"
             " has_facing INTEGER NOT NULL DEFAULT 0, placed INTEGER NOT NULL DEFAULT 0,"
             " seen_at BIGINT NOT NULL, joined_at BIGINT NOT NULL)",
             "CREATE INDEX presence_by_room ON presence (chapter, cohort, room, seen_at)",
             "CREATE INDEX presence_by_seen ON presence (seen_at)",
             "CREATE TABLE social_requests (id {serial}, sender BIGINT NOT NULL, target BIGINT NOT NULL,"
             " kind TEXT NOT NULL, created_at BIGINT NOT NULL, UNIQUE (sender, target, kind))",
             "CREATE INDEX social_requests_by_target ON social_requests (target)",
             "CREATE TABLE friends (account_id BIGINT NOT NULL, friend_id BIGINT NOT NULL, since BIGINT NOT "
             "NULL,"
             " PRIMARY KEY (account_id, friend_id))",
             "CREATE TABLE blocks (account_id BIGINT NOT NULL, blocked_id BIGINT NOT NULL, created_at BIGINT "
             "NOT NULL,"
             " PRIMARY KEY (account_id, blocked_id))",
             "CREATE TABLE channels (id TEXT PRIMARY KEY, kind TEXT NOT NULL, a BIGINT NOT NULL, b BIGINT "
             "NOT NULL,"
             " opened_at BIGINT NOT NULL, closed_at BIGINT NOT NULL DEFAULT 0, last_message BIGINT NOT NULL "
             "DEFAULT 0)",
             "CREATE INDEX channels_by_a ON channels (a, closed_at)",
             "CREATE INDEX channels_by_b ON channels (b, closed_at)",
             "CREATE TABLE messages (channel_id TEXT NOT NULL, id BIGINT NOT NULL, sender BIGINT NOT NULL,"
             " text TEXT NOT NULL, nonce TEXT NOT NULL, created_at BIGINT NOT NULL, PRIMARY KEY (channel_id, "
             "id))",
             "CREATE INDEX messages_by_nonce ON messages (channel_id, sender, nonce)",
             "CREATE INDEX messages_by_sender ON messages (sender, created_at)",
             "CREATE TABLE notices (id {serial}, account_id BIGINT NOT NULL, kind TEXT NOT NULL, other_id "
             "BIGINT NOT NULL,"
             " created_at BIGINT NOT NULL, read_at BIGINT NOT NULL DEFAULT 0)",
             "CREATE INDEX notices_by_account ON notices (account_id, read_at)",
             "CREATE TABLE reports (id {serial}, reporter BIGINT NOT NULL, target BIGINT NOT NULL, reason "
             "TEXT NOT NULL,"
             " channel_id TEXT NOT NULL, messages TEXT NOT NULL, created_at BIGINT NOT NULL)",
         }},
        {3,
         {
             // Voice: the frames of the last seconds of each channel, the last seq each side sent
             // with audio, and who holds the floor until when (milliseconds).
             "ALTER TABLE channels ADD COLUMN last_frame BIGINT NOT NULL DEFAULT 0",
             "ALTER TABLE channels ADD COLUMN seq_a BIGINT NOT NULL DEFAULT 0",
             "ALTER TABLE channels ADD COLUMN seq_b BIGINT NOT NULL DEFAULT 0",
             "ALTER TABLE channels ADD COLUMN floor_owner BIGINT NOT NULL DEFAULT 0",
             "ALTER TABLE channels ADD COLUMN floor_end BIGINT NOT NULL DEFAULT 0",
             "CREATE TABLE voice_frames (channel_id TEXT NOT NULL, id BIGINT NOT NULL, sender BIGINT NOT "
             "NULL,"
             " data TEXT NOT NULL, created_at BIGINT NOT NULL, PRIMARY KEY (channel_id, id))",
             "CREATE INDEX voice_frames_by_age ON voice_frames (created_at)",
         }},
    };
    return list;
}

// SQLite has one writer per file, so the finer locks have nothing to do here and simply report
// success.
class sqlite_store final : public store {
  public:
    explicit sqlite_store(const QString &c) : store(kind::sqlite, c) {}
    bool lock_account(qint64) override { return true; } // BEGIN IMMEDIATE already holds the file
    bool lock_key(qint64) override { return true; }
    // Empty, so a caller can append it to the same SELECT on both backends; SQLite has no FOR
    // UPDATE clause.
    QString row_lock(const QString &) const override { return {}; }

  protected:
    // IMMEDIATE takes the write lock at the start. A plain BEGIN would take it at the first write,
    // where a transaction that has already read can be refused as busy instead of waiting.
    bool begin() override { return exec(QStringLiteral("BEGIN IMMEDIATE")); }
    bool lock_migrations() override { return true; }
    // SQLite numbers rows this way only when the type is spelled exactly INTEGER; AUTOINCREMENT
    // also keeps the ids of deleted rows from being handed out again.
    QString serial_key() const override { return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"); }
};

// PostgreSQL lets several writers run at once, so they are kept apart by row and by key. These
// locks last until the surrounding transaction ends and need no unlock; outside a transaction they
// would be gone as soon as the statement finished.
class postgresql_store final : public store {
  public:
    explicit postgresql_store(const QString &c) : store(kind::postgresql, c) {}
    // True means the statement ran, not that the account exists: an id without a row locks nothing
    // and still succeeds.
    bool lock_account(qint64 id) override {
        return exec(QStringLiteral("SELECT id FROM accounts WHERE id = ? FOR UPDATE"), {id});
    }
    bool lock_key(qint64 key) override { return exec(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {key}); }
    QString row_lock(const QString &alias) const override {
        // The leading space lets it follow a finished SELECT, so alias "c" gives " FOR UPDATE OF
        // c". holds() looks for that same text, space included, to notice that a lock was taken.
        return QStringLiteral(" FOR UPDATE OF ") + alias;
    }

  protected:
    bool begin() override { return exec(QStringLiteral("BEGIN")); }
    // Two processes starting at once must not both create the tables.
    bool lock_migrations() override { return exec(QStringLiteral("SELECT pg_advisory_xact_lock(74101)")); }
    QString serial_key() const override { return QStringLiteral("BIGSERIAL PRIMARY KEY"); }
};

// Reads the whole result into memory, so the query can be reused at once. A statement that returns
// no rows gives an empty vector, which callers can tell from the nullopt of a failure.
std::vector<row> rows_of(QSqlQuery &q) {
    std::vector<row> rows;
    if (q.isSelect()) {
        const int columns = q.record().count();
        while (q.next()) {
            row r;
            r.reserve(columns);
            for (int c = 0; c < columns; ++c) r.append(q.value(c));
            rows.push_back(std::move(r));
        }
    }
    // Frees the result but keeps the prepared statement; a cached query left active could keep its
    // read open on the connection.
    q.finish();
    return rows;
}

} // namespace

// Only notes the name; open() has to register a Qt connection under it, as db() looks the
// connection up by that name for each statement.
store::store(kind k, QString connection) : kind_(k), connection_(std::move(connection)) {}

// The order matters: Qt wants no query or database handle left on a connection when it is removed.
// So the cached statements go first, and the inner block ends the local handle before
// removeDatabase.
store::~store() {
    prepared_.clear();
    {
        QSqlDatabase d = QSqlDatabase::database(connection_, false);
        if (d.isOpen()) d.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

QSqlDatabase store::db() const { return QSqlDatabase::database(connection_, false); }

std::unique_ptr<store> store::open(const QString &data_dir, const QString &url, QString *error,
                                   sync durability) {
    // Qt keeps connections in one registry for the whole process, and adding a name twice replaces
    // the first connection. A fresh UUID keeps stores opened by different threads apart.
    const QString name = QStringLiteral("kelvano-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<store> s;
    auto fail = [&](const QString &why) -> std::unique_ptr<store> {
        if (error) *error = why;
        return nullptr;
    };
    if (url.isEmpty()) {
        if (!QDir().mkpath(data_dir)) return fail(QStringLiteral("cannot create the data folder ") + data_dir);
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        d.setDatabaseName(QDir(data_dir).absoluteFilePath(QStringLiteral("kelvano.sqlite")));
        d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        // Made before the connection is opened, so that on a failure below the store's destructor
        // takes the registered connection away again.
        s.reset(new sqlite_store(name));
        if (!d.open()) return fail(d.lastError().text());
        // WAL: a commit is appended to the log before the answer leaves; FULL also syncs it to disk.
        const char *level =
            durability == sync::disk ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL";
        // These run through the store itself, so a failure reports its text in last_error(). The
        // synchronous and foreign_keys settings belong to the connection and must be set on each
        // one opened.
        for (const char *pragma : {"PRAGMA journal_mode=WAL", level, "PRAGMA foreign_keys=ON"})
            if (!s->exec(QString::fromLatin1(pragma))) return fail(s->last_error());
        return s;
    }
    const QUrl u(url);
    if (u.scheme() != QLatin1String("postgresql") && u.scheme() != QLatin1String("postgres"))
        return fail(QStringLiteral("--db takes a postgresql:// address"));
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    if (!d.isValid()) return fail(QStringLiteral("the PostgreSQL driver of Qt SQL is not installed"));
    const QUrlQuery q(u);
    // ?host=/run/dir selects a Unix socket folder and ?port= its socket's number, as in libpq.
    d.setHostName(q.hasQueryItem(QStringLiteral("host")) ? q.queryItemValue(QStringLiteral("host")) : u.host());
    // QUrl gives -1 when the address has no port, which leaves the driver's default. A ?port= in
    // the query is applied afterwards and wins.
    if (u.port() > 0) d.setPort(u.port());
    if (q.hasQueryItem(QStringLiteral("port"))) d.setPort(q.queryItemValue(QStringLiteral("port")).toInt());
    d.setUserName(u.userName());
    d.setPassword(u.password());
    // The path starts with a slash: "/school" becomes "school", while an empty path or a lone "/"
    // falls back to "postgres".
    const QString database = u.path().mid(1);
    d.setDatabaseName(database.isEmpty() ? QStringLiteral("postgres") : database);
    s.reset(new postgresql_store(name));
    if (!d.open()) return fail(d.lastError().text());
    // process: the commit is in the server's hands when the answer leaves (it survives the service being
    // killed; a crash of the database server may lose its last fraction of a second). disk: flushed first.
    const QString commit = durability == sync::disk ? QStringLiteral("SET synchronous_commit = on")
                                                    : QStringLiteral("SET synchronous_commit = off");
    if (!s->exec(commit)) return fail(s->last_error());
    return s;
}

namespace {

// Whether a statement may change something or take a lock that a rollback would give up.
bool holds(const QString &sql) {
    // Errs on the side of true: a statement opening with WITH or a blank counts as holding
    // something. That costs only a savepoint, whereas a missed write would be lost when a nested
    // failure restarts the outer transaction.
    if (!sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) return true;
    return sql.contains(QLatin1String(" FOR UPDATE"), Qt::CaseInsensitive) ||
           sql.contains(QLatin1String(" FOR SHARE"), Qt::CaseInsensitive) ||
           sql.contains(QLatin1String("pg_advisory"), Qt::CaseInsensitive);
}

} // namespace

// Returns nullopt on failure and an empty vector when no row matched. last_error_ is not cleared
// on success, so it says something only right after a failure.
std::optional<std::vector<row>> store::query(const QString &sql, const QVariantList &values) {
    // Set before the statement runs. The outermost BEGIN does not count, because depth_ and batch_
    // are raised only after it succeeds.
    if (!held_ && (depth_ > 0 || batch_) && holds(sql)) held_ = true;
    auto failed = [&](const QString &why) -> std::optional<std::vector<row>> {
        last_error_ = why;
        held_ = held_ || depth_ > 0 || batch_; // an aborted transaction is not begun again quietly
        return std::nullopt;
    };
    // Statements without values run as they are: PostgreSQL cannot prepare BEGIN, SET or CREATE.
    if (values.isEmpty()) {
        QSqlQuery q(db());
        q.setForwardOnly(true);
        if (!q.exec(sql)) return failed(q.lastError().text());
        return rows_of(q);
    }
    auto &cache = prepared_;
    auto it = cache.find(sql);
    if (it == cache.end()) {
        QSqlQuery q(db());
        q.setForwardOnly(true);
        if (!q.prepare(sql)) return failed(q.lastError().text());
        it = cache.insert(sql, q);
    }
    QSqlQuery &q = it.value();
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values.at(i));
    if (!q.exec()) {
        // Copied before the erase, since q refers to the cache entry itself. Dropping the entry
        // makes the next call with this text prepare it afresh.
        const QString why = q.lastError().text();
        cache.erase(it);
        return failed(why);
    }
    return rows_of(q);
}

// A failed query and an empty result both give an invalid QVariant; a caller who must tell them
// apart uses query().
QVariant store::scalar(const QString &sql, const QVariantList &values) {
    const auto rows = query(sql, values);
    if (!rows || rows->empty() || rows->front().isEmpty()) return {};
    return rows->front().front();
}

// Takes one of three ways: a nested call with nothing to protect runs bare, a nested call with
// earlier work or in a batch gets a savepoint, and an outermost call begins and commits for real.
bool store::transaction(const std::function<bool()> &body) {
    if (depth_ == 1 && !batch_ && !held_) {
        // Nothing of the outer transaction to keep: no savepoint (two round trips on PostgreSQL).
        ++depth_;
        // If body succeeds after writing, held_ stays true, so the next nested transaction uses a
        // savepoint and cannot undo this one's work.
        const bool ok = body();
        --depth_;
        if (ok) return true;
        const QString why = last_error_;
        // Should beginning again fail, the outer transaction must not commit what follows unguarded.
        broken_ = !(exec(QStringLiteral("ROLLBACK")) && begin());
        // The ROLLBACK and BEGIN just run were themselves counted by query(); the new transaction
        // is still empty.
        held_ = false;
        last_error_ = why;
        return false;
    }
    if (depth_ > 0 || batch_) {
        // The depth keeps nested names apart: in a batch a request gets step0, and a transaction
        // inside it step1.
        const QString savepoint = QStringLiteral("step%1").arg(depth_);
        if (!exec(QStringLiteral("SAVEPOINT ") + savepoint)) return false;
        ++depth_;
        const bool ok = body();
        --depth_;
        const QString why = last_error_;
        if (!ok) exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
        // Needed after a rollback too, because ROLLBACK TO undoes the work but leaves the
        // savepoint defined.
        const bool released = exec(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
        if (!ok) last_error_ = why;
        return ok && released;
    }
    std::unique_lock<std::mutex> turn;
    // Taken before BEGIN and held until the function returns, thus past COMMIT or ROLLBACK. Nested
    // calls return above and never reach it, which matters because a std::mutex cannot be locked
    // twice by one thread.
    if (write_turn) turn = std::unique_lock(*write_turn);
    if (!begin()) return false;
    depth_ = 1;
    // held_ can still be true from an earlier batch, as commit_batch does not reset it.
    held_ = broken_ = false;
    bool ok = body();
    depth_ = 0;
    held_ = false;
    // With broken_ set, the transaction that body started in is gone, so COMMIT is skipped and the
    // call reports failure.
    if (ok) ok = !broken_ && exec(QStringLiteral("COMMIT"));
    if (!ok) {
        const QString why = last_error_;
        exec(QStringLiteral("ROLLBACK"));
        last_error_ = why;
    }
    return ok;
}

// On success the write turn stays locked after the return. Each opened batch therefore needs a
// commit_batch on the same thread, or the other connections sharing the lock wait for ever. Inside
// a plain transaction it refuses, and a second call while a batch is open changes nothing.
bool store::begin_batch() {
    if (batch_) return true;
    if (depth_ > 0) return false;
    if (write_turn) write_turn->lock();
    if (!begin()) {
        if (write_turn) write_turn->unlock();
        return false;
    }
    batch_ = true;
    return true;
}

bool store::commit_batch() {
    if (!batch_) return true;
    // The batch is over whatever COMMIT says: on failure the ROLLBACK below discards all its
    // requests together.
    batch_ = false;
    bool ok = exec(QStringLiteral("COMMIT"));
    if (!ok) {
        const QString why = last_error_;
        exec(QStringLiteral("ROLLBACK"));
        last_error_ = why;
    }
    // Only after COMMIT or ROLLBACK, so the next writer finds the database free.
    if (write_turn) write_turn->unlock();
    return ok;
}

bool store::set_auto_checkpoint(bool on) {
    if (kind_ != kind::sqlite) return true;
    // The setting holds for this connection alone. At 1000, a commit that brings the log to 1000
    // pages or more also checkpoints; at 0 the log keeps growing until some other connection
    // checkpoints it.
    return exec(on ? QStringLiteral("PRAGMA wal_autocheckpoint=1000")
                   : QStringLiteral("PRAGMA wal_autocheckpoint=0"));
}

bool store::checkpoint() {
    if (kind_ != kind::sqlite) return true;
    // PASSIVE copies what it can and leaves pages that a reader still stands in the way of for a
    // later call, so true means the statement ran, not that the whole log was copied.
    return exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
}

// Gives 0 both for an empty table, where MAX is NULL, and for a missing one, where the query
// fails. On PostgreSQL that failure would abort an open transaction, so migrate creates the table
// first.
int store::schema_version() {
    const QVariant v = scalar(QStringLiteral("SELECT MAX(version) FROM schema_migrations"));
    return v.isValid() ? v.toInt() : 0;
}

int store::migrate(QString *error) {
    int reached = 0;
    // All pending migrations share one transaction: if number 3 fails, a number 2 applied in the
    // same run is rolled back too, and the schema stays where it was.
    const bool ok = transaction([&] {
        // Comes before the version is read: a second process waits here, then sees what the first
        // one committed and has nothing left to run.
        if (!lock_migrations()) return false;
        if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY,"
                                 " applied_at BIGINT NOT NULL)")))
            return false;
        reached = schema_version();
        for (const migration &m : migrations()) {
            // A database at version 1 skips the first entry and runs 2 and 3; a new one starts
            // from 0 and runs them all.
            if (m.version <= reached) continue;
            // A copy on purpose, since the replacement below must not alter the shared list.
            for (QString sql : m.statements) {
                sql.replace(QStringLiteral("{serial}"), serial_key());
                if (!exec(sql)) return false;
            }
            // Recorded in the same transaction as the tables, so a version is never marked as
            // applied without its changes.
            if (!exec(QStringLiteral("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)"),
                      {m.version, QDateTime::currentSecsSinceEpoch()}))
                return false;
            reached = m.version;
        }
        return true;
    });
    if (!ok) {
        if (error) *error = last_error_;
        return -1;
    }
    return reached;
}

} // namespace service
