// Slow replay: a recording stretched to 1/0.7 of its length keeps its pitch, and the speech player
// plays it that long.
#include "activities/speech.h"
#include "activities/time_stretch.h"
#include "platform/resource_tree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Averages the channels of each frame of interleaved 16-bit samples and divides by 32768, so
// values run from -1 to just under 1. Integer division drops an incomplete last frame, and a
// channel count of 0 would divide by zero.
std::vector<double> mono(const pcm_audio &a) {
    const auto *s = reinterpret_cast<const qint16 *>(a.samples.constData());
    const qsizetype frames = a.samples.size() / qsizetype(sizeof(qint16)) / a.channels;
    std::vector<double> out(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i) {
        double sum = 0;
        for (int c = 0; c < a.channels; ++c)
            sum += s[i * a.channels + c];
        out[size_t(i)] = sum / a.channels / 32768.0;
    }
    return out;
}

// The median fundamental of the voiced 40 ms frames, by normalised autocorrelation (60..800 Hz);
// the shortest lag close to the best one wins, so a frame is not read an octave low.
double dominant_pitch(const pcm_audio &a) {
    // The pitch is measured on the channel average, so a mono and a stereo clip go through the
    // same search.
    const std::vector<double> x = mono(a);
    // Lags are in samples and a short lag means a high pitch. At 22050 Hz a frame is 882 samples
    // and the lags run from 27 (about 800 Hz) to 367 (about 60 Hz).
    const int frame = a.rate / 25, min_lag = a.rate / 800, max_lag = a.rate / 60;
    double loudest = 0;
    for (double v : x)
        loudest = std::max(loudest, std::abs(v));
    std::vector<double> found;
    // Frames overlap by half. The strict bound is what allows the extra lag max_lag + 1 below: the
    // last index read is start + frame + max_lag, which is still inside x. A clip too short for
    // one such window gives no frames at all.
    for (size_t start = 0; start + size_t(frame + max_lag) < x.size(); start += size_t(frame / 2)) {
        double energy = 0;
        for (int i = 0; i < frame; ++i)
            energy += x[start + size_t(i)] * x[start + size_t(i)];
        // Frames whose RMS is under a tenth of the clip's peak are pauses or fades and would add
        // random pitches. A wholly silent clip gets past this test, since 0 < 0 is false, and is
        // dropped by the voicing test instead.
        if (std::sqrt(energy / frame) < loudest * 0.1) continue;
        // One slot more than the search needs, so the peak test at max_lag has a right neighbour
        // to look at.
        std::vector<double> r(size_t(max_lag + 2), 0);
        double best = 0;
        for (int lag = min_lag; lag <= max_lag + 1; ++lag) {
            double xy = 0, xx = 0, yy = 0;
            for (int i = 0; i < frame; ++i) {
                const double p = x[start + size_t(i)], q = x[start + size_t(i + lag)];
                xy += p * q;
                xx += p * p;
                yy += q * q;
            }
            // Dividing by both energies keeps the score within -1 to 1 whatever the loudness; a
            // window of pure zeros scores 0 instead of dividing by zero.
            r[size_t(lag)] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
            // Lag max_lag + 1 serves as a neighbour and must not set the best score, because the
            // peak loop never visits it.
            if (lag <= max_lag) best = std::max(best, r[size_t(lag)]);
        }
        if (best < 0.6) continue; // not voiced
        // A tone with a period of 100 samples also matches at 200 and 300 with nearly the same
        // score; going upwards and stopping at the first peak within 90% of the best picks 100.
        // The loop starts one past min_lag because each candidate needs a left neighbour.
        for (int lag = min_lag + 1; lag <= max_lag; ++lag) {
            const double here = r[size_t(lag)];
            if (here < best * 0.9 || here < r[size_t(lag - 1)] || here < r[size_t(lag + 1)]) continue;
            // Parabolic peak between neighbouring lags.
            const double a0 = r[size_t(lag - 1)], c0 = r[size_t(lag + 1)];
            // For scores 0.8, 1.0, 0.9 d is -0.3 and the shift +0.17, towards the higher
            // neighbour, so lag 100 is read as 100.17. Three equal scores make d zero, and the lag
            // is then used unshifted.
            const double d = a0 - 2 * here + c0;
            const double shift = d != 0 ? 0.5 * (a0 - c0) / d : 0;
            found.push_back(a.rate / (lag + shift));
            break;
        }
    }
    // 0 stands for no voiced frame; the caller's check that the first pitch is above 60 turns it
    // into a failure.
    if (found.empty()) return 0;
    // Only the middle element has to be in place, so no full sort is needed. The median keeps a
    // few misread frames from moving the result.
    std::nth_element(found.begin(), found.begin() + long(found.size() / 2), found.end());
    return found[found.size() / 2];
}

} // namespace

class test_time_stretch : public QObject {
    Q_OBJECT
    QTemporaryDir root_;
    const QString dir = QStringLiteral("modules/en-tr/speech/");

  private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        QVERIFY(QDir().mkpath(root_.filePath(dir)));
        QVERIFY(QFile::copy(QStringLiteral(KELVANO_TEST_FIXTURES "/speech/spoken_word.mp3"),
                            root_.filePath(dir + "word_günaydın.mp3")));
        QVERIFY(resource_tree::init(root_.path()));
    }
    void cleanupTestCase() { resource_tree::shutdown(); }

    void slow_is_longer_at_the_same_pitch_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addRow("spoken word") << QStringLiteral("spoken_word.mp3");
        QTest::addRow("660 Hz tone") << QStringLiteral("tone_600ms.mp3");
    }
    void slow_is_longer_at_the_same_pitch() {
        QFETCH(QString, fixture);
        QFile f(QStringLiteral(KELVANO_TEST_FIXTURES "/speech/") + fixture);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const auto clip = decode_mp3(f.readAll());
        QVERIFY(clip);
        const pcm_audio slow = time_stretch(*clip, SLOW_TEMPO);
        QCOMPARE(slow.rate, clip->rate);
        QCOMPARE(slow.channels, clip->channels);
        const double ratio = slow.seconds() / clip->seconds();
        // The tolerance is 3% of the expected ratio: at tempo 0.7 that is 1.429 give or take
        // 0.043.
        QVERIFY2(std::abs(ratio - 1 / SLOW_TEMPO) < 0.03 / SLOW_TEMPO, qPrintable(QString::number(ratio)));

        const double before = dominant_pitch(*clip), after = dominant_pitch(slow);
        // A failed check leaves the test here, so the division by before below never sees 0.
        QVERIFY2(before > 60, qPrintable(QString::number(before)));
        // Played slower by resampling the pitch would drop to 0.7 of it; kept means within a few %.
        QVERIFY2(std::abs(after / before - 1) < 0.04,
                 qPrintable(QStringLiteral("%1 Hz -> %2 Hz").arg(before).arg(after)));
        // Not silence: the stretched clip carries as much sound per second.
        auto rms = [](const pcm_audio &a) {
            double sum = 0;
            for (double v : mono(a))
                sum += v * v;
            return std::sqrt(sum / double(mono(a).size()));
        };
        QVERIFY2(rms(slow) > rms(*clip) * 0.7,
                 qPrintable(QStringLiteral("%1 vs %2").arg(rms(slow)).arg(rms(*clip))));
    }

    void leaves_what_it_cannot_stretch_alone_data() {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<double>("tempo");
        QTest::addRow("tempo 1") << 1 << 4000 << 1.0;
        QTest::addRow("empty") << 1 << 0 << SLOW_TEMPO;
        // Two 16-bit channels make a 4-byte frame, so 2 bytes hold no whole one.
        QTest::addRow("half a frame") << 2 << 2 << SLOW_TEMPO;
        QTest::addRow("six channels") << 6 << 1200 << SLOW_TEMPO;
        QTest::addRow("tempo 0") << 1 << 4000 << 0.0;
        // NaN compares false with every number, so a plain range test on the tempo could let it
        // through.
        QTest::addRow("tempo NaN") << 1 << 4000 << std::nan("");
    }
    void leaves_what_it_cannot_stretch_alone() {
        QFETCH(int, channels);
        QFETCH(int, bytes);
        QFETCH(double, tempo);
        pcm_audio a;
        a.rate = 22050;
        a.channels = channels;
        a.samples = QByteArray(bytes, '\x10');
        const pcm_audio out = time_stretch(a, tempo);
        QCOMPARE(out.samples, a.samples);
        QCOMPARE(out.channels, channels);
    }

    // The player's slow line lasts the stretched length on the frame clock and still counts as a
    // start of its path; the default speed follows the setting.
    void the_player_plays_slow_lines_longer() {
        const QString path = dir + "word_günaydın.mp3";
        const double recorded = decode_mp3(resource_tree::read(path))->seconds();
        // Each call uses a fresh player on the null sink and advances it by hand in 10 ms steps,
        // so no real time passes and no count or setting carries over. The 10 s limit ends the
        // loop if a line never finishes.
        auto heard_for = [&](auto &&start) {
            speech s(speech::output_mode::null_sink);
            start(s);
            double t = 0;
            while (s.playing() && t < 10) {
                s.tick(0.01);
                t += 0.01;
            }
            return t;
        };
        const double normal = heard_for([&](speech &s) { s.replay_at(path, false); });
        const double slow = heard_for([&](speech &s) {
            s.replay_at(path, true);
            // Inside the lambda a failed check returns only from the lambda; the ticking goes on,
            // but the test is still recorded as failed.
            QVERIFY(s.slow());
            QCOMPARE(s.play_count(path), 1);
        });
        const double by_default = heard_for([&](speech &s) {
            s.set_slow_default(true);
            s.replay(path);
        });
        // The measured time is a whole number of 10 ms ticks, so it can overshoot the clip by part
        // of a tick; 0.02 s leaves room for that.
        QVERIFY2(std::abs(normal - recorded) < 0.02, qPrintable(QString::number(normal)));
        QVERIFY2(std::abs(slow / recorded - 1 / SLOW_TEMPO) < 0.05, qPrintable(QString::number(slow)));
        QVERIFY2(std::abs(by_default - slow) < 0.02, qPrintable(QString::number(by_default)));
    }
};

QTEST_GUILESS_MAIN(test_time_stretch)
#include "test_time_stretch.moc"
