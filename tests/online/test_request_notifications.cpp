// The notification centre: what counts as waiting, what is fresh, when the chime starts, and the
// chime's samples.
#include "online/request_notifications.h"

#include <QJsonObject>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

// A player whose chime plays until the test ends it.
struct held_player : chime_player {
    int started = 0, stopped = 0;
    bool on = false;
    QByteArray last;
    void play(const QByteArray &samples, int, double) override {
        ++started;
        on = true;
        last = samples;
    }
    void stop() override {
        ++stopped;
        on = false;
    }
    bool playing() const override { return on; }
};

QJsonObject request(const QJsonValue &id, const QString &kind = QStringLiteral("friend")) {
    return {{"id", id}, {"kind", kind}, {"username", "ada"}};
}
QJsonObject accepted(const QJsonValue &id) {
    return {{"id", id}, {"kind", "friend_accepted"}, {"username", "ada"}};
}

qint16 sample(const QByteArray &pcm, int i) {
    return qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
}

} // namespace

class test_request_notifications : public QObject {
    Q_OBJECT
  private slots:
    void what_counts_data() {
        QTest::addColumn<QJsonArray>("requests");
        QTest::addColumn<QJsonArray>("notices");
        QTest::addColumn<int>("count");
        QTest::addRow("one friend request") << QJsonArray{request(3)} << QJsonArray{} << 1;
        QTest::addRow("each kind, ids as number or text")
            << QJsonArray{request(3), request("4", "text"), request(5, "voice")} << QJsonArray{} << 3;
        QTest::addRow("unknown kind, no id, empty id, not an object")
            << QJsonArray{request(3, "hug"), QJsonObject{{"kind", "friend"}}, request(""), QJsonValue(7)}
            << QJsonArray{} << 0;
        QTest::addRow("a key met twice counts once")
            << QJsonArray{request(3), request("3", "text")} << QJsonArray{accepted(7), accepted("7")} << 2;
        QTest::addRow("a request and an acceptance with one id are two keys")
            << QJsonArray{request(7)} << QJsonArray{accepted(7)} << 2;
        QTest::addRow("other notices and acceptances without id")
            << QJsonArray{} << QJsonArray{QJsonObject{{"id", 8}, {"kind", "other"}}, accepted("")} << 0;
    }
    void what_counts() {
        QFETCH(QJsonArray, requests);
        QFETCH(QJsonArray, notices);
        QFETCH(int, count);
        request_notifications centre;
        QSignalSpy changed(&centre, &request_notifications::changed);
        QCOMPARE(centre.sync(requests, 1, true, notices), count > 0);
        QCOMPARE(centre.pending_count, count);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toInt(), count);
    }

    void fresh_once_per_account() {
        request_notifications centre;
        held_player player;
        centre.player = &player;
        const QJsonArray one{request(3)};

        QVERIFY(centre.sync(one, 1, true));
        QCOMPARE(centre.chime_count, 1);
        QCOMPARE(player.last.size(), 15434 * 2);
        // The same request again: counted, not fresh, no chime.
        player.on = false;
        QVERIFY(!centre.sync(one, 1, true));
        QCOMPARE(centre.pending_count, 1);
        QCOMPARE(centre.chime_count, 1);

        // Disconnected: nothing counted, the chime stopped, nothing forgotten.
        player.on = true;
        QVERIFY(!centre.sync(one, 1, false));
        QCOMPARE(centre.pending_count, 0);
        QVERIFY(!player.on);
        QVERIFY(!centre.sync(one, 1, true));
        QCOMPARE(centre.pending_count, 1);

        // A request that goes and comes back with the same id is not fresh either.
        QVERIFY(!centre.sync({}, 1, true));
        QVERIFY(!centre.sync(one, 1, true));

        // Another account: everything is fresh again, and its chime replaces nothing still playing.
        player.on = true;
        QVERIFY(centre.sync(one, 2, true));
        QCOMPARE(centre.owner_uid, 2);
        QCOMPARE(centre.chime_count, 2); // the account change stopped the old chime
        // Signed out (id 0): nothing counted, keys of account 2 forgotten.
        QVERIFY(!centre.sync(one, 0, true));
        QCOMPARE(centre.pending_count, 0);
        QVERIFY(centre.seen.isEmpty());
    }

    void a_playing_chime_is_not_restarted() {
        request_notifications centre;
        held_player player;
        centre.player = &player;
        QVERIFY(centre.sync({request(1)}, 5, true));
        QVERIFY(centre.sync({request(1), request(2)}, 5, true)); // fresh, but the chime still plays
        QCOMPARE(player.started, 1);
        QCOMPARE(centre.chime_count, 1);
    }

    void quiet_in_qa_mode() {
        request_notifications centre;
        held_player player;
        centre.player = &player;
        centre.sound_enabled = false;
        QVERIFY(centre.sync({request(1)}, 5, true));
        QCOMPARE(player.started, 0);
        QCOMPARE(centre.chime_count, 0);
    }

    void acceptances_are_fresh_at_their_first_sync() {
        request_notifications centre;
        const QJsonArray notices{accepted(7)};
        QVERIFY(centre.sync({}, 4, true, notices));
        QVERIFY(centre.seen.contains(QStringLiteral("accepted:7")));
        QCOMPARE(centre.accepted_fresh, notices);
        // A new request beside the same acceptance: fresh, but no acceptance is new.
        QVERIFY(centre.sync({request(9)}, 4, true, notices));
        QVERIFY(centre.accepted_fresh.isEmpty());
    }

    void chime_samples() {
        const QByteArray pcm = request_notifications::make_chime();
        QCOMPARE(pcm.size(), 30868);
        QCOMPARE(sample(pcm, 0), qint16(0));
        // Before the second note only 880 Hz sounds; from sample 3969 the second note adds in.
        auto first_note = [](int i) {
            const double a = double(i) / 22050;
            const double env = std::min(a / 0.008, 1.0) * std::exp(-8.0 * a);
            return env * (std::sin(2 * M_PI * 880.0 * a) + 0.24 * std::sin(2 * M_PI * 2.76 * 880.0 * a)) *
                   0.22;
        };
        QCOMPARE(sample(pcm, 3968), qint16(std::clamp(first_note(3968), -0.7, 0.7) * 32767));
        QVERIFY(sample(pcm, 3970) != qint16(std::clamp(first_note(3970), -0.7, 0.7) * 32767));
        // Never past the clamp.
        int peak = 0;
        for (int i = 0; i < pcm.size() / 2; ++i)
            peak = std::max(peak, std::abs(int(sample(pcm, i))));
        QVERIFY(peak <= int(0.7 * 32767));
        QVERIFY(peak > 5000);
    }
};

QTEST_GUILESS_MAIN(test_request_notifications)
#include "test_request_notifications.moc"
