// The validator on a copy of the real course, broken one way per row: each kind of problem is
// reported at its place, and a sound copy gives nothing new.
#include "tools/pack/pack_plan.h"
#include "tools/validate/course_validator.h"
#include "tools/validate/spelling.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

namespace {

// These markers stand in the value column of the problem rows. None of them is valid JSON, so they
// cannot be mistaken for a real value. RAW is a prefix, and the bytes to write follow it.
const QString REMOVE = QStringLiteral("<remove>");
const QString DELETE_FILE = QStringLiteral("<delete file>");
const QString RAW = QStringLiteral("<raw>");

bool copy_tree(const QString &from, const QString &to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        // The folder must exist before the copy, because QFile::copy does not create it. It also
        // fails when the target exists, so the destination should start empty.
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(file, target)) return false;
    }
    return true;
}

// Creates missing folders and replaces the old content. A short write counts as a failure too, so
// callers can rely on true meaning that every byte was taken.
bool write_file(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Sets (or with no value removes) the element a JSON pointer names; "-" appends to a list.
QJsonValue edited(const QJsonValue &node, QStringList path, const std::optional<QJsonValue> &value) {
    // The path must not be empty, since its first part is taken here. It is passed by value, so
    // each level of the recursion shortens its own copy.
    const QString key = path.takeFirst();
    if (node.isArray()) {
        QJsonArray a = node.toArray();
        // "-" becomes the index just past the end, which the append branch below recognises. In a
        // list of 4 it gives 4, while "2" gives the third element.
        const qsizetype i = key == QLatin1String("-") ? a.size() : key.toInt();
        if (path.isEmpty()) {
            if (!value)
                a.removeAt(i);
            else if (i == a.size())
                a.append(*value);
            else
                a[i] = *value;
        } else {
            // Qt's JSON values are copied, not shared by reference. The changed child must be
            // stored back at every level, or the edit would be lost.
            a[i] = edited(a.at(i), path, value);
        }
        return a;
    }
    // A value that is no object reads as an empty one, so keys missing along the path are created
    // as objects on the way down.
    QJsonObject o = node.toObject();
    if (path.isEmpty()) {
        if (!value)
            o.remove(key);
        else
            o[key] = *value;
    } else {
        o[key] = edited(o.value(key), path, value);
    }
    return o;
}

// The text lines are what the tests compare, for the baselines as well as for the rows.
QStringList texts(const QList<validation_problem> &problems) {
    QStringList out;
    for (const validation_problem &p : problems)
        out.append(p.text());
    return out;
}

} // namespace

class test_course_validator : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Both folders are made once in initTestCase and shared by the tests. Each problem row changes
    // one file and puts it back, so the next row starts from the same state.
    QString sources_, pack_;
    // One baseline for each combination of options the rows use: spelling, sources only, and with
    // the pack.
    QStringList baseline_spelled_, baseline_sources_, baseline_pack_;

    // Spelling runs hunspell, so only the rows about spelling ask for it.
    validation_options options(bool with_pack, bool spelling = false) const {
        // The sources are always set, also when the pack is checked, so that a pack can be
        // reported as out of date against them.
        validation_options o;
        o.sources = sources_;
        if (with_pack) o.pack = pack_;
        o.spelling = spelling;
        return o;
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        sources_ = dir_.filePath(QStringLiteral("sources"));
        pack_ = dir_.filePath(QStringLiteral("pack"));
        QVERIFY(copy_tree(QStringLiteral(KELVANO_COURSE_SOURCES), sources_));

        // A pack laid out as a folder, with a tiny MP3 stand-in for every recording.
        const pack_plan plan = plan_pack(sources_);
        QVERIFY2(!plan.course.isEmpty(), qPrintable(plan.errors.join(QLatin1Char('\n'))));
        QVERIFY(write_file(QDir(pack_).filePath(QStringLiteral("modules/en-tr/course.json")),
                           QJsonDocument(plan.course).toJson()));
        // The map key is the chapter number and gives the file name, for example
        // data/chapter2.json.
        for (auto it = plan.chapters.begin(); it != plan.chapters.end(); ++it)
            QVERIFY(write_file(QDir(pack_).filePath(QStringLiteral("data/chapter%1.json").arg(it.key())),
                               QJsonDocument(it.value()).toJson()));
        // Guards the setup: with only a few planned recordings the pack rows would prove little.
        QVERIFY(plan.lines.size() > 800);
        // The length 10 is passed explicitly because the data contains zero bytes, at which a
        // plain C string would end.
        for (const speech_line &line : plan.lines)
            QVERIFY(write_file(QDir(pack_).filePath(QStringLiteral("modules/en-tr/speech/") + line.name),
                               QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10)));

        // The baselines must be taken here, before any row breaks a file. A problem that is
        // already in one of them is not counted as found by a row.
        baseline_spelled_ = texts(validate_course(options(false, true)));
        baseline_sources_ = texts(validate_course(options(false)));
        baseline_pack_ = texts(validate_course(options(true)));
    }

    void sound_course_has_no_problems() {
        // The real course is expected to pass; the broken rows below only count what they add.
        QVERIFY2(baseline_spelled_.isEmpty(), qPrintable(baseline_spelled_.join(QLatin1Char('\n'))));
        QVERIFY2(baseline_pack_.isEmpty(), qPrintable(baseline_pack_.join(QLatin1Char('\n'))));
    }

    void reports_each_problem_data() {
        QTest::addColumn<bool>("in_pack");
        QTest::addColumn<bool>("spelling");
        QTest::addColumn<QString>("file");    // relative to the sources or the pack folder
        QTest::addColumn<QString>("pointer"); // JSON pointer of the element to change; "" for the whole file
        QTest::addColumn<QString>("value");   // JSON text, REMOVE, DELETE_FILE or RAW + bytes
        QTest::addColumn<QString>("where");   // expected start of the problem line: file, place, field
        QTest::addColumn<QString>("message"); // expected part of its message

        // The texts contain Turkish letters, so they are read as UTF-8. The three helpers below
        // fix the two flags, and no row asks for the pack and spelling together, which is why
        // three baselines are enough.
        const auto row = [](const char *name, bool in_pack, bool spelling, const char *file,
                            const char *pointer, const QString &value, const char *where,
                            const char *message) {
            QTest::newRow(name) << in_pack << spelling << QString::fromUtf8(file)
                                << QString::fromUtf8(pointer) << value << QString::fromUtf8(where)
                                << QString::fromUtf8(message);
        };
        const auto src = [&](const char *name, const char *file, const char *pointer, const QString &value,
                             const char *where, const char *message) {
            row(name, false, false, file, pointer, value, where, message);
        };
        const auto spelled = [&](const char *name, const char *file, const char *pointer,
                                 const QString &value, const char *where, const char *message) {
            row(name, false, true, file, pointer, value, where, message);
        };
        const auto pk = [&](const char *name, const char *file, const char *pointer, const QString &value,
                            const char *where, const char *message) {
            row(name, true, false, file, pointer, value, where, message);
        };
        src("not JSON", "lessons/chapter2.json", "", RAW + "{", "lessons/chapter2.json", "not valid JSON");
        src("file missing", "words.json", "", DELETE_FILE, "words.json", "is missing");
        src("venue text missing", "venues.json", "/market/person", REMOVE,
            "venues.json: venue market: person", "non-empty text");
        src("venue text not a text", "venues.json", "/bus/task_en", "7", "venues.json: venue bus: task_en",
            "non-empty text");
        // Removing index 2 leaves steps 0 and 1, one fewer than required.
        src("two steps", "lessons/chapter1.json", "/cafe/2", REMOVE, "lessons/chapter1.json: cafe",
            "exactly 3 steps");
        // A step has three choices, so the indexes run from 0 to 2 and 3 is the first one outside.
        src("correct out of range", "lessons/chapter1.json", "/market/1/correct", "3",
            "lessons/chapter1.json: market step 1: correct", "indexing the choices");
        // The value is the text "1", not the number 1. A text that looks like a number must not be
        // converted silently.
        src("correct not a number", "lessons/chapter1.json", "/market/1/correct", "\"1\"",
            "lessons/chapter1.json: market step 1: correct", "whole number");
        src("choices not a list", "lessons/chapter3.json", "/museum/0/choices", "\"Evet\"",
            "lessons/chapter3.json: museum step 0: choices", "list of 3");
        src("step text missing", "lessons/chapter4.json", "/lily_pond/2/reply_tr", REMOVE,
            "lessons/chapter4.json: lily_pond step 2: reply_tr", "non-empty text");
        // The pointer ends in "-", so the pattern is added to the existing ones. It is meant to
        // fit wrong choice 0, which must then be reported.
        src("wrong choice accepted", "lessons/chapter1.json", "/market/1/accept/-",
            "\"Yeşil elma, lütfen. Yarım kilo.\"", "lessons/chapter1.json: market step 1: choices[0]",
            "is accepted as right");
        // The added pattern lacks the Turkish letters, so choice 1 matches it only through the
        // judge's tolerance for letters. The message names that ground.
        src("wrong choice accepted by the judge", "lessons/chapter1.json", "/market/0/accept/-",
            "\"Iyi aksamlar elma var mi\"", "lessons/chapter1.json: market step 0: choices[1]",
            "is accepted as right (letters)");
        // Only the right choice changes, by an emoji, while the accept patterns stay. What the
        // judge gets to read then no longer leads to acceptance.
        src("right reply the judge refuses", "lessons/chapter1.json", "/market/0/choices/0",
            "\"Günaydın! Elma var mı? 🍎\"", "lessons/chapter1.json: market step 0: choices[0]",
            "the judge refuses the right reply typed as");
        // The bracket opens at the very start of the pattern, so positions in the message count
        // from 1.
        src("pattern that does not parse", "lessons/chapter1.json", "/market/0/accept/0",
            "\"[Günaydın/Merhaba! Elma var mı?\"", "lessons/chapter1.json: market step 0: accept[0]",
            "is never closed by \"]\" (character 1)");
        // Both alternatives consist of punctuation alone, so no words are left for an answer to
        // match.
        src("pattern that matches nothing", "lessons/chapter1.json", "/market/0/accept/0", "\"[?/!]\"",
            "lessons/chapter1.json: market step 0: accept[0]", "cannot match any answer");
        // The alternative without the emoji could still be typed. The row shows that each text of
        // a pattern is checked, not just whether one of them works.
        src("pattern text that can never be typed", "lessons/chapter1.json", "/market/0/accept/0",
            "\"Elma var mı[ 🍎/]?\"", "lessons/chapter1.json: market step 0: accept[0]",
            "\"Elma var mı 🍎?\" can never be accepted");
        // Ordinary letters throughout: the one text too long for the input is still found.
        src("pattern text too long to type", "lessons/chapter1.json", "/market/0/accept/0",
            "\"Elma var mı(" + QString(", çok güzel").repeated(20) + ")?\"",
            "lessons/chapter1.json: market step 0: accept[0]", "can never be accepted");
        // The list holds a known and an unknown word, and the message must single out the unknown
        // one.
        src("courtesy word unknown", "lessons/chapter1.json", "/cafe/0/courtesy_required",
            "[\"lütfen\", \"merhaba\"]", "lessons/chapter1.json: cafe step 0: courtesy_required",
            "\"merhaba\" is not one of the courtesy words");
        src("courtesy word the reply lacks", "lessons/chapter1.json", "/market/0/courtesy_required",
            "[\"lütfen\"]", "lessons/chapter1.json: market step 0: courtesy_required",
            "does not say \"lütfen\"");
        src("glossary key not in the line", "lessons/chapter1.json", "/market/0/words/armut", "\"pear\"",
            "lessons/chapter1.json: market step 0: words.armut", "not the normalized form");
        src("keeper's word without glossary", "lessons/chapter1.json", "/cafe/0/reply",
            "\"Tabii, bir zürafa geliyor.\"", "lessons/chapter1.json: cafe step 0: reply",
            "\"zürafa\" has no glossary entry");
        // The word has a different meaning elsewhere in the course, so the conflict appears only
        // when glossaries are compared across steps.
        src("word with two meanings", "lessons/chapter1.json", "/market/1/words/kırmızı", "\"crimson\"",
            "lessons/chapter1.json: market step 1: words.kırmızı", "give the word one meaning");
        src("title names its object", "quests.json", "/cake/title_en", "\"★ Chocolate cake\"",
            "quests.json: quest cake: title_en", "names the object to be found");
        // The title uses a plural form, so finding the object's name takes more than a search for
        // the exact word.
        src("title names its object, inflected", "quests.json", "/yk_key/title_tr",
            "\"Küçük pirinç anahtarlar\"", "quests.json: quest yk_key: title_tr", "gives the clue away");
        src("word without its circumflex", "quests.json", "/bakery_rolls/offer",
            "\"Dükkandan çıkamıyorum.\"", "quests.json: quest bakery_rolls: offer",
            "\"Dükkandan\" is written with a circumflex");
        // The key has a capital and an exclamation mark. Glossary keys must already be in the
        // normalized form, or they would not be found.
        src("glossary key not normalized", "lessons/chapter1.json", "/market/0/words/Günaydın!",
            "\"good morning\"", "lessons/chapter1.json: market step 0: words.Günaydın!",
            "not the normalized form");
        src("double space", "lessons/chapter1.json", "/market/0/say", "\"Günaydın!  Hoş geldiniz. Buyurun?\"",
            "lessons/chapter1.json: market step 0: say", "single spaces");
        // The spelled rows start hunspell, so they cost more than the others and exist only where
        // the dictionary itself is tested.
        spelled("misspelled line", "lessons/chapter6.json", "/hillcrest_hotel/2/say",
                "\"Yarın sabah için planınız nedirr?\"", "lessons/chapter6.json: hillcrest_hotel step 2: say",
                "\"nedirr\" is not in the Turkish dictionary");
        spelled("misspelled venue name", "venues.json", "/florist/name", "\"Lale Çiçekçsi\"",
                "venues.json: venue florist: name", "\"Çiçekçsi\"");
        src("lessons of another chapter", "lessons/chapter1.json", "/bakery", "[]",
            "lessons/chapter1.json: bakery", "not a venue of chapter 1");
        // The quest belongs to chapter 1 and the bakery to chapter 2, so the venue exists but not
        // for this quest.
        src("quest venue of another chapter", "quests.json", "/cake/source", "\"bakery\"",
            "quests.json: quest cake: source", "not a venue of the quest's chapter 1");
        src("chapter 1 quest value", "quests.json", "/apples/points", "10",
            "quests.json: quest apples: points", "must be 15");
        src("object not at the target", "quests.json", "/bakery_rolls/object", "\"blue_map\"",
            "quests.json: quest bakery_rolls: object", "not an object of \"bakery\"");
        src("board option unknown", "quests.json", "/yk_owner/object", "\"yk_nobody\"",
            "quests.json: quest yk_owner: object", "not an option");
        src("kind missing", "quests.json", "/bakery_rolls/kind", REMOVE,
            "quests.json: quest bakery_rolls: kind", "needs a kind");
        // The prefix of the id ties the quest to chapter 7, so changing the chapter field alone
        // makes the two disagree.
        src("id prefix of another chapter", "quests.json", "/sb_postcard/chapter", "6",
            "quests.json: quest sb_postcard", "belongs to chapter 7");
        // The quest is gone, so it cannot be named. The problem is reported for the whole file
        // through the total.
        src("quest missing", "quests.json", "/cake", REMOVE, "quests.json: quests", "holds 26 quests");
        src("word missing", "words.json", "/0", REMOVE, "words.json: words", "holds 155 words");
        src("word repeated", "words.json", "/1/0", "\"merhaba\"", "words.json: word 1", "repeats the word");
        // Moving the first word to level 9 keeps the total but adds one word to levels 8 to 10.
        // Only the count for that range can notice it.
        src("level 8 to 10 count", "words.json", "/0/2", "9", "words.json: levels 8 to 10", "18 new words");
        src("street walker missing", "street.json", "/maple/1", REMOVE, "street.json: street maple",
            "2 walkers");
        // The path means walker 0, topic 1. An empty text must be treated like a missing one.
        src("street text missing", "street.json", "/riverside/0/1/reply", "\"\"",
            "street.json: street riverside walker 0 topic 1: reply", "non-empty text");

        pk("recording missing", "modules/en-tr/speech/bakery_0_say.mp3", "", DELETE_FILE,
           "modules/en-tr/speech/bakery_0_say.mp3: bakery step 0: say", "missing from the pack");
        // The file exists and is not empty, so only a look at its content can reveal that it is no
        // recording.
        pk("recording not MP3", "modules/en-tr/speech/word_kask.mp3", "", RAW + "hello",
           "modules/en-tr/speech/word_kask.mp3: word \"kask\"", "not an MP3");
        pk("street recording missing", "modules/en-tr/speech/street_oakwood_1_1_reply_female.mp3", "",
           DELETE_FILE, "modules/en-tr/speech/street_oakwood_1_1_reply_female.mp3", "missing");
        pk("course pair", "modules/en-tr/course.json", "/pair", "\"en-de\"",
           "modules/en-tr/course.json: pair", "must be \"en-tr\"");
        pk("chapter file lessons key missing", "data/chapter3.json", "/lessons/museum", REMOVE,
           "data/chapter3.json: museum: lessons", "venue is missing");
        // An empty record is enough, because the id alone is unknown to the course file.
        pk("chapter file quest unknown", "data/chapter2.json", "/quests/ghost", "{}",
           "data/chapter2.json: quest ghost: quests", "not a quest of the course file");
        // Quest values stand in both the course file and the chapter file, so the two copies have
        // to agree.
        pk("chapter file quest differs", "data/chapter2.json", "/quests/bakery_rolls/points", "99",
           "data/chapter2.json: quest bakery_rolls", "differs from the course file");
        pk("chapter file word unknown", "data/chapter3.json", "/words/-", "[\"zzz\", \"x\", 8]",
           "data/chapter3.json", "not a word of the course file");
        pk("chapter file street key misplaced", "data/chapter3.json", "/street/maple", "[]",
           "data/chapter3.json: maple: street", "not a street key");
        pk("chapter file missing", "data/chapter5.json", "", DELETE_FILE, "data/chapter5.json", "is missing");
        // The pack is well formed on its own. Only a comparison with the sources shows that the
        // person's name has changed.
        pk("pack out of date", "modules/en-tr/course.json", "/venues/market/person", "\"Ahmet\"",
           "modules/en-tr/course.json: venue market: venues", "out of date");
    }

    void reports_each_problem() {
        QFETCH(bool, in_pack);
        QFETCH(bool, spelling);
        QFETCH(QString, file);
        QFETCH(QString, pointer);
        QFETCH(QString, value);
        QFETCH(QString, where);
        QFETCH(QString, message);

        const QString path = QDir(in_pack ? pack_ : sources_).filePath(file);
        QFile original_file(path);
        // Every row must name a file that exists, also the rows that delete it, because the
        // original bytes are needed to restore it.
        QVERIFY(original_file.open(QIODevice::ReadOnly));
        const QByteArray original = original_file.readAll();
        original_file.close();

        if (value == DELETE_FILE) {
            QVERIFY(QFile::remove(path));
        } else if (value.startsWith(RAW)) {
            QVERIFY(write_file(path, value.mid(RAW.size()).toUtf8()));
        } else {
            const QJsonDocument doc = QJsonDocument::fromJson(original);
            // The root may be an object or a list: words.json is a list, while quests.json is an
            // object.
            const QJsonValue root = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
            // Left empty for REMOVE, which edited() takes as the order to delete the element.
            std::optional<QJsonValue> v;
            if (value != REMOVE) {
                // The brackets make a document out of any value, since a bare 7 or "Evet" is not
                // an object or list. The value is then element 0, and text that is not JSON fails
                // the check below.
                const QJsonDocument wrapped = QJsonDocument::fromJson(("[" + value + "]").toUtf8());
                QVERIFY2(wrapped.isArray(), qPrintable(value));
                v = wrapped.array().at(0);
            }
            // The leading slash is dropped before splitting, so "/market/1/correct" becomes
            // market, 1 and correct. Escapes of JSON pointers are not decoded, so a key containing
            // a slash cannot be named.
            const QJsonValue changed = edited(root, pointer.mid(1).split(QLatin1Char('/')), v);
            QVERIFY(write_file(path, changed.isObject() ? QJsonDocument(changed.toObject()).toJson()
                                                        : QJsonDocument(changed.toArray()).toJson()));
        }

        const QStringList after = texts(validate_course(options(in_pack, spelling)));
        // The file is restored before the result is judged. A failing check returns at once, and a
        // later restore would leave the broken file for the next rows.
        QVERIFY(write_file(path, original));

        // The baseline must come from the same options as this run, or old problems would look
        // new.
        const QStringList &baseline = in_pack    ? baseline_pack_
                                      : spelling ? baseline_spelled_
                                                 : baseline_sources_;
        QStringList added;
        for (const QString &line : after)
            if (!baseline.contains(line)) added.append(line);
        // One new line has to fit both the place and the message. Further new problems are
        // allowed, since one broken value can break several rules.
        const bool found = std::any_of(added.begin(), added.end(), [&](const QString &line) {
            return line.startsWith(where) && line.contains(message);
        });
        QVERIFY2(found, qPrintable(QStringLiteral("expected \"%1 … %2\" among:\n%3")
                                       .arg(where, message, added.join(QLatin1Char('\n')))));
    }

    void try_answers_line_by_line() {
        const QString file = dir_.filePath(QStringLiteral("try.tsv"));
        QVERIFY(write_file(file, "market\t0\tGunaydin! Elma var mi?\r\n"
                                 "\n"
                                 "market\t1\tKırmızı elma, lütfen. İki kilo.\n"
                                 "market\t0\tGünaydın! Elma var mı?\n"
                                 "nowhere\t0\tMerhaba\n"
                                 "market\t3\tMerhaba\n"
                                 "market only\n"));
        // The first answer lacks its Turkish letters and is accepted with the proper spelling
        // shown. The second says two kilos where the goal asks for another number.
        const QStringList expected = {
            "accepted\tAccepted. In Turkish letters: Günaydın! Elma var mı?",
            "refused\tCheck the number: it is not the one the goal asks for.",
            "accepted",
            "error\tline 5: no venue \"nowhere\"",
            "error\tline 6: no step \"3\" (steps are 0 to 2)",
            "error\tline 7: not venue<TAB>step<TAB>text",
        };
        for (bool from_pack : {false, true}) {
            // Only one of the two places is set, so the same verdicts must come from the sources
            // alone and from the pack alone.
            validation_options o;
            (from_pack ? o.pack : o.sources) = from_pack ? pack_ : sources_;
            const try_result r = try_answers(o, file, {});
            QVERIFY2(r.problems.isEmpty(), qPrintable(texts(r.problems).join(QLatin1Char('\n'))));
            QCOMPARE(r.lines, expected);
            // Lines that cannot be judged are counted here and do not become problems, so the rest
            // of the file is still tried.
            QCOMPARE(r.errors, 3);
        }
        try_options tr;
        tr.language = QStringLiteral("tr");
        // On the second attempt the hint names the wanted number, where the first attempt only
        // said to check it. With grounds on, a last column gives the reason for the verdict.
        tr.attempt = 2;
        tr.grounds = true;
        validation_options o;
        o.sources = sources_;
        const try_result r = try_answers(o, file, tr);
        QCOMPARE(r.lines.at(1), QStringLiteral("refused\tSayıya bak: hedefte istenen sayı «bir».\tnumber"));
        // The message column stays empty for an exact answer, which leaves two tabs in a row and
        // keeps the ground in the third column.
        QCOMPARE(r.lines.at(2), QStringLiteral("accepted\t\texact"));
        QVERIFY(!try_answers(o, dir_.filePath(QStringLiteral("no-such.tsv")), {}).problems.isEmpty());
    }

    void pack_that_is_no_archive() {
        const QString bad = dir_.filePath(QStringLiteral("broken.pck"));
        QVERIFY(write_file(bad, "not a zip"));
        validation_options o;
        o.pack = bad;
        o.spelling = false;
        const QStringList problems = texts(validate_course(o));
        // Exactly one problem is expected: a pack that cannot be opened must not also be reported
        // as lacking each of its files.
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems.first().contains(QLatin1String("cannot be opened as a pack")));
    }

    void hunspell_that_cannot_run_is_a_problem() {
        validation_options o = options(false, true);
        // The sources are sound, so the single problem can only come from the program that cannot
        // start. An unchecked spelling must never look like a passed one.
        o.hunspell = dir_.filePath(QStringLiteral("no-such-hunspell"));
        const QStringList problems = texts(validate_course(o));
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems.first().startsWith(QLatin1String("hunspell: spelling was not checked")));
    }

    void tokens_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("suffix after a name") << QStringLiteral("Çınar Meydanı'na hoş geldiniz.")
                                             << QStringList{"Çınar", "Meydanı'na", "hoş", "geldiniz"};
        // The curly apostrophe comes out as a straight one, so both ways of typing give the same
        // token.
        QTest::newRow("curly apostrophe")
            << QStringLiteral("Porsuk Kıyısı’nda") << QStringList{"Porsuk", "Kıyısı'nda"};
        // The time and the price vanish completely. The suffix after 13:00 must not be left over
        // as a word of its own.
        QTest::newRow("suffix after a number")
            << QStringLiteral("Saat 13:00'te, ₺12.") << QStringList{"Saat"};
        // Quotes around a word are stripped, while an apostrophe inside a word is kept. A hyphen
        // separates, so "e-posta" gives two tokens.
        QTest::newRow("quotes and dashes")
            << QStringLiteral("'Evet' - e-posta") << QStringList{"Evet", "e", "posta"};
    }
    void tokens() {
        QFETCH(QString, text);
        QFETCH(QStringList, tokens);
        QCOMPARE(spelling_tokens(text), tokens);
    }

    void spelling_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("wrong");
        QTest::newRow("right") << QStringLiteral("Bir kilo elma, lütfen.") << QStringList{};
        QTest::newRow("common noun with apostrophe suffix")
            << QStringLiteral("Çınar Meydanı'na geldik.") << QStringList{};
        // The allowed list below holds "emily" in lower case. The name passes with a capital and a
        // suffix after the apostrophe.
        QTest::newRow("allowed name with suffix") << QStringLiteral("Emily'nin paketi") << QStringList{};
        QTest::newRow("typo") << QStringLiteral("Teşekür ederim") << QStringList{"Teşekür"};
        // The allowed word has to be found in capitals as well, including the letter with the
        // circumflex.
        QTest::newRow("allowed word in capitals") << QStringLiteral("RÜZGÂR çıkacak") << QStringList{};
    }
    void spelling() {
        QFETCH(QString, text);
        QFETCH(QStringList, wrong);
        QString failure;
        const QList<misspelling> found =
            check_spelling({{"f", "p", "k", text}}, {QStringLiteral("emily"), QStringLiteral("rüzgâr")},
                           QStringLiteral("hunspell"), &failure);
        // Checked before the words, because a hunspell that did not run could look like a text
        // without mistakes.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QStringList words;
        for (const misspelling &m : found)
            words.append(m.word);
        QCOMPARE(words, wrong);
    }
};

// No window system is needed, but the spelling tests do need hunspell and its Turkish dictionary
// on the machine.
QTEST_GUILESS_MAIN(test_course_validator)
#include "test_course_validator.moc"
