// The native Android audio bridge against a scripted Java side: start and its failures, reading,
// playing, and putting the device back as it was.
#include "platform/android_bridge.h"
#include "voice/android_voice.h"

#include <QTest>
#include <cstring>

namespace {

// A device on which everything works, in communication mode 0 with the speaker off.
std::shared_ptr<fake_android_bridge> device() {
    // Each key is an object or class name, "::" and a method, and each answer is what that call
    // gives back. A string answer stands for a Java object and becomes the prefix of later keys:
    // getSystemService answers "audio", so the mode is then asked for under "audio::getMode".
    // Renaming an answer means renaming the keys built on it.
    auto java = std::make_shared<fake_android_bridge>();
    auto &a = java->answers;
    a["org.qtproject.qt.android.QtNative::activity"] = "activity";
    a["activity::getSystemService"] = "audio";
    a["audio::getMode"] = 0;
    a["audio::isSpeakerphoneOn"] = false;
    a["android.media.AudioRecord::getMinBufferSize"] = 1280;
    a["android.media.AudioRecord::<init>"] = "recorder";
    // These states let start succeed. The failure rows further down replace one at a time, for
    // instance getState with 0 or getRecordingState with 1.
    a["recorder::getState"] = 1;
    a["recorder::getAudioSessionId"] = 42;
    a["recorder::getRecordingState"] = 3;
    a["android.media.AudioTrack::getMinBufferSize"] = 6000;
    a["android.media.AudioTrack::<init>"] = "player";
    a["player::getState"] = 1;
    a["java.nio.ByteOrder::nativeOrder"] = "native";
    a["java.nio.ByteBuffer::allocateDirect"] = "buffer";
    return java;
}

// Copies the values in the host's own byte order, which is the order the scripted ByteBuffer is
// asked for through nativeOrder.
QByteArray samples(std::initializer_list<qint16> values) {
    QByteArray out;
    for (qint16 v : values)
        out.append(reinterpret_cast<const char *>(&v), 2);
    return out;
}

// The arguments of the last call of a key.
QVariantList last_args(const fake_android_bridge &java, const QString &key) {
    // Searches backwards because start and stop both call setMode and setSpeakerphoneOn, and the
    // latest value is the one that counts. calls and arguments run in parallel, one entry per
    // call. A call that never happened gives an empty list, which fails any comparison with real
    // arguments.
    for (qsizetype i = java.calls.size() - 1; i >= 0; --i)
        if (java.calls[i] == key) return java.arguments[i];
    return {};
}

} // namespace

class test_android_voice : public QObject {
    Q_OBJECT
  private slots:
    void records_and_plays() {
        auto java = device();
        android_voice bridge(java);
        QVERIFY(bridge.start()); // with neither echo canceller nor noise suppressor
        QVERIFY(bridge.active());
        QCOMPARE(last_args(*java, "audio::setMode"), QVariantList{3});
        QCOMPARE(last_args(*java, "audio::setSpeakerphoneOn"), QVariantList{true});
        // The last argument is the buffer in bytes: 16000 bytes are 8000 samples of two bytes,
        // half a second at 16000 per second, although the device's minimum is only 1280.
        QCOMPARE(last_args(*java, "android.media.AudioRecord::<init>"),
                 (QVariantList{7, 16000, 16, 2, 16000}));
        // The play buffer follows the device instead: 12000 is twice the minimum of 6000 that
        // device() answers.
        QCOMPARE(last_args(*java, "android.media.AudioTrack::<init>"),
                 (QVariantList{0, 8000, 4, 2, 12000, 1}));
        QVERIFY(!java->calls.contains("android.media.audiofx.AcousticEchoCanceler::create"));

        // Reads become pairs of v / 32768; an error changes nothing.
        java->queued["recorder::read"] = {samples({16384, -32768}), -3, samples({1})};
        // Each poll takes one queued answer. The first brings two samples, the second the error -3
        // and the third one sample, so three wait before get_buffer(2) and one after it.
        bridge.poll_input();
        QCOMPARE(bridge.get_frames_available(), 2);
        bridge.poll_input();
        QCOMPARE(bridge.get_frames_available(), 2);
        bridge.poll_input();
        const auto got = bridge.get_buffer(2);
        QCOMPARE(got.size(), size_t(2));
        QCOMPARE(got[0].left, 0.5f);
        QCOMPARE(got[0].right, 0.5f);
        QCOMPARE(got[1].left, -1.0f);
        QCOMPARE(bridge.get_frames_available(), 1);
        // The read asks for as many bytes as the recorder's buffer holds, so one poll can empty
        // it. Mode 1 is Android's non-blocking read, so a poll does not wait for more sound.
        QCOMPARE(last_args(*java, "recorder::read"), (QVariantList{"buffer", 16000, 1}));

        // The backlog keeps the newest 0.3 s; keep false drops the new data and what waits.
        QByteArray lots;
        // Each sample's value is its own index, so the first one left shows where the cut fell.
        // With the sample still waiting there are 8001; keeping 4800 drops that one and 0 to 3199,
        // and the oldest left is 3200.
        for (int i = 0; i < 8000; ++i)
            lots += samples({qint16(i)});
        java->queued["recorder::read"] = {lots, samples({5, 6})};
        bridge.poll_input();
        QCOMPARE(bridge.get_frames_available(), 4800);
        QCOMPARE(bridge.get_buffer(1)[0].left, float(8000 - 4800) / 32768.0f);
        bridge.poll_input(false);
        QCOMPARE(bridge.get_frames_available(), 0);
        java->queued["recorder::read"] = {samples({7})};
        bridge.poll_input();
        bridge.clear_buffer(); // drains the recorder as well
        QCOMPARE(bridge.get_frames_available(), 0);
        // Six polls and the one read made by clear_buffer. Polling with keep false still reads,
        // otherwise old sound would stay in the recorder.
        QCOMPARE(java->calls.count("recorder::read"), 7);

        // A frame is played in the device's order; the answer is the seconds accepted.
        java->answers["player::write"] = 4800;
        const QByteArray frame("\x01\x02\x03\x04\x05", 5);
        // The time comes from what write returns, not from the frame's length: 4800 bytes are 2400
        // samples, or 0.3 s at 8000 per second, though the frame has only 5 bytes.
        QCOMPARE(bridge.play_pcm(frame), 0.3);
        const QVariantList written = last_args(*java, "player::write");
        // Bytes 01 02 form the little-endian sample 0x0201. The fifth byte is half a sample and is
        // left out, so 4 bytes are written.
        QCOMPARE(written.at(1).toByteArray(), samples({0x0201, 0x0403}));
        QCOMPARE(written.at(2).toInt(), 4);
        QCOMPARE(written.at(3).toInt(), 1);
        // A negative result is an error code and must not turn into a negative time.
        java->answers["player::write"] = -6;
        QCOMPARE(bridge.play_pcm(frame), 0.0);

        // Stopping puts speaker and mode back, twice is harmless, and nothing plays after it.
        bridge.stop();
        QVERIFY(!bridge.active());
        QCOMPARE(last_args(*java, "audio::setSpeakerphoneOn"), QVariantList{false});
        QCOMPARE(last_args(*java, "audio::setMode"), QVariantList{0});
        for (const char *k : {"recorder::stop", "recorder::release", "player::stop", "player::release"})
            QCOMPARE(java->calls.count(k), 1);
        // The total is frozen here to show that a stopped bridge makes no Java call at all, not
        // even a harmless one.
        const qsizetype calls = java->calls.size();
        bridge.stop();
        QCOMPARE(bridge.play_pcm(frame), 0.0);
        bridge.poll_input();
        QCOMPARE(java->calls.size(), calls);
    }

    void effects_and_headset() {
        auto java = device();
        java->answers["audio::isWiredHeadsetOn"] = true;
        for (const char *c :
             {"android.media.audiofx.AcousticEchoCanceler", "android.media.audiofx.NoiseSuppressor"}) {
            java->answers[QString(c) + "::isAvailable"] = true;
            // The class name without its package serves as the effect object, so calls on it are
            // recorded under keys such as "NoiseSuppressor::setEnabled".
            java->answers[QString(c) + "::create"] = QString(c).section('.', -1);
        }
        android_voice bridge(java);
        QVERIFY(bridge.start());
        QVERIFY(!java->calls.contains("audio::setSpeakerphoneOn")); // the headset stays the output
        // 42 is the recorder's audio session. The effects attach to that session, so the recorder
        // has to exist before they are created.
        QCOMPARE(last_args(*java, "android.media.audiofx.NoiseSuppressor::create"), QVariantList{42});
        QCOMPARE(last_args(*java, "AcousticEchoCanceler::setEnabled"), QVariantList{true});
        QCOMPARE(last_args(*java, "NoiseSuppressor::setEnabled"), QVariantList{true});
        bridge.stop();
        QCOMPARE(java->calls.count("AcousticEchoCanceler::release"), 1);
        QCOMPARE(java->calls.count("NoiseSuppressor::release"), 1);
    }

    void a_failed_start_releases_everything_data() {
        QTest::addColumn<QString>("broken");
        QTest::addColumn<QVariant>("answer"); // invalid: the call raises a Java exception
        // True for the rows in which start has already changed mode and speaker when it fails. In
        // the others it must fail before touching them.
        QTest::addColumn<bool>("restored");
        // QVariant(QString()) is a valid variant holding an empty string, so the call returns
        // normally but without an object. QVariant() is invalid and selects the exception instead.
        QTest::addRow("no activity") << "org.qtproject.qt.android.QtNative::activity" << QVariant(QString())
                                     << false;
        QTest::addRow("no audio service") << "activity::getSystemService" << QVariant() << false;
        QTest::addRow("recorder raises") << "android.media.AudioRecord::<init>" << QVariant() << true;
        QTest::addRow("recorder not initialised") << "recorder::getState" << QVariant(0) << true;
        QTest::addRow("no player") << "android.media.AudioTrack::<init>" << QVariant(QString()) << true;
        QTest::addRow("player not initialised") << "player::getState" << QVariant(0) << true;
        QTest::addRow("recording does not run") << "recorder::getRecordingState" << QVariant(1) << true;
        QTest::addRow("start raises") << "recorder::startRecording" << QVariant() << true;
    }
    void a_failed_start_releases_everything() {
        QFETCH(QString, broken);
        QFETCH(QVariant, answer);
        QFETCH(bool, restored);
        auto java = device();
        // Mode 2 differs both from the 0 in device() and from the 3 that start sets, so only a
        // value remembered from before the start can pass the check below.
        java->answers["audio::getMode"] = 2;
        java->answers["audio::isSpeakerphoneOn"] = true;
        if (answer.isValid())
            java->answers[broken] = answer;
        else
            java->throwing.append(broken);
        android_voice bridge(java);
        QVERIFY(!bridge.start());
        QVERIFY(!bridge.active());
        QCOMPARE(bridge.play_pcm(QByteArray(10, 0)), 0.0);
        if (restored) {
            QCOMPARE(last_args(*java, "audio::setMode"), QVariantList{2});
            QCOMPARE(last_args(*java, "audio::setSpeakerphoneOn"), QVariantList{true});
        } else {
            QVERIFY(!java->calls.contains("audio::setMode"));
        }
        // A constructor that was never reached or that raised leaves no object, so a release is
        // expected only when one was really made.
        if (java->calls.contains("android.media.AudioRecord::<init>") &&
            !java->throwing.contains("android.media.AudioRecord::<init>"))
            QCOMPARE(java->calls.count("recorder::release"), 1);
        // An empty answer from the constructor also means there is no player to release.
        if (java->calls.contains("android.media.AudioTrack::<init>") && answer != QVariant(QString()))
            QCOMPARE(java->calls.count("player::release"), 1);
        // The rows differ in how many objects they created, so the total is compared with itself
        // after the second stop instead of with a fixed number.
        const qsizetype released =
            java->calls.count("recorder::release") + java->calls.count("player::release");
        bridge.stop(); // a second stop releases nothing twice
        QCOMPARE(java->calls.count("recorder::release") + java->calls.count("player::release"), released);
    }

    void not_on_android() {
        // Without a Java side start fails, and the other methods must still be callable, even stop
        // with no successful start before it.
        android_voice bridge(nullptr);
        QVERIFY(!bridge.start());
        bridge.stop();
        bridge.clear_buffer();
        QCOMPARE(bridge.get_frames_available(), 0);
    }
};

QTEST_GUILESS_MAIN(test_android_voice)
#include "test_android_voice.moc"
