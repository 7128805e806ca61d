// The platform voice audio without devices: replacement inputs (tones and WAV files), the 0.5-s
// capture buffer on the frame clock, and the null speaker's room.
#include "voice/qt_voice_audio.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {
// Builds a WAV file in memory. The LIST chunk ahead of the samples makes a reader walk the chunks
// instead of expecting data at a fixed offset.
QByteArray wav(int channels, int bits, quint32 rate, const QByteArray &samples, int format = 1) {
    // Bytes 8 to 13, the byte rate and block size, stay zero, so the accepted files also show that
    // the reader manages without them.
    QByteArray fmt(16, 0);
    qToLittleEndian<quint16>(quint16(format), fmt.data());
    qToLittleEndian<quint16>(quint16(channels), fmt.data() + 2);
    qToLittleEndian<quint32>(rate, fmt.data() + 4);
    qToLittleEndian<quint16>(quint16(bits), fmt.data() + 14);
    // A chunk is its id, a little-endian body size and the body. No padding byte is added, so
    // bodies should have an even length.
    auto chunk = [](const char *id, const QByteArray &body) {
        QByteArray c(id, 4);
        QByteArray size(4, 0);
        qToLittleEndian<quint32>(quint32(body.size()), size.data());
        return c + size + body;
    };
    // The RIFF size counts everything after its own 8-byte header. For three mono samples that is
    // 4 + 24 + 12 + 14 = 54, in a file of 62 bytes.
    const QByteArray body =
        QByteArray("WAVE") + chunk("fmt ", fmt) + chunk("LIST", "info") + chunk("data", samples);
    QByteArray size(4, 0);
    qToLittleEndian<quint32>(quint32(body.size()), size.data());
    return "RIFF" + size + body;
}
// WAV samples are little-endian on every host, so the order is written out explicitly here.
QByteArray pcm(std::initializer_list<qint16> values) {
    QByteArray out;
    for (qint16 v : values) {
        char b[2];
        qToLittleEndian<qint16>(v, b);
        out.append(b, 2);
    }
    return out;
}
} // namespace

class test_voice_audio : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    // The file is closed when f goes out of scope, so the data is on disk before the caller opens
    // the returned path. An empty path means the file could not be opened.
    QString write(const QString &name, const QByteArray &data) {
        QFile f(dir_.filePath(name));
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(data);
        return f.fileName();
    }

  private slots:
    void replacement_inputs_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<double>("rate"); // 0: refused
        QTest::addColumn<int>("frames");
        // A tone holds one second of frames, so the count equals the rate, which is 48000 when the
        // setting names none.
        QTest::addRow("tone") << "tone:440" << 48000.0 << 48000;
        QTest::addRow("tone at 11025") << "tone:500@11025" << 11025.0 << 11025;
        QTest::addRow("tone at 96 kHz") << "tone:1000@96000" << 96000.0 << 96000;
        // Half of 11025 is 5512.5, so 6000 Hz cannot be represented at that rate.
        QTest::addRow("tone above half its rate") << "tone:6000@11025" << 0.0 << 0;
        QTest::addRow("tone of no number") << "tone:loud" << 0.0 << 0;
        QTest::addRow("rate of no number") << "tone:440@fast" << 0.0 << 0;
        QTest::addRow("unknown kind") << "mp3:song.mp3" << 0.0 << 0;
        // The word after "wav:" is a key into the files of the test body, which replaces it with a
        // real path. Four samples in two channels make 2 frames.
        QTest::addRow("stereo WAV at 96 kHz") << "wav:stereo" << 96000.0 << 2;
        QTest::addRow("mono WAV at 11025") << "wav:mono" << 11025.0 << 3;
        QTest::addRow("8-bit WAV") << "wav:8bit" << 0.0 << 0;
        QTest::addRow("compressed WAV") << "wav:float" << 0.0 << 0;
        QTest::addRow("cut short") << "wav:short" << 0.0 << 0;
        QTest::addRow("not a WAV") << "wav:text" << 0.0 << 0;
        QTest::addRow("no file") << "wav:missing" << 0.0 << 0;
    }
    void replacement_inputs() {
        QFETCH(QString, setting);
        QFETCH(double, rate);
        QFETCH(int, frames);
        // "short" loses 3 of its 8 data bytes while its header still announces 8. "float" is
        // refused for format 3 with 32 bits, where the accepted files have format 1 with 16.
        const QHash<QString, QByteArray> files = {
            {"stereo", wav(2, 16, 96000, pcm({16384, -16384, 8192, 0}))},
            {"mono", wav(1, 16, 11025, pcm({1, 2, 3}))},
            {"8bit", wav(1, 8, 8000, "abcd")},
            {"float", wav(1, 32, 48000, QByteArray(8, 0), 3)},
            {"short", wav(1, 16, 8000, pcm({1, 2, 3, 4})).chopped(3)},
            {"text", "hello, world"},
        };
        if (setting.startsWith("wav:") && files.contains(setting.mid(4)))
            setting = "wav:" + write(setting.mid(4), files[setting.mid(4)]);
        if (setting == "wav:missing") setting = "wav:" + dir_.filePath("missing.wav");
        QString error;
        const auto in = voice_input::parse(setting, &error);
        // The rate column doubles as the verdict: a refused setting has rate 0 and must also
        // explain itself in error.
        QCOMPARE(in.has_value(), rate > 0);
        if (!in) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QCOMPARE(in->rate, rate);
        QCOMPARE(int(in->frames.size()), frames);
        if (QTest::currentDataTag() == QByteArray("stereo WAV at 96 kHz")) {
            QCOMPARE(in->frames[0].left, 0.5f);
            QCOMPARE(in->frames[0].right, -0.5f);
        }
    }

    void what_was_played_reads_back() {
        const QString path = dir_.filePath("played.wav");
        QVERIFY(write_wav(path, {0.5f, -0.5f, 1.5f, -1.5f, 0.0f}, 8000));
        const auto in = voice_input::wav(path);
        QVERIFY(in);
        QCOMPARE(in->rate, 8000.0);
        QCOMPARE(int(in->frames.size()), 5);
        // Truncating 0.5 * 32767 = 16383.5 would give 16383 and fail here.
        QCOMPARE(in->frames[0].left, 16384.0f / 32768);
        QCOMPARE(in->frames[1].right, -16384.0f / 32768);
        QCOMPARE(in->frames[2].left, 32767.0f / 32768); // clipped, never wrapped
        // The negative limit is -32767, not -32768, so clipping is the same on both sides.
        QCOMPARE(in->frames[3].left, -32767.0f / 32768);
        QVERIFY(!write_wav(dir_.filePath("no/such/folder.wav"), {0.0f}, 8000));
    }

    void capture_on_the_frame_clock() {
        qt_voice_audio audio;
        audio.devices = false;
        QVERIFY(!audio.start_microphone(std::nullopt)); // no device, no microphone
        QVERIFY(audio.start_microphone(voice_input::parse("tone:440@16000")));
        QCOMPARE(audio.mixing_rate(), 16000.0);
        // The same pointer is used to the end of the test, also after the microphone has stopped.
        capture_source *buffer = audio.capture_buffer();
        for (int i = 0; i < 3; ++i)
            audio.tick(0.1);
        // Three ticks of 0.1 s at 16000 per second make 4800 frames. Taking 1000 removes them and
        // leaves 3800.
        QCOMPARE(buffer->get_frames_available(), 4800);
        QCOMPARE(int(buffer->get_buffer(1000).size()), 1000);
        QCOMPARE(buffer->get_frames_available(), 3800);
        // Only the newest 0.5 s is kept.
        for (int i = 0; i < 10; ++i)
            audio.tick(0.1);
        // One more second brings 3800 + 16000 = 19800 frames, which are cut to 8000, half a second
        // at this rate.
        QCOMPARE(buffer->get_frames_available(), 8000);
        buffer->clear_buffer();
        QCOMPARE(buffer->get_frames_available(), 0);
        audio.stop_microphone();
        audio.tick(0.1);
        QCOMPARE(buffer->get_frames_available(), 0);
    }

    void null_speaker_plays_out() {
        qt_voice_audio audio;
        audio.devices = false;
        audio.keep_played = 6000;
        QCOMPARE(audio.speaker_room(), 0); // closed
        audio.open_speaker();
        QVERIFY(!audio.speaker_on_device());
        // 4800 samples are 0.6 s at 8000 per second, so the two pushes of 2400 fill the speaker
        // exactly.
        QCOMPARE(audio.speaker_room(), 4800);
        const std::vector<float> frame(2400, 0.25f);
        audio.push_speaker(frame);
        audio.push_speaker(frame);
        QCOMPARE(audio.speaker_room(), 0);
        // 0.125 s at 8000 per second plays 1000 samples and frees as much room.
        audio.tick(0.125);
        QCOMPARE(audio.speaker_room(), 1000);
        // What it played, on the frame clock: the frames at the volume of the moment, then silence.
        QCOMPARE(audio.played().size(), size_t(1000));
        QCOMPARE(audio.played().back(), 0.25f);
        // -20 dB is a factor of 0.1, so 0.25 becomes 0.025. It also applies to samples pushed
        // before the change, because volume is taken when they play.
        audio.set_speaker_volume_db(-20);
        // This tick plays 4000 samples, but only 3800 are waiting. The other 200, from index 4800
        // on, are silence.
        audio.tick(0.5);
        QCOMPARE(audio.played().size(), size_t(5000));
        QCOMPARE(audio.played()[1000], 0.025f);
        QCOMPARE(audio.played()[4799], 0.025f);
        QCOMPARE(audio.played()[4800], 0.0f);
        audio.tick(0.5);
        QCOMPARE(audio.played().size(), size_t(6000)); // no more than it was asked to keep
        audio.close_speaker();
        // A push to a closed speaker is ignored, and its room stays 0.
        audio.push_speaker(frame);
        QCOMPARE(audio.speaker_room(), 0);
    }
};

QTEST_GUILESS_MAIN(test_voice_audio)
#include "test_voice_audio.moc"
