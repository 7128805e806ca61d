// The real course against a teacher's answers for every step, tried the way a course author does
// (kelvano_validate --try): enough of the right answers are accepted, almost none of the wrong ones.
#include "content/content.h"
#include "tools/validate/course_validator.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The teacher's verdict is kept in right, and line is the row in the answers file, so a misjudged
// answer can be found there.
struct answer {
    QString venue, step, text;
    bool right = false;
    int line = 0;
};

} // namespace

class test_course_answers : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Spelling is off because only the judging of answers matters here, and the spelling check
    // would need hunspell.
    static validation_options course() {
        validation_options o;
        o.sources = QStringLiteral(KELVANO_COURSE_SOURCES);
        o.spelling = false;
        return o;
    }

    // Tries the answers as kelvano_validate --try does; one verdict line per answer.
    QStringList tried(const QList<answer> &answers) {
        // Each call overwrites the same file, so no answers of an earlier call are left in it.
        const QString path = dir_.filePath(QStringLiteral("try.tsv"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
        for (const answer &a : answers)
            f.write((a.venue + QLatin1Char('\t') + a.step + QLatin1Char('\t') + a.text + QLatin1Char('\n')).toUtf8());
        // Closing flushes the buffered text, which must happen before try_answers opens the same
        // path.
        f.close();
        const try_result r = try_answers(course(), path, {});
        // One problem or one unreadable line throws away all verdicts. The callers compare sizes
        // first, so this shows as a failure, and verdict i never gets matched with the wrong
        // answer.
        return r.problems.isEmpty() && r.errors == 0 ? r.lines : QStringList{};
    }

  private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Whatever the rates, these answers of a new learner are right and must be taken.
    void plain_right_answers_data() {
        QTest::addColumn<QString>("venue");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("text");
        QTest::newRow("tea, nothing more") << "cafe" << "0" << "Bir çay.";
        QTest::newRow("tea, another verb") << "cafe" << "0" << "Bir çay alayım.";
        QTest::newRow("the bill, asked") << "cafe" << "2" << "Hesabı alabilir miyim, lütfen?";
        QTest::newRow("the goal word for word") << "florist" << "0" << "Beş tane lale, lütfen.";
        QTest::newRow("the time, shorter") << "station" << "1" << "Otobüs saat kaçta?";
        QTest::newRow("digits") << "bakery" << "0" << "6 tane küçük ekmek, lütfen.";
        // Here "lutfen" lacks its ü while the other words keep their Turkish letters, so an answer
        // may mix both ways of typing.
        QTest::newRow("mixed letters") << "market" << "1" << "Kırmızı elma, lutfen. Bir kilo.";
    }
    void plain_right_answers() {
        QFETCH(QString, venue);
        QFETCH(QString, step);
        QFETCH(QString, text);
        const QStringList lines = tried({{venue, step, text, true, 1}});
        QCOMPARE(lines.size(), 1);
        // Only the start is compared, because a verdict may carry a message after a tab. An answer
        // accepted with a spelling hint counts as accepted.
        QVERIFY2(lines[0].startsWith(QLatin1String("accepted")), qPrintable(lines[0]));
    }

    void teacher_answers() {
        QFile f(QStringLiteral(KELVANO_TEST_FIXTURES "/judge/answers.tsv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QList<answer> answers;
        int number = 0;
        for (const QByteArray &raw : f.readAll().split('\n')) {
            // Counted before blank lines and # comments are skipped, so the number matches the
            // line shown in an editor.
            ++number;
            const QString line = QString::fromUtf8(raw);
            if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
            const QStringList fields = line.split(QLatin1Char('\t'));
            QVERIFY2(fields.size() == 4 && (fields[3] == QLatin1String("accepted") || fields[3] == QLatin1String("refused")),
                     qPrintable(QStringLiteral("answers.tsv line %1: venue, step, text, accepted or refused").arg(number)));
            answers.append({fields[0], fields[1], fields[2], fields[3] == QLatin1String("accepted"), number});
        }

        // The set speaks for every step: a few right answers and a few wrong ones each.
        QMap<QString, std::pair<int, int>> per_step;
        for (const answer &a : answers) {
            // The reference creates the entry with two zeros on first use, and the next line then
            // counts in the map itself, not in a copy.
            auto &[right, wrong] = per_step[a.venue + QLatin1Char(' ') + a.step];
            ++(a.right ? right : wrong);
        }
        for (const QString &venue : content::all_ids())
            for (int s = 0; s < 3; ++s) {
                // A step without any answers yields 0 and 0 from value() and fails the check
                // below. The minimum of three right and two wrong also keeps the divisors of the
                // rates above zero.
                const auto [right, wrong] = per_step.value(venue + QStringLiteral(" %1").arg(s));
                QVERIFY2(right >= 3 && wrong >= 2,
                         qPrintable(QStringLiteral("%1 step %2 has %3 right and %4 wrong answers in the set")
                                        .arg(venue)
                                        .arg(s)
                                        .arg(right)
                                        .arg(wrong)));
            }

        const QStringList verdicts = tried(answers);
        // The loop pairs verdicts and answers by index, so both lists must be equally long.
        QCOMPARE(verdicts.size(), answers.size());
        int right = 0, right_taken = 0, wrong = 0, wrong_taken = 0;
        QStringList misjudged;
        for (qsizetype i = 0; i < answers.size(); ++i) {
            const bool taken = verdicts[i].startsWith(QLatin1String("accepted"));
            (answers[i].right ? right : wrong) += 1;
            (answers[i].right ? right_taken : wrong_taken) += taken ? 1 : 0;
            if (taken != answers[i].right)
                misjudged.append(QStringLiteral("line %1 (%2 step %3) %4: %5")
                                     .arg(answers[i].line)
                                     .arg(answers[i].venue, answers[i].step,
                                          taken ? QStringLiteral("accepted") : QStringLiteral("refused"),
                                          answers[i].text));
        }
        // Both limits are inclusive: of 100 right answers 85 must be taken, and of 100 wrong ones
        // at most 2 may be.
        const double taken_rate = double(right_taken) / right, wrong_rate = double(wrong_taken) / wrong;
        qInfo("right answers accepted: %d of %d (%.1f%%); wrong answers accepted: %d of %d (%.1f%%)", right_taken,
              right, 100 * taken_rate, wrong_taken, wrong, 100 * wrong_rate);
        // Kept in a variable because constData() points into it. Both checks print the same list
        // of misjudged answers.
        const QByteArray why = misjudged.join(QLatin1Char('\n')).toUtf8();
        QVERIFY2(taken_rate >= 0.85, why.constData());
        QVERIFY2(wrong_rate <= 0.02, why.constData());
    }
};

QTEST_GUILESS_MAIN(test_course_answers)
#include "test_course_answers.moc"
