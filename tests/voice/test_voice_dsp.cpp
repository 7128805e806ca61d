// The voice filter on synthetic signals: what it passes and damps, the gate, the frame's counts and
// limits, and one stream cut into pieces.
#include "voice/voice_dsp.h"

#include <QTest>
#include <QtEndian>
#include <cmath>
#include <numbers>
#include <random>

namespace {

std::vector<voice_pair> tone(double hz, double amplitude, double seconds, double rate, double start = 0) {
    std::vector<voice_pair> out(size_t(std::lround(seconds * rate)));
    for (size_t i = 0; i < out.size(); ++i) {
        const float v = float(amplitude * std::sin(2 * std::numbers::pi * hz * (start + double(i) / rate)));
        out[i] = {v, v};
    }
    return out;
}

std::vector<voice_pair> noise(double rms, double seconds, double rate, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> dist(0.0f, float(rms));
    std::vector<voice_pair> out(size_t(std::lround(seconds * rate)));
    for (voice_pair &p : out)
        p.left = p.right = dist(gen);
    return out;
}

std::vector<qint16> samples_of(const QByteArray &frame) {
    std::vector<qint16> out(size_t(frame.size() / 2));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<qint16>(reinterpret_cast<const uchar *>(frame.constData()) + 2 * i);
    return out;
}

// RMS of the encoded samples from `skip` on, full scale 1.
double level(const QByteArray &frame, size_t skip) {
    const auto s = samples_of(frame);
    double sum = 0;
    for (size_t i = skip; i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(s.size() - skip)) / 32768.0;
}

} // namespace

class test_voice_dsp : public QObject {
    Q_OBJECT
  private slots:
    void passes_speech_and_damps_the_rest_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        // Gain of the tone through the filters: 90 Hz high-pass, 3 kHz fourth-order low-pass.
        for (double rate : {16000.0, 44100.0, 48000.0, 11025.0, 96000.0}) {
            const QByteArray r = QByteArray::number(rate);
            QTest::addRow("%s: 1 kHz passes", r.constData()) << rate << 1000.0 << 0.9 << 1.05;
            QTest::addRow("%s: 300 Hz passes", r.constData()) << rate << 300.0 << 0.9 << 1.05;
            QTest::addRow("%s: 50 Hz damped", r.constData()) << rate << 50.0 << 0.0 << 0.35;
            QTest::addRow("%s: 20 Hz damped", r.constData()) << rate << 20.0 << 0.0 << 0.06;
            if (rate > 8000.0 * 1.2)
                QTest::addRow("%s: 3.8 kHz damped", r.constData()) << rate << 3800.0 << 0.0 << 0.4;
        }
    }
    void passes_speech_and_damps_the_rest() {
        QFETCH(double, rate);
        QFETCH(double, hz);
        QFETCH(double, low);
        QFETCH(double, high);
        voice_dsp dsp;
        dsp.enabled = false; // the filters alone
        const QByteArray out = dsp.encode(tone(hz, 0.5, 1.0, rate), rate);
        // Past the filters' settling and the gain's climb.
        const double ratio = level(out, 4000) / (0.5 / std::sqrt(2.0));
        QVERIFY2(ratio >= low && ratio <= high, qPrintable(QString::number(ratio)));
    }

    void gate_follows_the_level() {
        // Speech-level noise opens the gate and the gain climbs to 1.
        voice_dsp dsp;
        dsp.encode(noise(0.1, 0.3, 48000, 1), 48000);
        QVERIFY(dsp.opened);
        QVERIFY(dsp.gain > 0.99);

        // Room noise below 0.6 of the threshold: open for the hold, then closing toward 0.025.
        const auto quiet = noise(0.002, 0.01, 48000, 2); // one 80-sample block per call
        for (int block = 1; block <= 12; ++block) {
            dsp.encode(quiet, 48000);
            QVERIFY2(dsp.gain > 0.99, qPrintable(QStringLiteral("held block %1").arg(block)));
        }
        QCOMPARE(dsp.hold, 0);
        dsp.encode(quiet, 48000);
        QVERIFY(!dsp.opened);
        QVERIFY(dsp.gain < 0.9);
        for (int block = 0; block < 200; ++block)
            dsp.encode(quiet, 48000);
        QVERIFY(std::abs(dsp.gain - 0.025) < 0.001);

        // Digital silence keeps it closed; speech kept above 0.6 of the threshold keeps it open.
        dsp.encode(std::vector<voice_pair>(4800), 48000);
        QVERIFY(!dsp.opened);
        voice_dsp talking;
        talking.encode(tone(1000, 0.05, 0.2, 48000), 48000);
        QVERIFY(talking.opened);
        // 0.7 of the threshold after the filters: below the opening level, above the keeping one.
        const double amplitude = 0.7 * voice_dsp::threshold(1) * std::sqrt(2.0);
        for (int i = 0; i < 30; ++i)
            talking.encode(tone(1000, amplitude, 0.01, 48000, 0.01 * i), 48000);
        QVERIFY(talking.opened);
        QVERIFY(talking.gain > 0.99);
        voice_dsp fresh;
        fresh.encode(tone(1000, amplitude, 0.3, 48000), 48000);
        QVERIFY(!fresh.opened);

        // Without the gate the gain goes to 1 even in silence.
        voice_dsp headset;
        headset.enabled = false;
        headset.encode(std::vector<voice_pair>(14400), 48000);
        QVERIFY(!headset.opened);
        QVERIFY(headset.gain > 0.99);
    }

    void strength_sets_the_threshold() {
        QCOMPARE(voice_dsp::threshold(-3), 0.0035);
        QCOMPARE(voice_dsp::threshold(1), 0.008);
        QCOMPARE(voice_dsp::threshold(9), 0.018);
        // 1 kHz at RMS 0.01 opens strength 1 but not strength 2.
        for (int strength : {1, 2}) {
            voice_dsp dsp;
            dsp.strength = strength;
            dsp.encode(tone(1000, 0.01 * std::sqrt(2.0), 0.3, 16000), 16000);
            QCOMPARE(dsp.opened, strength == 1);
        }
    }

    void frame_counts_and_limits_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("bytes");
        QTest::addRow("16 kHz, 4800 pairs") << 16000.0 << 4800 << 4800;
        QTest::addRow("44.1 kHz, 0.3 s") << 44100.0 << 13230 << 4800;
        QTest::addRow("48 kHz, 0.3 s") << 48000.0 << 14400 << 4800;
        QTest::addRow("96 kHz, 0.3 s") << 96000.0 << 28800 << 4800;
        QTest::addRow("8 kHz keeps every sample") << 8000.0 << 100 << 200;
        QTest::addRow("11025 Hz, 0.3 s") << 11025.0 << 3307 << 4798;
        QTest::addRow("one frame at 16 kHz") << 16000.0 << 1 << 0;
        QTest::addRow("rate under 8000") << 7999.0 << 4800 << 0;
        QTest::addRow("no rate") << 0.0 << 4800 << 0;
        QTest::addRow("NaN rate") << double(NAN) << 4800 << 0;
        QTest::addRow("infinite rate") << double(INFINITY) << 4800 << 0;
        QTest::addRow("no frames") << 48000.0 << 0 << 0;
    }
    void frame_counts_and_limits() {
        QFETCH(double, rate);
        QFETCH(int, frames);
        QFETCH(int, bytes);
        voice_dsp dsp;
        const std::vector<voice_pair> in(size_t(frames), voice_pair{0.9f, 0.9f});
        QCOMPARE(dsp.encode(in, rate).size(), bytes);
        // A refused call leaves the filter as it was.
        if (!(rate >= 8000) || !std::isfinite(rate) || frames == 0) QCOMPARE(dsp.rate, 0.0);
    }

    void never_beyond_098_of_full_scale() {
        QCOMPARE(voice_frame::encode_sample(1.0), qint16(32111));
        QCOMPARE(voice_frame::encode_sample(-1.0), qint16(-32111));
        QCOMPARE(voice_frame::encode_sample(7.5), qint16(32111));
        QCOMPARE(voice_frame::encode_sample(0.5), qint16(16383)); // cut toward zero
        QCOMPARE(voice_frame::encode_sample(-0.5), qint16(-16383));
        QCOMPARE(voice_frame::encode_sample(NAN), qint16(0));
        // A full-scale square wave overshoots in the filters and is clamped, never wrapped.
        std::vector<voice_pair> square(48000);
        for (size_t i = 0; i < square.size(); ++i)
            square[i].left = square[i].right = (i / 24) % 2 ? 1.0f : -1.0f;
        square[100] = {INFINITY, 1.0f}; // a broken sample becomes 0
        square[200] = {NAN, NAN};
        voice_dsp dsp;
        const auto s = samples_of(dsp.encode(square, 48000));
        const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
        QCOMPARE(*hi, qint16(32111));
        QCOMPARE(*lo, qint16(-32111));
        // Decoding is v / 32768 and drops an odd last byte.
        const auto back = voice_frame::decode(QByteArray("\x00\x80\xff\x7f\x01", 5));
        QCOMPARE(back.size(), size_t(2));
        QCOMPARE(back[0], -1.0f);
        QCOMPARE(back[1], 32767.0f / 32768.0f);
    }

    void one_stream_in_pieces_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("gate");
        QTest::addColumn<int>("piece");
        // With the gate on, pieces of whole 80-sample blocks give the same blocks; without it any cut does.
        QTest::addRow("48 kHz gated, 10 ms pieces") << 48000.0 << true << 480;
        QTest::addRow("16 kHz gated, 0.2 s pieces") << 16000.0 << true << 3200;
        QTest::addRow("44.1 kHz, odd pieces") << 44100.0 << false << 997;
        QTest::addRow("11025 Hz, odd pieces") << 11025.0 << false << 13;
        QTest::addRow("48 kHz, one frame at a time") << 48000.0 << false << 1;
    }
    void one_stream_in_pieces() {
        QFETCH(double, rate);
        QFETCH(bool, gate);
        QFETCH(int, piece);
        // Speech-like: a tone in noise with a pause, so the gate opens, closes and opens again.
        auto input = tone(440, 0.3, 0.4, rate);
        const auto pause = noise(0.001, 0.5, rate, 3);
        const auto more = noise(0.2, 0.3, rate, 4);
        input.insert(input.end(), pause.begin(), pause.end());
        input.insert(input.end(), more.begin(), more.end());
        input.resize(input.size() - input.size() % size_t(piece));

        voice_dsp whole, cut;
        whole.enabled = cut.enabled = gate;
        const QByteArray once = whole.encode(input, rate);
        QByteArray pieces;
        for (size_t at = 0; at < input.size(); at += size_t(piece))
            pieces += cut.encode(std::span(input).subspan(at, size_t(piece)), rate);
        QCOMPARE(pieces.size(), once.size());
        QVERIFY(pieces == once);
        QCOMPARE(cut.gain, whole.gain);
    }

    void reset_and_a_new_rate_start_clean() {
        voice_dsp dsp;
        dsp.enabled = false;
        dsp.strength = 2;
        const auto loud = tone(1000, 0.5, 0.3, 48000);
        const QByteArray first = dsp.encode(loud, 48000);
        QVERIFY(dsp.gain > 0.99);
        // The same input after a reset is encoded as the first time; the settings stay.
        dsp.reset();
        QCOMPARE(dsp.rate, 0.0);
        QCOMPARE(dsp.gain, 0.0);
        QVERIFY(!dsp.enabled);
        QCOMPARE(dsp.strength, 2);
        QVERIFY(dsp.encode(loud, 48000) == first);
        // Another source rate rebuilds the filters and fades in from 0 again.
        const QByteArray at16 = dsp.encode(tone(1000, 0.5, 0.3, 16000), 16000);
        QCOMPARE(dsp.rate, 16000.0);
        voice_dsp fresh;
        fresh.enabled = false;
        QVERIFY(at16 == fresh.encode(tone(1000, 0.5, 0.3, 16000), 16000));
    }

    void section_coefficients() {
        voice_dsp dsp;
        dsp.rate = 8000;
        // At a quarter of the rate cos w = 0 and sin w = 1.
        const auto hp = dsp.biquad(2000, 0.5, true);
        QCOMPARE(hp.b0, 0.25);
        QCOMPARE(hp.b1, -0.5);
        QCOMPARE(hp.b2, 0.25);
        QVERIFY(std::abs(hp.a1) < 1e-15);
        QCOMPARE(hp.a2, 0.0);
        const auto lp = dsp.biquad(2000, 1.0, false);
        QCOMPARE(lp.b0, 0.5 / 1.5);
        QCOMPARE(lp.b1, 1.0 / 1.5);
        QCOMPARE(lp.a2, 0.5 / 1.5);
    }
};

QTEST_GUILESS_MAIN(test_voice_dsp)
#include "test_voice_dsp.moc"
