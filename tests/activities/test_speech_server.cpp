// The speech player on a real sound server (PulseAudio with null outputs whose monitors are
// recorded): long runs of lines each heard whole at the learner's level, silence at volume 0, a
// new default output followed, and sound back after the server goes away and returns.
#include "activities/speech.h"
#include "platform/resource_tree.h"
#include "tests/support/pulse_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using test_support::heard_sound;
using test_support::pulse_server;

namespace {

const QString dir = QStringLiteral("modules/en-tr/speech/");
const QString short_line = dir + "bakery_0_say.mp3";  // 0.3 s tone
const QString long_line = dir + "bakery_0_reply.mp3"; // 0.6 s tone

double seconds_of(const QString &path) {
    return decode_mp3(resource_tree::read(path))->seconds();
}
double level_of(const QString &path) {
    return test_support::rms_db(decode_mp3(resource_tree::read(path))->samples);
}

// Ticks the player with the real clock until it is idle (or the limit passes).
void run(speech &s, double limit_seconds) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    while (s.playing() && clock.elapsed() < limit_seconds * 1000) {
        QTest::qWait(5);
        const qint64 now = clock.elapsed();
        s.tick(double(now - last) / 1000.0);
        last = now;
    }
}

// Lets sinks that finish the end of a line run out, then the recorder catch up.
void settle(speech &s, double seconds) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    while (clock.elapsed() < seconds * 1000) {
        QTest::qWait(10);
        const qint64 now = clock.elapsed();
        s.tick(double(now - last) / 1000.0);
        last = now;
    }
}

QString describe(const QList<heard_sound> &sounds) {
    QStringList out;
    for (const heard_sound &h : sounds)
        out.append(QStringLiteral("%1s: %2 s at %3 dBFS, %4 holes")
                       .arg(h.start, 0, 'f', 3)
                       .arg(h.length, 0, 'f', 3)
                       .arg(h.level, 0, 'f', 2)
                       .arg(h.holes));
    return out.join(QStringLiteral("; "));
}

} // namespace

class test_speech_server : public QObject {
    Q_OBJECT
    QTemporaryDir root_;
    pulse_server server_; // before any audio is touched: points this process at its socket

    // Each line of `lines` is heard, in order, whole, without holes, at the level's loudness.
    void check_heard(const QList<heard_sound> &heard, const QStringList &lines, double level) {
        QVERIFY2(heard.size() == lines.size(),
                 qPrintable(QStringLiteral("%1 sounds for %2 lines: ").arg(heard.size()).arg(lines.size()) +
                            describe(heard)));
        QList<double> gaps;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const heard_sound &h = heard.at(i);
            const double length = seconds_of(lines.at(i));
            const double loudness = level_of(lines.at(i)) + speech::gain_db_for(level);
            const QString what = QStringLiteral("line %1: ").arg(i + 1) + describe({h});
            QVERIFY2(std::abs(h.length - length) < 0.02, qPrintable(what));
            QVERIFY2(std::abs(h.level - loudness) < 0.3, qPrintable(what));
            QVERIFY2(h.holes == 0, qPrintable(what));
            if (i > 0) gaps.append(h.start - heard.at(i - 1).start - heard.at(i - 1).length);
        }
        if (!gaps.isEmpty()) {
            const double longest = *std::max_element(gaps.begin(), gaps.end());
            const double shortest = *std::min_element(gaps.begin(), gaps.end());
            qInfo("%d lines heard; gaps between them %.3f to %.3f s", int(heard.size()), shortest, longest);
            // Lines in a row follow each other, as a conversation needs.
            QVERIFY2(longest < 0.6, qPrintable(describe(heard)));
        }
    }

  private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        const QString fixtures = QStringLiteral(KELVANO_TEST_FIXTURES "/speech/");
        QVERIFY(QDir().mkpath(root_.filePath(dir)));
        QVERIFY(QFile::copy(fixtures + "tone_300ms.mp3", root_.filePath(short_line)));
        QVERIFY(QFile::copy(fixtures + "tone_600ms.mp3", root_.filePath(long_line)));
        QVERIFY(resource_tree::init(root_.path()));
        const QString started = server_.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
    }

    void cleanupTestCase() {
        server_.stop();
        resource_tree::shutdown();
    }

    void twenty_lines_in_a_row_are_each_heard_whole() {
        auto recording = server_.record();
        QVERIFY(recording->wait_ready());
        speech s;
        QSignalSpy starts(&s, &speech::line_started);
        QSignalSpy finishes(&s, &speech::line_finished);
        QStringList lines;
        for (int i = 0; i < 22; ++i)
            lines.append(i % 3 == 1 ? long_line : short_line);
        s.play_lines(lines);
        QVERIFY(s.audible());
        run(s, 40);
        QCOMPARE(starts.size(), lines.size());
        QCOMPARE(finishes.size(), 1);
        settle(s, 0.5);
        check_heard(test_support::listen(recording->samples(), pulse_server::rate), lines, s.level());
    }

    void volume_follows_the_level_and_zero_is_silence() {
        auto recording = server_.record();
        QVERIFY(recording->wait_ready());
        speech s;
        s.set_level(0.5);
        s.play_lines({long_line, short_line});
        run(s, 10);
        settle(s, 0.5);
        check_heard(test_support::listen(recording->samples(), pulse_server::rate), {long_line, short_line},
                    0.5);

        recording = server_.record();
        QVERIFY(recording->wait_ready());
        s.set_level(0);
        s.play_lines({long_line, short_line});
        QVERIFY(s.audible());
        run(s, 10);
        settle(s, 0.5);
        // Not quiet: nothing at all.
        QCOMPARE(test_support::peak_db(recording->samples()), -200.0);
    }

    void the_default_output_the_learner_picks_plays_the_next_line() {
        QCOMPARE(server_.add_output("kv_other"), QString());
        // Recorders keep to their outputs: one on the default source would follow a new default.
        QCOMPARE(server_.pactl({"set-default-source", "kv_null.monitor"}), QString());
        auto first = server_.record();
        auto other = server_.record("kv_other");
        QVERIFY(first->wait_ready());
        QVERIFY(other->wait_ready());
        speech s;
        s.replay(short_line);
        run(s, 10);
        QCOMPARE(server_.set_default_output("kv_other"), QString());
        s.replay(long_line);
        QCOMPARE(audio_output::current_device_id(), QByteArray("kv_other"));
        run(s, 10);
        settle(s, 0.5);
        check_heard(test_support::listen(first->samples(), pulse_server::rate), {short_line}, s.level());
        check_heard(test_support::listen(other->samples(), pulse_server::rate), {long_line}, s.level());
        QCOMPARE(server_.set_default_output("kv_null"), QString());
    }

    void sound_comes_back_when_the_server_does() {
        // The audio library reports the lost server; those notes are expected here.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Stream error.*"));
        speech s;
        QSignalSpy unavailable(&s, &speech::sound_unavailable);
        QSignalSpy finishes(&s, &speech::line_finished);

        // The server stops in the middle of a sequence: the game goes on without it.
        s.play_lines({long_line, short_line, long_line});
        QVERIFY(s.audible());
        settle(s, 0.2);
        server_.stop();
        run(s, 5);
        QVERIFY(!s.playing());
        QCOMPARE(finishes.size(), 1);
        QCOMPARE(unavailable.size(), 1);

        // While it is away lines end at once, are not counted as heard, and nothing is said again.
        const int counted = s.play_count(short_line);
        for (int i = 0; i < 3; ++i) {
            s.replay(short_line);
            QVERIFY(!s.playing());
        }
        QCOMPARE(s.play_count(short_line), counted);
        QCOMPARE(finishes.size(), 4);
        QCOMPARE(unavailable.size(), 1);
        QVERIFY(!s.sound_available());

        // It returns: once the audio library has reconnected (it retries every few seconds) the
        // next line plays, and so does every line after it.
        const QString restarted = server_.start();
        QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
        auto recording = server_.record();
        QVERIFY(recording->wait_ready());
        QElapsedTimer clock;
        clock.start();
        while (!s.playing() && clock.elapsed() < 15000) {
            settle(s, 0.25);
            s.replay(short_line);
        }
        QVERIFY(s.audible());
        QVERIFY(s.sound_available());
        QStringList lines{short_line};
        run(s, 10);
        for (int i = 0; i < 20; ++i) {
            const QString line = i % 2 ? long_line : short_line;
            s.replay(line);
            QVERIFY(s.audible());
            lines.append(line);
            run(s, 10);
        }
        settle(s, 0.5);
        QCOMPARE(unavailable.size(), 1);
        check_heard(test_support::listen(recording->samples(), pulse_server::rate), lines, s.level());
    }
};

QTEST_GUILESS_MAIN(test_speech_server)
#include "test_speech_server.moc"
