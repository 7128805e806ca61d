// Planning the pack from course sources: what goes where, which recordings exist, and every fault.
#include "tools/pack/pack_plan.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Qt's test data lookup finds the folder, so the tests do not depend on the working directory.
// When nothing is found it warns and gives an empty string.
QString fixture() {
    return QFINDTESTDATA("source");
}

// A writable copy of the fixture sources.
bool copy_fixture(const QString &to) {
    // Paths are taken relative to the fixture root, so a file such as lessons/chapter2.json lands
    // in the same subfolder of the copy.
    const QDir from(fixture());
    QDirIterator it(from.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(from.relativeFilePath(file));
        // QFile::copy neither creates folders nor overwrites an existing target. The parent folder
        // has to be made first, and the destination must not already hold the file.
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target)) return false;
    }
    return true;
}

// Replaces the whole file, so callers pass the complete new content and not a patch. The QFile
// closes when the function ends, so the data is on disk before the plan is made. A failed QVERIFY
// marks the running test as failed but returns only from this helper.
void write(const QString &path, const QByteArray &data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The pointer leads into plan.lines, so it is good only while the plan lives and its list is
// unchanged. Null means that no line has the name.
const speech_line *find_line(const pack_plan &plan, const QString &name) {
    for (const speech_line &l : plan.lines)
        if (l.name == name) return &l;
    return nullptr;
}

} // namespace

class test_pack_plan : public QObject {
    Q_OBJECT
  private slots:
    void course_file() {
        const pack_plan plan = plan_pack(fixture());
        // The joined errors are the failure message, so a fixture that stops planning says why.
        // The fault rows further down depend on this clean start.
        QVERIFY2(plan.ok(), qPrintable(plan.errors.join('\n')));
        const QJsonObject c = plan.course;
        QCOMPARE(c["pair"].toString(), QString("en-tr"));
        QCOMPARE(c["learning"].toString(), QString("tr"));
        // QJsonObject gives its keys sorted, so the expected lists here and in chapter_files are
        // written in sorted order, whatever the order in the sources.
        QCOMPARE(c["lessons"].toObject().keys(), QStringList({"bakery", "market"}));
        QCOMPARE(c["words"].toArray().size(), 9);
        QCOMPARE(c["venues"].toObject()["bakery"].toObject()["person"].toString(), QString("Kemal"));
        // Source-only keys stay out of the course file's quest records.
        const QJsonObject rolls = c["quests"].toObject()["bakery_rolls"].toObject();
        // The record is picked from the course file by quest id. The kind dropped here is not
        // lost: chapter_files looks for it in chapter 2's file.
        QVERIFY(!rolls.contains("chapter"));
        QVERIFY(!rolls.contains("kind"));
        QCOMPARE(rolls["object"].toString(), QString("six_rolls"));
        QCOMPARE(c["quests"].toObject().size(), 2);
    }

    void chapter_files() {
        const pack_plan plan = plan_pack(fixture());
        // Seven files are planned, for chapters 2 to 8. Chapter 1 has no key because it gets no
        // file of its own.
        QCOMPARE(plan.chapters.keys(), QList<int>({2, 3, 4, 5, 6, 7, 8}));
        const QJsonObject two = plan.chapters[2];
        // The kind lives in the chapter file; chapter 1's quest is in none.
        QCOMPARE(two["quests"].toObject().keys(), QStringList({"bakery_rolls"}));
        QCOMPARE(two["quests"].toObject()["bakery_rolls"].toObject()["kind"].toString(), QString("deliver"));
        QVERIFY(!two["quests"].toObject()["bakery_rolls"].toObject().contains("chapter"));
        QCOMPARE(two["lessons"].toObject().keys(), QStringList({"bakery"}));
        // Chapter 1's street lines are read from chapter 2's file.
        QCOMPARE(two["street"].toObject().keys(), QStringList({"maple"}));
        QCOMPARE(plan.chapters[3]["street"].toObject().keys(), QStringList({"oakwood"}));

        // A word in a chapter file is a list with its id first. Only the ids are compared, so a
        // changed meaning or level would not fail these checks.
        auto ids = [](const QJsonValue &words) {
            QStringList out;
            for (const QJsonValue &w : words.toArray())
                out << w.toArray()[0].toString();
            return out;
        };
        // The word list is an ordered array, so order counts here, unlike with object keys. The
        // expected order is not alphabetical.
        QCOMPARE(ids(two["words"]), QStringList({"iki", "üç", "beş"}));
        QCOMPARE(ids(plan.chapters[3]["words"]), QStringList({"kalkış", "kask", "peron"}));
        // A chapter without sources still gets a file with every key.
        const QJsonObject eight = plan.chapters[8];
        QCOMPARE(eight.keys(), QStringList({"lessons", "quests", "street", "words"}));
        QVERIFY(eight["words"].toArray().isEmpty());
    }

    // Each row pins a recording's file name, its text and its voice together. Lesson names hold
    // venue, step and kind, and street names add the walker and topic indexes. Lines spoken by the
    // learner also end in the sex, because they exist in two voices.
    void speech_lines_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sex");
        QTest::addRow("keeper prompt, male keeper") << "market_0_say.mp3"
                                                    << "Merhaba!"
                                                    << "male";
        QTest::addRow("keeper reply") << "bakery_1_reply.mp3"
                                      << "Altı ekmek."
                                      << "male";
        QTest::addRow("learner answer is the right choice") << "market_1_answer_female.mp3"
                                                            << "Elma, lütfen."
                                                            << "female";
        QTest::addRow("learner answer, male voice") << "market_2_answer_male.mp3"
                                                    << "Hayır, teşekkürler."
                                                    << "male";
        // The offer is female although keeper_sex gives the bakery a male keeper. The voice
        // therefore follows whoever gives the quest, not the venue that appears in the quest id.
        QTest::addRow("quest offer in the giver's voice") << "discovery_bakery_rolls_offer.mp3"
                                                          << "Altı ekmek getir."
                                                          << "female";
        QTest::addRow("quest reply in the closer's voice") << "discovery_apples_reply.mp3"
                                                           << "Teşekkürler!"
                                                           << "female";
        QTest::addRow("quest answer") << "discovery_apples_answer_male.mp3"
                                      << "Buyurun, elmalar."
                                      << "male";
        // One acceptance serves all the quests, so its name has "accept" where a quest id would
        // stand. That is why the fault rows refuse a quest with that id.
        QTest::addRow("shared acceptance") << "discovery_accept_answer_female.mp3"
                                           << "Evet, yardım edebilirim."
                                           << "female";
        // The id goes into the file name with its Turkish letters unchanged, not turned into
        // ASCII.
        QTest::addRow("word") << "word_kalkış.mp3"
                              << "kalkış"
                              << "female";
        QTest::addRow("street say, both sexes") << "street_maple_1_0_say_male.mp3"
                                                << "Saat kaç?"
                                                << "male";
        QTest::addRow("street answer") << "street_oakwood_0_1_answer_female.mp3"
                                       << "Evet, açık."
                                       << "female";
        QTest::addRow("street reply") << "street_oakwood_1_1_reply_female.mp3"
                                      << "Sağ ol."
                                      << "female";
    }
    void speech_lines() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, sex);
        const pack_plan plan = plan_pack(fixture());
        const speech_line *l = find_line(plan, name);
        // The pointer has to be checked before the two comparisons read through it. A missing
        // recording then fails with its name and does not crash the test.
        QVERIFY2(l, qPrintable(name));
        QCOMPARE(l->text, text);
        QCOMPARE(l->sex, sex);
    }

    void every_line_once() {
        // A lesson step has four recordings: say, reply and the answer in two voices. A quest also
        // has four: offer, reply and two answers. The sum is 24 + 8 + 2 + 9 + 48 = 91 lines.
        const pack_plan plan = plan_pack(fixture());
        // 2 venues × 3 steps × 4, 2 quests × 4 + the acceptance in 2 voices, 9 words,
        // 2 street keys × 2 walkers × 2 topics × 3 kinds × 2 sexes.
        QCOMPARE(plan.lines.size(), 24 + 8 + 2 + 9 + 48);
        // The strict comparison proves two things at once: the lines are sorted by name and no
        // name occurs twice. Two equal neighbours would fail it.
        for (int i = 1; i < plan.lines.size(); ++i)
            QVERIFY(plan.lines[i - 1].name < plan.lines[i].name);
    }

    // The content of a row replaces one file of an otherwise sound copy. Only a part of the error
    // text is expected, so a row may cause further errors without failing.
    void faults_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::addRow("broken JSON, with its place")
            << "quests.json" << QByteArray("{\n  \"apples\": {\"chapter\": 1,,}\n}")
            << "quests.json: line 2, column";
        // With two choices the valid indexes are 0 and 1, so 2 is the first value out of range.
        // The other two steps are sound and keep the list at three.
        QTest::addRow("correct out of range")
            << "lessons/chapter2.json"
            << QByteArray(R"({"bakery": [{"say": "a", "reply": "b", "choices": ["x", "y"], "correct": 2},
                                         {"say": "a", "reply": "b", "choices": ["x"], "correct": 0},
                                         {"say": "a", "reply": "b", "choices": ["x"], "correct": 0}]})")
            << "lessons/chapter2.json: bakery step 0: \"correct\" must index one of the 2 choices";
        QTest::addRow("two steps only")
            << "lessons/chapter2.json"
            << QByteArray(R"({"bakery": [{"say": "a", "reply": "b", "choices": ["x"], "correct": 0},
                                         {"say": "a", "reply": "b", "choices": ["x"], "correct": 0}]})")
            << "bakery: must be a list of exactly three steps";
        // The empty list would also break the rule of three steps, but the row only asks for the
        // message about the chapter.
        QTest::addRow("venue in the wrong chapter's file")
            << "lessons/chapter1.json" << QByteArray(R"({"bakery": []})")
            << "lessons/chapter1.json: bakery: belongs to chapter 2";
        // Word entries are counted from 1 in messages, so the repeated id is entry 2. Lesson
        // steps, walkers and topics are counted from 0.
        QTest::addRow("word id twice")
            << "words.json" << QByteArray(R"([["su", "water", 1], ["su", "water", 1]])")
            << "words.json: entry 2: word id \"su\" appears twice";
        // A word id becomes part of a recording's file name, so an id with path separators would
        // point out of the speech folder.
        QTest::addRow("word id that is a path")
            << "words.json" << QByteArray(R"([["../../evil", "x", 1]])") << "cannot name a recording";
        QTest::addRow("word without a level") << "words.json" << QByteArray(R"([["su", "water"]])")
                                              << "words.json: entry 1: must be [id, meaning, level]";
        QTest::addRow("chapter 2 quest without kind")
            << "quests.json"
            << QByteArray(R"({"q": {"chapter": 2, "source": "bakery", "reply_speaker": "bakery",
                                     "offer": "a", "reply": "b", "answer": "c"}})")
            << "quests.json: q: quests of chapters 2 to 8 need a \"kind\"";
        QTest::addRow("kind on a chapter 1 quest")
            << "quests.json"
            << QByteArray(
                   R"({"q": {"chapter": 1, "kind": "find", "source": "market", "reply_speaker": "market",
                                     "offer": "a", "reply": "b", "answer": "c"}})")
            << "chapter 1 quests are known by id";
        QTest::addRow("chapter out of range") << "quests.json" << QByteArray(R"({"q": {"chapter": 9}})")
                                              << "\"chapter\" must be a whole number from 1 to 8";
        QTest::addRow("giver not a venue")
            << "quests.json"
            << QByteArray(
                   R"({"q": {"chapter": 2, "kind": "find", "source": "nowhere", "reply_speaker": "bakery",
                                     "offer": "a", "reply": "b", "answer": "c"}})")
            << "quests.json: q: \"source\" must be a venue id";
        QTest::addRow("quest without its answer line")
            << "quests.json"
            << QByteArray(
                   R"({"q": {"chapter": 2, "kind": "find", "source": "bakery", "reply_speaker": "bakery",
                                     "offer": "a", "reply": "b"}})")
            << "quests.json: q: \"answer\" must be a non-empty text";
        QTest::addRow("quest id taken by the acceptance")
            << "quests.json" << QByteArray(R"({"accept": {"chapter": 1}})")
            << "names the shared acceptance line";
        QTest::addRow("unknown street key") << "street.json" << QByteArray(R"({"elm": []})")
                                            << "street.json: elm: is not the street key of any chapter";
        // Only the first topic of the first walker lacks reply_tr. The other three are complete,
        // so the message has to name walker 0 and topic 0.
        QTest::addRow("street topic missing a text")
            << "street.json"
            << QByteArray(
                   R"({"maple": [[{"say": "a", "tr": "a", "answer": "b", "answer_tr": "b", "reply": "c"},
                                        {"say": "a", "tr": "a", "answer": "b", "answer_tr": "b", "reply": "c", "reply_tr": "c"}],
                                       [{"say": "a", "tr": "a", "answer": "b", "answer_tr": "b", "reply": "c", "reply_tr": "c"},
                                        {"say": "a", "tr": "a", "answer": "b", "answer_tr": "b", "reply": "c", "reply_tr": "c"}]]})")
            << "street.json: maple walker 0 topic 0: \"reply_tr\" must be a non-empty text";
        QTest::addRow("venue texts for no venue") << "venues.json" << QByteArray(R"({"moon": {}})")
                                                  << "venues.json: moon: is not a venue of the town";
    }
    void faults() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // The copy comes first and the broken file second, because copying does not overwrite. The
        // shared fixture itself is never changed.
        QVERIFY(copy_fixture(dir.path()));
        write(dir.filePath(file), content);
        const pack_plan plan = plan_pack(dir.path());
        QVERIFY(!plan.ok());
        const QString all = plan.errors.join('\n');
        QVERIFY2(all.contains(expected), qPrintable(all));
    }

    void every_fault_at_once() {
        QTemporaryDir dir;
        QVERIFY(copy_fixture(dir.path()));
        // Three files are broken in different ways: a word level below 1, a list where an object
        // belongs, and text that is not JSON. Exactly three errors means that planning goes on
        // after a fault and adds no follow-up errors.
        write(dir.filePath("words.json"), R"([["su", "water", 0]])");
        write(dir.filePath("street.json"), "[]");
        write(dir.filePath("quests.json"), "{");
        const pack_plan plan = plan_pack(dir.path());
        QCOMPARE(plan.errors.size(), 3);
    }

    void absent_sources_are_noted() {
        QTemporaryDir dir;
        // An empty folder is a valid start for a course: missing files become notes, and the seven
        // chapter files are still planned. A source folder that does not exist at all is an error.
        const pack_plan plan = plan_pack(dir.path());
        QVERIFY2(plan.ok(), qPrintable(plan.errors.join('\n')));
        QVERIFY(plan.lines.isEmpty());
        QVERIFY(plan.notes.join('\n').contains("quests.json is absent"));
        QCOMPARE(plan.chapters.size(), 7);
        QVERIFY(!plan_pack(dir.filePath("missing")).ok());
    }

    void digits_in_spoken_lines_are_noted() {
        QTemporaryDir dir;
        QVERIFY(copy_fixture(dir.path()));
        // The time 19:00 puts digits into a spoken line. This gives a note naming the recording
        // while the plan stays ok, and the unchanged fixture gives no such note.
        write(dir.filePath("accept.json"), R"({"answer": "Saat 19:00'da gelirim."})");
        const pack_plan plan = plan_pack(dir.path());
        QVERIFY(plan.ok());
        QVERIFY(plan.notes.join('\n').contains(
            "speech/discovery_accept_answer_female.mp3 is spoken from digits"));
        QVERIFY(!plan_pack(fixture()).notes.join('\n').contains("digits"));
    }

    void word_chapters_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("chapter");
        // Each chapter is tested at its first and last level, where a wrong comparison would show.
        // Levels 5 to 7 belong to chapter 2, so 4 must still give 1 and 8 must already give 3.
        const int rows[][2] = {{1, 1},  {4, 1},  {5, 2},  {7, 2},  {8, 3},  {10, 3}, {11, 4}, {12, 4},
                               {13, 5}, {14, 5}, {15, 6}, {17, 6}, {18, 7}, {21, 7}, {22, 8}, {30, 8}};
        for (const auto &r : rows)
            QTest::addRow("level %d", r[0]) << r[0] << r[1];
    }
    void word_chapters() {
        QFETCH(int, level);
        QFETCH(int, chapter);
        QCOMPARE(word_chapter(level), chapter);
    }

    void keeper_voices_data() {
        QTest::addColumn<QString>("venue");
        QTest::addColumn<QString>("sex");
        QTest::addRow("market") << "market"
                                << "male";
        QTest::addRow("cafe") << "cafe"
                              << "female";
        QTest::addRow("bus") << "bus"
                             << "male";
        QTest::addRow("bakery") << "bakery"
                                << "male";
        QTest::addRow("cycle") << "cycle"
                               << "male";
        QTest::addRow("glasshouse") << "glasshouse"
                                    << "male";
        QTest::addRow("lily_pond") << "lily_pond"
                                   << "female";
        QTest::addRow("hillcrest_hotel") << "hillcrest_hotel"
                                         << "female";
        QTest::addRow("shambles_antiques") << "shambles_antiques"
                                           << "male";
        // An id that is not a venue gives an empty string, so callers can tell it from both
        // voices.
        QTest::addRow("not a venue") << "garden_gate"
                                     << "";
    }
    void keeper_voices() {
        QFETCH(QString, venue);
        QFETCH(QString, sex);
        QCOMPARE(keeper_sex(venue), sex);
    }

    // Ids end up in file names, so separators, control characters, an empty id and a leading dot
    // are refused. Letters outside ASCII are allowed, as the Turkish word ids need them.
    void safe_names_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("safe");
        QTest::addRow("turkish letters") << "kalkış" << true;
        QTest::addRow("underscores") << "yk_owner" << true;
        QTest::addRow("empty") << "" << false;
        QTest::addRow("slash") << "a/b" << false;
        QTest::addRow("backslash") << "a\\b" << false;
        QTest::addRow("parent") << ".." << false;
        QTest::addRow("hidden") << ".x" << false;
        QTest::addRow("newline") << "a\nb" << false;
    }
    void safe_names() {
        QFETCH(QString, id);
        QFETCH(bool, safe);
        QCOMPARE(safe_name(id), safe);
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(test_pack_plan)
#include "test_pack_plan.moc"
