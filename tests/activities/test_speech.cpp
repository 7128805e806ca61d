// The speech player on the null sink: sequences, events, play counts, gain and the switch; and
// without any sound device.
#include "activities/speech.h"
#include "platform/resource_tree.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Relative to the root given to resource_tree::init, as the speech player expects its paths. The
// same text is used to build the folder in initTestCase, so both stay in step.
const QString dir = QStringLiteral("modules/en-tr/speech/");
QString say() {
    return dir + "bakery_0_say.mp3";
} // 0.3 s
QString reply() {
    return dir + "bakery_0_reply.mp3";
} // 0.6 s

// Each spy entry is the argument list of one signal, and the first argument of line_started is the
// path. The result keeps the order of starting, repeats included, since the spy was made or last
// cleared.
QStringList started(const QSignalSpy &spy) {
    QStringList out;
    for (const auto &args : spy)
        out.append(args.at(0).toString());
    return out;
}

} // namespace

// The tests share one read-only tree of recordings and build a speech object each. On the null
// sink, time passes only through tick(), so every length can be checked without waiting.
// play_lines() starts the first line within the call, and tick() moves through the rest.
class test_speech : public QObject {
    Q_OBJECT
    QTemporaryDir root_;

  private slots:
    // Lays out the recordings under the names the player asks for. The folder and files have to
    // exist before resource_tree::init is called on the root.
    void initTestCase() {
        QVERIFY(root_.isValid());
        const QString fixtures = QStringLiteral(KELVANO_TEST_FIXTURES "/speech/");
        const QString out = root_.filePath(dir);
        QVERIFY(QDir().mkpath(out));
        // Tones of known length stand under several names, so a test can tell lines apart by path
        // and still know when each must end: the female answer lasts 0.3 s, the male answer 0.6 s.
        const QList<QPair<QString, QString>> files = {
            {"tone_300ms.mp3", "bakery_0_say.mp3"},           {"tone_600ms.mp3", "bakery_0_reply.mp3"},
            {"tone_300ms.mp3", "bakery_0_answer_female.mp3"}, {"tone_600ms.mp3", "bakery_0_answer_male.mp3"},
            {"spoken_word.mp3", "word_günaydın.mp3"},
        };
        for (const auto &[from, to] : files)
            QVERIFY(QFile::copy(fixtures + from, out + to));
        // This file exists and can be read but holds no audio, which separates the "Unreadable"
        // case from the "Missing" one.
        QFile broken(out + "broken.mp3");
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(3000, 'x'));
        broken.close();
        QVERIFY(resource_tree::init(root_.path()));
    }

    // failOnWarning holds only for the test function being run, so it is set again before each. A
    // warning announced with ignoreMessage does not count as a failure, but one that is announced
    // and never comes does. The excepted test is matched by name: renaming it means changing the
    // text here too.
    void init() {
        // Nothing but the warnings a test expects may reach the log (the audio system's own
        // notes, which depend on the machine, aside).
        if (QByteArray(QTest::currentTestFunction()) != "without_a_sound_device_nothing_waits_on_a_line")
            QTest::failOnWarning(QRegularExpression(".*"));
    }

    void cleanupTestCase() { resource_tree::shutdown(); }

    void decodes_to_the_recorded_length_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("seconds");
        QTest::addRow("0.3 s tone") << say() << 0.3;
        QTest::addRow("0.6 s tone") << reply() << 0.6;
    }
    void decodes_to_the_recorded_length() {
        QFETCH(QString, path);
        QFETCH(double, seconds);
        // The result may be empty, so it has to be checked before anything is read from it.
        const auto audio = decode_mp3(resource_tree::read(path));
        QVERIFY(audio);
        QCOMPARE(audio->rate, 22050);
        QCOMPARE(audio->channels, 1);
        // The encoder's padding is trimmed: the length is the recorded one, not whole frames.
        QVERIFY2(std::abs(audio->seconds() - seconds) < 0.001, qPrintable(QString::number(audio->seconds())));
    }

    void refuses_bytes_that_are_no_mp3() {
        QVERIFY(!decode_mp3(QByteArray()));
        QVERIFY(!decode_mp3(QByteArray(3000, 'x')));
        // The length is given because the literal contains zero bytes; without it the array would
        // end after the fourth byte. It is a bare tag header with no audio behind it, so finding a
        // tag must not be enough to accept the data.
        QVERIFY(!decode_mp3(QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10)));
    }

    // Follows two lines of 0.3 s and 0.6 s through ticks that fall just before and just after each
    // boundary. line_started comes once per line, line_finished once per sequence.
    void sequence_plays_in_order_each_line_its_decoded_length() {
        speech s(speech::output_mode::null_sink);
        QSignalSpy starts(&s, &speech::line_started);
        QSignalSpy finishes(&s, &speech::line_finished);
        const double first = decode_mp3(resource_tree::read(say()))->seconds();
        const double second = decode_mp3(resource_tree::read(reply()))->seconds();

        // The first line starts inside this call, before any tick, and leaves the queue as it does
        // so: queue() holds only what is still to come.
        s.play_lines({say(), reply()});
        QCOMPARE(started(starts), QStringList{say()});
        QCOMPARE(s.current(), say());
        QCOMPARE(s.queue(), QStringList{reply()});
        // On the null sink a line counts as playing although nothing can be heard, so audible()
        // and playing() must not be taken for the same thing.
        QVERIFY(!s.audible());

        // 0.25 s of the 0.3 s line are played, which leaves 0.05 s. The next tick of 0.1 s ends it
        // and carries 0.05 s into the second line.
        s.tick(first - 0.05);
        QCOMPARE(starts.size(), 1);
        s.tick(0.1); // the first line ends inside this tick; the rest counts for the second
        QCOMPARE(started(starts), (QStringList{say(), reply()}));
        QVERIFY(s.queue().isEmpty());
        // With the 0.05 s carried over, the second line now stands at 0.55 s of 0.6 s. The tick of
        // 0.06 s below takes it just past the end.
        s.tick(second - 0.1);
        QCOMPARE(finishes.size(), 0);
        QVERIFY(s.playing());
        s.tick(0.06);
        QCOMPARE(finishes.size(), 1);
        QVERIFY(!s.playing());
        QCOMPARE(s.current(), QString());

        // After the end further ticks must do nothing, neither start a line again nor repeat the
        // finish.
        s.tick(5);
        QCOMPARE(finishes.size(), 1);
        QCOMPARE(starts.size(), 2);
    }

    void one_long_tick_plays_the_whole_sequence() {
        speech s(speech::output_mode::null_sink);
        QSignalSpy starts(&s, &speech::line_started);
        QSignalSpy finishes(&s, &speech::line_finished);
        s.play_lines({say(), reply(), say()});
        // The three lines last 1.2 s together, so a single tick has to cross every boundary and
        // still report each start in order.
        s.tick(10);
        QCOMPARE(started(starts), (QStringList{say(), reply(), say()}));
        QCOMPARE(finishes.size(), 1);
    }

    void empty_sequence_finishes_at_once() {
        speech s(speech::output_mode::null_sink);
        QSignalSpy starts(&s, &speech::line_started);
        QSignalSpy finishes(&s, &speech::line_finished);
        // The finish is raised within the call, without a tick. Code that waits for line_finished
        // before going on is therefore not held up by an empty list.
        s.play_lines({});
        QCOMPARE(finishes.size(), 1);
        QCOMPARE(starts.size(), 0);
        QVERIFY(!s.playing());
    }

    // line_finished means that a sequence ran to its end. Stopping or replacing one raises no
    // event, so a handler never goes on from a sequence that was cut short.
    void stop_and_replace_raise_nothing() {
        speech s(speech::output_mode::null_sink);
        QSignalSpy starts(&s, &speech::line_started);
        QSignalSpy finishes(&s, &speech::line_finished);

        s.play_lines({say(), reply()});
        s.tick(0.1);
        s.stop();
        QVERIFY(s.queue().isEmpty());
        QVERIFY(!s.playing());
        s.tick(5);
        QCOMPARE(started(starts), QStringList{say()});
        QCOMPARE(finishes.size(), 0);

        // Replacing mid-sequence: the old sequence neither goes on nor finishes.
        s.play_lines({say(), reply()});
        s.tick(0.1);
        // The old line had 0.1 s behind it. After the next 0.3 s it would have been over, so any
        // trace of the old sequence would show by then, while the new 0.6 s line is only half
        // played.
        s.play_lines({reply()});
        s.tick(0.3);
        QCOMPARE(finishes.size(), 0);
        s.tick(5);
        // The spy has counted since the top of the test: one start before the stop, then the
        // replaced line, then the new one. The reply queued in the replaced sequence never starts.
        QCOMPARE(started(starts), (QStringList{say(), say(), reply()}));
        QCOMPARE(finishes.size(), 1);
    }

    void sequence_ends_quietly_at_a_missing_file() {
        speech s(speech::output_mode::null_sink);
        QSignalSpy starts(&s, &speech::line_started);
        QSignalSpy finishes(&s, &speech::line_finished);
        const QString missing = dir + "bakery_1_say.mp3";
        // Announced before play_lines, though the warning only comes during tick(), when the
        // sequence reaches the missing file.
        QTest::ignoreMessage(QtWarningMsg, qPrintable("Missing speech recording: " + missing));
        s.play_lines({say(), missing, reply()});
        s.tick(5);
        QCOMPARE(started(starts), QStringList{say()});
        QCOMPARE(finishes.size(), 0);
        QVERIFY(!s.playing());
        QCOMPARE(s.play_count(missing), 0);
        // The remaining line waits for the next play or stop, and is never played by itself.
        QCOMPARE(s.queue(), QStringList{reply()});
        s.tick(5);
        QCOMPARE(starts.size(), 1);
        // A later replay tries the file again.
        QTest::ignoreMessage(QtWarningMsg, qPrintable("Missing speech recording: " + missing));
        // A replay is a new sequence of one line, so it clears the line left waiting even though
        // its own file cannot be played. Each ignoreMessage covers one warning, hence the second
        // one above.
        s.replay(missing);
        QVERIFY(s.queue().isEmpty());
    }

    void broken_file_ends_the_sequence_like_a_missing_one() {
        speech s(speech::output_mode::null_sink);
        QSignalSpy starts(&s, &speech::line_started);
        QSignalSpy finishes(&s, &speech::line_finished);
        QTest::ignoreMessage(QtWarningMsg, qPrintable("Unreadable speech recording: " + dir + "broken.mp3"));
        // The broken file comes first, so the sequence already ends inside play_lines, and the
        // good line behind it must not be started in its place.
        s.play_lines({dir + "broken.mp3", say()});
        s.tick(5);
        QCOMPARE(starts.size(), 0);
        QCOMPARE(finishes.size(), 0);
        QCOMPARE(s.play_count(dir + "broken.mp3"), 0);
    }

    // A line decoded ahead plays as one decoded when asked: at once, its whole length, counted once;
    // the decode is used up, a broken or missing file behaves as unprepared, and only the last few wait.
    void prepared_lines_play_as_if_decoded_when_asked() {
        speech s(speech::output_mode::null_sink);
        QSignalSpy starts(&s, &speech::line_started);
        QSignalSpy finishes(&s, &speech::line_finished);
        const double length = decode_mp3(resource_tree::read(reply()))->seconds();
        // Preparing the same line twice must not store it twice: a second copy would still be
        // there after the play, and the check that prepared() is false would fail.
        s.prepare(reply());
        s.prepare(reply());
        QVERIFY(s.prepared(reply()));
        s.play_lines({reply()});
        QCOMPARE(started(starts), QStringList{reply()});
        QVERIFY(!s.prepared(reply()));
        // Stops 0.02 s before the end, and the next tick goes 0.02 s beyond it. A prepared line
        // that was cut or had lost its start would finish too early.
        s.tick(length - 0.02);
        QCOMPARE(finishes.size(), 0);
        s.tick(0.04);
        QCOMPARE(finishes.size(), 1);
        QCOMPARE(s.play_count(reply()), 1);
        s.replay(reply()); // decoded again now
        QCOMPARE(s.play_count(reply()), 2);

        // Preparing is silent. No warning is announced for this call or for the broken file below,
        // so one raised here would fail the test; the report comes when the line is actually
        // played.
        s.prepare(dir + "missing.mp3");
        QVERIFY(!s.prepared(dir + "missing.mp3"));
        s.prepare(dir + "broken.mp3");
        QTest::ignoreMessage(QtWarningMsg, qPrintable("Unreadable speech recording: " + dir + "broken.mp3"));
        s.play_lines({dir + "broken.mp3"});
        QCOMPARE(s.play_count(dir + "broken.mp3"), 0);

        const QStringList lines = {say(), reply(), dir + "bakery_0_answer_female.mp3",
                                   dir + "bakery_0_answer_male.mp3", dir + "word_günaydın.mp3"};
        // Five lines are prepared and the oldest gives way, so the last four are left. Raising or
        // lowering that limit means changing this list as well.
        for (const QString &line : lines)
            s.prepare(line);
        QVERIFY(!s.prepared(lines.first()));
        for (const QString &line : lines.mid(1))
            QVERIFY(s.prepared(line));
    }

    // The avatar number decides only which recorded answer is used. The rows take an adult and a
    // child for each voice, so a rule that fits adults alone would fail.
    void venue_lines_are_named_by_the_catalog_data() {
        QTest::addColumn<int>("avatar");
        QTest::addColumn<QString>("answer");
        QTest::addRow("adult woman 4") << 4 << "bakery_0_answer_female.mp3";
        QTest::addRow("adult man 5") << 5 << "bakery_0_answer_male.mp3";
        QTest::addRow("boy 25") << 25 << "bakery_0_answer_male.mp3";
        QTest::addRow("girl 38") << 38 << "bakery_0_answer_female.mp3";
    }
    void venue_lines_are_named_by_the_catalog() {
        QFETCH(int, avatar);
        QFETCH(QString, answer);
        speech s(speech::output_mode::null_sink);
        QSignalSpy starts(&s, &speech::line_started);
        // Plays the answer and then the character's reply. Ten seconds are more than both need
        // together, so both starts are recorded.
        s.correct_exchange("bakery", 0, avatar);
        s.tick(10);
        QCOMPARE(started(starts), (QStringList{dir + answer, reply()}));

        // Empties the spy so that the prompt is checked by itself. It starts at once and needs no
        // tick.
        starts.clear();
        s.prompt_line("bakery", 0);
        QCOMPARE(started(starts), QStringList{say()});
    }

    void unknown_course_is_a_missing_recording() {
        speech s(speech::output_mode::null_sink);
        s.learning_language = "xx";
        QSignalSpy starts(&s, &speech::line_started);
        QSignalSpy finishes(&s, &speech::line_finished);
        // No recording can be named for this course, so the warning ends after the colon.
        // Otherwise it behaves as a missing file does: no start and no finish.
        QTest::ignoreMessage(QtWarningMsg, "Missing speech recording: ");
        s.prompt_line("bakery", 0);
        s.tick(5);
        QCOMPARE(starts.size(), 0);
        QCOMPARE(finishes.size(), 0);
    }

    // The decibel values follow 20 · log10(level): 0.5 gives -6.02 and 0.05 gives -26.02. At zero
    // the logarithm has no finite value, so -60 is the floor. Volume is exactly 0 there, not the
    // 0.001 that -60 dB would give.
    void level_is_clamped_and_mapped_to_decibels_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("db");
        QTest::addColumn<double>("volume"); // linear, as the output gets it
        QTest::addRow("full") << 1.0 << 1.0 << 0.0 << 1.0;
        QTest::addRow("default") << 0.85 << 0.85 << -1.41 << 0.85;
        QTest::addRow("half") << 0.5 << 0.5 << -6.02 << 0.5;
        QTest::addRow("tenth") << 0.1 << 0.1 << -20.0 << 0.1;
        QTest::addRow("above one") << 1.7 << 1.0 << 0.0 << 1.0;
        QTest::addRow("quietest step") << 0.05 << 0.05 << -26.02 << 0.05;
        QTest::addRow("below zero: silence") << -0.2 << 0.0 << -60.0 << 0.0;
        QTest::addRow("zero: silence") << 0.0 << 0.0 << -60.0 << 0.0;
    }
    void level_is_clamped_and_mapped_to_decibels() {
        QFETCH(double, value);
        QFETCH(double, level);
        QFETCH(double, db);
        QFETCH(double, volume);
        speech s(speech::output_mode::null_sink);
        QCOMPARE(s.level(), 0.85);
        // A line is started first so that the level changes in the middle of it, which the last
        // check needs.
        s.play_lines({reply()});
        s.set_level(value);
        QCOMPARE(s.level(), level);
        // The table holds decibels rounded to two places, so the tolerance is half of the last
        // place. The linear volume is not rounded and is held far tighter.
        QVERIFY2(std::abs(s.gain_db() - db) < 0.005, qPrintable(QString::number(s.gain_db())));
        QVERIFY2(std::abs(s.volume() - volume) < 1e-9, qPrintable(QString::number(s.volume())));
        QVERIFY(s.playing()); // a level change never interrupts the line
    }

    void not_a_number_keeps_the_level() {
        speech s(speech::output_mode::null_sink);
        s.set_level(0.4);
        // NaN compares false with everything, so limits checked by comparison alone can let it
        // through. The last good level has to stay.
        s.set_level(std::nan(""));
        QCOMPARE(s.level(), 0.4);
    }

    void play_counts_survive_stop_and_switching_off() {
        speech s(speech::output_mode::null_sink);
        // Each replay cuts off the one before it without any tick, yet all three count: a play is
        // counted when it starts, not when it ends.
        for (int i = 0; i < 3; ++i)
            s.replay(say());
        QCOMPARE(s.play_count(say()), 3);
        s.stop();
        s.set_enabled(false);
        s.set_enabled(true);
        QCOMPARE(s.play_count(say()), 3);
        QCOMPARE(s.play_counts().value(say()), 3);
        QCOMPARE(s.play_count(reply()), 0);
        // Counts belong to the object and are not shared or stored, so a new player begins at
        // zero.
        speech fresh(speech::output_mode::null_sink);
        QCOMPARE(fresh.play_count(say()), 0);
    }

    void switched_off_plays_nothing() {
        speech s(speech::output_mode::null_sink);
        QSignalSpy starts(&s, &speech::line_started);
        QSignalSpy finishes(&s, &speech::line_finished);
        s.play_lines({say(), reply()});
        s.set_enabled(false); // silences the line at once
        QVERIFY(!s.playing());
        QVERIFY(s.queue().isEmpty());

        // None of these calls may have an effect while the player is off. Even the empty list
        // raises no finish, unlike when it is on, so nothing that waits for line_finished is set
        // going. The one start and the one play counted are from before the switch.
        s.replay(say());
        s.prompt_line("bakery", 0);
        s.correct_exchange("bakery", 0, 1);
        s.play_lines({});
        s.tick(5);
        QCOMPARE(starts.size(), 1);
        QCOMPARE(finishes.size(), 0);
        QCOMPARE(s.play_count(say()), 1);

        s.set_enabled(true); // plays nothing by itself
        s.tick(5);
        QCOMPARE(starts.size(), 1);
        QVERIFY(!s.playing());
    }

    void event_handlers_may_start_a_new_sequence() {
        speech s(speech::output_mode::null_sink);
        QSignalSpy starts(&s, &speech::line_started);
        int finished = 0;
        // The handler calls back into the player while tick() is still running. It starts a new
        // line only the first time; otherwise every finish would start another sequence.
        connect(&s, &speech::line_finished, &s, [&] {
            if (++finished == 1) s.play_lines({reply()});
        });
        s.play_lines({say()});
        s.tick(0.35); // ends the first sequence; the handler's line starts fresh, not shortened
        QCOMPARE(started(starts), (QStringList{say(), reply()}));
        QCOMPARE(s.current(), reply());
        // 0.5 s of the 0.6 s reply are played, so the second finish is still to come; the next 0.2
        // s bring it.
        s.tick(0.5);
        QCOMPARE(finished, 1);
        s.tick(0.2);
        QCOMPARE(finished, 2);
    }

    void without_a_sound_device_nothing_waits_on_a_line() {
        // The suite reaches no sound server (tests/CMakeLists.txt), as on a machine without sound.
        speech s;
        QSignalSpy starts(&s, &speech::line_started);
        QSignalSpy finishes(&s, &speech::line_finished);
        QSignalSpy unavailable(&s, &speech::sound_unavailable);
        // The finish comes within this call, so a game that waits for the end of a line goes on at
        // once on a machine without sound.
        s.play_lines({say(), reply()});
        // Lines that cannot be heard are neither played nor counted, and the sequence ends at once.
        QVERIFY(!s.playing());
        QCOMPARE(starts.size(), 0);
        QCOMPARE(finishes.size(), 1);
        QCOMPARE(s.play_count(say()), 0);
        QVERIFY(!s.sound_available());
        QCOMPARE(unavailable.size(), 1);
        // Said once, however many lines follow.
        s.replay(say());
        s.correct_exchange("bakery", 0, 4);
        // One finish from play_lines, one from the replay and one from the exchange, although the
        // exchange holds two lines.
        QCOMPARE(finishes.size(), 3);
        QCOMPARE(unavailable.size(), 1);
        // A missing recording is still reported, and still ends the sequence without an event.
        QTest::ignoreMessage(QtWarningMsg, qPrintable("Missing speech recording: " + dir + "nothing.mp3"));
        // The first line is passed over unheard and the sequence reaches the missing file, which
        // ends it. The finish count therefore stays at 3.
        s.play_lines({say(), dir + "nothing.mp3", reply()});
        QCOMPARE(finishes.size(), 3);
        s.tick(5);
        QCOMPARE(starts.size(), 0);
    }

    void plays_a_spoken_recording() {
        speech s(speech::output_mode::null_sink);
        QSignalSpy finishes(&s, &speech::line_finished);
        s.replay(dir + "word_günaydın.mp3");
        QVERIFY(s.playing());
        // Steps as a game running at 60 frames a second would. 600 steps make 10 s, a limit that
        // turns a line that never ends into a failure instead of an endless loop.
        for (int i = 0; i < 600 && s.playing(); ++i)
            s.tick(1.0 / 60);
        QCOMPARE(finishes.size(), 1);
    }
};

// The player needs signals but no windows, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(test_speech)
#include "test_speech.moc"
