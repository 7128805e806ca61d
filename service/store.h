// The service's storage: one SQL database (SQLite file or PostgreSQL server) behind a small interface,
// with numbered migrations and bound values only.
#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace service {

using row = QVariantList;

class store {
  public:
    enum class kind { sqlite, postgresql };
    // What a commit waits for. process: the commit is in the operating system's hands, so it survives
    // the service being killed, and a machine crash may lose the last second (SQLite WAL with
    // synchronous=NORMAL, synced at each checkpoint). disk: every commit is synced to disk first.
    enum class sync { process, disk };
    virtual ~store();

    // Opens the database of a data folder: SQLite file "kelvano.sqlite" there unless url names a
    // postgresql:// server. error explains a failure.
    static std::unique_ptr<store> open(const QString &data_dir, const QString &url, QString *error,
                                       sync durability = sync::process);

    kind backend() const { return kind_; }
    // Brings the schema to the newest version; returns the version reached or -1.
    int migrate(QString *error = nullptr);
    int schema_version();

    // One statement with ?-placeholders; every value is bound, never pasted into the text.
    std::optional<std::vector<row>> query(const QString &sql, const QVariantList &values = {});
    bool exec(const QString &sql, const QVariantList &values = {}) { return query(sql, values).has_value(); }
    // The first column of the first row, or an invalid QVariant.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    // The id of a row inserted by the last "INSERT … RETURNING id"-style statement is read by the caller.

    // Runs body in one transaction that is durably committed before it returns true. body returns false
    // to roll back. Inside a batch or another transaction it is a savepoint: rolled back alone, committed
    // with the outer one. Directly inside a transaction that has neither written nor locked anything yet
    // it needs no savepoint: a failure rolls the outer one back and begins it again, losing nothing.
    bool transaction(const std::function<bool()> &body);

    // Group commit: the transactions of many requests join one open batch, committed (one sync to disk
    // for all of them) by commit_batch before any of their answers is sent.
    bool begin_batch();
    bool commit_batch();
    bool in_batch() const { return batch_; }
    // Connections of one process that share this lock take turns on it to write (transactions and
    // batches), instead of SQLite making the one that comes second sleep and retry.
    std::mutex *write_turn = nullptr;
    // Inside a transaction: serialises writers of one account across service processes.
    virtual bool lock_account(qint64 id) = 0;
    // Inside a transaction: serialises writers of one shared thing (a room) across service processes.
    virtual bool lock_key(qint64 key) = 0;
    // Appended to a SELECT inside a transaction: locks the rows it reads of table (by alias) until the
    // commit, as lock_account does, without a round trip of its own.
    virtual QString row_lock(const QString &alias) const = 0;

    QString last_error() const { return last_error_; }

    // SQLite: leaves checkpoints to another connection (see checkpoint) instead of the committing one.
    bool set_auto_checkpoint(bool on);
    // SQLite: copies the WAL into the database without waiting for readers or writers; nothing elsewhere.
    bool checkpoint();

  protected:
    store(kind k, QString connection);
    virtual bool begin() = 0;
    virtual bool lock_migrations() = 0;
    // The dialect's spelling of an auto-numbered primary key column.
    virtual QString serial_key() const = 0;
    QSqlDatabase db() const;

    kind kind_;
    QString connection_;
    QString last_error_;
    int depth_ = 0;
    bool batch_ = false;
    // Something was written or locked since the outermost transaction began.
    bool held_ = false;
    bool broken_ = false;
    // Prepared statements of this connection, by their text.
    QHash<QString, QSqlQuery> prepared_;
};

} // namespace service
