// The browser build's coroutine waits, run here with the desktop's compiler.
#include "platform/web_coro/coro_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// Checks when coroutine tasks start, resume and free their frames, and how waits on timers,
// signals and network replies end. The small coroutines below write their outcome through a
// pointer, so a test can drop the task and still watch the result. Frames that carry an alive_mark
// are counted in g_alive, which has to be back at 0 when a test ends. Waiting is done with QTRY
// macros, since timers and sockets need the event loop to run.
int g_alive = 0; // frames of `counted` not yet freed

// A parameter lives in the coroutine's frame until the frame is freed.
struct alive_mark {
    alive_mark() { ++g_alive; }
    // Declaring the copy constructor also rules out an implicit move, so a mark moved into a frame
    // is counted too and pairs with its destructor.
    alive_mark(const alive_mark &) { ++g_alive; }
    ~alive_mark() { --g_alive; }
};

QCoro::Task<int> counted(int ms, int value, alive_mark = {}) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    co_return value;
}

QCoro::Task<int> sum(QStringList *trace) {
    trace->append(QStringLiteral("start"));
    const int a = co_await counted(0, 1);  // ready at once
    const int b = co_await counted(20, 2); // waits
    trace->append(QStringLiteral("end"));
    co_return a + b;
}

// Takes the task by value, so this frame owns it until the result is stored; out must outlive the
// wait.
QCoro::Task<> store(QCoro::Task<int> task, int *out) {
    *out = co_await std::move(task);
}

// Gives 1 for a finished reply and 0 for a timeout or deletion. Callers start from -1 to recognise
// a wait still pending.
QCoro::Task<> wait_reply(QNetworkReply *reply, int timeout_ms, int *out) {
    *out = (co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(timeout_ms))) ? 1 : 0;
}

class poker : public QObject {
    Q_OBJECT
  signals:
    void poked(int times);
};

QCoro::Task<> wait_poke(poker *p, int *out, alive_mark = {}) {
    co_await qCoro(p, &poker::poked);
    // Counts instead of setting a flag, so a second wake-up would show.
    ++*out;
}

} // namespace

class test_web_coro : public QObject {
    Q_OBJECT
  private slots:
    void starts_at_once_and_resumes_the_awaiter() {
        QStringList trace;
        int result = 0;
        {
            store(sum(&trace), &result); // dropped at once: both tasks must still finish
        }
        // The body ran as far as its 20 ms wait within the call itself; "end" needs the event
        // loop.
        QCOMPARE(trace, QStringList{QStringLiteral("start")});
        QTRY_COMPARE(result, 3);
        QCOMPARE(trace.last(), QStringLiteral("end"));
        QCOMPARE(g_alive, 0);
    }

    void a_dropped_task_frees_itself_and_a_held_one_when_dropped() {
        {
            auto held = counted(10, 7);
            (void)counted(10, 8);
            QCOMPARE(g_alive, 2);
            QTRY_COMPARE(g_alive, 1); // the dropped one ended and freed itself; the held one waits
            // Ready, yet its frame stays: the result lives there until the handle goes.
            QVERIFY(held.isReady());
        }
        QCOMPARE(g_alive, 0);
    }

    void signal_waits_end_once_on_the_signal_or_when_the_object_goes() {
        auto p = std::make_unique<poker>();
        int woken = 0;
        wait_poke(p.get(), &woken);
        QCOMPARE(woken, 0);
        emit p->poked(1);
        // The wait ended with the first signal, so this one finds nobody listening.
        emit p->poked(2);
        QCOMPARE(woken, 1);
        wait_poke(p.get(), &woken);
        // Destroying the sender wakes the waiter within this call.
        p.reset();
        QCOMPARE(woken, 2);
        QTRY_COMPARE(g_alive, 0);
    }

    void reply_waits_end_on_finish_time_out_or_deletion() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> peers;
        connect(&server, &QTcpServer::newConnection, this,
                [&] { peers.append(server.nextPendingConnection()); });
        QNetworkAccessManager manager;
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));

        int timed_out = -1;
        QNetworkReply *silent = manager.get(QNetworkRequest(url));
        wait_reply(silent, 50, &timed_out);
        QTRY_COMPARE(timed_out, 0);
        // The timeout ends the wait, not the request.
        QVERIFY(!silent->isFinished());

        int deleted = -1;
        QNetworkReply *doomed = manager.get(QNetworkRequest(url));
        // No time limit, so only the deletion can end this wait.
        wait_reply(doomed, -1, &deleted);
        QTest::qWait(20);
        delete doomed;
        QTRY_COMPARE(deleted, 0);

        int finished = -1;
        QNetworkReply *answered = manager.get(QNetworkRequest(url));
        wait_reply(answered, 5000, &finished);
        // With the third connection in, peers.last() is the one that carries the last request.
        QTRY_VERIFY(peers.size() >= 3);
        peers.last()->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        QTRY_COMPARE(finished, 1);
        QCOMPARE(answered->readAll(), QByteArray("ok"));
        delete silent;
        delete answered;
    }
};

QTEST_GUILESS_MAIN(test_web_coro)
#include "test_web_coro.moc"
