// A thousand progress events queued by the client while the service is killed and restarted at
// random moments (seeded): every one is counted exactly once, in order, and the pending file ends
// empty.
#include "tests/online/online_fixture.h"
#include "tests/support/test_support.h"

#include <QElapsedTimer>
#include <QMap>
#include <QRandomGenerator>

using namespace online_test;
using test_support::service_process;

class test_event_chaos : public QObject {
    Q_OBJECT

  private slots:
    void thousand_events_through_restarts() {
        std::unique_ptr<test_support::sandbox> game;
        std::unique_ptr<service_process> running;
        const QString error = start_course_and_service(game, running);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        service_process &service = *running;
        QVERIFY(service.add_user("steady", PASSWORD));
        // The pending file is rewritten and flushed to disk a few thousand times here; in memory
        // where the machine has such a folder, so the test times the client, not the disk.
        const QString shm = QStringLiteral("/dev/shm");
        QTemporaryDir save(QFileInfo(shm).isDir() && QFileInfo(shm).isWritable()
                               ? shm + QStringLiteral("/kelvano-chaos-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/kelvano-chaos-XXXXXX"));
        QVERIFY(save.isValid());
        account_client client;
        point_at(client, service);
        client.storage = save.path();
        const int id = sign_in(client, "steady");
        QVERIFY(id);

        QMap<QString, int> errors;
        connect(&client, &account_client::connection_error, this, [&](const QString &e) { errors[e] += 1; });
        QElapsedTimer clock;
        clock.start();
        QRandomGenerator rng(20261230);
        const QStringList questions{"market:0", "market:1", "market:2", "cafe:0", "cafe:1", "cafe:2"};
        const QStringList words{"elma", "ekmek", "çay"};
        QMap<QString, int> expected_attempts;
        QStringList queued;
        int kills = 0;
        int down_frames = 0;

        // Frames of a tenth of a second of game time; the service dies now and then and comes back
        // a few frames later, on the same port, while the client keeps queuing.
        while (queued.size() < 1000) {
            const int burst = int(rng.bounded(6));
            for (int i = 0; i < burst && queued.size() < 1000; ++i) {
                // Mostly word answers; one in ten a venue answer, whose attempts the service counts.
                if (rng.bounded(10) != 0) {
                    const QString w = words[int(rng.bounded(qsizetype(words.size())))];
                    client.event("word_answer", {{"word", w}, {"choice", w}, {"hint", false}});
                } else {
                    const QString q = questions[int(rng.bounded(qsizetype(questions.size())))];
                    client.event("answer", {{"question", q}, {"answer", QString::number(queued.size())}});
                    expected_attempts[q] += 1;
                }
                queued.append(
                    client.queue().last().toObject().value("body").toObject().value("event_id").toString());
            }
            client.tick(0.1);
            run_for(int(rng.bounded(1, 8)));
            if (service.running()) {
                // Killed while a send is out, so that some events are taken but never answered.
                if (client.draining() && rng.bounded(8) == 0) {
                    service.kill();
                    ++kills;
                    down_frames = int(rng.bounded(10, 80));
                }
            } else if (--down_frames <= 0) {
                QVERIFY(service.restart(true));
            }
        }
        if (!service.running()) QVERIFY(service.restart(true));
        QVERIFY(kills >= 3);
        QVERIFY(errors.value("connection") >= 3);
        qInfo("queued in %lld ms, %d kills", (long long)clock.elapsed(), kills);

        // Nothing is lost while the client waits for the retry tick.
        QVERIFY(run_until(
            [&] {
                client.tick(0.01);
                return client.queue().isEmpty() && !client.draining();
            },
            60000));

        // At most one round start (made for the first answer when the account had no round),
        // however often it had to be repeated.
        const QStringList rounds = stored_events(service, id, "begin_round");
        QVERIFY(rounds.size() <= 1);
        QStringList stored = stored_events(service, id);
        for (const QString &r : rounds)
            stored.removeAll(r);
        QCOMPARE(stored.size(), queued.size());
        QCOMPARE(stored, queued);
        for (auto it = expected_attempts.begin(); it != expected_attempts.end(); ++it)
            QCOMPARE(attempts_of(client, it.key()), it.value());
        QCOMPARE(read_array(client.pending_path()), QJsonArray());
        QVERIFY(QFileInfo::exists(client.pending_path()));
        qInfo("all counted after %lld ms", (long long)clock.elapsed());
        for (auto it = errors.begin(); it != errors.end(); ++it)
            qInfo("%s: %d", qPrintable(it.key()), it.value());
    }
};

QTEST_GUILESS_MAIN(test_event_chaos)
#include "test_event_chaos.moc"
