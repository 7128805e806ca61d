// Rooms, presence, requests, channels and text called directly, on SQLite in a temporary folder.
#include "tests/service/handler_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace service;

namespace {
// The accounts every case starts with (ids in this order).
enum : qint64 { alice = 1, bob, cem, deniz, teo, nobody_joined };
} // namespace

// The cases share one object and one hand-driven clock: Qt Test calls initTestCase() once to fill
// a template database, then init() before each case and each data row. Time moves just when a case
// changes now_ or ms_, so expiry and rate limits are tested without waiting. The helpers below
// wrap the service's actions, and nearly all of them go through call(), which takes the acting
// account's id directly.
class test_social : public handler_test {
    Q_OBJECT

    qint64 now_ = 1800000000; // 2027-01-15
    // Added to now_ * 1000 for the millisecond clock. reset() leaves now_, ms_ and nonce_ as they
    // are, so a case must count from the values it finds rather than from zero.
    int ms_ = 0;              // within the second of now_
    // Source of the nonces n1, n2 and so on in send(). It runs on through all cases, which does no
    // harm, as a nonce just has to differ from earlier ones.
    int nonce_ = 0;

    // Both clocks are lambdas that read the members when called, so a case moves time by assigning
    // to now_ or ms_ and calls nothing else. A case that needs other settings calls this again
    // after init(), as full_rooms_and_silent_learners does.
    void reset(settings s = {}) {
        reset_store(s, [this] { return now_; });
        h_->clock_ms = [this] { return now_ * 1000 + ms_; };
    }
    QJsonObject call(const QString &action, qint64 who, const QJsonObject &body = {}) { return h_->course(action, who, body); }
    // The defaults mean adult room 1 of chapter 1. The answer is returned unchecked, so a case
    // that depends on joining either wraps it in QVERIFY or fails at a later step.
    QJsonObject join(qint64 who, int room = 1, bool youth = false, int chapter = 1) {
        return call("room_join", who, {{"room", room}, {"youth", youth}, {"chapter", chapter}});
    }
    // Polling is not a plain read: it also tells the service where the learner stands, and others
    // see a learner only after that. It counts as a sign of life too, so the order of polls in a
    // case matters.
    QJsonObject poll(qint64 who, double x = 100, double y = 200) {
        return call("presence", who, {{"x", x}, {"y", y}, {"fx", 0}, {"fy", 1}});
    }
    // Keeps the order of the list, so comparing the result checks sorting as well as content. A
    // key that is absent or holds a string gives 0, so this suits numeric fields such as uid, id,
    // peer and room, but not channel ids.
    QList<qint64> ids(const QJsonArray &list, const char *key = "uid") {
        QList<qint64> out;
        for (const QJsonValue &v : list) out.append(v.toObject().value(key).toInteger());
        return out;
    }
    // Has the side effects of poll(): it moves the learner to (100, 200) and renews the presence.
    // An answer without a peers list reads as an empty list too.
    QList<qint64> peers(qint64 who) { return ids(poll(who).value("peers").toArray()); }
    // An empty nonce is replaced by a fresh one, so two calls with the same text are two messages.
    // To repeat one send, pass the same nonce twice. As after is 0, the answer holds the
    // conversation from its start, as far as the service's window reaches.
    QJsonObject send(qint64 who, const QString &channel, const QString &text, QString nonce = {}) {
        if (nonce.isEmpty()) nonce = QStringLiteral("n%1").arg(++nonce_);
        return call("text_exchange", who, {{"channel", channel}, {"text", text}, {"after", 0}, {"nonce", nonce}});
    }
    // Both in room 1; a accepts b's request of a kind; the new channel's id (empty for a friendship).
    QString accepted(qint64 from, qint64 to, const QString &kind) {
        // The request is made by from and accepted by to. Its id comes back as a number, but
        // social_reply expects it as a string, hence the conversion below.
        const QJsonObject asked = call("social_request", from, {{"target", to}, {"kind", kind}});
        // A refusal is returned as text instead of failing here, so callers can test for the
        // prefix "refused" and print the service's error in their own message.
        if (!asked.value("ok").toBool()) return QStringLiteral("refused: ") + asked.value("error").toString();
        const QJsonObject reply = call("social_reply", to, {{"id", QString::number(asked.value("id").toInteger())}, {"accept", true}});
        if (!reply.value("ok").toBool()) return QStringLiteral("refused: ") + reply.value("error").toString();
        // The channel is found through the sender's next poll, matched by kind and peer. A
        // friendship opens no channel, so there the loop finds nothing and the empty string means
        // success, while for text or voice it means the channel is missing.
        for (const QJsonValue &c : poll(from).value("channels").toArray())
            if (c.toObject().value("kind") == kind && c.toObject().value("peer").toInteger() == to) return c.toObject().value("id").toString();
        return {};
    }
    // Adds up the rows of seven tables, so that a refused call can be shown to have stored
    // nothing. Rooms and presence are not counted. The table names are joined into the SQL because
    // a bound parameter cannot stand for a table name.
    qint64 social_rows() {
        qint64 n = 0;
        for (const char *t : {"social_requests", "friends", "blocks", "channels", "messages", "notices", "reports"})
            n += db_->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + t).toLongLong();
        return n;
    }

  private slots:
    void initTestCase() {
        QString error;
        auto db = open_template(&error);
        QVERIFY2(db && db->migrate(&error) >= 2, qPrintable(error));
        // Two adults, two young learners, an adult teacher and an adult who never joins.
        const QList<std::pair<const char *, const char *>> people = {{"alice", "1990-01-01"}, {"bob", "1991-02-02"},
                                                                     {"cem", "2015-03-03"},   {"deniz", "2016-04-04"},
                                                                     {"teo", "1980-05-05"},   {"nora", "1985-06-06"}};
        // The order of this list gives the ids 1 to 6 that the enum relies on, so a new account
        // belongs at the end. Nora is id 6, nobody_joined.
        for (const auto &[name, born] : people) {
            const qint64 id = handlers::make_account(*db, name, "a-password", now_).value("user").toObject().value("id").toInteger();
            // The birth date decides the cohort against now_: in January 2027 cem is 11 and deniz
            // 10, while the others are between 35 and 46.
            QVERIFY(db->exec("UPDATE accounts SET birth_date = ? WHERE id = ?", {born, id}));
        }
        // The account was made as "teo", so finding it as "Teo" also checks that the lookup
        // ignores case.
        QVERIFY(handlers::set_teacher(*db, "Teo", true));
        QVERIFY(!handlers::set_teacher(*db, "nobody", true));
    }
    // Runs before each row of bad_input as well, so no row sees what an earlier one left behind.
    void init() { reset(); }

    void bad_input_data() {
        QTest::addColumn<qint64>("who");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("error");
        // The cast is needed because Qt Test checks the type of each value against its column, and
        // an enum type is not qint64 even when it is stored as one.
        QTest::addRow("room 0") << qint64(alice) << "room_join" << QJsonObject{{"room", 0}} << "invalid_field";
        // Rooms 0 and 5 lie just outside the range: the service offers rooms 1 to 4, as the
        // alternatives in cohorts() show.
        QTest::addRow("room 5") << qint64(alice) << "room_join" << QJsonObject{{"room", 5}} << "invalid_field";
        QTest::addRow("room of a text") << qint64(alice) << "room_join" << QJsonObject{{"room", "1"}} << "invalid_field";
        QTest::addRow("chapter 9") << qint64(alice) << "room_join" << QJsonObject{{"room", 1}, {"chapter", 9}} << "invalid_field";
        QTest::addRow("right of the town") << qint64(alice) << "presence" << QJsonObject{{"x", 1601}, {"y", 10}} << "outside_town";
        QTest::addRow("above the town") << qint64(alice) << "presence" << QJsonObject{{"x", 10}, {"y", -0.5}} << "outside_town";
        QTest::addRow("position of a text") << qint64(alice) << "presence" << QJsonObject{{"x", "10"}, {"y", 10}} << "invalid_field";
        QTest::addRow("no position") << qint64(alice) << "presence" << QJsonObject{{"y", 10}} << "missing_field";
        QTest::addRow("facing too long") << qint64(alice) << "presence" << QJsonObject{{"x", 1}, {"y", 1}, {"fx", 3}, {"fy", 0}} << "invalid_field";
        // The position itself is valid here, so the missing room is what gets this call refused.
        QTest::addRow("presence before joining") << qint64(nobody_joined) << "presence" << QJsonObject{{"x", 1}, {"y", 1}} << "not_in_room";
        QTest::addRow("request to oneself") << qint64(alice) << "social_request" << QJsonObject{{"target", alice}, {"kind", "friend"}} << "self_request";
        QTest::addRow("request to nobody") << qint64(alice) << "social_request" << QJsonObject{{"target", 999}, {"kind", "friend"}} << "unknown_account";
        QTest::addRow("request of a strange kind") << qint64(alice) << "social_request" << QJsonObject{{"target", bob}, {"kind", "hug"}} << "invalid_field";
        // "2" would be bob's id if it were converted. A target must be a JSON number, while the
        // ids for social_reply and notices_ack must be strings.
        QTest::addRow("target of a text") << qint64(alice) << "social_request" << QJsonObject{{"target", "2"}, {"kind", "text"}} << "invalid_field";
        // Nora's account exists, but a text request also needs the target to be in the room.
        QTest::addRow("request to someone elsewhere") << qint64(alice) << "social_request" << QJsonObject{{"target", nobody_joined}, {"kind", "text"}} << "not_in_room";
        QTest::addRow("reply to nothing") << qint64(bob) << "social_reply" << QJsonObject{{"id", "999"}, {"accept", true}} << "unknown_request";
        // The id must be a number through and through: a string that merely starts with one is
        // invalid_field, while the well-formed "999" above gets as far as the lookup.
        QTest::addRow("reply id not a number") << qint64(bob) << "social_reply" << QJsonObject{{"id", "1 OR 1=1"}, {"accept", true}} << "invalid_field";
        // Empty text means fetching without sending, so the absent nonce is no error and the call
        // gets as far as looking for the channel.
        QTest::addRow("text to no channel") << qint64(alice) << "text_exchange" << QJsonObject{{"channel", "x"}, {"text", ""}, {"after", 0}} << "not_in_channel";
        // One character over the 500 that text_limits() sends successfully. The channel does not
        // exist either, so this row and the next also fix the order: fields are checked before the
        // channel.
        QTest::addRow("text too long") << qint64(alice) << "text_exchange" << QJsonObject{{"channel", "x"}, {"text", QString(501, 'a')}, {"after", 0}, {"nonce", "n"}} << "invalid_field";
        QTest::addRow("text without nonce") << qint64(alice) << "text_exchange" << QJsonObject{{"channel", "x"}, {"text", "merhaba"}, {"after", 0}} << "missing_field";
        QTest::addRow("end no channel") << qint64(alice) << "channel_end" << QJsonObject{{"channel", "x"}} << "not_in_channel";
        QTest::addRow("notice ids of numbers") << qint64(alice) << "notices_ack" << QJsonObject{{"ids", QJsonArray{1}}} << "invalid_field";
        QTest::addRow("notice ids of a text") << qint64(alice) << "notices_ack" << QJsonObject{{"ids", "1"}} << "invalid_field";
        QTest::addRow("remove a stranger") << qint64(alice) << "friend_remove" << QJsonObject{{"target", bob}} << "not_friends";
        QTest::addRow("block oneself") << qint64(alice) << "block" << QJsonObject{{"target", alice}} << "self_request";
        QTest::addRow("report nobody") << qint64(alice) << "report" << QJsonObject{{"target", 999}, {"reason", "x"}} << "unknown_account";
        QTest::addRow("report reason too long") << qint64(alice) << "report" << QJsonObject{{"target", bob}, {"reason", QString(501, 'x')}} << "invalid_field";
    }
    // Alice and bob join first and alice polls, so that a row fails for the reason it names and
    // not for want of a room.
    void bad_input() {
        QFETCH(qint64, who);
        QFETCH(QString, action);
        QFETCH(QJsonObject, body);
        QFETCH(QString, error);
        QVERIFY(join(alice).value("ok").toBool());
        QVERIFY(join(bob).value("ok").toBool());
        poll(alice);
        // Taken after the joins, so the comparison at the end covers the tested call alone.
        const qint64 before = social_rows();
        const QJsonObject a = call(action, who, body);
        // The default of true makes an answer without an ok field fail the check. With the usual
        // default of false it would pass as a refusal.
        QCOMPARE(a.value("ok").toBool(true), false);
        QCOMPARE(a.value("error").toString(), error);
        QCOMPARE(social_rows(), before);
    }

    void two_learners_meet_and_talk() {
        QCOMPARE(join(alice, 2), (QJsonObject{{"ok", true}, {"room", 2}, {"cohort", "adult"}, {"chapter", 1}}));
        QVERIFY(join(bob, 2).value("ok").toBool());
        QCOMPARE(peers(bob), QList<qint64>{}); // alice has not told her place yet
        const QJsonObject seen = poll(alice, 320, 450);
        // Bob is visible already because the check above polled for him, and that poll told his
        // place.
        QCOMPARE(ids(seen.value("peers").toArray()), QList<qint64>{bob});
        const QJsonObject peer = poll(bob).value("peers").toArray().at(0).toObject();
        // Whole objects are compared here and below, so an extra field in the answer fails the
        // case just as a missing one does.
        QCOMPARE(peer, (QJsonObject{{"uid", alice}, {"username", "alice"}, {"x", 320}, {"y", 450}, {"fx", 0}, {"fy", 1}, {"avatar", 0}}));
        QCOMPARE(peers(alice), QList<qint64>{bob});

        // A friend request, answered by the right learner only.
        const QJsonObject asked = call("social_request", alice, {{"target", bob}, {"kind", "friend"}});
        QCOMPARE(asked.value("already_friends").toBool(true), false);
        const QString request = QString::number(asked.value("id").toInteger());
        // Asking again while the request is open gives back the same id instead of a second
        // request.
        QCOMPARE(call("social_request", alice, {{"target", bob}, {"kind", "friend"}}).value("id"), asked.value("id"));
        QCOMPARE(poll(bob).value("requests").toArray(), (QJsonArray{QJsonObject{{"id", asked.value("id")}, {"kind", "friend"}, {"username", "alice"}}}));
        // The sender cannot accept her own request. That bob's reply succeeds right after shows
        // the refused attempt left the request open.
        QCOMPARE(call("social_reply", alice, {{"id", request}, {"accept", true}}).value("error").toString(), QStringLiteral("not_your_request"));
        QCOMPARE(call("social_reply", bob, {{"id", request}, {"accept", true}}).value("ok").toBool(), true);
        QCOMPARE(poll(bob).value("requests").toArray().size(), 0);
        QCOMPARE(poll(bob).value("friends").toArray(), (QJsonArray{QJsonObject{{"uid", alice}, {"username", "alice"}, {"online", 1}}}));
        // The sender learns of the acceptance through a notice, which is gone from the poll once
        // notices_ack names it.
        const QJsonArray notices = poll(alice).value("notices").toArray();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).toObject().value("kind").toString(), QStringLiteral("friend_accepted"));
        QCOMPARE(notices.at(0).toObject().value("username").toString(), QStringLiteral("bob"));
        // Bob never asked, yet he is told they are friends already: the friendship counts from
        // both sides, whoever sent the request.
        QCOMPARE(call("social_request", bob, {{"target", alice}, {"kind", "friend"}}).value("already_friends").toBool(), true);
        QVERIFY(call("notices_ack", alice, {{"ids", QJsonArray{QString::number(notices.at(0).toObject().value("id").toInteger())}}}).value("ok").toBool());
        QCOMPARE(poll(alice).value("notices").toArray().size(), 0);

        // A channel opens only once the target accepts; one of a kind per pair.
        const QJsonObject text_request = call("social_request", bob, {{"target", alice}, {"kind", "text"}});
        QCOMPARE(poll(bob).value("channels").toArray().size(), 0);
        QCOMPARE(call("social_reply", alice, {{"id", QString::number(text_request.value("id").toInteger())}, {"accept", true}}).value("ok").toBool(), true);
        const QJsonArray channels = poll(alice).value("channels").toArray();
        QCOMPARE(channels.size(), 1);
        QCOMPARE(channels.at(0).toObject().value("kind").toString(), QStringLiteral("text"));
        QCOMPARE(channels.at(0).toObject().value("peer").toInteger(), qint64(bob));
        const QString channel = channels.at(0).toObject().value("id").toString();
        // The same channel seen from the other end: peer is the one who is not polling.
        QCOMPARE(ids(poll(bob).value("channels").toArray(), "peer"), QList<qint64>{alice});
        // Bob sent the request that opened this channel and now alice asks, so the limit holds for
        // the pair and not for one direction.
        QCOMPARE(call("social_request", alice, {{"target", bob}, {"kind", "text"}}).value("error").toString(), QStringLiteral("channel_open"));

        // Text both ways, rising ids, a repeated nonce stored once, fetching after an id.
        QCOMPARE(send(alice, channel, "Merhaba!", "same").value("status").toString(), QStringLiteral("sent"));
        QCOMPARE(send(alice, channel, "Merhaba!", "same").value("messages").toArray().size(), 1);
        const QJsonArray both = send(bob, channel, "Nasılsın?").value("messages").toArray();
        QCOMPARE(both, (QJsonArray{QJsonObject{{"id", 1}, {"sender", alice}, {"text", "Merhaba!"}},
                                   QJsonObject{{"id", 2}, {"sender", bob}, {"text", "Nasılsın?"}}}));
        QCOMPARE(call("text_exchange", alice, {{"channel", channel}, {"text", ""}, {"after", 1}}).value("messages").toArray(),
                 QJsonArray{both.at(1)});
        // A third learner who knows the channel id gets the same error as for a channel that does
        // not exist.
        QCOMPARE(call("text_exchange", nobody_joined, {{"channel", channel}, {"text", ""}, {"after", 0}}).value("error").toString(),
                 QStringLiteral("not_in_channel"));

        // channel_end closes it for both; no more text goes in.
        QVERIFY(call("channel_end", bob, {{"channel", channel}}).value("ok").toBool());
        QCOMPARE(poll(alice).value("channels").toArray().size(), 0);
        // A former member is told channel_closed, unlike an outsider, who gets not_in_channel.
        QCOMPARE(send(alice, channel, "Hâlâ orada mısın?").value("error").toString(), QStringLiteral("channel_closed"));
        // A retry of a send stored before the end (its answer lost) is still the success it was.
        const QJsonObject retried = send(alice, channel, "Merhaba!", "same");
        // This holds only if the nonce is looked up before the closed channel is refused. In the
        // other order a client whose answer got lost would report a stored message as failed.
        QCOMPARE(retried.value("status").toString(), QStringLiteral("sent"));
        QCOMPARE(retried.value("messages").toArray(), both);
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM messages").toInt(), 2);

        // friend_remove ends the friendship both ways.
        QVERIFY(call("friend_remove", bob, {{"target", alice}, {"reason", "x"}}).value("ok").toBool());
        QCOMPARE(poll(alice).value("friends").toArray().size(), 0);
        QCOMPARE(poll(bob).value("friends").toArray().size(), 0);
    }

    void text_limits() {
        join(alice);
        join(bob);
        const QString channel = accepted(alice, bob, "text");
        QVERIFY2(!channel.isEmpty() && !channel.startsWith("refused"), qPrintable(channel));
        // The five sends fall at second 0.9. A limit kept in whole seconds would take second 5.0
        // for five seconds later, although just 4.1 s have passed, so the steps below tell the two
        // apart.
        ms_ = 900; // late in a second: the next whole seconds come soon
        for (int i = 0; i < 5; ++i) QVERIFY(send(alice, channel, QString::number(i)).value("ok").toBool());
        QCOMPARE(send(alice, channel, "six").value("error").toString(), QStringLiteral("rate_limited"));
        QVERIFY(send(bob, channel, "bob is not limited by alice").value("ok").toBool());
        now_ += 4;
        ms_ = 950;
        // The character takes two bytes in UTF-8, so the text is 500 characters but 1000 bytes. It
        // is accepted further down, which shows that the limit counts characters.
        QCOMPARE(send(alice, channel, QString(500, QChar(0x15F))).value("ok").toBool(), false); // still within 5 s
        now_ += 1;
        ms_ = 0;
        QCOMPARE(send(alice, channel, QString(500, QChar(0x15F))).value("ok").toBool(), false); // 4.1 s
        ms_ = 900;
        // Second 5.9 is exactly 5.0 s after the first five sends, and they no longer count.
        QVERIFY(send(alice, channel, QString(500, QChar(0x15F))).value("ok").toBool());
        // The answer is the newest 60 messages, ids rising.
        for (int i = 0; i < 60; ++i, now_ += 1) QVERIFY(send(i % 2 ? alice : bob, channel, QStringLiteral("m%1").arg(i)).value("ok").toBool());
        const QJsonArray window = call("text_exchange", alice, {{"channel", channel}, {"after", 0}}).value("messages").toArray();
        QCOMPARE(window.size(), 60);
        // Alice's five messages are 1 to 5, bob's is 6 and the long one 7; refused sends use up no
        // id. So m0 is 8 and m59 is 67, and the newest 60 start at 8.
        QCOMPARE(window.first().toObject().value("id").toInt(), 8);
        QCOMPARE(window.last().toObject().value("id").toInt(), 67);
        QCOMPARE(window.last().toObject().value("text").toString(), QStringLiteral("m59"));
        // A report keeps the same newest 60.
        const QJsonObject reported = call("report", bob, {{"target", alice}});
        QVERIFY2(reported.value("ok").toBool(), qPrintable(QJsonDocument(reported).toJson()));
        const QString listed = handlers::list_reports(*db_);
        // One heading line and 60 message lines. The line break in the patterns below ties each id
        // to the start of a line, so that 8 is not found inside 18.
        QCOMPARE(listed.count('\n'), 61);
        QVERIFY2(listed.contains("\n  8 ") && listed.contains("\n  67 alice: m59\n") && !listed.contains("\n  7 "), qPrintable(listed));
    }

    // Talks ended and begun again within one second: a report keeps the newest one's messages.
    void report_of_the_newest_channel() {
        join(alice);
        join(bob);
        // now_ stands still while ms_ moves 100 a round, so a time in now_'s seconds is the same
        // for all eight talks and cannot tell which is newest. The senders alternate, four
        // messages each, which stays below the limit of five.
        for (int i = 0; i < 8; ++i, ms_ += 100) {
            const QString channel = accepted(alice, bob, "text");
            QVERIFY(send(i % 2 ? alice : bob, channel, QStringLiteral("talk %1").arg(i)).value("ok").toBool());
            QVERIFY(call("channel_end", alice, {{"channel", channel}}).value("ok").toBool());
            QVERIFY(call("report", alice, {{"target", bob}}).value("ok").toBool());
            // The listing grows by one report a round with the latest at the end, so its last line
            // must come from the talk just ended.
            QVERIFY2(handlers::list_reports(*db_).endsWith(QStringLiteral(": talk %1\n").arg(i)), qPrintable(handlers::list_reports(*db_)));
        }
    }

    void many_requests_stay_one() {
        join(alice);
        join(bob);
        poll(alice);
        for (int i = 0; i < 300; ++i) QVERIFY(call("social_request", alice, {{"target", bob}, {"kind", "voice"}}).value("ok").toBool());
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM social_requests").toInt(), 1);

        // A request lives a minute: then it is neither listed nor accepted, and asking again is a new one.
        for (const char *kind : {"voice", "friend"}) {
            // For voice this returns the request left open by the loop above, as the clock has not
            // moved since. For friend it makes the first one.
            const qint64 first = call("social_request", alice, {{"target", bob}, {"kind", kind}}).value("id").toInteger();
            now_ += 59;
            // Alice polls before bob's list is read, so that what changes between the checks at 59
            // and 60 seconds is the age of the request and not her presence.
            poll(alice);
            QCOMPARE(ids(poll(bob).value("requests").toArray(), "id"), QList<qint64>{first});
            now_ += 1;
            poll(alice);
            QCOMPARE(poll(bob).value("requests").toArray().size(), 0);
            // An expired request gets the same answer as one that never existed.
            QCOMPARE(call("social_reply", bob, {{"id", QString::number(first)}, {"accept", true}}).value("error").toString(),
                     QStringLiteral("unknown_request"));
            const qint64 again = call("social_request", alice, {{"target", bob}, {"kind", kind}}).value("id").toInteger();
            // A higher id shows that asking again made a new request and did not revive the old
            // one.
            QVERIFY(again > first);
            QCOMPARE(ids(poll(bob).value("requests").toArray(), "id"), QList<qint64>{again});
            QVERIFY(call("social_reply", bob, {{"id", QString::number(again)}, {"accept", true}}).value("ok").toBool());
        }
        QCOMPARE(poll(bob).value("channels").toArray().size(), 1);
        QCOMPARE(poll(bob).value("friends").toArray().size(), 1);
    }

    void cohorts() {
        // The service's own age decides: a young learner asking for an adult room gets a youth room.
        QCOMPARE(join(cem, 1, false).value("cohort").toString(), QStringLiteral("youth"));
        QVERIFY(join(deniz, 1, true).value("ok").toBool());
        QCOMPARE(join(alice, 1, false).value("cohort").toString(), QStringLiteral("adult"));
        // The two directions differ: a young learner who asks for an adult room is moved to the
        // youth one, while an adult without approval who asks for a youth room is refused.
        const QJsonObject refused = join(bob, 1, true);
        QCOMPARE(refused.value("error").toString(), QStringLiteral("room_forbidden"));
        QVERIFY(!refused.value("message").toString().isEmpty());
        QCOMPARE(refused.value("alternatives").toArray().size(), 4);
        // The one player is alice. Cem and deniz are in the youth room 1 and are not counted, so
        // the alternatives describe the adult rooms bob may enter.
        QCOMPARE(refused.value("alternatives").toArray().at(0).toObject(), (QJsonObject{{"room", 1}, {"players", 1}, {"capacity", 30}}));
        QCOMPARE(join(teo, 1, true).value("cohort").toString(), QStringLiteral("youth"));
        // Cem can see just those who have told their place, so the others poll before his list is
        // read.
        poll(alice);
        poll(teo);
        poll(deniz);
        QCOMPARE(peers(cem), (QList<qint64>{deniz, teo}));
        QCOMPARE(peers(alice), QList<qint64>{});
        // The answer is the same as for an id that does not exist, in both directions, so it does
        // not give away that the account is there.
        QCOMPARE(call("social_request", alice, {{"target", cem}, {"kind", "friend"}}).value("error").toString(), QStringLiteral("unknown_account"));
        QCOMPARE(call("social_request", cem, {{"target", alice}, {"kind", "text"}}).value("error").toString(), QStringLiteral("unknown_account"));

        // A teacher whose approval ends disappears from a young learner's room, requests and channels.
        const QString channel = accepted(teo, cem, "text");
        QVERIFY2(!channel.isEmpty() && !channel.startsWith("refused"), qPrintable(channel));
        QVERIFY(call("social_request", teo, {{"target", cem}, {"kind", "friend"}}).value("ok").toBool());
        // Accepting gives cem a friend and a notice. With the text channel, his lists have
        // something to lose when the approval ends.
        QVERIFY(accepted(cem, teo, "friend").isEmpty());
        QCOMPARE(poll(cem).value("notices").toArray().size(), 1);
        QVERIFY(handlers::set_teacher(*db_, "teo", false));
        // One poll by cem is enough to show the change. Teo has not left the room himself.
        const QJsonObject seen = poll(cem);
        QCOMPARE(ids(seen.value("peers").toArray()), QList<qint64>{deniz});
        for (const char *list : {"requests", "channels", "friends", "notices"}) QVERIFY2(seen.value(list).toArray().isEmpty(), list);
        QCOMPARE(send(cem, channel, "merhaba").value("error").toString(), QStringLiteral("channel_closed"));
    }

    void full_rooms_and_silent_learners() {
        settings s;
        s.room_capacity = 2;
        // Replaces the store init() has just made, as the capacity must be set before anyone
        // joins.
        reset(s);
        join(alice);
        join(bob);
        poll(alice);
        poll(bob);
        const QJsonObject full = join(teo);
        QCOMPARE(full.value("error").toString(), QStringLiteral("room_full"));
        QVERIFY(!full.value("message").toString().isEmpty());
        // The full room is left out of the alternatives; cohorts() gets all four because there
        // room 1 still has space.
        QCOMPARE(ids(full.value("alternatives").toArray(), "room"), (QList<qint64>{2, 3, 4}));
        QCOMPARE(full.value("alternatives").toArray().at(0).toObject(), (QJsonObject{{"room", 2}, {"players", 0}, {"capacity", 2}}));
        QVERIFY(join(alice).value("ok").toBool()); // joining one's own room again is no overflow
        // Room 1 of another chapter, and the youth room 1, are rooms of their own.
        QVERIFY(join(teo, 1, false, 2).value("ok").toBool());
        QVERIFY(join(cem, 1, false, 1).value("ok").toBool());
        poll(teo);
        poll(cem);
        QCOMPARE(peers(alice), QList<qint64>{bob});
        QCOMPARE(peers(teo), QList<qint64>{});
        QVERIFY(call("room_leave", teo, {{"leave", true}}).value("ok").toBool());
        // This polls for alice, not for bob. Bob's last poll was above at the same now_, so his
        // silence is counted from here.
        const QString channel = accepted(alice, bob, "text");
        QVERIFY2(!channel.isEmpty() && !channel.startsWith("refused"), qPrintable(channel));

        // Bob stops polling: within 10 s he is gone from alice's room, and his place is free.
        now_ += 9;
        QCOMPARE(peers(alice), QList<qint64>{bob});
        // Ten seconds of silence is the limit: at 9 he is still listed, at 10 he is not.
        now_ += 1;
        QCOMPARE(peers(alice), QList<qint64>{});
        // With room for two, teo gets in only because a silent learner no longer counts towards
        // the capacity.
        QVERIFY(join(teo).value("ok").toBool());
        // A while later he has left for good: his channel ends.
        QCOMPARE(poll(alice).value("channels").toArray().size(), 1);
        // Bob has now been silent for 130 s. The check above shows that his channel outlived the
        // first 10 s, so a short break in his connection does not end a talk.
        now_ += 120;
        poll(alice);
        QCOMPARE(poll(alice).value("channels").toArray().size(), 0);
        QCOMPARE(poll(bob).value("error").toString(), QStringLiteral("not_in_room"));
    }

    void leaving_and_moving_close_channels() {
        join(alice);
        join(bob);
        const QString text = accepted(alice, bob, "text");
        const QString voice = accepted(bob, alice, "voice");
        QCOMPARE(poll(alice).value("channels").toArray().size(), 2);
        // Joining another room ends both channels at once: alice does not poll in room 3 before
        // bob's lists are checked.
        QVERIFY(join(alice, 3).value("ok").toBool());
        QCOMPARE(poll(bob).value("channels").toArray().size(), 0);
        QCOMPARE(poll(bob).value("peers").toArray().size(), 0);
        QVERIFY(join(bob, 3).value("ok").toBool());
        // The earlier text channel is closed, so the pair may open a new one. Were it still open,
        // this would be refused with channel_open.
        QVERIFY(!accepted(alice, bob, "text").startsWith("refused"));
        QVERIFY(call("room_leave", bob, {{"leave", true}}).value("ok").toBool());
        QCOMPARE(poll(alice).value("channels").toArray().size(), 0);
        QCOMPARE(poll(bob).value("error").toString(), QStringLiteral("not_in_room"));
        // Alice is still in the room, but the target is not, and a text request needs both.
        QCOMPARE(call("social_request", alice, {{"target", bob}, {"kind", "text"}}).value("error").toString(), QStringLiteral("not_in_room"));
        Q_UNUSED(text);
        Q_UNUSED(voice);
    }

    // Every list of one answer at once, each in its own order, with what must be left out beside it.
    void lists_of_one_poll() {
        // All three poll first, so that the single poll below finds them present and can fill
        // peers and the online flags.
        for (qint64 who : {alice, bob, teo}) {
            join(who);
            poll(who);
        }
        // Written straight into the tables to choose ids and times freely. The rows go in out of
        // order, so a list that merely followed insertion would fail.
        const QList<std::pair<const char *, QVariantList>> rows = {
            {"INSERT INTO friends (account_id, friend_id, since) VALUES (?, ?, 0)", {alice, teo}},
            {"INSERT INTO friends (account_id, friend_id, since) VALUES (?, ?, 0)", {alice, nobody_joined}},
            {"INSERT INTO friends (account_id, friend_id, since) VALUES (?, ?, 0)", {alice, bob}},
            {"INSERT INTO friends (account_id, friend_id, since) VALUES (?, ?, 0)", {bob, teo}},
            {"INSERT INTO social_requests (id, sender, target, kind, created_at) VALUES (7, ?, ?, 'friend', ?)",
             {teo, alice, now_}},
            {"INSERT INTO social_requests (id, sender, target, kind, created_at) VALUES (3, ?, ?, 'text', ?)",
             {bob, alice, now_}},
            {"INSERT INTO social_requests (id, sender, target, kind, created_at) VALUES (5, ?, ?, 'text', ?)",
             {alice, bob, now_}},
            {"INSERT INTO notices (id, account_id, kind, other_id, created_at, read_at) VALUES (2, ?, "
             "'friend_accepted', ?, 0, 0)",
             {alice, bob}},
            {"INSERT INTO notices (id, account_id, kind, other_id, created_at, read_at) VALUES (1, ?, "
             "'friend_accepted', ?, 0, 0)",
             {alice, teo}},
            {"INSERT INTO notices (id, account_id, kind, other_id, created_at, read_at) VALUES (3, ?, "
             "'friend_accepted', ?, 0, 9)",
             {alice, bob}},
            {"INSERT INTO channels (id, kind, a, b, opened_at) VALUES ('a1', 'voice', ?, ?, 200)",
             {alice, bob}},
            {"INSERT INTO channels (id, kind, a, b, opened_at) VALUES ('z9', 'text', ?, ?, 100)",
             {teo, alice}},
            {"INSERT INTO channels (id, kind, a, b, opened_at, closed_at) VALUES ('c0', 'text', ?, ?, 50, "
             "60)",
             {alice, bob}},
            {"INSERT INTO channels (id, kind, a, b, opened_at) VALUES ('d0', 'text', ?, ?, 10)", {bob, teo}},
        };
        for (const auto &[sql, values] : rows)
            QVERIFY2(db_->exec(sql, values), qPrintable(db_->last_error()));
        const QJsonObject seen = poll(alice);
        // Ordered by id, 3 before 7, though 7 was inserted first. Request 5 is missing because
        // alice sent it herself.
        QCOMPARE(seen.value("requests").toArray(),
                 (QJsonArray{QJsonObject{{"id", 3}, {"kind", "text"}, {"username", "bob"}},
                             QJsonObject{{"id", 7}, {"kind", "friend"}, {"username", "teo"}}}));
        // Ordered by id again. Notice 3 is left out because its read_at is set.
        QCOMPARE(seen.value("notices").toArray(),
                 (QJsonArray{QJsonObject{{"id", 1}, {"kind", "friend_accepted"}, {"username", "teo"}},
                             QJsonObject{{"id", 2}, {"kind", "friend_accepted"}, {"username", "bob"}}}));
        // Ordered by opened_at, 100 before 200, which is the reverse of the order by id. Alice is
        // b in z9 and a in a1, so peer must pick the other side. The closed c0 and the channel of
        // bob and teo stay out.
        QCOMPARE(seen.value("channels").toArray(),
                 (QJsonArray{QJsonObject{{"id", "z9"}, {"kind", "text"}, {"peer", teo}},
                             QJsonObject{{"id", "a1"}, {"kind", "voice"}, {"peer", bob}}}));
        // Ordered by username: by id, teo (5) would come before nora (6). Nora has joined no room,
        // so she is listed with online 0.
        QCOMPARE(seen.value("friends").toArray(),
                 (QJsonArray{QJsonObject{{"uid", bob}, {"username", "bob"}, {"online", 1}},
                             QJsonObject{{"uid", nobody_joined}, {"username", "nora"}, {"online", 0}},
                             QJsonObject{{"uid", teo}, {"username", "teo"}, {"online", 1}}}));
        QCOMPARE(ids(seen.value("peers").toArray()), (QList<qint64>{bob, teo}));
    }

    void block_and_report() {
        join(alice);
        join(bob);
        poll(alice);
        // Someone only seen in the room, and a report without a reason, are reported all the same.
        QVERIFY(call("report", bob, {{"target", alice}}).value("ok").toBool());
        // The pattern covers the whole listing: an empty reason leaves just the space after the
        // colon, and with no channel between the two there are no message lines.
        QVERIFY(handlers::list_reports(*db_).contains(QRegularExpression("^report 1 at [-0-9T:Z]+: bob about alice: \n$")));
        QVERIFY(accepted(alice, bob, "friend").isEmpty());
        const QString channel = accepted(alice, bob, "text");
        QVERIFY(send(bob, channel, "kaba bir söz").value("ok").toBool());
        QVERIFY(send(alice, channel, "lütfen").value("ok").toBool());
        // Holds a real line feed and carriage return, then a typed backslash followed by n, so
        // that the escaping below has to keep the two apart.
        QVERIFY(send(bob, channel, "a\nreport 9 at 2020-01-01T00:00:00Z: x about y: z\r\\n").value("ok").toBool());
        // Left unanswered, so that blocking has an open request to remove besides the friendship,
        // the channel and the notice.
        QVERIFY(call("social_request", bob, {{"target", alice}, {"kind", "voice"}}).value("ok").toBool());

        QVERIFY(call("report", alice, {{"target", bob}, {"reason", "Review requested by a player."}}).value("ok").toBool());
        const QString listed = handlers::list_reports(*db_);
        QVERIFY2(listed.contains("alice about bob: Review requested by a player."), qPrintable(listed));
        QVERIFY2(listed.contains("1 bob: kaba bir söz") && listed.contains("2 alice: lütfen"), qPrintable(listed));
        // What a learner typed stays on its own line: a line break cannot forge a record.
        QCOMPARE(listed.count('\n'), 5);
        // The line feed is shown as \n and the typed backslash is doubled, so the typed \n comes
        // out as \\n and cannot be taken for a line break.
        QVERIFY2(listed.contains("  3 bob: a\\nreport 9 at 2020-01-01T00:00:00Z: x about y: z\\r\\\\n\n"), qPrintable(listed));

        QVERIFY(call("block", alice, {{"target", bob}, {"reason", "x"}}).value("ok").toBool());
        // Both sides are checked: the block is alice's, yet bob's lists must lose her as well.
        for (qint64 who : {alice, bob}) {
            const QJsonObject seen = poll(who);
            QCOMPARE(seen.value("peers").toArray().size(), 0);
            QCOMPARE(seen.value("requests").toArray().size(), 0);
            QCOMPARE(seen.value("channels").toArray().size(), 0);
            QCOMPARE(seen.value("friends").toArray().size(), 0);
            QCOMPARE(seen.value("notices").toArray().size(), 0); // alice's "bob accepted" names bob
        }
        for (const char *kind : {"friend", "text", "voice"}) {
            // Neither may ask the other: the one who set the block is refused in the same way as
            // the one it is against.
            QCOMPARE(call("social_request", bob, {{"target", alice}, {"kind", kind}}).value("error").toString(), QStringLiteral("blocked"));
            QCOMPARE(call("social_request", alice, {{"target", bob}, {"kind", kind}}).value("error").toString(), QStringLiteral("blocked"));
        }
        QCOMPARE(send(bob, channel, "again").value("error").toString(), QStringLiteral("channel_closed"));
        // The report keeps what was said, even after the channel is gone.
        QVERIFY(handlers::list_reports(*db_).contains("kaba bir söz"));
    }
};

// Runs the cases under QCoreApplication, so no display is needed. The moc file is included after
// it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(test_social)
#include "test_social.moc"
