// The real service on loopback with a real account client pointed at it, a save folder for the
// client's pending files, and a read-only look at what the service stored.
#pragma once

#include "content/module_manager.h"
#include "online/account_client.h"
#include "tests/support/service_process.h"
#include "tests/support/test_support.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QtTest>

namespace online_test {

inline const QString PASSWORD = QStringLiteral("long enough secret");

// The service on the test course's pack.
inline test_support::service_process::options fixture_service() {
    test_support::service_process::options o;
    o.pack = test_support::fixture_pack();
    return o;
}

// A game folder with the test course mounted (the clients read its chapter files) and the service
// beside it; empty when both stand, otherwise why not.
inline QString start_course_and_service(std::unique_ptr<test_support::sandbox> &game,
                                        std::unique_ptr<test_support::service_process> &service,
                                        test_support::service_process::options o = fixture_service()) {
    game = std::make_unique<test_support::sandbox>();
    game->install_fixture_catalog();
    game->install_native_pack();
    game->start();
    if (!module_manager::mount()) return QStringLiteral("the test course does not mount");
    service = std::make_unique<test_support::service_process>(std::move(o));
    return service->running() ? QString() : service->error();
}

inline void point_at(account_client &client, const test_support::service_process &service) {
    client.enabled = true;
    client.qa_mode = true;
    client.account_url = service.account_url();
    client.service_url = service.service_url();
}

// Signs a client in; the account id, 0 on failure.
inline int sign_in(account_client &client, const QString &name) {
    const QJsonObject r = QCoro::waitFor(client.login(name, PASSWORD));
    return r.value(QStringLiteral("ok")).toBool() ? client.account_id() : 0;
}

// Runs the event loop (without the pauses of QTest::qWait) until the condition holds or the time
// is up; whether it holds.
template <typename F> bool run_until(F &&done, int ms = 10000) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    poll.start(1);
    if (!done()) loop.exec();
    return done();
}
// Runs the event loop for a while.
inline void run_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the client has no drain running (a drain due at the end of the
// frame starts first).
inline bool settle(account_client &client, int ms = 10000) {
    QCoreApplication::processEvents();
    return run_until([&] { return !client.draining(); }, ms);
}

inline QJsonArray read_array(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).array();
}

inline QStringList event_ids(const QJsonArray &queue) {
    QStringList out;
    for (const QJsonValue &e : queue)
        out.append(e.toObject()
                       .value(QStringLiteral("body"))
                       .toObject()
                       .value(QStringLiteral("event_id"))
                       .toString());
    return out;
}

// The event ids the service took for an account, in the order it took them.
inline QStringList stored_events(const test_support::service_process &service, qint64 account,
                                 const QString &action = {}) {
    const QString name = QUuid::createUuid().toString();
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(service.data_dir() + QStringLiteral("/kelvano.sqlite"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(
                action.isEmpty()
                    ? QStringLiteral("SELECT event_id FROM events WHERE account_id = ? ORDER BY rowid")
                    : QStringLiteral(
                          "SELECT event_id FROM events WHERE account_id = ? AND action = ? ORDER BY rowid"));
            q.addBindValue(account);
            if (!action.isEmpty()) q.addBindValue(action);
            if (q.exec())
                while (q.next())
                    out.append(q.value(0).toString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Attempts the service counted for one question in the account's current round ("me").
inline int attempts_of(account_client &client, const QString &question) {
    const QJsonObject me = QCoro::waitFor(client.request(QStringLiteral("me")));
    for (const QJsonValue &a : me.value(QStringLiteral("answers")).toArray())
        if (a.toObject().value(QStringLiteral("question")).toString() == question)
            return a.toObject().value(QStringLiteral("attempts")).toInt();
    return 0;
}

} // namespace online_test
