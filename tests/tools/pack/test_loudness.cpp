// Reading synthesiser WAV streams and levelling their loudness.
#include "tools/pack/loudness.h"

#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <vector>

namespace {

// WAV stores its numbers with the low byte first whatever the host uses, so u32(16) gives the
// bytes 16, 0, 0, 0.
QByteArray u32(quint32 v) {
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray u16(quint16 v) {
    QByteArray b(2, 0);
    qToLittleEndian(v, b.data());
    return b;
}

// Format tag 1 means plain PCM. Byte rate and block size are derived from the arguments, 44100 and
// 2 for the defaults, so the stereo and 8-bit variants stay consistent and fail for their format
// alone.
QByteArray format_chunk(quint16 channels = 1, quint16 bits = 16, quint32 rate = 22050) {
    return "fmt " + u32(16) + u16(1) + u16(channels) + u32(rate) + u32(rate * channels * bits / 8) +
           u16(channels * bits / 8) + u16(bits);
}

// Values are rounded to whole samples and must fit in 16 signed bits. A value of -2 becomes the
// bytes FE FF.
QByteArray samples(const std::vector<double> &x) {
    QByteArray out;
    for (double v : x)
        out += u16(quint16(qint16(std::lround(v))));
    return out;
}

// Silence, a tone of the given amplitude and silence again.
std::vector<double> tone(double amplitude, int rate = 22050, double seconds = 1.0, double silence = 0.5) {
    // The defaults give 11025 + 22050 + 11025 = 44100 samples, so the middle index lies inside the
    // tone.
    std::vector<double> x(size_t(rate * silence), 0.0);
    for (int i = 0; i < int(rate * seconds); ++i)
        x.push_back(amplitude * std::sin(2 * M_PI * 220 * i / rate));
    x.resize(x.size() + size_t(rate * silence), 0.0);
    return x;
}

pcm_clip clip_of(const std::vector<double> &x, int rate = 22050) {
    return {rate, samples(x)};
}

// Widening to int before abs() matters: -32768 has no positive counterpart in 16 bits.
int peak(const pcm_clip &c) {
    int p = 0;
    for (int i = 0; i < c.count(); ++i)
        p = std::max(p, std::abs(int(qFromLittleEndian<qint16>(c.samples.constData() + 2 * i))));
    return p;
}

} // namespace

// The first tests feed hand-built streams to read_wav, the later ones pass synthetic clips through
// level() and measure the result with speech_level_dbfs(), using the same settings for both.
class test_loudness : public QObject {
    Q_OBJECT
  private slots:
    void streamed_wav() {
        // The synthesiser writes to a pipe, so its sizes are placeholders.
        const QByteArray body = samples({1, -2, 3, -4});
        // The data chunk claims far more than the 8 bytes that follow, so the reader has to stop
        // at the end of the stream and keep what is there.
        const QByteArray wav =
            "RIFF" + u32(0x7ffff024) + "WAVE" + format_chunk() + "data" + u32(0x7ffff000) + body;
        QString why;
        const pcm_clip c = read_wav(wav, &why);
        QVERIFY2(c.rate == 22050, qPrintable(why));
        QCOMPARE(c.samples, body);
    }

    void chunks_before_the_data_are_skipped() {
        const QByteArray body = samples({7, 8});
        // A chunk of odd length is followed by a padding byte that its size leaves out: after
        // "abc" the reader must step 4 bytes, not 3. The true data size of 4 must keep "junk" out
        // of the samples.
        const QByteArray wav = "RIFF" + u32(100) + "WAVE" + "LIST" + u32(3) + "abc" + QByteArray(1, 0) +
                               format_chunk() + "data" + u32(4) + body + "junk";
        const pcm_clip c = read_wav(wav);
        QCOMPARE(c.samples, body);
    }

    void bad_streams_data() {
        QTest::addColumn<QByteArray>("wav");
        QTest::addColumn<QString>("why");
        QTest::addRow("not a wav") << QByteArray("hello, world") << "not a RIFF/WAVE stream";
        QTest::addRow("stereo") << QByteArray("RIFF" + u32(0) + "WAVE" + format_chunk(2) + "data" + u32(0))
                                << "expected 16-bit mono PCM";
        QTest::addRow("8-bit") << QByteArray("RIFF" + u32(0) + "WAVE" + format_chunk(1, 8) + "data" + u32(0))
                               << "expected 16-bit mono PCM";
        // The samples cannot be interpreted before their format is known, so the order of the
        // chunks matters.
        QTest::addRow("data first") << QByteArray("RIFF" + u32(0) + "WAVE" + "data" + u32(2) + "ab" +
                                                  format_chunk())
                                    << "data chunk before the format chunk";
        QTest::addRow("no data") << QByteArray("RIFF" + u32(0) + "WAVE" + format_chunk()) << "no data chunk";
    }
    void bad_streams() {
        QFETCH(QByteArray, wav);
        QFETCH(QString, why);
        QString error;
        const pcm_clip c = read_wav(wav, &error);
        // A rate of 0 marks a failed read.
        QCOMPARE(c.rate, 0);
        QCOMPARE(error, why);
    }

    void quiet_and_loud_end_at_one_level_data() {
        QTest::addColumn<double>("amplitude");
        QTest::addRow("whisper") << 300.0;
        QTest::addRow("normal") << 4000.0;
        QTest::addRow("loud") << 20000.0;
    }
    void quiet_and_loud_end_at_one_level() {
        QFETCH(double, amplitude);
        const loudness_settings s;
        const pcm_clip out = level(clip_of(tone(amplitude)), s);
        // Three very different inputs must land within 0.2 dB of the same target.
        QVERIFY(std::abs(speech_level_dbfs(out, s) - s.target_rms_dbfs) < 0.2);
    }

    void peaks_are_limited() {
        // A quiet tone with one loud click: raising it to the target would clip the click.
        std::vector<double> x = tone(200.0);
        x[x.size() / 2] = 30000;
        const loudness_settings s;
        const pcm_clip out = level(clip_of(x), s);
        // Turns decibels into a sample value: a peak_dbfs of -1 would give 32767 x 0.891, about
        // 29204. The next two checks show that the gain went nearly up to that ceiling and then
        // stopped short of the target level.
        QVERIFY(peak(out) <= int(std::ceil(32767 * std::pow(10.0, s.peak_dbfs / 20.0))));
        QVERIFY(peak(out) > 29000);
        QVERIFY(speech_level_dbfs(out, s) < s.target_rms_dbfs);
    }

    void silence_is_trimmed_to_the_pad() {
        const loudness_settings s;
        const pcm_clip out = level(clip_of(tone(3000.0, 22050, 1.0, 0.5)), s);
        // One second of tone plus a pad at both ends: with a pad of 100 ms, 22050 + 2 x 2205 =
        // 26460 samples. The 30 samples of slack are little more than a millisecond.
        const int expected = 22050 + 2 * (22050 * s.pad_ms / 1000);
        QVERIFY2(std::abs(out.count() - expected) < 30, qPrintable(QString::number(out.count())));
    }

    void silence_stays_silence() {
        // Digital silence has no level to raise, so it must come back unchanged, and its measured
        // level is the fixed floor of -200 rather than minus infinity.
        const pcm_clip in = clip_of(std::vector<double>(1000, 0.0));
        const pcm_clip out = level(in);
        QCOMPARE(out.samples, in.samples);
        QCOMPARE(speech_level_dbfs(out), -200.0);
    }
};

QTEST_GUILESS_MAIN(test_loudness)
#include "test_loudness.moc"
