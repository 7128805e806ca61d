// The course checks. Sources and pack are first read into one shape (course_model), so the same
// checks run on either; what only one side has (source layout, chapter files, recordings) is
// checked where it is read.
#include "tools/validate/course_validator.h"

#include "app/startup.h"
#include "content/accept_pattern.h"
#include "content/answer_judge.h"
#include "content/content.h"
#include "platform/resource_tree.h"
#include "tools/validate/discovery_ids.h"
#include "tools/validate/spelling.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <cmath>

// Joins the non-empty parts with a colon and a space, as in "quests.json: quest cake: points: must
// be 15". The file and the message are put in even when empty, while an empty place or field is
// left out, so a problem about a whole file reads "words.json: is missing".
QString validation_problem::text() const {
    QStringList parts{file};
    if (!place.isEmpty()) parts.append(place);
    if (!field.isEmpty()) parts.append(field);
    parts.append(message);
    return parts.join(QStringLiteral(": "));
}

namespace {

// The pair and the learning language are compared with the head of the pack's course file in
// load_pack. The two paths after them lie inside the resource tree, so they work only while a pack
// is open.
const QString PAIR = QStringLiteral("en-tr");
const QString LEARNING = QStringLiteral("tr");
const QString COURSE_PATH = QStringLiteral("modules/en-tr/course.json");
const QString SPEECH_DIR = QStringLiteral("modules/en-tr/speech");
// One recording per entry is expected for each spoken answer and each street line. The words go
// straight into the file names that expected_recordings builds, so changing one renames the
// recordings that are looked for.
const QStringList SEXES = {QStringLiteral("female"), QStringLiteral("male")};
// This list and the three after it name the fields that must hold a non-blank text. Fields with
// another shape, such as a step's "choices" or "accept", are checked by code of their own.
const QStringList VENUE_TEXTS = {"name", "person", "role_tr", "role_en", "task_tr", "task_en"};
const QStringList STEP_TEXTS = {"say", "tr", "goal", "goal_en", "reply", "reply_tr"};
// A quest's "answer" and "answer_tr" are not in this list because a quest may leave them out.
// check_quests tests them only where the record has them.
const QStringList QUEST_TEXTS = {"title_tr", "title_en", "offer", "tr", "reply", "reply_tr"};
const QStringList STREET_TEXTS = {"say", "tr", "answer", "answer_tr", "reply", "reply_tr"};
// The exact sizes of a full course. check_lessons, check_quests and check_words report any other
// count, so adding or removing a venue, quest or word means changing the number here in the same
// step.
const int VENUES = 32, QUESTS = 27, WORDS = 156;

// The letters a learner without a Turkish keyboard replaces (and the circumflexed vowels).
QString fold(const QString &text) {
    // The two strings are parallel: the letter at position i of the first is replaced by the one
    // at position i of the second, so they must stay equally long and in the same order. For
    // example "ş" is at position 5, and position 5 of the second string is "s".
    static const QString from = QStringLiteral("çğıİöşüÇĞÖŞÜâîûÂÎÛ");
    static const QString to = QStringLiteral("cgiiosuCGOSUaiuAIU");
    QString out = text;
    for (QChar &c : out) {
        const auto i = from.indexOf(c);
        // Letters not in the first string are kept as they are. The result therefore has the same
        // length as the input, and has_turkish_letters can tell by a plain comparison whether
        // anything was replaced.
        if (i >= 0) c = to[i];
    }
    return out;
}
bool has_turkish_letters(const QString &text) {
    return fold(text) != text;
}

// Whether a title names a thing: every word of the thing's name (short ones aside) is found in the
// title, also inflected ("elmalar" for "elma").
bool names(const QString &title, const QString &name) {
    // Both sides go through the same normalization and the same filter before they are compared.
    // Words under three characters are dropped from the title too, since a very short title word
    // would be the beginning of many names and match by accident.
    const auto words = [](const QString &text) {
        QStringList out;
        for (const QString &w : content::normalize(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (w.size() >= 3 && w != QLatin1String("the") && w != QLatin1String("and") &&
                w != QLatin1String("with"))
                out.append(w);
        return out;
    };
    const QStringList title_words = words(title), name_words = words(name);
    // A name with no words left after the filter counts as not named, because all_of over an empty
    // list would otherwise be true and every title would be reported.
    return !name_words.isEmpty() && std::all_of(name_words.begin(), name_words.end(), [&](const QString &w) {
        // The prefix test runs in both directions, so the title may have the longer form or the
        // shorter one: "apples" in the title matches "apple" in the name, and "apple" in the title
        // matches "apples" in the name.
        return std::any_of(title_words.begin(), title_words.end(),
                           [&](const QString &t) { return t.startsWith(w) || w.startsWith(t); });
    });
}

// Words whose standard spelling has a circumflex, by their stem as typed without it.
const std::pair<const char *, const char *> CIRCUMFLEXED[] = {
    {"dükkan", "dükkân"}, {"rüzgar", "rüzgâr"}, {"kağıt", "kâğıt"}, {"hikaye", "hikâye"}, {"tezgah", "tezgâh"}};

// JSON has a single number type, so whole numbers arrive as doubles: 3 and 3.0 pass, while 3.5 and
// the text "3" do not. The range is not tested here; callers do that with toInt.
bool integral(const QJsonValue &v) {
    return v.isDouble() && std::floor(v.toDouble()) == v.toDouble();
}
// A text of nothing but spaces counts as missing. A number or a missing key fails as well, so
// callers need no separate test for the type or for the key being there.
bool text_value(const QJsonValue &v) {
    return v.isString() && !v.toString().trimmed().isEmpty();
}
QString quoted(const QString &s) {
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Every street key, in chapter order: chapter 1's key lives in chapter 2's file.
QStringList street_keys() {
    QStringList keys;
    for (int n = 1; n <= 8; ++n)
        keys.append(content::street_key(n));
    return keys;
}

// Gives 0 for an id that belongs to no chapter. The loaders and checks use that 0 as their test
// for "not a venue id", so a real chapter must not be numbered 0.
int venue_chapter(const QString &venue) {
    for (int n = 1; n <= 8; ++n)
        if (content::chapter_ids(n).contains(venue)) return n;
    return 0;
}

// Where a part of the course was read from, so problems name the file a person edits.
struct course_model {
    // Changes only how some problems are worded and which file they name. The checks themselves do
    // not depend on it.
    bool from_pack = false;
    // Set by load_pack once the pack has been opened. validate_course reads it to tell a pack that
    // opened from one that did not, so it must stay empty until then.
    QString course_file; // the pack's course.json; "" for sources
    QJsonObject venues;
    QString venues_file;
    // The value is kept just as it was read, even if it is not a list, so that check_lessons can
    // report the wrong type and compare can see a difference in it.
    QMap<QString, QJsonValue> lessons; // venue → its list of steps
    // Has an entry for each known venue, also for one without a lesson, so that the problem about
    // the missing lesson can still name the file to edit. street_file does the same for the street
    // keys.
    QMap<QString, QString> lesson_file;
    // In the sources a quest's record also holds its chapter and kind, while the pack's course
    // file has neither. Both loaders keep these two in the maps below instead, which lets compare
    // test the records for plain equality.
    QMap<QString, QJsonObject> quests; // id → record without the source-only keys
    QMap<QString, int> quest_chapter;
    QMap<QString, QString> quest_kind;
    QString quests_file;
    QJsonArray words;
    QString words_file;
    QMap<QString, QJsonValue> street; // key → its lines
    QMap<QString, QString> street_file;
    // Stays empty when the course was read from a pack, and turkish_texts then leaves it out of
    // the spelling check.
    QString accept_answer; // the shared acceptance line (sources only)
    QString accept_file;
    // Bare file names without the folder, in the same form as the names from expected_recordings,
    // so a recording is looked up by name alone.
    QSet<QString> speech; // recordings present (pack only)
};

// Collects the problems of one run. The loaders report what is wrong with a file's shape and still
// hand back a model, with wrong parts left out or empty, so that one run can list as many problems
// as possible instead of stopping at the first. The checks take the model as const and do not
// build on each other's results.
class checker {
  public:
    QList<validation_problem> problems;

    void report(const QString &file, const QString &place, const QString &field, const QString &message) {
        problems.append({file, place, field, message});
    }

    // A JSON file from disk (sources) or from the resource tree (pack); null after a reported problem.
    QJsonValue read_json(const QString &path, const QString &label, bool resource, bool required = true) {
        // There are three ways to end without data: the file is missing, it cannot be read, or it
        // is not valid JSON. Each gives null, which callers take as "already reported". The one
        // silent case is a missing file that is not required.
        QByteArray data;
        if (resource) {
            bool ok = false;
            if (!resource_tree::exists(path)) {
                if (required) report(label, {}, {}, QStringLiteral("is missing"));
                return {};
            }
            // The flag is needed because an empty result alone would not tell a failed read from
            // an empty file. An empty file gets past this point and is then reported by the
            // parser.
            data = resource_tree::read(path, &ok);
            if (!ok) {
                report(label, {}, {}, QStringLiteral("cannot be read"));
                return {};
            }
        } else {
            QFile f(path);
            if (!f.exists()) {
                if (required) report(label, {}, {}, QStringLiteral("is missing"));
                return {};
            }
            if (!f.open(QIODevice::ReadOnly)) {
                report(label, {}, {}, QStringLiteral("cannot be read: ") + f.errorString());
                return {};
            }
            data = f.readAll();
        }
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
        if (error.error != QJsonParseError::NoError) {
            report(label, {}, {},
                   QStringLiteral("is not valid JSON: %1 at byte %2")
                       .arg(error.errorString())
                       .arg(error.offset));
            return {};
        }
        // A document that parsed holds either an object or a list, so what is not an object can be
        // returned as a list. Callers that need one of the two test the type themselves.
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }

    QJsonObject read_object(const QString &path, const QString &label, bool resource, bool required = true) {
        const QJsonValue v = read_json(path, label, resource, required);
        // Null is let through without a word because read_json has already dealt with it;
        // reporting it here would give two problems for one missing file.
        if (!v.isNull() && !v.isObject()) report(label, {}, {}, QStringLiteral("must hold one JSON object"));
        // Null and lists both turn into an empty object here, so callers can loop over the result
        // without testing it first.
        return v.toObject();
    }

    // ---- reading the sources -------------------------------------------------------------

    course_model load_sources(const QString &dir) {
        // Reads the source files one after another. A file that cannot be used leaves its part of
        // the model empty and the next one is still read. The paths given to report are relative
        // to the sources folder, which keeps the problems short and the same on each machine.
        course_model m;
        const QDir d(dir);
        m.venues_file = QStringLiteral("venues.json");
        m.venues = read_object(d.filePath(m.venues_file), m.venues_file, false);

        for (int n = 1; n <= 8; ++n) {
            const QString label = QStringLiteral("lessons/chapter%1.json").arg(n);
            const QJsonObject lessons = read_object(d.filePath(label), label, false);
            const QStringList ids = content::chapter_ids(n);
            for (auto it = lessons.begin(); it != lessons.end(); ++it) {
                // A venue in the wrong chapter's file is dropped after this report. If it is in no
                // other file, check_lessons will also say that it has no steps, naming the file
                // where it belongs.
                if (!ids.contains(it.key())) {
                    report(label, it.key(), {}, QStringLiteral("is not a venue of chapter %1").arg(n));
                    continue;
                }
                m.lessons.insert(it.key(), it.value());
                m.lesson_file.insert(it.key(), label);
            }
            // Runs over the chapter's own ids and not over what the file holds, so venues missing
            // from the file get their file name too.
            for (const QString &id : ids)
                m.lesson_file.insert(id, label);
        }

        m.quests_file = QStringLiteral("quests.json");
        const QJsonObject quests = read_object(d.filePath(m.quests_file), m.quests_file, false);
        for (auto it = quests.begin(); it != quests.end(); ++it) {
            const QString place = QStringLiteral("quest ") + it.key();
            if (!it.value().isObject()) {
                report(m.quests_file, place, {}, QStringLiteral("must be an object"));
                continue;
            }
            QJsonObject q = it.value().toObject();
            const QJsonValue chapter = q.value(QStringLiteral("chapter"));
            // Stays 0 when the chapter is missing or wrong. The quest is still kept with that 0,
            // so its texts and points are checked in the same run.
            int n = 0;
            // A number too large for an int passes integral, but toInt then gives its default of
            // 0, and the range test refuses it.
            if (!integral(chapter) || chapter.toInt() < 1 || chapter.toInt() > 8)
                report(m.quests_file, place, QStringLiteral("chapter"),
                       QStringLiteral("must be a whole number 1 to 8"));
            else
                n = chapter.toInt();
            const QJsonValue kind = q.value(QStringLiteral("kind"));
            if (!kind.isUndefined() && !kind.isString())
                report(m.quests_file, place, QStringLiteral("kind"), QStringLiteral("must be a text"));
            // Tested only for a valid chapter 1. A quest whose chapter could not be read has n at
            // 0 and gets no second problem about its kind.
            if (n == 1 && !kind.isUndefined())
                report(m.quests_file, place, QStringLiteral("kind"),
                       QStringLiteral("chapter 1 quests are known by id and take no kind"));
            // Must come after both values have been read. With the two keys gone the record has
            // the same shape as in the pack's course file; left in, compare would report each
            // quest as out of date.
            q.remove(QStringLiteral("chapter"));
            q.remove(QStringLiteral("kind"));
            m.quests.insert(it.key(), q);
            m.quest_chapter.insert(it.key(), n);
            // A missing kind becomes an empty text. check_quests takes that as "no kind" and
            // reports it for chapters 2 to 8.
            m.quest_kind.insert(it.key(), kind.toString());
        }

        m.words_file = QStringLiteral("words.json");
        const QJsonValue words = read_json(d.filePath(m.words_file), m.words_file, false);
        if (!words.isNull() && !words.isArray())
            report(m.words_file, {}, {}, QStringLiteral("must hold one JSON list"));
        // Gives an empty list for null or an object, so check_words then reports a count of 0 as
        // well.
        m.words = words.toArray();

        const QString street_label = QStringLiteral("street.json");
        const QJsonObject street = read_object(d.filePath(street_label), street_label, false);
        const QStringList keys = street_keys();
        for (auto it = street.begin(); it != street.end(); ++it) {
            if (!keys.contains(it.key())) {
                report(street_label, it.key(), {}, QStringLiteral("is not the street key of any chapter"));
                continue;
            }
            m.street.insert(it.key(), it.value());
        }
        // Done for all keys, found or not, so check_street can name the file when a key has no
        // lines.
        for (const QString &k : keys)
            m.street_file.insert(k, street_label);

        m.accept_file = QStringLiteral("accept.json");
        const QJsonObject accept = read_object(d.filePath(m.accept_file), m.accept_file, false);
        // When the file is missing, read_object has already said so and both halves of this test
        // are false, so its two keys are not reported on top. A file that exists but holds an
        // empty object does get both reports.
        if (!accept.isEmpty() || QFile::exists(d.filePath(m.accept_file))) {
            for (const char *key : {"answer", "answer_tr"})
                if (!text_value(accept.value(QLatin1String(key))))
                    report(m.accept_file, {}, QLatin1String(key), QStringLiteral("must be a non-empty text"));
            m.accept_answer = accept.value(QStringLiteral("answer")).toString();
        }
        return m;
    }

    // ---- reading the pack -----------------------------------------------------------------

    bool open_pack(const QString &path) {
        // A pack may be a folder, which becomes the resource tree itself, or one archive file,
        // which is mounted over a tree. Either way the tree is shared by the whole program, so the
        // caller has to shut it down when the pack has been read.
        const QFileInfo info(path);
        // This path returns false without a report when the folder cannot be opened.
        // validate_course sees that no problem was added and runs the checks on the empty model,
        // which then list what is not there.
        if (info.isDir()) return resource_tree::init(info.absoluteFilePath());
        if (!info.exists()) {
            report(path, {}, {}, QStringLiteral("pack not found"));
            return false;
        }
        // An empty tree with only the pack in it.
        if (!resource_tree::init(QDir(info.absolutePath()).filePath(QStringLiteral(".no-resources"))) ||
            !resource_tree::mount_pack(info.absoluteFilePath())) {
            report(path, {}, {}, QStringLiteral("cannot be opened as a pack (zip archive)"));
            return false;
        }
        return true;
    }

    course_model load_pack(const QString &path) {
        course_model m;
        m.from_pack = true;
        // An unopened pack gives a model whose course_file is empty. validate_course depends on
        // that, so this return must stay above the next line.
        if (!open_pack(path)) return m;
        m.course_file = COURSE_PATH;
        const QJsonObject course = read_object(COURSE_PATH, COURSE_PATH, true);
        // An empty object means that the course file was missing, unreadable or empty. Testing its
        // keys would then only add a string of problems with the same cause.
        if (!course.isEmpty()) {
            if (course.value(QStringLiteral("pair")).toString() != PAIR)
                report(COURSE_PATH, {}, QStringLiteral("pair"), QStringLiteral("must be ") + quoted(PAIR));
            if (course.value(QStringLiteral("learning")).toString() != LEARNING)
                report(COURSE_PATH, {}, QStringLiteral("learning"),
                       QStringLiteral("must be ") + quoted(LEARNING));
            for (const char *key : {"lessons", "quests", "venues"})
                if (!course.value(QLatin1String(key)).isObject())
                    report(COURSE_PATH, {}, QLatin1String(key), QStringLiteral("must be an object"));
            if (!course.value(QStringLiteral("words")).isArray())
                report(COURSE_PATH, {}, QStringLiteral("words"), QStringLiteral("must be a list"));
        }
        m.venues = course.value(QStringLiteral("venues")).toObject();
        m.venues_file = COURSE_PATH;
        const QJsonObject lessons = course.value(QStringLiteral("lessons")).toObject();
        for (auto it = lessons.begin(); it != lessons.end(); ++it) {
            // The course file holds the lessons of all chapters together, so an id needs only to
            // belong to some chapter. Whether it is in the right one is tested in
            // load_chapter_files against each chapter's own file.
            if (venue_chapter(it.key()) == 0) {
                report(COURSE_PATH, it.key(), QStringLiteral("lessons"), QStringLiteral("is not a venue id"));
                continue;
            }
            m.lessons.insert(it.key(), it.value());
        }
        // In a pack all lessons are checked from the course file, so each venue gets that one
        // path.
        for (const QString &id : content::all_ids())
            m.lesson_file.insert(id, COURSE_PATH);
        m.quests_file = COURSE_PATH;
        const QJsonObject quests = course.value(QStringLiteral("quests")).toObject();
        for (auto it = quests.begin(); it != quests.end(); ++it) {
            if (!it.value().isObject()) {
                report(COURSE_PATH, QStringLiteral("quest ") + it.key(), {},
                       QStringLiteral("must be an object"));
                continue;
            }
            m.quests.insert(it.key(), it.value().toObject());
            // The course file does not say which chapter a quest belongs to. Each quest starts in
            // chapter 1, and load_chapter_files moves those it finds in a file for chapters 2 to
            // 8. One found in none stays in chapter 1, where check_quests accepts only the three
            // known ids.
            m.quest_chapter.insert(it.key(), 1);
        }
        m.words = course.value(QStringLiteral("words")).toArray();
        m.words_file = COURSE_PATH;
        // Must come after the words and quests have been read: it looks words up in m.words and
        // overwrites the chapter set for each quest above.
        load_chapter_files(m, course);

        // Reads the folder's list once. The tree must still be open here and later in
        // check_recordings, which reads the recordings themselves.
        for (const QString &name : resource_tree::list(SPEECH_DIR))
            m.speech.insert(name);
        return m;
    }

    // The chapter files: their keys must match the course file, and they give each quest its chapter
    // and kind and each chapter its street lines.
    void load_chapter_files(course_model &m, const QJsonObject &course) {
        const QJsonObject course_quests = course.value(QStringLiteral("quests")).toObject();
        // Words by their first element, so that the entries of the chapter files can be found
        // quickly. Malformed entries are left out here; check_words reports them.
        QMap<QString, QJsonValue> course_words;
        for (const QJsonValue &w : m.words)
            if (w.isArray() && w.toArray().size() > 0) course_words.insert(w.toArray().at(0).toString(), w);
        // Shared by all the chapter files, unlike the other locals of the loop. It is what makes a
        // quest listed in two files keep the chapter and kind of the lower-numbered one.
        QSet<QString> placed;
        // Starts at 2 because chapter 1 has no file of its own: its lessons and quests are in the
        // course file, and its street lines are in chapter 2's file.
        for (int n = 2; n <= 8; ++n) {
            const QString label = QStringLiteral("data/chapter%1.json").arg(n);
            // The path inside the tree also serves as the name shown in problems, so it is passed
            // twice.
            const QJsonObject file = read_object(label, label, true);
            if (file.isEmpty()) continue;

            const QJsonValue lessons_value = file.value(QStringLiteral("lessons"));
            if (!lessons_value.isObject())
                report(label, {}, QStringLiteral("lessons"), QStringLiteral("must be an object"));
            const QJsonObject lessons = lessons_value.toObject();
            for (const QString &id : content::chapter_ids(n))
                if (!lessons.contains(id))
                    report(label, id, QStringLiteral("lessons"),
                           QStringLiteral("the chapter's venue is missing"));
            // Together with the loop above this compares the two sets of ids both ways: the first
            // finds venues the file lacks, this one finds venues it should not have.
            for (auto it = lessons.begin(); it != lessons.end(); ++it)
                if (!content::chapter_ids(n).contains(it.key()))
                    report(label, it.key(), QStringLiteral("lessons"),
                           QStringLiteral("is not a venue of chapter %1").arg(n));

            const QJsonValue quests_value = file.value(QStringLiteral("quests"));
            if (!quests_value.isObject())
                report(label, {}, QStringLiteral("quests"), QStringLiteral("must be an object"));
            const QJsonObject quests = quests_value.toObject();
            for (auto it = quests.begin(); it != quests.end(); ++it) {
                const QString place = QStringLiteral("quest ") + it.key();
                if (!course_quests.contains(it.key())) {
                    report(label, place, QStringLiteral("quests"),
                           QStringLiteral("is not a quest of the course file"));
                    continue;
                }
                if (placed.contains(it.key())) continue; // the first chapter file holding it wins
                placed.insert(it.key());
                QJsonObject q = it.value().toObject();
                const QJsonValue kind = q.value(QStringLiteral("kind"));
                if (!kind.isUndefined() && !kind.isString())
                    report(label, place, QStringLiteral("kind"), QStringLiteral("must be a text"));
                m.quest_chapter.insert(it.key(), n);
                m.quest_kind.insert(it.key(), kind.toString());
                // The kind is in the chapter file but not in the course file's record, so it has
                // to be taken out before the two are compared. Left in, each quest with a kind
                // would count as different.
                q.remove(QStringLiteral("kind"));
                if (q != course_quests.value(it.key()).toObject())
                    report(label, place, {}, QStringLiteral("differs from the course file's record"));
            }

            const QJsonValue words_value = file.value(QStringLiteral("words"));
            if (!words_value.isArray())
                report(label, {}, QStringLiteral("words"), QStringLiteral("must be a list"));
            const QJsonArray words = words_value.toArray();
            for (qsizetype i = 0; i < words.size(); ++i) {
                const QString place = QStringLiteral("word %1").arg(i);
                // Works for entries of the wrong type too: a value that is not a list becomes an
                // empty one, and reading past its end gives an undefined value whose text is
                // empty. The test below catches both.
                const QString id = words[i].toArray().at(0).toString();
                // The order of these branches matters. An entry with no readable word is reported
                // as malformed, an unknown word as unknown, and only a known one is compared, so
                // each entry gives at most one problem.
                if (!words[i].isArray() || id.isEmpty())
                    report(label, place, QStringLiteral("words"),
                           QStringLiteral("must be an entry whose first element is the word"));
                else if (!course_words.contains(id))
                    report(label, place + QStringLiteral(" ") + quoted(id), QStringLiteral("words"),
                           QStringLiteral("is not a word of the course file"));
                else if (course_words.value(id) != words[i])
                    report(label, place + QStringLiteral(" ") + quoted(id), QStringLiteral("words"),
                           QStringLiteral("differs from the course file's entry"));
            }

            const QJsonValue street_value = file.value(QStringLiteral("street"));
            if (!street_value.isObject())
                report(label, {}, QStringLiteral("street"), QStringLiteral("must be an object"));
            const QJsonObject street = street_value.toObject();
            // The keys this file may hold. For chapter 2 the list has two entries, chapter 1's key
            // and then its own; for the later chapters it has one.
            QStringList keys{content::street_key(n)};
            if (n == 2) keys.prepend(content::street_key(1));
            for (auto it = street.begin(); it != street.end(); ++it) {
                if (!keys.contains(it.key())) {
                    report(label, it.key(), QStringLiteral("street"),
                           QStringLiteral("is not a street key this file is read for"));
                    continue;
                }
                m.street.insert(it.key(), it.value());
            }
            // Also names this file for keys it lacks, so a missing street is reported against the
            // chapter file that should hold it.
            for (const QString &k : keys)
                m.street_file.insert(k, label);
        }
    }

    // ---- checks on either side --------------------------------------------------------------

    void check_venues(const course_model &m) {
        const QString &file = m.venues_file;
        for (const QString &id : content::all_ids()) {
            if (!m.venues.contains(id)) {
                report(file, QStringLiteral("venue ") + id, {}, QStringLiteral("has no texts"));
                continue;
            }
            // An entry that is not an object turns into an empty one, so it is reported as six
            // missing texts instead of being skipped.
            const QJsonObject v = m.venues.value(id).toObject();
            for (const QString &key : VENUE_TEXTS)
                if (!text_value(v.value(key)))
                    report(file, QStringLiteral("venue ") + id, key,
                           QStringLiteral("must be a non-empty text"));
        }
        // The loop above starts from the known ids and cannot see extra ones, so this one goes
        // through the stored ids.
        for (auto it = m.venues.begin(); it != m.venues.end(); ++it)
            if (venue_chapter(it.key()) == 0)
                report(file, QStringLiteral("venue ") + it.key(), {}, QStringLiteral("is not a venue id"));
    }

    // Goes through the known venues and not the stored ones, so a venue without a lesson is found.
    // Ids from outside the course cannot turn up here, since the loaders have already dropped
    // them.
    void check_lessons(const course_model &m) {
        int count = 0;
        for (const QString &venue : content::all_ids()) {
            const QString file = m.lesson_file.value(venue);
            if (!m.lessons.contains(venue)) {
                report(file, venue, {}, QStringLiteral("has no lesson steps"));
                continue;
            }
            // Counts the venues that have an entry at all, even a malformed one. The total below
            // therefore reports missing lessons and not wrong ones.
            ++count;
            const QJsonArray steps = m.lessons.value(venue).toArray();
            // Both tests are needed: a value of the wrong type becomes an empty list, and a list
            // may have the wrong length. A lesson with two or four steps is reported here, and its
            // steps are still checked below, up to the third.
            if (!m.lessons.value(venue).isArray() || steps.size() != 3) {
                report(file, venue, {},
                       QStringLiteral("must be a list of exactly 3 steps (has %1)").arg(steps.size()));
            }
            for (qsizetype i = 0; i < steps.size() && i < 3; ++i) {
                const QString place = venue + QStringLiteral(" step %1").arg(i);
                if (!steps[i].isObject())
                    report(file, place, {}, QStringLiteral("must be an object"));
                else
                    check_step(file, place, steps[i].toObject());
            }
        }
        // Source lessons are spread over eight files, so a wrong total names their folder; in a
        // pack they are all in the course file.
        if (count != VENUES)
            report(m.from_pack ? m.course_file : QStringLiteral("lessons/"), {}, QStringLiteral("lessons"),
                   QStringLiteral("holds %1 venues, not %2").arg(count).arg(VENUES));
    }

    // Checks one step in an order where later tests lean on earlier ones: the choices and the
    // index must be valid before the right reply can be picked out and given to the judge. The
    // result of each test is kept in a flag, so one bad field does not stop the tests that do not
    // need it.
    void check_step(const QString &file, const QString &place, const QJsonObject &step) {
        for (const QString &key : STEP_TEXTS)
            if (!text_value(step.value(key)))
                report(file, place, key, QStringLiteral("must be a non-empty text"));
        const QString say = step.value(QStringLiteral("say")).toString();
        // The line is split at each single space, here and in check_glossary. A doubled space or
        // one at either end would give an empty piece that is not a word.
        if (say != say.trimmed() || say.contains(QLatin1String("  ")))
            report(file, place, QStringLiteral("say"),
                   QStringLiteral("words must be separated by single spaces"));

        const QJsonArray choices = step.value(QStringLiteral("choices")).toArray();
        // The type is tested apart from the size because a value that is not a list reads as an
        // empty one. all_of then makes sure that each of the three can be shown as a text.
        const bool choices_ok = step.value(QStringLiteral("choices")).isArray() && choices.size() == 3 &&
                                std::all_of(choices.begin(), choices.end(), text_value);
        if (!choices_ok)
            report(file, place, QStringLiteral("choices"),
                   QStringLiteral("must be a list of 3 non-empty texts"));
        const QJsonValue correct = step.value(QStringLiteral("correct"));
        // The upper bound is the real number of choices and not a fixed 3. With two choices an
        // index of 2 is refused, although it would be right for a full list.
        const bool correct_ok = integral(correct) && correct.toInt() >= 0 && correct.toInt() < choices.size();
        if (!correct_ok)
            report(file, place, QStringLiteral("correct"),
                   QStringLiteral("must be a whole number indexing the choices (0 to %1)")
                       .arg(choices.size() - 1));

        const QJsonValue accept = step.value(QStringLiteral("accept"));
        if (!accept.isArray())
            report(file, place, QStringLiteral("accept"), QStringLiteral("must be a list of texts"));
        const QJsonArray accepted = accept.toArray();
        for (qsizetype i = 0; i < accepted.size(); ++i)
            if (!text_value(accepted[i]))
                report(file, place, QStringLiteral("accept[%1]").arg(i),
                       QStringLiteral("must be a non-empty text"));

        check_patterns(file, place, step, accepted);
        // An empty text stands for "the right reply is not known". check_courtesy then still
        // checks the courtesy words themselves but not whether the reply says them.
        check_courtesy(file, place, step,
                       choices_ok && correct_ok ? choices[correct.toInt()].toString() : QString());
        // Skipped unless both flags hold, because check_judged uses the index on the choices
        // without testing it again.
        if (choices_ok && correct_ok) check_judged(file, place, step, choices, correct.toInt());

        const QJsonValue words = step.value(QStringLiteral("words"));
        // An empty object is refused as well, so each step has to explain at least one word.
        // Without a usable object there is nothing for the rest of the method to check, hence the
        // return.
        if (!words.isObject() || words.toObject().isEmpty()) {
            report(file, place, QStringLiteral("words"),
                   QStringLiteral("must be an object of word → meaning"));
            return;
        }
        // The game links a keeper's words in both lines, "say" and then "reply".
        QSet<QString> pieces;
        for (const char *line : {"say", "reply"})
            for (const QString &piece : step.value(QLatin1String(line)).toString().split(QLatin1Char(' ')))
                pieces.insert(content::normalize(piece));
        const QJsonObject glossary = words.toObject();
        for (auto it = glossary.begin(); it != glossary.end(); ++it) {
            const QString field = QStringLiteral("words.") + it.key();
            if (!text_value(it.value()))
                report(file, place, field, QStringLiteral("the meaning must be a non-empty text"));
            if (!pieces.contains(it.key()))
                report(file, place, field,
                       QStringLiteral("is not the normalized form of any word of \"say\" (%1) or \"reply\" (%2)")
                           .arg(say, step.value(QStringLiteral("reply")).toString()));
        }
    }

    // A learner taps any word of a keeper's line to see its meaning, looked up in the whole course's
    // glossary, where the first meaning of a word wins. So every content word of "say" and "reply"
    // needs an entry somewhere, and a word may have only one meaning.
    void check_glossary(const course_model &m) {
        // Particles, pronouns and number words: tapping them teaches nothing a learner needs here.
        static const QSet<QString> skipped = [] {
            QSet<QString> out;
            for (const QString &w :
                 QStringLiteral("ve de da ile ya ki mı mi mu mü ama bu şu o ben sen biz siz onlar ne bir iki üç "
                                "dört beş altı yedi sekiz dokuz on yirmi otuz kırk elli altmış yetmiş seksen "
                                "doksan yüz bin")
                     .split(QLatin1Char(' ')))
                out.insert(w);
            return out;
        }();
        struct entry {
            QString meaning, place;
        };
        // Each word with its first meaning and the step that gave it. The step is kept so that a
        // later conflict can point to both places. It must be filled completely before the second
        // loop below starts, because a word may be explained in a venue that comes after the one
        // using it.
        QMap<QString, entry> glossary;
        // The game's order: the course file's venues as stored (by id), their steps in order.
        for (auto it = m.lessons.begin(); it != m.lessons.end(); ++it) {
            const QJsonArray steps = it.value().toArray();
            for (qsizetype i = 0; i < steps.size(); ++i) {
                const QString place = it.key() + QStringLiteral(" step %1").arg(i);
                const QJsonObject words = steps[i].toObject().value(QStringLiteral("words")).toObject();
                for (auto w = words.begin(); w != words.end(); ++w) {
                    const QString meaning = w.value().toString();
                    // The first meaning stays and later ones are only compared with it. If step 0
                    // of one venue has "tea" for a word and a later venue has "a tea", the later
                    // one is reported and the message names the first; a third entry with "tea"
                    // passes.
                    if (!glossary.contains(w.key()))
                        glossary.insert(w.key(), {meaning, place});
                    else if (glossary.value(w.key()).meaning != meaning)
                        report(m.lesson_file.value(it.key()), place, QStringLiteral("words.") + w.key(),
                               QStringLiteral("means %1 here but %2 in %3, and the game shows that one "
                                              "everywhere; give the word one meaning")
                                   .arg(quoted(meaning), quoted(glossary.value(w.key()).meaning),
                                        glossary.value(w.key()).place));
                }
            }
        }
        for (auto it = m.lessons.begin(); it != m.lessons.end(); ++it) {
            const QJsonArray steps = it.value().toArray();
            for (qsizetype i = 0; i < steps.size(); ++i) {
                const QString place = it.key() + QStringLiteral(" step %1").arg(i);
                // Starts empty for each step and covers both of its lines, so a word used twice in
                // one step is reported once, while another step that uses it gets its own report.
                QSet<QString> told;
                for (const char *line : {"say", "reply"})
                    for (const QString &piece :
                         steps[i].toObject().value(QLatin1String(line)).toString().split(QLatin1Char(' '))) {
                        const QString key = content::normalize(piece);
                        // Pieces without a letter, such as a lone dash or a price in digits, need
                        // no meaning. This also drops the empty pieces that doubled spaces leave
                        // behind.
                        const bool letters = std::any_of(key.begin(), key.end(), [](QChar c) { return c.isLetter(); });
                        if (!letters || skipped.contains(key) || glossary.contains(key) || told.contains(key))
                            continue;
                        told.insert(key);
                        report(m.lesson_file.value(it.key()), place, QLatin1String(line),
                               QStringLiteral("the keeper's word %1 has no glossary entry; add it to \"words\"")
                                   .arg(quoted(key)));
                    }
            }
        }
    }

    // Every accept entry parses, and what it stands for can be typed and accepted.
    void check_patterns(const QString &file, const QString &place, const QJsonObject &step,
                        const QJsonArray &accepted) {
        for (qsizetype i = 0; i < accepted.size(); ++i) {
            const QString entry = accepted[i].toString();
            const QString field = QStringLiteral("accept[%1]").arg(i);
            // A value that is not a text reads as an empty one, so it stops here too and does not
            // get a second problem from the pattern parser.
            if (entry.trimmed().isEmpty()) continue; // reported above
            content::pattern_error error;
            const QStringList texts = content::expand_pattern(entry, 4096, &error);
            // A pattern that does not parse has no list of texts worth judging. It is reported
            // with the position of the mistake, and the loop goes on with the next entry.
            if (!error.ok()) {
                report(file, place, field,
                       QStringLiteral("pattern %1: %2 (character %3)")
                           .arg(quoted(entry), error.message)
                           .arg(error.position));
                continue;
            }
            // Every text is made of the entry's own characters. When those are ordinary letters,
            // digits, spaces and punctuation, only length can keep a text from being typed, so the
            // longest one speaks for all (a pattern may stand for thousands of answers).
            const bool ordinary = std::all_of(entry.begin(), entry.end(), [](QChar c) {
                return c.isLetter() || c.isDigit() || c == QLatin1Char(' ') ||
                       QStringLiteral(".,!?;:'\u2019-[]()/").contains(c);
            });
            QStringList judged = texts;
            if (ordinary && texts.size() > 1) {
                // With texts of 4, 9 and 7 characters only the one of 9 is judged. Where several
                // are equally long the first is taken, which is enough because length is all that
                // matters here.
                const auto longest = std::max_element(texts.begin(), texts.end(), [](const QString &a, const QString &b) {
                    return a.size() < b.size();
                });
                judged = {*longest};
            }
            // Counts the texts that the judge accepts. Refused texts are reported one by one in
            // the loop, and if none is left the entry as a whole is reported after it.
            int matchable = 0;
            for (const QString &text : judged) {
                // A text that normalizes to nothing holds no answer, so it is neither judged nor
                // counted. If an entry stands for such texts alone, the count stays 0 and the
                // entry is reported as matching nothing.
                if (content::normalize(text).trimmed().isEmpty()) continue;
                // The last two arguments are the language and the attempt, here "en" and the first
                // attempt. check_judged uses the same two, so the course is judged under the same
                // conditions throughout.
                if (content::judge(step, text, QStringLiteral("en"), 1).accepted())
                    ++matchable;
                else
                    report(file, place, field,
                           QStringLiteral("the pattern's text %1 can never be accepted").arg(quoted(text)));
            }
            if (matchable == 0)
                report(file, place, field,
                       QStringLiteral("pattern %1 cannot match any answer").arg(quoted(entry)));
        }
    }

    // "courtesy_required": courtesy words that the right reply says.
    void check_courtesy(const QString &file, const QString &place, const QJsonObject &step,
                        const QString &right) {
        const QJsonValue v = step.value(QStringLiteral("courtesy_required"));
        // The key is optional, so a step without it is fine. If it is there, it must be a list
        // with at least one word.
        if (v.isUndefined()) return;
        const QString field = QStringLiteral("courtesy_required");
        if (!v.isArray() || v.toArray().isEmpty()) {
            report(file, place, field, QStringLiteral("must be a list of courtesy words"));
            return;
        }
        // The words are compared exactly as written with the judge's own list, so another spelling
        // or a capital letter is reported here.
        for (const QJsonValue &w : v.toArray()) {
            if (!w.isString() || !content::courtesy_words().contains(w.toString())) {
                report(file, place, field,
                       QStringLiteral("%1 is not one of the courtesy words (%2)")
                           .arg(w.isString() ? quoted(w.toString()) : QStringLiteral("a non-text"),
                                content::courtesy_words().join(QStringLiteral(", "))));
                continue;
            }
            // Spaces around both the reply and the word make this a whole-word search, also at the
            // start and end of the reply: without them a short word would be found inside a longer
            // one. The reply is normalized first, so capitals and punctuation in the course's text
            // do not hide the word.
            if (!right.isEmpty() && !(QLatin1Char(' ') + content::normalize(right) + QLatin1Char(' '))
                                         .contains(QLatin1Char(' ') + w.toString() + QLatin1Char(' ')))
                report(file, place, field,
                       QStringLiteral("the right reply %1 does not say %2")
                           .arg(quoted(right), quoted(w.toString())));
        }
    }

    // The judge takes the right reply however it is typed and none of the wrong ones.
    void check_judged(const QString &file, const QString &place, const QJsonObject &step,
                      const QJsonArray &choices, int right) {
        // Wrong choices are put to the judge as if they had been typed. One can be accepted
        // because the accept patterns are too wide or because it is too close to the right reply;
        // the ground in the message tells which rule let it through.
        for (int i = 0; i < int(choices.size()); ++i) {
            if (i == right) continue;
            const content::judgement j = content::judge(step, choices[i].toString(), QStringLiteral("en"), 1);
            if (j.accepted())
                report(file, place, QStringLiteral("choices[%1]").arg(i),
                       QStringLiteral("the wrong choice %1 is accepted as right (%2)")
                           .arg(quoted(choices[i].toString()), content::ground_name(j.ground)));
        }
        const QString reply = choices[right].toString();
        // The reply without its final marks. The loop takes off several in a row, so "Gerçekten
        // mi?!" becomes "Gerçekten mi", and the test for empty stops it if the reply consists of
        // marks alone.
        QString bare = reply.trimmed();
        while (!bare.isEmpty() && QStringLiteral(".!?").contains(bare.back()))
            bare.chop(1);
        // Up to four ways of typing one reply: as written, with plain letters, without the final
        // marks, and both. "Çay, lütfen." gives "Çay, lütfen.", "Cay, lutfen.", "Çay, lütfen" and
        // "Cay, lutfen". For a reply with neither Turkish letters nor final marks they are all the
        // same, and removing duplicates leaves one.
        QStringList typed{reply, fold(reply), bare, fold(bare)};
        typed.removeDuplicates();
        for (const QString &t : typed)
            if (!content::judge(step, t, QStringLiteral("en"), 1).accepted())
                report(file, place, QStringLiteral("choices[%1]").arg(right),
                       QStringLiteral("the judge refuses the right reply typed as %1").arg(quoted(t)));
    }

    // Runs from the fixed to the general: the number of quests, the three quests of chapter 1, the
    // quests of the notice boards, then the rules for each quest, and last the rules that need all
    // quests to have been seen.
    void check_quests(const course_model &m) {
        const QString &file = m.quests_file;
        if (m.quests.size() != QUESTS)
            report(file, {}, QStringLiteral("quests"),
                   QStringLiteral("holds %1 quests, not %2").arg(m.quests.size()).arg(QUESTS));
        struct fixed {
            const char *id, *source, *target, *object;
            int points;
            const char *reply_speaker;
        };
        // The three quests of chapter 1 are held to exact values, points included, so changing one
        // of them in the course means changing its row here.
        static const fixed CHAPTER_ONE[] = {{"apples", "salon", "market", "red_apples", 15, "salon"},
                                            {"cake", "market", "cafe", "chocolate_cake", 15, "cafe"},
                                            {"park", "cafe", "bus", "route_12", 20, "bus"}};
        QSet<QString> chapter_one_ids;
        for (const fixed &f : CHAPTER_ONE) {
            const QString id = QLatin1String(f.id);
            // Added before the test for a missing quest, so the set holds all three ids whatever
            // the course contains. The loop over all quests uses it to spot a fourth quest in
            // chapter 1.
            chapter_one_ids.insert(id);
            if (!m.quests.contains(id)) {
                report(file, QStringLiteral("quest ") + id, {},
                       QStringLiteral("chapter 1's quest is missing"));
                continue;
            }
            const QJsonObject q = m.quests.value(id);
            const QString place = QStringLiteral("quest ") + id;
            const std::pair<const char *, const char *> texts[] = {{"source", f.source},
                                                                   {"target", f.target},
                                                                   {"object", f.object},
                                                                   {"reply_speaker", f.reply_speaker}};
            for (const auto &[key, want] : texts)
                if (q.value(QLatin1String(key)).toString() != QLatin1String(want))
                    report(file, place, QLatin1String(key),
                           QStringLiteral("must be ") + quoted(QLatin1String(want)));
            // For a number that is not whole, or for a text, toInt gives 0, which differs from
            // each of the wanted values, so a wrong type is reported here as well.
            if (q.value(QStringLiteral("points")).toInt() != f.points ||
                !integral(q.value(QStringLiteral("points"))))
                report(file, place, QStringLiteral("points"), QStringLiteral("must be %1").arg(f.points));
            // In a pack this fails when one of the three also appears in a chapter file, because
            // load_chapter_files then moves it to that file's chapter.
            if (m.quest_chapter.value(id) != 1)
                report(file, place, QStringLiteral("chapter"), QStringLiteral("must be chapter 1"));
        }
        for (auto it = discovery_ids::boards().begin(); it != discovery_ids::boards().end(); ++it)
            if (!m.quests.contains(it.key()))
                report(file, QStringLiteral("quest ") + it.key(), {},
                       QStringLiteral("the notice board's quest is missing"));

        // Filled in the loop below and read after it, so the check for venues without a quest can
        // only come last.
        QSet<QString> object_targets; // venues whose objects some quest asks for
        for (auto it = m.quests.begin(); it != m.quests.end(); ++it) {
            const QString &id = it.key();
            const QJsonObject &q = it.value();
            const QString place = QStringLiteral("quest ") + id;
            const int chapter = m.quest_chapter.value(id);
            const QString kind = m.quest_kind.value(id);
            for (const QString &key : QUEST_TEXTS)
                if (!text_value(q.value(key)))
                    report(file, place, key, QStringLiteral("must be a non-empty text"));
            for (const char *key : {"answer", "answer_tr"})
                if (q.contains(QLatin1String(key)) && !text_value(q.value(QLatin1String(key))))
                    report(file, place, QLatin1String(key), QStringLiteral("must be a non-empty text"));
            const QJsonValue points = q.value(QStringLiteral("points"));
            // Points must be positive. A number too large for an int reads as 0 and is refused
            // too.
            if (!integral(points) || points.toInt() <= 0)
                report(file, place, QStringLiteral("points"),
                       QStringLiteral("must be a whole number above 0"));

            // The pack has no chapter field, so the likely cause there is a quest that was left
            // out of its chapter file. That is why its message differs from the one for the
            // sources.
            if (chapter == 1 && !chapter_one_ids.contains(id))
                report(
                    file, place, {},
                    m.from_pack
                        ? QStringLiteral("is in no chapter file, so it counts as chapter 1, which holds only "
                                         "\"apples\", \"cake\" and \"park\"")
                        : QStringLiteral("chapter 1 holds only \"apples\", \"cake\" and \"park\""));
            if (chapter >= 2 && kind.isEmpty())
                report(m.from_pack ? QStringLiteral("data/chapter%1.json").arg(chapter) : file, place,
                       QStringLiteral("kind"), QStringLiteral("a quest of chapters 2 to 8 needs a kind"));
            // For these three chapters the prefix and the chapter go together, and the loop tests
            // both directions. A quest "sb_x" in chapter 5 is reported by the first test, and a
            // quest "x" in chapter 7 by the second.
            const std::pair<const char *, int> prefixes[] = {{"hillcrest_", 6}, {"sb_", 7}, {"yk_", 8}};
            for (const auto &[prefix, n] : prefixes) {
                if (id.startsWith(QLatin1String(prefix)) && chapter != n)
                    report(file, place, {},
                           QStringLiteral("an id beginning \"%1\" belongs to chapter %2").arg(prefix).arg(n));
                if (chapter == n && !id.startsWith(QLatin1String(prefix)))
                    report(file, place, {},
                           QStringLiteral("ids of chapter %1 begin with \"%2\"").arg(n).arg(prefix));
            }

            // Source, target and speaker are all looked up in the quest's own chapter, so a quest
            // cannot lead into another one. A missing field reads as an empty text and is reported
            // by the same test.
            const QStringList venues = content::chapter_ids(chapter);
            for (const char *key : {"source", "target", "reply_speaker"}) {
                const QString v = q.value(QLatin1String(key)).toString();
                if (!venues.contains(v))
                    report(file, place, QLatin1String(key),
                           QStringLiteral("%1 is not a venue of the quest's chapter %2")
                               .arg(quoted(v))
                               .arg(chapter));
            }
            const QString object = q.value(QStringLiteral("object")).toString();
            const QString target = q.value(QStringLiteral("target")).toString();
            // What the object has to be depends on the quest: an option of its notice board, a bus
            // route for "park", and for the rest an inspectable object of the target venue. The
            // first two must be tested first, since their objects need not be in the target's own
            // list.
            if (discovery_ids::boards().contains(id)) {
                if (!discovery_ids::boards().value(id).contains(object))
                    report(file, place, QStringLiteral("object"),
                           QStringLiteral("%1 is not an option of the quest's board (%2)")
                               .arg(quoted(object),
                                    discovery_ids::boards().value(id).join(QStringLiteral(", "))));
            } else if (id == QLatin1String("park")) {
                if (!discovery_ids::routes().contains(object))
                    report(file, place, QStringLiteral("object"),
                           quoted(object) + QStringLiteral(" is not a bus route"));
            } else if (!discovery_ids::objects().value(target).contains(object)) {
                // An empty list means that the target offers nothing to inspect, so the fault is
                // the target and not the object, and the message says so.
                const QStringList there = discovery_ids::objects().value(target);
                report(file, place, QStringLiteral("object"),
                       there.isEmpty()
                           ? QStringLiteral("the target %1 has no inspectable objects").arg(quoted(target))
                           : QStringLiteral("%1 is not an object of %2 (%3)")
                                 .arg(quoted(object), quoted(target), there.join(QStringLiteral(", "))));
            } else {
                // Reached only for a valid object of the target, so a quest with a wrong object
                // does not count as using the venue's objects.
                object_targets.insert(target);
                const discovery_ids::object_name name = discovery_ids::object_names().value(object);
                // Both titles are tested, each against the object's name in its own language. The
                // clue is for the player to work out, and a title that has all the words of the
                // name would answer it.
                for (const auto &[key, thing] : {std::pair{"title_en", name.en}, std::pair{"title_tr", name.tr}})
                    if (names(q.value(QLatin1String(key)).toString(), thing))
                        report(file, place, QLatin1String(key),
                               QStringLiteral("names the object to be found (%1), which gives the clue away")
                                   .arg(quoted(thing)));
            }
        }
        // Venues of chapter 1 are left out. For later ones an object that can be inspected but
        // that no quest asks for is reported once per venue, not once per object.
        for (auto it = discovery_ids::objects().begin(); it != discovery_ids::objects().end(); ++it)
            if (venue_chapter(it.key()) >= 2 && !object_targets.contains(it.key()))
                report(file, QStringLiteral("venue ") + it.key(), {},
                       QStringLiteral("has inspectable objects but no quest asks for one of them"));
        if (!m.quests.contains(QStringLiteral("sb_postcard")))
            report(file, QStringLiteral("quest sb_postcard"), {},
                   QStringLiteral("the southbank_books quest is missing"));
        else if (m.quests.value(QStringLiteral("sb_postcard")).value(QStringLiteral("target")).toString() !=
                 QLatin1String("southbank_books"))
            report(file, QStringLiteral("quest sb_postcard"), QStringLiteral("target"),
                   QStringLiteral("must be \"southbank_books\""));
    }

    void check_words(const course_model &m) {
        const QString &file = m.words_file;
        if (m.words.size() != WORDS)
            report(file, {}, QStringLiteral("words"),
                   QStringLiteral("holds %1 words, not %2").arg(m.words.size()).arg(WORDS));
        // Each word with the position where it was last seen. A word at entries 4, 9 and 20 is
        // reported twice: entry 9 repeats 4, and entry 20 repeats 9.
        QMap<QString, qsizetype> seen;
        QMap<int, int> per_level;
        for (qsizetype i = 0; i < m.words.size(); ++i) {
            const QJsonArray e = m.words[i].toArray();
            const QString place = QStringLiteral("word %1").arg(i);
            // One report covers every way an entry can be malformed. The entry is then skipped, so
            // it does not count for its level and that level may also be reported as too small.
            if (!m.words[i].isArray() || e.size() != 3 || !text_value(e.at(0)) || !text_value(e.at(1)) ||
                !integral(e.at(2)) || e.at(2).toInt() < 1) {
                report(file, place, {}, QStringLiteral("must be [word, meaning, level from 1]"));
                continue;
            }
            const QString id = e.at(0).toString();
            if (seen.contains(id))
                report(file, place + QStringLiteral(" ") + quoted(id), {},
                       QStringLiteral("repeats the word of entry %1").arg(seen.value(id)));
            seen.insert(id, i);
            // A missing level starts at 0 when it is first counted. The map therefore holds only
            // levels that have words, and the loop below does not report a level that is wholly
            // absent.
            ++per_level[e.at(2).toInt()];
        }
        for (auto it = per_level.begin(); it != per_level.end(); ++it)
            if (it.value() < 3)
                report(file, QStringLiteral("level %1").arg(it.key()), {},
                       QStringLiteral("has %1 words; a level needs at least 3").arg(it.value()));
        // The three levels are added up, so 6, 6 and 6 pass and so do 5, 6 and 7. A level without
        // words counts as 0 here instead of being left out.
        const int unlocked = per_level.value(8) + per_level.value(9) + per_level.value(10);
        if (unlocked != 18)
            report(file, QStringLiteral("levels 8 to 10"), {},
                   QStringLiteral("hold %1 words; the game promises 18 new words").arg(unlocked));
        for (const char *id : {"kalkış", "kask"})
            if (!seen.contains(QString::fromUtf8(id)))
                report(file, QStringLiteral("word ") + quoted(QString::fromUtf8(id)), {},
                       QStringLiteral("is missing"));
    }

    // Each street key leads to two walkers, each with two topics, and each topic is one object of
    // texts. A value of the wrong type at one of these levels reads as empty, so it is reported as
    // a wrong count or as missing texts.
    void check_street(const course_model &m) {
        for (const QString &key : street_keys()) {
            const QString file = m.street_file.value(key);
            if (!m.street.contains(key)) {
                report(file, QStringLiteral("street ") + key, {}, QStringLiteral("has no lines"));
                continue;
            }
            const QJsonArray walkers = m.street.value(key).toArray();
            if (walkers.size() != 2)
                report(file, QStringLiteral("street ") + key, {}, QStringLiteral("must list 2 walkers"));
            // Looks at no more than two walkers, and likewise two topics below. The report above
            // has already covered any extra ones, and the recordings exist for two of each.
            for (qsizetype w = 0; w < walkers.size() && w < 2; ++w) {
                const QJsonArray topics = walkers[w].toArray();
                const QString walker = QStringLiteral("street %1 walker %2").arg(key).arg(w);
                if (topics.size() != 2) report(file, walker, {}, QStringLiteral("must list 2 topics"));
                for (qsizetype t = 0; t < topics.size() && t < 2; ++t) {
                    const QJsonObject line = topics[t].toObject();
                    for (const QString &k : STREET_TEXTS)
                        if (!text_value(line.value(k)))
                            report(file, walker + QStringLiteral(" topic %1").arg(t), k,
                                   QStringLiteral("must be a non-empty text"));
                }
            }
        }
    }

    // Every recording the game can play, with what it belongs to.
    struct recording {
        QString name, place, field;
    };
    // Builds the names from the course's own ids and counters, so they must follow the naming of
    // the files exactly. For a full course that is 32 venues with 3 steps of 4 recordings (384),
    // 27 quests with 4 and the shared line with 2 (110), 156 words, and 8 streets with 24 (192):
    // 842 in all.
    QList<recording> expected_recordings(const course_model &m) {
        QList<recording> out;
        for (auto it = m.lessons.begin(); it != m.lessons.end(); ++it)
            for (qsizetype i = 0; i < it.value().toArray().size() && i < 3; ++i) {
                // For step 0 of "market" this gives market_0_say.mp3, market_0_reply.mp3,
                // market_0_answer_female.mp3 and market_0_answer_male.mp3. The keeper's lines have
                // one recording each, the learner's answer has one per voice.
                const QString stem = it.key() + QStringLiteral("_%1_").arg(i);
                const QString place = it.key() + QStringLiteral(" step %1").arg(i);
                out.append({stem + QStringLiteral("say.mp3"), place, QStringLiteral("say")});
                out.append({stem + QStringLiteral("reply.mp3"), place, QStringLiteral("reply")});
                for (const QString &s : SEXES)
                    out.append({stem + QStringLiteral("answer_") + s + QStringLiteral(".mp3"), place,
                                QStringLiteral("choices")});
            }
        QStringList quests = m.quests.keys();
        // Not a quest but the shared acceptance line, added here to reuse the naming of the
        // quests. It has neither offer nor reply, so the loop expects only its two answers.
        quests.append(QStringLiteral("accept"));
        for (const QString &id : quests) {
            const QString stem = QStringLiteral("discovery_") + id + QLatin1Char('_');
            const QString place = QStringLiteral("quest ") + id;
            if (id != QLatin1String("accept")) {
                out.append({stem + QStringLiteral("offer.mp3"), place, QStringLiteral("offer")});
                out.append({stem + QStringLiteral("reply.mp3"), place, QStringLiteral("reply")});
            }
            // Expected for each quest, also for one without an "answer" text of its own.
            for (const QString &s : SEXES)
                out.append({stem + QStringLiteral("answer_") + s + QStringLiteral(".mp3"), place,
                            QStringLiteral("answer")});
        }
        for (const QJsonValue &w : m.words) {
            const QString id = w.toArray().at(0).toString();
            // A malformed entry has no word to build a name from. check_words reports such an
            // entry, so it is passed over here.
            if (!id.isEmpty())
                out.append({QStringLiteral("word_") + id + QStringLiteral(".mp3"),
                            QStringLiteral("word ") + quoted(id),
                            {}});
        }
        // Each of the three lines is expected in both voices, unlike a venue keeper's: 2 walkers,
        // 2 topics, 3 lines and 2 voices make 24 recordings per street key.
        for (auto it = m.street.begin(); it != m.street.end(); ++it)
            for (int w = 0; w < 2; ++w)
                for (int t = 0; t < 2; ++t)
                    for (const char *kind : {"say", "reply", "answer"})
                        for (const QString &s : SEXES)
                            out.append(
                                {QStringLiteral("street_%1_%2_%3_%4_%5.mp3")
                                     .arg(it.key())
                                     .arg(w)
                                     .arg(t)
                                     .arg(QLatin1String(kind), s),
                                 QStringLiteral("street %1 walker %2 topic %3").arg(it.key()).arg(w).arg(t),
                                 QLatin1String(kind)});
        return out;
    }

    // Reads each recording from the resource tree, so it must run before the tree is shut down.
    void check_recordings(const course_model &m) {
        // The export probe plays these seven; name them even when the course lacks their source.
        for (const QString &sample : startup::probe_recordings())
            if (!m.speech.contains(sample))
                report(SPEECH_DIR + QLatin1Char('/') + sample, {}, {},
                       QStringLiteral("the export probe's sample recording is missing"));
        for (const recording &r : expected_recordings(m)) {
            const QString path = SPEECH_DIR + QLatin1Char('/') + r.name;
            if (!m.speech.contains(r.name)) {
                report(path, r.place, r.field, QStringLiteral("recording is missing from the pack"));
                continue;
            }
            bool ok = false;
            const QByteArray data = resource_tree::read(path, &ok);
            // A file passes if it starts with an ID3 tag or with an MPEG frame, whose first 11
            // bits are all set: a byte 0xFF and then one whose top three bits are 1. FF FB passes,
            // since FB masked with E0 is E0; FF 1B does not. The size is tested first because the
            // second byte may not exist.
            const bool mp3 = data.startsWith("ID3") ||
                             (data.size() > 1 && uchar(data[0]) == 0xFF && (uchar(data[1]) & 0xE0) == 0xE0);
            if (!ok || !mp3)
                report(path, r.place, r.field, QStringLiteral("recording is empty or not an MP3 file"));
        }
    }

    // ---- spelling ---------------------------------------------------------------------------

    QList<spelling_text> turkish_texts(const course_model &m) {
        // Gathers the texts written in Turkish, each with its file, place and field, for both
        // check_spelling_of and check_circumflex. A new Turkish field must be added here or
        // neither of them will see it; English fields such as "role_en" and "goal_en" must stay
        // out, as their words are not in a Turkish dictionary.
        QList<spelling_text> out;
        auto add = [&](const QString &file, const QString &place, const QString &field, const QJsonValue &v) {
            // Missing fields and wrong types are passed over silently, because the checks of the
            // model report them.
            if (v.isString()) out.append({file, place, field, v.toString()});
        };
        for (auto it = m.venues.begin(); it != m.venues.end(); ++it)
            for (const char *key : {"name", "person", "role_tr", "task_tr"})
                add(m.venues_file, QStringLiteral("venue ") + it.key(), QLatin1String(key),
                    it.value().toObject().value(QLatin1String(key)));
        for (auto it = m.lessons.begin(); it != m.lessons.end(); ++it) {
            const QJsonArray steps = it.value().toArray();
            for (qsizetype i = 0; i < steps.size(); ++i) {
                const QJsonObject s = steps[i].toObject();
                const QString place = it.key() + QStringLiteral(" step %1").arg(i);
                const QString file = m.lesson_file.value(it.key());
                for (const char *key : {"say", "goal", "reply"})
                    add(file, place, QLatin1String(key), s.value(QLatin1String(key)));
                const QJsonArray choices = s.value(QStringLiteral("choices")).toArray();
                // The wrong choices are included too: the learner reads them, so they have to be
                // spelled as carefully as the right one.
                for (qsizetype j = 0; j < choices.size(); ++j)
                    add(file, place, QStringLiteral("choices[%1]").arg(j), choices[j]);
                // Wordings without Turkish letters are there on purpose; the others must be spelled right.
                // A pattern is spelled by the words of the answers it stands for, not by its pieces.
                const QJsonArray accept = s.value(QStringLiteral("accept")).toArray();
                for (qsizetype j = 0; j < accept.size(); ++j) {
                    QStringList words;
                    // The texts of one pattern share most of their words, so each word is kept
                    // once and the words are joined into a single text. "çay lütfen" and "bir çay
                    // lütfen" together give "çay lütfen bir", and a misspelling in them is
                    // reported once for the entry.
                    QSet<QString> seen;
                    for (const QString &text : content::expand_pattern(accept[j].toString()))
                        if (has_turkish_letters(text))
                            for (const QString &w : spelling_tokens(text))
                                if (!seen.contains(w)) {
                                    seen.insert(w);
                                    words.append(w);
                                }
                    if (!words.isEmpty())
                        out.append({file, place, QStringLiteral("accept[%1]").arg(j), words.join(QLatin1Char(' '))});
                }
            }
        }
        for (auto it = m.quests.begin(); it != m.quests.end(); ++it)
            for (const char *key : {"title_tr", "offer", "answer", "reply"})
                add(m.quests_file, QStringLiteral("quest ") + it.key(), QLatin1String(key),
                    it.value().value(QLatin1String(key)));
        // Only the first element of an entry is Turkish; the second is its meaning.
        for (qsizetype i = 0; i < m.words.size(); ++i)
            add(m.words_file, QStringLiteral("word %1").arg(i), {}, m.words[i].toArray().at(0));
        for (auto it = m.street.begin(); it != m.street.end(); ++it) {
            const QJsonArray walkers = it.value().toArray();
            for (qsizetype w = 0; w < walkers.size(); ++w) {
                const QJsonArray topics = walkers[w].toArray();
                for (qsizetype t = 0; t < topics.size(); ++t)
                    for (const char *key : {"say", "answer", "reply"})
                        add(m.street_file.value(it.key()),
                            QStringLiteral("street %1 walker %2 topic %3").arg(it.key()).arg(w).arg(t),
                            QLatin1String(key), topics[t].toObject().value(QLatin1String(key)));
            }
        }
        if (!m.accept_answer.isEmpty())
            out.append({m.accept_file, {}, QStringLiteral("answer"), m.accept_answer});
        return out;
    }

    void check_spelling_of(const course_model &m, const validation_options &o) {
        // A list given in the options wins over the one in the sources folder.
        const QString allowed_path = o.allowed.isEmpty()
                                         ? QDir(o.sources).filePath(QStringLiteral("spelling_allowed.txt"))
                                         : o.allowed;
        QSet<QString> allowed;
        // With a pack alone and no list given there is no folder to look in, so the set stays
        // empty and no missing list is reported.
        if (!o.allowed.isEmpty() || !o.sources.isEmpty()) {
            QString error;
            allowed = read_allowed(allowed_path, &error);
            // An unreadable list is reported, but the check goes on with what was returned, so
            // words that would have been allowed may then show up as misspellings.
            if (!error.isEmpty()) report(allowed_path, {}, {}, QStringLiteral("cannot be read: ") + error);
        }
        QString failure;
        const QList<misspelling> found = check_spelling(turkish_texts(m), allowed, o.hunspell, &failure);
        // A failure means that the checker itself did not work, so it is reported as a problem of
        // its own. Without this, a run that checked nothing would look like a course without
        // misspellings.
        if (!failure.isEmpty()) {
            report(QStringLiteral("hunspell"), {}, {},
                   QStringLiteral("spelling was not checked: ") + failure);
            return;
        }
        for (const misspelling &s : found)
            report(s.where.file, s.where.place, s.where.field,
                   QStringLiteral(
                       "%1 is not in the Turkish dictionary (if it is right, add it to spelling_allowed.txt)")
                       .arg(quoted(s.word)));
    }

    // ---- sources against the pack -------------------------------------------------------------

    void compare(const course_model &src, const course_model &pack) {
        // The %1 is filled in with the source file that holds the newer text. The problems are
        // placed in the pack's file, since that is the one to be rebuilt.
        const QString stale = QStringLiteral("differs from %1; the pack is out of date, rebuild it");
        for (auto it = src.venues.begin(); it != src.venues.end(); ++it)
            if (pack.venues.value(it.key()) != it.value())
                report(COURSE_PATH, QStringLiteral("venue ") + it.key(), QStringLiteral("venues"),
                       stale.arg(src.venues_file));
        for (auto it = src.lessons.begin(); it != src.lessons.end(); ++it)
            if (pack.lessons.value(it.key()) != it.value())
                report(COURSE_PATH, it.key(), QStringLiteral("lessons"),
                       stale.arg(src.lesson_file.value(it.key())));
        for (auto it = src.quests.begin(); it != src.quests.end(); ++it) {
            const QString place = QStringLiteral("quest ") + it.key();
            // A missing quest is handled first and skipped, so it gets one report and is not
            // compared as if it were an empty record.
            if (!pack.quests.contains(it.key())) {
                report(COURSE_PATH, place, QStringLiteral("quests"), stale.arg(src.quests_file));
                continue;
            }
            // The chapter and kind are not part of the record in either model, so they need their
            // own comparisons. Without them a quest moved to another chapter would go unnoticed.
            if (pack.quests.value(it.key()) != it.value() ||
                pack.quest_chapter.value(it.key()) != src.quest_chapter.value(it.key()) ||
                pack.quest_kind.value(it.key()) != src.quest_kind.value(it.key()))
                report(COURSE_PATH, place, QStringLiteral("quests"), stale.arg(src.quests_file));
        }
        // The other direction: a quest deleted from the sources would still be in an old pack, and
        // the loop above cannot see it.
        for (auto it = pack.quests.begin(); it != pack.quests.end(); ++it)
            if (!src.quests.contains(it.key()))
                report(
                    COURSE_PATH, QStringLiteral("quest ") + it.key(), QStringLiteral("quests"),
                    QStringLiteral("is not in %1; the pack is out of date, rebuild it").arg(src.quests_file));
        // Compares the lists as wholes, order included, so two swapped entries count as a
        // difference. One report covers the whole list.
        if (pack.words != src.words)
            report(COURSE_PATH, {}, QStringLiteral("words"), stale.arg(src.words_file));
        for (auto it = src.street.begin(); it != src.street.end(); ++it)
            if (pack.street.value(it.key()) != it.value())
                report(pack.street_file.value(it.key()), QStringLiteral("street ") + it.key(), {},
                       stale.arg(src.street_file.value(it.key())));
    }

    void check_circumflex(const course_model &m) {
        for (const spelling_text &text : turkish_texts(m)) {
            QString word;
            // Works on the word collected so far and then clears it for the next one. It is called
            // at each character that is not a letter, so it often runs on an empty word, which
            // starts with none of the stems and does nothing.
            const auto check = [&] {
                const QString lower = word.toLower();
                for (const auto &[plain, standard] : CIRCUMFLEXED)
                    if (lower.startsWith(QString::fromUtf8(plain)))
                        report(text.file, text.place, text.field,
                               QStringLiteral("%1 is written with a circumflex: %2…")
                                   .arg(quoted(word), QString::fromUtf8(standard)));
                word.clear();
            };
            for (const QChar c : text.text) {
                if (c.isLetter())
                    word += c;
                else
                    check();
            }
            // Needed for a text that ends in a letter. Without this call its last word would not
            // be tested, and a text of one word would not be tested at all.
            check();
        }
    }

    // The checks that need nothing but the model, and so work for sources and pack alike. Their
    // order decides only the order of the problems. Recordings and spelling are left to
    // validate_course, since they need an open tree or the options.
    void check_model(const course_model &m) {
        check_venues(m);
        check_lessons(m);
        check_glossary(m);
        check_circumflex(m);
        check_quests(m);
        check_words(m);
        check_street(m);
    }
};

} // namespace

// With both sides given, the sources get the full checks and the pack is only compared with them,
// which avoids reporting each mistake twice. A pack given alone gets the full checks itself.
// Problems are returned in the order they were found, and an empty list means that none were.
QList<validation_problem> validate_course(const validation_options &o) {
    checker c;
    if (o.sources.isEmpty() && o.pack.isEmpty()) {
        c.report(QStringLiteral("(none)"), {}, {},
                 QStringLiteral("give the course sources, the pack, or both"));
        return c.problems;
    }
    course_model sources, pack;
    if (!o.sources.isEmpty()) {
        sources = c.load_sources(o.sources);
        c.check_model(sources);
    }
    if (!o.pack.isEmpty()) {
        // Remembers how many problems there were, so that those from opening the pack can be told
        // from those of the sources.
        const qsizetype before = c.problems.size();
        pack = c.load_pack(o.pack);
        // False only for a pack that was reported as impossible to open. Checking its empty model
        // would bury that one problem under hundreds about missing lessons, quests and recordings.
        // A pack that opened with some faults still goes through, because its course_file is set.
        if (c.problems.size() == before || !pack.course_file.isEmpty()) {
            if (o.sources.isEmpty())
                c.check_model(pack);
            else
                c.compare(sources, pack);
            c.check_recordings(pack);
        }
        // Done whether or not the pack could be opened, and only after check_recordings, which
        // still reads from the tree. The spelling check below uses only the texts already in the
        // model, so it can run after this.
        resource_tree::shutdown();
    }
    // The sources are preferred because their problems name the files a person edits. With both
    // given, the pack's texts are not checked again, since compare has already reported where they
    // differ.
    if (o.spelling) c.check_spelling_of(o.sources.isEmpty() ? pack : sources, o);
    return c.problems;
}

// Runs typed answers through the judge, one line of the file at a time, against the lessons of the
// sources or, without sources, of the pack. The checks of the course are not run here, so the
// problems returned are those from loading and from reading the file of answers.
try_result try_answers(const validation_options &o, const QString &file, const try_options &options) {
    try_result result;
    checker c;
    course_model m;
    if (!o.sources.isEmpty())
        m = c.load_sources(o.sources);
    else if (!o.pack.isEmpty())
        m = c.load_pack(o.pack);
    else
        c.report(QStringLiteral("(none)"), {}, {}, QStringLiteral("give the course sources or the pack"));
    // The tree was opened only if the lessons came from the pack. The model keeps the lessons
    // itself, so judging needs the tree no longer.
    if (!o.pack.isEmpty() && o.sources.isEmpty()) resource_tree::shutdown();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        c.report(file, {}, {}, QStringLiteral("cannot be read: ") + in.errorString());
        result.problems = c.problems;
        return result;
    }
    result.problems = c.problems;
    // Without lessons each line would end in the same "no venue" error. The problems copied above
    // already say why nothing was loaded.
    if (m.lessons.isEmpty()) return result;
    int number = 0;
    for (const QByteArray &raw : in.readAll().split('\n')) {
        // Counted before blank lines are skipped, so the number in an error is the line's number
        // in the file. The results have no entry for blank lines and can therefore be fewer than
        // the lines of the file.
        ++number;
        QString line = QString::fromUtf8(raw);
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.trimmed().isEmpty()) continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        // An error takes the place of the line's result, so the output keeps the order of the
        // input, and it is also counted for the caller.
        auto error = [&](const QString &why) {
            result.lines.append(QStringLiteral("error\tline %1: %2").arg(number).arg(why));
            ++result.errors;
        };
        if (fields.size() < 3) {
            error(QStringLiteral("not venue<TAB>step<TAB>text"));
            continue;
        }
        bool ok = false;
        const int stage = fields[1].trimmed().toInt(&ok);
        const QJsonArray steps = m.lessons.value(fields[0].trimmed()).toArray();
        // An unknown venue and one whose value is not a list both end here, as either gives an
        // empty list. Stopping now also keeps the message about steps below from offering a range
        // with nothing in it.
        if (steps.isEmpty()) {
            error(QStringLiteral("no venue %1").arg(quoted(fields[0])));
            continue;
        }
        // The flag is needed because toInt gives 0 for a text that is not a number, and 0 is a
        // valid step.
        if (!ok || stage < 0 || stage >= steps.size()) {
            error(QStringLiteral("no step %1 (steps are 0 to %2)")
                      .arg(quoted(fields[1]))
                      .arg(steps.size() - 1));
            continue;
        }
        // A tab in the answer belongs to the answer.
        const QString typed = fields.mid(2).join(QLatin1Char('\t'));
        const content::judgement j =
            content::judge(steps[stage].toObject(), typed, options.language, options.attempt);
        QString out = j.accepted() ? QStringLiteral("accepted") : QStringLiteral("refused");
        // When grounds are asked for, the note's column is written even if the note is empty. The
        // ground is then always the third column, and a program reading the output can rely on its
        // place.
        if (!j.note.isEmpty() || options.grounds) out += QLatin1Char('\t') + j.note;
        if (options.grounds) out += QLatin1Char('\t') + content::ground_name(j.ground);
        result.lines.append(out);
    }
    return result;
}
