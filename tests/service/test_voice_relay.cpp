// The voice relay called directly, on SQLite in a temporary folder: frames both ways in order,
// after, seq, the floor, the ten-second window, ending and refusals.
#include "tests/service/handler_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>

using namespace service;

namespace {
// These values have to match the ids the accounts table hands out, so initTestCase creates the
// three accounts in this same order.
enum : qint64 { alice = 1, bob, cem };

// A frame of n samples at a constant value (full scale 32768).
QString frame(int samples, qint16 value) {
    // The sign alternates from sample to sample, so the RMS equals value / 32768 with no constant
    // offset: 3000 gives about 0.09. Two bytes a sample at 8000 samples a second make 2400 samples
    // 4800 bytes, or 0.3 s.
    QByteArray bytes(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(i % 2 ? value : qint16(-value), bytes.data() + 2 * i);
    return QString::fromLatin1(bytes.toBase64());
}
// At 4800 bytes this is the longest frame the relay takes; the refusals show 4802 bytes being
// turned away.
const QString LOUD = frame(2400, 3000); // 0.3 s at RMS 0.09
const QString QUIET = frame(1600, 100); // 0.2 s at RMS 0.003
} // namespace

// Each test drives the relay through exchange(), which both sends audio and fetches the other
// side's frames, then checks the answer and the row count in voice_frames. Time moves only when a
// test adds to now_ms_, so ages and floor times are exact. init() gives every test, and every data
// row, a new store and a new voice channel, while the clock runs on from one test to the next.
class test_voice_relay : public handler_test {
    Q_OBJECT

    qint64 now_ms_ = 1800000000000;
    // The channel exchange() talks on. init() fills it, and a test that opens another channel has
    // to replace it.
    QString channel_;
    QHash<qint64, qint64> seq_;

    QJsonObject call(const QString &action, qint64 who, const QJsonObject &body = {}) {
        return h_->course(action, who, body);
    }
    // A seq of 0 means "take this caller's next number", starting at 1 after seq_ is cleared. An
    // explicit seq leaves seq_ alone, so a test that mixes both styles must keep the numbers
    // rising itself.
    QJsonObject exchange(qint64 who, const QString &audio, qint64 after = 0, bool turn_taking = true,
                         qint64 seq = 0) {
        if (seq == 0) seq = ++seq_[who];
        return call("voice_exchange", who,
                    {{"channel", channel_},
                     {"audio", audio},
                     {"seq", seq},
                     {"after", after},
                     {"turn_taking", turn_taking}});
    }
    // Keeps the order of the answer. A refusal has no frames and also gives an empty list, so an
    // empty result alone does not prove that the exchange was accepted.
    static QList<qint64> frame_ids(const QJsonObject &answer) {
        QList<qint64> out;
        for (const QJsonValue &v : answer.value("frames").toArray())
            out.append(v.toObject().value("id").toInteger());
        return out;
    }
    // Counts the rows of all channels and both speakers, including frames that an answer would
    // leave out.
    qint64 stored() { return db_->scalar("SELECT COUNT(*) FROM voice_frames").toLongLong(); }

  private slots:
    void initTestCase() {
        QString error;
        auto db = open_template(&error);
        // A migrate() result below 3 fails the whole run here, before any test depends on the
        // tables.
        QVERIFY2(db && db->migrate(&error) >= 3, qPrintable(error));
        for (const char *name : {"alice", "bob", "cem"}) {
            const qint64 id = handlers::make_account(*db, name, "a-password", now_ms_ / 1000)
                                  .value("user")
                                  .toObject()
                                  .value("id")
                                  .toInteger();
            // With the clock at January 2027 this birth date makes every account 37 years old.
            QVERIFY(db->exec("UPDATE accounts SET birth_date = '1990-01-01' WHERE id = ?", {id}));
        }
    }
    // alice and bob in room 1 with a voice channel that bob accepted; cem in the room too.
    void init() {
        // The seconds clock and the millisecond clock both read now_ms_, so one addition in a test
        // moves them together.
        reset_store({}, [this] { return now_ms_ / 1000; });
        h_->clock_ms = [this] { return now_ms_; };
        seq_.clear();
        for (qint64 who : {alice, bob, cem}) {
            QVERIFY(call("room_join", who, {{"room", 1}}).value("ok").toBool());
            QVERIFY(call("presence", who, {{"x", 100}, {"y", 100}}).value("ok").toBool());
        }
        const QJsonObject asked = call("social_request", alice, {{"target", bob}, {"kind", "voice"}});
        // The request id arrives as a number but goes back as text.
        QVERIFY(call("social_reply", bob,
                     {{"id", QString::number(asked.value("id").toInteger())}, {"accept", true}})
                    .value("ok")
                    .toBool());
        const QJsonArray channels =
            call("presence", alice, {{"x", 100}, {"y", 100}}).value("channels").toArray();
        // Exactly one channel must be listed, or channels.at(0) below could pick the wrong one.
        QCOMPARE(channels.size(), 1);
        channel_ = channels.at(0).toObject().value("id").toString();
    }

    void refusals_data() {
        QTest::addColumn<qint64>("who");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("error");
        // Qt Test builds the rows before init() runs for them, so the real channel id is not known
        // yet. "CHANNEL" is a marker that refusals() swaps for channel_.
        const QJsonObject base{
            {"channel", "CHANNEL"}, {"audio", ""}, {"seq", 1}, {"after", 0}, {"turn_taking", true}};
        // Works on a copy of base, so each row differs from a valid body in a single field.
        auto with = [&](const char *key, const QJsonValue &v) {
            QJsonObject o = base;
            o.insert(key, v);
            return o;
        };
        // Eight characters is a proper Base64 length, so only the alphabet can be at fault here;
        // the next row has a good alphabet and a bad length.
        QTest::addRow("not Base64") << qint64(alice) << with("audio", "AAAA$$$$") << "invalid_field";
        QTest::addRow("Base64 without padding")
            << qint64(alice) << with("audio", "AAAAAA") << "invalid_field";
        QTest::addRow("Base64 URL alphabet") << qint64(alice) << with("audio", "__8A") << "invalid_field";
        QTest::addRow("white space inside") << qint64(alice) << with("audio", "AAAA AAAA") << "invalid_field";
        QTest::addRow("letters beyond Latin-1")
            << qint64(alice) << with("audio", "AAAAĀAAA") << "invalid_field";
        QTest::addRow("audio of a number") << qint64(alice) << with("audio", 5) << "invalid_field";
        // "AAAA" is valid Base64 but decodes to three bytes, which is not a whole number of 16-bit
        // samples.
        QTest::addRow("three bytes") << qint64(alice) << with("audio", "AAAA") << "odd_frame";
        // This frame is both odd and over 4800 bytes; expecting odd_frame fixes that the parity
        // check answers first.
        QTest::addRow("4801 bytes") << qint64(alice)
                                    << with("audio", QString::fromLatin1(QByteArray(4801, 1).toBase64()))
                                    << "odd_frame";
        QTest::addRow("4802 bytes") << qint64(alice) << with("audio", frame(2401, 5)) << "frame_too_long";
        // A million bytes become 1333336 characters, and the text is refused as a field, not as a
        // frame that is too long.
        QTest::addRow("a megabyte") << qint64(alice) << with("audio", frame(500000, 5)) << "invalid_field";
        QTest::addRow("seq 0") << qint64(alice) << with("seq", 0) << "invalid_field";
        QTest::addRow("seq of a text") << qint64(alice) << with("seq", "1") << "invalid_field";
        // after and turn_taking are left out too, but they are optional: the text channel check in
        // refusals() omits them and gets past the field checks. Only seq is missed.
        QTest::addRow("no seq") << qint64(alice) << QJsonObject{{"channel", "CHANNEL"}, {"audio", ""}}
                                << "missing_field";
        QTest::addRow("after below 0") << qint64(alice) << with("after", -1) << "invalid_field";
        QTest::addRow("no channel") << qint64(alice) << with("channel", "nothing") << "not_in_channel";
        // cem shares the room but not the channel, and gets the same error as for a channel that
        // does not exist.
        QTest::addRow("someone else's channel") << qint64(cem) << base << "not_in_channel";
    }
    void refusals() {
        QFETCH(qint64, who);
        QFETCH(QJsonObject, body);
        QFETCH(QString, error);
        if (body.value("channel") == QLatin1String("CHANNEL")) body.insert("channel", channel_);
        // Stores one frame first, so the count of 1 below shows that the refusal neither added a
        // row nor removed one. alice's rows with seq 1 repeat this frame's number and must still
        // be refused, not accepted as retries.
        QVERIFY(exchange(alice, LOUD).value("ok").toBool());
        const QJsonObject a = call("voice_exchange", who, body);
        // The default of true makes an answer without an "ok" field fail the test.
        QCOMPARE(a.value("ok").toBool(true), false);
        QCOMPARE(a.value("error").toString(), error);
        QCOMPARE(stored(), 1);
        // A text channel is not a voice channel.
        if (QTest::currentDataTag() == QByteArray("no channel")) {
            const QJsonObject asked = call("social_request", alice, {{"target", bob}, {"kind", "text"}});
            QVERIFY(call("social_reply", bob,
                         {{"id", QString::number(asked.value("id").toInteger())}, {"accept", true}})
                        .value("ok")
                        .toBool());
            const QString text = db_->scalar("SELECT id FROM channels WHERE kind = 'text'").toString();
            QCOMPARE(call("voice_exchange", alice, {{"channel", text}, {"audio", ""}, {"seq", 1}})
                         .value("error")
                         .toString(),
                     QStringLiteral("not_in_channel"));
        }
    }

    void frames_go_across_in_order() {
        // alice talks three times; bob, listening, gets them in order with rising ids, never his own.
        QVERIFY(exchange(bob, "").value("frames").toArray().isEmpty());
        // Different levels and lengths give three distinct texts, so a swapped or repeated frame
        // would show in the comparison of data.
        QString sent[3] = {frame(1600, 1000), frame(1600, 2000), frame(800, 3000)};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject a = exchange(alice, sent[i]);
            QVERIFY(a.value("ok").toBool());
            QVERIFY(a.value("frames").toArray().isEmpty());
            now_ms_ += 200;
        }
        const QJsonObject got = exchange(bob, "");
        QCOMPARE(frame_ids(got), (QList<qint64>{1, 2, 3}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(got.value("frames").toArray().at(i).toObject().value("data").toString(), sent[i]);
        // after is exclusive: 2 returns only frame 3, and 3 returns nothing.
        QCOMPARE(frame_ids(exchange(bob, "", 2)), QList<qint64>{3});
        QCOMPARE(frame_ids(exchange(bob, "", 3)), QList<qint64>{});

        // bob answers once alice's audio has played out; ids go on rising across both sides.
        now_ms_ += 1000;
        // The clock is now 1600 ms past alice's first frame and her 0.5 s of audio is over, so bob
        // can speak under turn-taking. His frame takes id 4 because both sides share one sequence.
        QVERIFY(exchange(bob, frame(1600, 1500), 3).value("ok").toBool());
        QCOMPARE(frame_ids(exchange(alice, "", 0)), QList<qint64>{4});
        QCOMPARE(frame_ids(exchange(bob, "", 0)), (QList<qint64>{1, 2, 3}));

        // Ten seconds later a frame is neither answered nor kept.
        now_ms_ += 9500;
        // alice's frames are now 11.1, 10.9 and 10.7 s old and bob's is 9.5 s old, so only his is
        // inside the window. One more second makes it 10.5 s old.
        QCOMPARE(frame_ids(exchange(alice, "", 0)), QList<qint64>{4});
        QCOMPARE(frame_ids(exchange(bob, "", 0)), QList<qint64>{});
        now_ms_ += 1000;
        QCOMPARE(frame_ids(exchange(alice, "", 0)), QList<qint64>{});
        // Only empty exchanges were made since the frames grew old, so removal does not wait for
        // new audio.
        QCOMPARE(stored(), 0);
    }

    void a_listener_behind_gets_the_newest_that_fit() {
        // Thirty frames 300 ms apart span 9 s, so the oldest is still inside the ten-second window
        // when bob asks. Whatever is missing from his answer was cut by size, not by age.
        for (int i = 0; i < 30; ++i) {
            QVERIFY(exchange(alice, LOUD).value("ok").toBool());
            now_ms_ += 300;
        }
        const QJsonObject got = exchange(bob, "");
        const QList<qint64> ids = frame_ids(got);
        // 6400 characters a frame: ten fit, the newest ten, in order.
        QCOMPARE(ids, (QList<qint64>{21, 22, 23, 24, 25, 26, 27, 28, 29, 30}));
        QVERIFY(QJsonDocument(got).toJson(QJsonDocument::Compact).size() < 131072);
        // With after at 28 only two frames are left, well under the size limit, so both come back.
        QCOMPARE(frame_ids(exchange(bob, "", 28)), (QList<qint64>{29, 30}));
    }

    void seq_rules() {
        // Explicit numbers are used throughout this test, so seq_ plays no part in it.
        QVERIFY(exchange(alice, LOUD, 0, true, 5).value("ok").toBool());
        // The same seq again is a retry of an exchange already stored.
        QVERIFY(exchange(alice, LOUD, 0, true, 5).value("ok").toBool());
        QCOMPARE(stored(), 1);
        QCOMPARE(exchange(alice, LOUD, 0, true, 4).value("error").toString(),
                 QStringLiteral("seq_backwards"));
        // An empty exchange is held to the order as well; only a seq of 1, used further down, may
        // go back.
        QCOMPARE(exchange(alice, "", 0, true, 3).value("error").toString(), QStringLiteral("seq_backwards"));
        QCOMPARE(stored(), 1);
        // Empty exchanges move nothing; a new call on the channel starts at 1 again.
        QVERIFY(exchange(alice, "", 0, true, 9).value("ok").toBool());
        // The last audio had seq 5 and the empty exchange with 9 did not raise that mark, so 6 is
        // accepted. After the empty exchange with 1, audio with seq 2 is accepted although 6 came
        // before it. Stored are 5, 6 and 2: three rows.
        QVERIFY(exchange(alice, LOUD, 0, true, 6).value("ok").toBool());
        QVERIFY(exchange(alice, "", 0, true, 1).value("ok").toBool());
        QVERIFY(exchange(alice, LOUD, 0, true, 2).value("ok").toBool());
        QCOMPARE(stored(), 3);
        // bob's count is his own.
        now_ms_ += 5000;
        // Five seconds are enough for alice's 0.9 s of audio to end, so the floor is free for bob,
        // and few enough that her three frames are still kept. His seq of 1 stands although hers
        // went higher.
        QVERIFY(exchange(bob, LOUD, 0, true, 1).value("ok").toBool());
        QCOMPARE(stored(), 4);
    }

    void the_floor_goes_to_who_speaks_first() {
        // A turn_owner of 0 means that nobody holds the floor.
        QCOMPARE(exchange(bob, "").value("turn_owner").toInteger(), 0);
        QVERIFY(exchange(alice, QUIET).value("ok").toBool()); // too quiet to take the floor
        QCOMPARE(exchange(bob, "").value("turn_owner").toInteger(), 0);
        QVERIFY(exchange(alice, LOUD).value("ok").toBool());
        now_ms_ += 100;
        QJsonObject heard = exchange(bob, "");
        QCOMPARE(heard.value("turn_owner").toInteger(), qint64(alice));
        // Her 0.3 s less the 100 ms that passed. The 0.2 s of quiet audio sent before does not
        // lengthen the turn.
        QCOMPARE(heard.value("turn_remaining").toDouble(), 0.2);
        // alice goes on: the floor lasts until her queued audio has played.
        QVERIFY(exchange(alice, LOUD).value("ok").toBool());
        // A new frame is queued behind the rest of the old one: 0.2 s left plus 0.3 s makes 0.5 s.
        QCOMPARE(exchange(bob, "").value("turn_remaining").toDouble(), 0.5);
        QCOMPARE(exchange(alice, "").value("turn_owner").toInteger(), qint64(alice));

        // bob talking over her under turn-taking is not heard; in the headset mode he is.
        const qint64 before = stored();
        QCOMPARE(exchange(bob, LOUD).value("turn_owner").toInteger(), qint64(alice));
        // The answer names alice as owner and the count stays the same: bob's frame was dropped,
        // not stored for later.
        QCOMPARE(stored(), before);
        QVERIFY(exchange(bob, LOUD, 0, false).value("ok").toBool());
        QCOMPARE(stored(), before + 1);
        // A frame sent without turn-taking is stored but does not move the floor, which alice
        // still holds.
        QCOMPARE(exchange(bob, "").value("turn_owner").toInteger(), qint64(alice));

        // Once her audio has played the floor is free, and bob takes it.
        now_ms_ += 500;
        // Exactly the 0.5 s she had left has passed, so this also checks the boundary: at zero
        // remaining the floor is already free.
        QCOMPARE(exchange(bob, "").value("turn_owner").toInteger(), 0);
        QCOMPARE(exchange(bob, LOUD).value("turn_owner").toInteger(), qint64(bob));
        QCOMPARE(exchange(alice, "").value("turn_remaining").toDouble(), 0.3);
    }

    void an_ended_channel_takes_nothing() {
        QVERIFY(exchange(alice, LOUD).value("ok").toBool());
        QVERIFY(call("channel_end", bob, {{"channel", channel_}}).value("ok").toBool());
        // The frame is far younger than ten seconds, so it is gone because bob ended the channel.
        QCOMPARE(stored(), 0);
        QCOMPARE(exchange(alice, LOUD).value("error").toString(), QStringLiteral("channel_closed"));
        QCOMPARE(exchange(bob, "").value("error").toString(), QStringLiteral("channel_closed"));
        QCOMPARE(stored(), 0);

        // A block ends a new channel and its frames the same way.
        const QJsonObject asked = call("social_request", bob, {{"target", alice}, {"kind", "voice"}});
        QVERIFY(call("social_reply", alice,
                     {{"id", QString::number(asked.value("id").toInteger())}, {"accept", true}})
                    .value("ok")
                    .toBool());
        // The ended channel keeps its row, so closed_at = 0 is needed to pick the new one.
        channel_ = db_->scalar("SELECT id FROM channels WHERE kind = 'voice' AND closed_at = 0").toString();
        seq_.clear();
        // The clock has not moved since alice's loud frame, whose 0.3 s would still be running.
        // bob's frame is stored all the same, because the floor belongs to a channel and not to
        // the pair.
        QVERIFY(exchange(bob, LOUD).value("ok").toBool());
        QCOMPARE(stored(), 1);
        QVERIFY(call("block", alice, {{"target", bob}}).value("ok").toBool());
        QCOMPARE(stored(), 0);
        QCOMPARE(exchange(bob, LOUD).value("error").toString(), QStringLiteral("channel_closed"));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(test_voice_relay)
#include "test_voice_relay.moc"
