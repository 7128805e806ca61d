// The social client against the real service on loopback: two (or three) learners join a room,
// see each other, send requests, talk in a text channel, block and leave; a service that goes away
// mid-chat; a flood of sends.
#include "online/social_client.h"
#include "tests/online/http_peer.h"
#include "tests/online/online_fixture.h"
#include "tests/support/test_support.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QTcpServer>
#include <QTcpSocket>

using namespace online_test;
using test_support::service_process;

namespace {

// One learner's game: its account client, its town and its social client.
struct learner {
    account_client account;
    town_v2 town;
    social_client social{&account, &town};
    int id = 0;
    QString name;
};

QJsonObject wait(QCoro::Task<QJsonObject> task) {
    return QCoro::waitFor(std::move(task));
}
void wait(QCoro::Task<> task) {
    QCoro::waitFor(std::move(task));
}
bool ok(const QJsonObject &answer) {
    return answer.value(QStringLiteral("ok")).toBool();
}

QJsonObject first_of_kind(const QJsonArray &list, const QString &kind) {
    for (const QJsonValue &v : list)
        if (v.toObject().value(QStringLiteral("kind")).toString() == kind) return v.toObject();
    return {};
}

QList<qint64> ids_of(const QList<text_message> &messages) {
    QList<qint64> out;
    for (const text_message &m : messages)
        out.append(m.id);
    return out;
}

// Stands between a client and the service and, when asked, loses the service's answer to the next
// text sent: the service has stored the message, the client hears nothing and tries again.
class lossy_relay : public loopback_listener {
  public:
    explicit lossy_relay(quint16 service_port) : service_port_(service_port) {}
    int lose_texts = 0; // answers to sends (requests with a nonce) still to lose
    int lost = 0;

  private:
    void read(QTcpSocket *s) override {
        QByteArray &buffer = buffers_[s];
        buffer += s->readAll();
        const qsizetype end = message_end(buffer);
        if (end < 0) return;
        QByteArray request = buffer.left(end);
        buffer.remove(0, end);
        // One request a connection to the service, so its answer ends with the connection.
        const qsizetype first_line = request.indexOf("\r\n");
        request.insert(first_line + 2, "Connection: close\r\n");
        QTcpSocket upstream;
        upstream.connectToHost(QHostAddress::LocalHost, service_port_);
        if (!upstream.waitForConnected(5000)) return s->disconnectFromHost();
        upstream.write(request);
        QByteArray answer;
        while (message_end(answer) < 0 && upstream.waitForReadyRead(10000))
            answer += upstream.readAll();
        if (lose_texts > 0 && request.contains("text_exchange") && request.contains("\"nonce\"")) {
            --lose_texts;
            ++lost;
            s->abort();
            return;
        }
        s->write(answer);
    }

    quint16 service_port_;
    QHash<QTcpSocket *, QByteArray> buffers_;
};

} // namespace

class test_social_client : public QObject {
    Q_OBJECT
    std::unique_ptr<test_support::sandbox> game;
    std::unique_ptr<service_process> service;
    int users = 0;

    // A fresh adult account, signed in.
    std::unique_ptr<learner> new_learner(QPointF at = {500, 700}) {
        auto l = std::make_unique<learner>();
        l->name = QStringLiteral("social%1").arg(++users);
        if (!service->add_user(l->name, PASSWORD)) return nullptr;
        point_at(l->account, *service);
        l->id = sign_in(l->account, l->name);
        if (l->id <= 0) return nullptr;
        const QJsonObject body{{"birth_date", "1990-01-01"}};
        if (!ok(wait(l->account.request(QStringLiteral("profile_save"), body)))) return nullptr;
        l->town.player = at;
        return l;
    }

    // Two new learners in room 1 of a chapter of their own, so no other test's learners are seen.
    bool pair_in_room(std::unique_ptr<learner> &a, std::unique_ptr<learner> &b, int chapter) {
        a = new_learner();
        b = new_learner();
        return a && b && ok(wait(a->social.join(1, false, chapter))) &&
               ok(wait(b->social.join(1, false, chapter)));
    }

    // Runs statements on the service's own store (the tests' look behind the protocol).
    QVariant sql(const QString &statement, const QVariantList &values = {}) {
        const QString name = QUuid::createUuid().toString();
        QVariant out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(service->data_dir() + QStringLiteral("/kelvano.sqlite"));
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare(statement);
                for (const QVariant &v : values)
                    q.addBindValue(v);
                if (!q.exec())
                    qWarning() << q.lastError().text();
                else if (q.next())
                    out = q.value(0);
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }

    // a invites b to kind, b accepts; both have polled since.
    void befriend(learner &a, learner &b, const QString &kind) {
        QVERIFY(ok(wait(a.social.invite(b.id, kind))));
        wait(b.social.poll());
        const QJsonObject request = first_of_kind(b.social.requests, kind);
        QVERIFY2(!request.isEmpty(), "the request reaches its target");
        QVERIFY(ok(wait(b.social.reply(request.value("id").toVariant().toString(), true))));
        wait(a.social.poll());
    }

  private slots:
    void initTestCase() {
        const QString error = start_course_and_service(game, service);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void init() {
        if (!service->running()) QVERIFY(service->restart(true));
    }

    void meet_request_and_talk() {
        auto a = new_learner({400, 700});
        auto b = new_learner({900, 720});
        QVERIFY(a && b);

        const QJsonObject joined = wait(a->social.join(1, false, 1));
        QVERIFY2(ok(joined), qPrintable(QJsonDocument(joined).toJson()));
        QCOMPARE(a->social.room, 1);
        QCOMPARE(a->social.cohort, QStringLiteral("adult"));
        QVERIFY(a->social.joined);
        QVERIFY(ok(wait(b->social.join(1, false, 1))));
        wait(a->social.poll());

        // Each sees the other where the other stands, and the town is handed the same peers.
        QCOMPARE(a->social.peers.size(), 1);
        QCOMPARE(a->social.peers[0].uid, b->id);
        QCOMPARE(QPointF(a->social.peers[0].x, a->social.peers[0].y), QPointF(900, 720));
        QVERIFY(a->town.online_players() == a->social.peers);
        QCOMPARE(b->social.peers.size(), 1);
        QCOMPARE(b->social.peers[0].username, a->name);
        QVERIFY(a->social.last_ping_ms >= 0);

        // A friend request is never followed by a poll; the reply always is.
        QSignalSpy a_changed(&a->social, &social_client::changed);
        QVERIFY(ok(wait(a->social.invite(b->id, QStringLiteral("friend")))));
        QCOMPARE(a_changed.count(), 0);
        QSignalSpy b_changed(&b->social, &social_client::changed);
        const QJsonObject refused = wait(b->social.reply(QStringLiteral("999999"), true));
        QVERIFY(!ok(refused));
        QCOMPARE(b_changed.count(), 1);
        const QJsonObject request = first_of_kind(b->social.requests, QStringLiteral("friend"));
        QCOMPARE(request.value("username").toString(), a->name);
        QVERIFY(!b->social.is_friend(a->id));
        QVERIFY(ok(wait(b->social.reply(request.value("id").toVariant().toString(), true))));
        QVERIFY(b->social.is_friend(a->id));
        QVERIFY(b->social.requests.isEmpty());

        // The sender hears of the acceptance once; reading it clears it for good.
        wait(a->social.poll());
        QVERIFY(a->social.is_friend(b->id));
        QCOMPARE(
            first_of_kind(a->social.notices, QStringLiteral("friend_accepted")).value("username").toString(),
            b->name);
        QVERIFY(ok(wait(a->social.read_notices())));
        QVERIFY(a->social.notices.isEmpty());
        wait(a->social.poll());
        QVERIFY(a->social.notices.isEmpty());

        // A text channel opens only once accepted, and both follow the same one.
        befriend(*a, *b, QStringLiteral("text"));
        QVERIFY(!a->social.text_channel.isEmpty());
        QCOMPARE(b->social.text_channel, a->social.text_channel);

        QVERIFY(ok(wait(a->social.exchange_text(QStringLiteral("Merhaba!")))));
        QVERIFY(ok(wait(b->social.exchange_text(QStringLiteral("Nasılsın?")))));
        QCOMPARE(b->social.messages.size(), 2);
        QCOMPARE(b->social.messages[0].sender, a->id);
        QCOMPARE(b->social.messages[1].text, QStringLiteral("Nasılsın?"));
        wait(a->social.poll());
        QVERIFY(a->social.messages == b->social.messages);
        QCOMPARE(a->social.text_after, 2);

        // Ending the channel keeps what was said in view until another channel opens.
        wait(a->social.end_channel(QStringLiteral("text")));
        QVERIFY(a->social.text_channel.isEmpty());
        QCOMPARE(a->social.messages.size(), 2);
        wait(b->social.poll());
        QVERIFY(b->social.text_channel.isEmpty());
        befriend(*a, *b, QStringLiteral("text"));
        QVERIFY(!a->social.text_channel.isEmpty());
        QVERIFY(a->social.messages.isEmpty());
        QCOMPARE(a->social.text_after, 0);

        // The place sent with presence comes back in the profile (where a new game puts the learner).
        const QJsonObject profile =
            wait(a->account.request(QStringLiteral("me"))).value("profile").toObject();
        QCOMPARE(profile.value("x").toDouble(), 400.0);
        QCOMPARE(profile.value("y").toDouble(), 700.0);

        // Leaving: nobody is drawn any more, and the other side no longer sees the learner.
        wait(a->social.leave());
        QVERIFY(!a->social.joined);
        QVERIFY(a->town.online_players().isEmpty());
        QVERIFY(a->social.channels.isEmpty());
        wait(b->social.poll());
        QVERIFY(b->social.peers.isEmpty());
        QVERIFY(b->social.text_channel.isEmpty());
        QVERIFY(b->social.joined);
        QVERIFY(!wait(a->account.request(QStringLiteral("me"))).value("profile").toObject().contains("x"));
    }

    // A send whose answer is lost is sent again with the same nonce and stored once.
    void a_lost_answer_is_sent_again_and_stored_once() {
        std::unique_ptr<learner> a, b;
        QVERIFY(pair_in_room(a, b, 2));
        befriend(*a, *b, QStringLiteral("text"));
        lossy_relay relay(service->port());
        a->account.service_url = relay.origin() + QStringLiteral("/kelvano/api/index.php");
        relay.lose_texts = 1;
        const QJsonObject sent = wait(a->social.exchange_text(QStringLiteral("Bir kez")));
        QCOMPARE(relay.lost, 1);
        QVERIFY2(ok(sent), qPrintable(QJsonDocument(sent).toJson()));
        QCOMPARE(a->social.messages.size(), 1);
        QCOMPARE(sql("SELECT COUNT(*) FROM messages WHERE text = 'Bir kez'").toInt(), 1);
        // Sent twice by the learner, it is two messages.
        QVERIFY(ok(wait(a->social.exchange_text(QStringLiteral("Bir kez")))));
        QCOMPARE(sql("SELECT COUNT(*) FROM messages WHERE text = 'Bir kez'").toInt(), 2);
    }

    void answers_after_leaving_are_dropped() {
        std::unique_ptr<learner> a, b;
        QVERIFY(pair_in_room(a, b, 2));
        QSignalSpy changed(&a->social, &social_client::changed);
        auto running = a->social.poll(); // in flight while the learner leaves
        QVERIFY(a->social.busy);
        auto gone = a->social.leave();
        QCOMPARE(changed.count(), 1); // the leave itself
        QCoro::waitFor(std::move(running));
        QCoro::waitFor(std::move(gone));
        QVERIFY(!a->social.busy);
        QVERIFY(a->town.online_players().isEmpty());
        QCOMPARE(changed.count(), 1);
        // Not joined: the frame clock starts no poll.
        const int epoch = a->social.presence_epoch;
        for (int i = 0; i < 200; ++i)
            a->social.tick(0.1);
        QVERIFY(!a->social.busy);
        QCOMPARE(a->social.presence_epoch, epoch);
    }

    void the_tick_polls_every_one_and_a_half_seconds() {
        auto a = new_learner();
        QVERIFY(a);
        QVERIFY(ok(wait(a->social.join(1, false, 3))));
        QSignalSpy changed(&a->social, &social_client::changed);
        a->social.tick(1.4);
        QVERIFY(!a->social.busy);
        a->social.tick(0.1);
        QVERIFY(a->social.busy);
        // A slow poll delays the next; polls never overlap.
        a->social.tick(5.0);
        QVERIFY(run_until([&] { return !a->social.busy; }));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(a->social.time, 5.0);
        a->social.tick(0.01);
        QVERIFY(a->social.busy);
        QCOMPARE(a->social.time, 0.0);
        QVERIFY(run_until([&] { return !a->social.busy; }));
    }

    void follows_the_last_voice_channel() {
        auto a = new_learner();
        auto b = new_learner();
        auto c = new_learner();
        QVERIFY(a && b && c);
        for (learner *l : {a.get(), b.get(), c.get()})
            QVERIFY(ok(wait(l->social.join(1, false, 4))));
        befriend(*a, *b, QStringLiteral("voice"));
        QVERIFY(!a->social.voice_channel.isEmpty());
        befriend(*a, *c, QStringLiteral("voice"));
        QCOMPARE(a->social.channels.size(), 2);
        const QString listed_first = a->social.channels.first().toObject().value("id").toString();
        QCOMPARE(a->social.voice_channel, a->social.channels.last().toObject().value("id").toString());
        // Ending the followed call leaves the other one, which is then followed.
        wait(a->social.end_channel(QStringLiteral("voice")));
        QCOMPARE(a->social.channels.size(), 1);
        QCOMPARE(a->social.voice_channel, listed_first);
    }

    void block_hides_and_refuses() {
        std::unique_ptr<learner> a, b;
        QVERIFY(pair_in_room(a, b, 5));
        befriend(*a, *b, QStringLiteral("text"));
        const QString channel = a->social.text_channel;
        QVERIFY(ok(wait(a->social.exchange_text(QStringLiteral("Görüşürüz")))));
        const QJsonObject body{{"target", b->id}};
        QVERIFY(ok(wait(a->account.request(QStringLiteral("block"), body))));
        wait(a->social.poll());
        wait(b->social.poll());
        QVERIFY(a->social.peers.isEmpty());
        QVERIFY(b->social.peers.isEmpty());
        QVERIFY(a->social.text_channel.isEmpty());
        QCOMPARE(a->social.messages.size(), 1); // still shown until another channel opens
        const QJsonObject refused = wait(b->social.invite(a->id, QStringLiteral("friend")));
        QCOMPARE(refused.value("error").toString(), QStringLiteral("blocked"));
        // A send to the ended channel is refused and changes nothing here.
        b->social.text_channel = channel;
        const qsizetype held = b->social.messages.size();
        QVERIFY(!ok(wait(b->social.exchange_text(QStringLiteral("hâlâ orada mısın?")))));
        QCOMPARE(b->social.messages.size(), held);
        QCOMPARE(sql("SELECT COUNT(*) FROM messages WHERE channel_id = ?", {channel}).toInt(), 1);
    }

    void window_keeps_the_newest_sixty() {
        std::unique_ptr<learner> a, b;
        QVERIFY(pair_in_room(a, b, 6));
        befriend(*a, *b, QStringLiteral("text"));
        const QString channel = a->social.text_channel;
        for (const char *text : {"bir", "iki", "üç"})
            QVERIFY(ok(wait(a->social.exchange_text(QString::fromUtf8(text)))));
        QCOMPARE(ids_of(a->social.messages), (QList<qint64>{1, 2, 3}));
        // 58 more arrive at once (older than the sender's rate window).
        for (int id = 4; id <= 61; ++id)
            sql(QStringLiteral("INSERT INTO messages (channel_id, id, sender, text, nonce, created_at)"
                               " VALUES (?, ?, ?, ?, ?, 0)"),
                {channel, id, b->id, QStringLiteral("mesaj %1").arg(id), QStringLiteral("n%1").arg(id)});
        sql(QStringLiteral("UPDATE channels SET last_message = 61 WHERE id = ?"), {channel});
        wait(a->social.poll());
        QCOMPARE(a->social.messages.size(), social_client::MESSAGE_WINDOW);
        QCOMPARE(a->social.messages.first().id, 2);
        QCOMPARE(a->social.messages.last().id, 61);
        // Two fetches in flight at once (the learner's and a poll's) both bring 62 and 63; each is kept once.
        for (int id = 62; id <= 63; ++id)
            sql(QStringLiteral("INSERT INTO messages (channel_id, id, sender, text, nonce, created_at)"
                               " VALUES (?, ?, ?, 'yeni', ?, 0)"),
                {channel, id, b->id, QStringLiteral("n%1").arg(id)});
        auto one = a->social.exchange_text();
        auto two = a->social.exchange_text();
        QVERIFY(ok(QCoro::waitFor(std::move(one))));
        QVERIFY(ok(QCoro::waitFor(std::move(two))));
        const QList<qint64> held = ids_of(a->social.messages);
        QCOMPARE(held.size(), 60);
        QCOMPARE(QSet<qint64>(held.begin(), held.end()).size(), 60);
        QCOMPARE(held.last(), 63);
    }

    // The service goes away while two learners chat: one failed poll changes nothing, the second
    // disconnects once; what was answered ok is there after the restart, and the learners get back in.
    void service_restarted_mid_chat() {
        std::unique_ptr<learner> a, b;
        QVERIFY(pair_in_room(a, b, 7));
        befriend(*a, *b, QStringLiteral("text"));
        QVERIFY(ok(wait(a->social.exchange_text(QStringLiteral("Önce bu")))));

        service->kill();
        QSignalSpy failed(&a->social, &social_client::failed);
        wait(b->social.poll());
        QCOMPARE(b->social.errors, 1);
        QVERIFY(!ok(wait(a->social.exchange_text(QStringLiteral("Kaybolan")))));
        wait(a->social.poll());
        QCOMPARE(a->social.errors, 1);
        QVERIFY(a->social.joined);
        QCOMPARE(a->social.peers.size(), 1); // the lists stay as they were
        wait(a->social.poll());
        QVERIFY(!a->social.joined);
        QVERIFY(a->town.online_players().isEmpty());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), social_client::DISCONNECTED);

        QVERIFY(service->restart(true));
        // One failure is ridden out: b's next poll recovers and b goes on talking.
        wait(b->social.poll());
        QCOMPARE(b->social.errors, 0);
        QVERIFY(b->social.joined);
        QVERIFY(ok(wait(b->social.exchange_text(QStringLiteral("Geri geldin")))));
        // a re-joins from the lobby and finds the channel with everything answered ok.
        QVERIFY(ok(wait(a->social.join(1, false, 7))));
        QCOMPARE(a->social.errors, 0);
        QStringList said;
        for (const text_message &m : a->social.messages)
            said.append(m.text);
        QCOMPARE(said, (QStringList{"Önce bu", "Geri geldin"}));
        QCOMPARE(sql("SELECT COUNT(*) FROM messages WHERE text = 'Kaybolan'").toInt(), 0);
        QCOMPARE(failed.count(), 1);
    }

    // A learner who sends 10 000 messages in a row gets a refusal code for the flood, and every
    // message answered ok is stored exactly once.
    void a_flood_of_sends() {
        std::unique_ptr<learner> a, b;
        QVERIFY(pair_in_room(a, b, 8));
        befriend(*a, *b, QStringLiteral("text"));
        int accepted = 0;
        QSet<QString> errors;
        for (int i = 0; i < 10000; ++i) {
            const QJsonObject r = wait(a->social.exchange_text(QStringLiteral("sel")));
            if (ok(r))
                ++accepted;
            else
                errors.insert(r.value("error").toString());
        }
        QCOMPARE(errors, QSet<QString>{"rate_limited"});
        QVERIFY(accepted >= 5);
        QCOMPARE(sql("SELECT COUNT(*) FROM messages WHERE channel_id = ?", {a->social.text_channel}).toInt(),
                 accepted);
        QCOMPARE(a->social.messages.size(), std::min<qsizetype>(accepted, social_client::MESSAGE_WINDOW));
        QCOMPARE(a->social.text_after, accepted);
    }
};

QTEST_GUILESS_MAIN(test_social_client)
#include "test_social_client.moc"
