// The platform voice audio on a real sound server (a throw-away PulseAudio with a null output):
// the speaker at 8000 per second is heard, the microphone streams into the capture buffer, and a
// microphone whose server goes away stops cleanly and says so.
#include "tests/support/pulse_server.h"
#include "voice/qt_voice_audio.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <numbers>

using test_support::pulse_server;

class test_voice_devices : public QObject {
    Q_OBJECT
    pulse_server server_; // before any audio is touched: points this process at its socket

    // Frames of the game on the real clock; with a capture buffer, what it took and its loudest sample.
    static double frames(qt_voice_audio &audio, int ms, capture_source *capture = nullptr) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        double peak = 0;
        while (clock.elapsed() < ms) {
            QTest::qWait(10);
            const qint64 now = clock.elapsed();
            audio.tick(double(now - last) / 1000.0);
            last = now;
            if (!capture) continue;
            const int waiting = capture->get_frames_available();
            if (waiting > int(std::lround(audio.mixing_rate() * 0.5)))
                return -1; // more than the buffer keeps
            for (const voice_pair &p : capture->get_buffer(waiting))
                peak = std::max(peak, double(std::abs(p.left)));
        }
        return peak;
    }

  private slots:
    void initTestCase() {
        const QString started = server_.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // A microphone that hears the null output (a monitor itself is not offered as an input).
        QCOMPARE(server_.pactl(
                     {"load-module", "module-remap-source", "master=kv_null.monitor", "source_name=kv_mic"}),
                 QString());
        QCOMPARE(server_.pactl({"set-default-source", "kv_mic"}), QString());
    }

    void speaker_and_microphone_on_the_server() {
        qt_voice_audio audio;
        audio.open_speaker();
        QVERIFY(audio.speaker_on_device());
        QVERIFY(audio.speaker_room() >= 2400);
        auto recording = server_.record();
        QVERIFY(recording->wait_ready());
        // The default input hears the null output, so the microphone hears the speaker.
        QVERIFY(audio.start_microphone(std::nullopt));
        QVERIFY(audio.microphone_running());
        QVERIFY(audio.mixing_rate() >= 8000);
        capture_source *buffer = audio.capture_buffer();

        std::vector<float> frame(2400);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = float(0.5 * std::sin(2 * std::numbers::pi * 1000 * double(i) / 8000));
        audio.push_speaker(frame);
        // What the microphone takes is never more than the buffer's 0.5 s, and holds the tone.
        const double peak = frames(audio, 800, buffer);
        QVERIFY2(peak > 0.3, qPrintable(QString::number(peak)));
        // All of it is heard at its level; a machine too busy to feed the device in time may split
        // it, but nothing is lost.
        const auto heard = test_support::listen(recording->samples(), pulse_server::rate, -30);
        double heard_seconds = 0;
        int measured = 0;
        for (const auto &sound : heard) {
            heard_seconds += sound.length;
            if (sound.length < 0.05) continue; // too short for its level to mean anything
            ++measured;
            QVERIFY2(std::abs(sound.level - 20 * std::log10(0.5 / std::sqrt(2.0))) < 2,
                     qPrintable(QString::number(sound.level)));
        }
        QVERIFY(measured >= 1);
        QVERIFY2(std::abs(heard_seconds - 0.3) < 0.05, qPrintable(QString::number(heard_seconds)));

        // Turned down to -80 dB the speaker is not heard.
        audio.set_speaker_volume_db(-80);
        // First the output falls silent (on a busy machine the first frame may still be playing).
        bool silent = false;
        for (int tries = 0; tries < 20 && !silent; ++tries) {
            recording = server_.record();
            QVERIFY(recording->wait_ready());
            frames(audio, 200);
            silent = test_support::peak_db(recording->samples()) < -60;
        }
        QVERIFY(silent);
        audio.push_speaker(frame);
        frames(audio, 600);
        QVERIFY(test_support::peak_db(recording->samples()) < -60);

        // The server goes away mid-call: the microphone stops and says so once; nothing hangs.
        QSignalSpy lost(&audio, &voice_audio::microphone_lost);
        server_.stop();
        frames(audio, 1500);
        QCOMPARE(lost.count(), 1);
        QVERIFY(!audio.microphone_running());
        audio.push_speaker(frame);
        audio.close_speaker();
    }
};

QTEST_MAIN(test_voice_devices)
#include "test_voice_devices.moc"
