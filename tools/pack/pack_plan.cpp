// Planning the course pack from its sources; every fault is collected with its place.
#include "tools/pack/pack_plan.h"

#include "content/content.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Checks the course sources and sorts their content into a course object, objects for chapters 2
// to 8 and a list of lines to record. plan_pack runs one planner over one source kind after
// another; each step reads its file, reports faults and carries on, so a single run shows as many
// as possible. Steps gather chapter content in private maps, and finish() must come last because
// it turns those maps into the chapter objects and checks the complete list of lines. This list
// holds the voices for lines that are recorded in both sexes.
const QStringList SEXES{QStringLiteral("female"), QStringLiteral("male")};

// Keeper 0..3 of each chapter: the sex of the figure the town dresses them in (the legacy
// identities in chapter 1, the first avatar candidate elsewhere; every candidate of a keeper has
// the same sex).
const char *const KEEPER_SEXES[8] = {"mffm", "mffm", "ffmm", "fmfm", "fmfm", "ffmm", "ffmm", "ffmm"};

// Returns 0 for an unknown id, so callers use it both as a membership test and as the chapter
// number.
int venue_chapter(const QString &id) {
    for (int n = 1; n <= 8; ++n)
        if (content::chapter_ids(n).contains(id)) return n;
    return 0;
}

int street_chapter(const QString &key) {
    for (int n = 1; n <= 8; ++n)
        if (content::street_key(n) == key) return n;
    return 0;
}

// JSON has one number type, so 3.0 counts as whole, while 2.5 and the text "3" do not.
bool integral(const QJsonValue &v) {
    return v.isDouble() && std::floor(v.toDouble()) == v.toDouble();
}

// Writes straight into the plan it is given, which has to outlive it. Faults become entries in the
// plan's errors, not return values, so the methods go on to the next item after most of them.
class planner {
  public:
    planner(pack_plan &plan, const QString &dir) : plan_(plan), dir_(dir) {}

    void error(const QString &file, const QString &place, const QString &what) {
        plan_.errors << (place.isEmpty() ? file + QStringLiteral(": ") + what
                                         : file + QStringLiteral(": ") + place + QStringLiteral(": ") + what);
    }

    // A source file as JSON; nullopt when absent (noted) or broken (an error with line and column).
    std::optional<QJsonValue> read(const QString &name) {
        QFile f(dir_.filePath(name));
        if (!f.exists()) {
            // Absence is a note, not an error: a course may lack any of the files read this way.
            plan_.notes << name + QStringLiteral(" is absent; the pack is built without it");
            return std::nullopt;
        }
        if (!f.open(QIODevice::ReadOnly)) {
            error(name, {}, QStringLiteral("cannot be read: ") + f.errorString());
            return std::nullopt;
        }
        const QByteArray bytes = f.readAll();
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
        if (pe.error != QJsonParseError::NoError) {
            const QByteArray head = bytes.left(pe.offset);
            const int line = int(head.count('\n')) + 1;
            const int column = int(QString::fromUtf8(head.mid(head.lastIndexOf('\n') + 1)).size()) + 1;
            error(name, QStringLiteral("line %1, column %2").arg(line).arg(column),
                  QStringLiteral("not valid JSON (%1)").arg(pe.errorString()));
            return std::nullopt;
        }
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }

    // A text field that must be present and not empty.
    QString text(const QJsonObject &o, const char *key, const QString &file, const QString &place) {
        // A missing key yields an undefined value, which is no string and so gets the same error
        // as a wrong type or a text of spaces. The empty return value lets line() skip it without
        // a second error.
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString() || v.toString().trimmed().isEmpty()) {
            error(file, place, QStringLiteral("\"%1\" must be a non-empty text").arg(QLatin1String(key)));
            return {};
        }
        return v.toString();
    }

    // Queues one recording under its file name. Digits and symbols give just a note, and the line
    // is still queued as written.
    void line(const QString &name, const QString &text, const QString &sex) {
        if (text.isEmpty()) return; // its error is already recorded
        // The synthesiser reads "19:00" as "on dokuz sıfır sıfır" and drops "₺": spoken lines write
        // numbers as words.
        static const QRegularExpression unspoken(QStringLiteral("[0-9₺%]"));
        if (unspoken.match(text).hasMatch())
            plan_.notes << QStringLiteral("speech/") + name +
                               QStringLiteral(" is spoken from digits or symbols: \"") + text +
                               QStringLiteral("\"; write them as words");
        plan_.lines << speech_line{name, text, sex};
    }

    void venues() {
        // Set before anything can return early, so the course has the key even when the file is
        // absent or broken.
        plan_.course.insert(QStringLiteral("venues"), QJsonObject());
        const auto v = read(QStringLiteral("venues.json"));
        if (!v) return;
        if (!v->isObject())
            return error(QStringLiteral("venues.json"), {}, QStringLiteral("must be an object"));
        const QJsonObject venues = v->toObject();
        for (auto it = venues.begin(); it != venues.end(); ++it) {
            if (!venue_chapter(it.key()))
                error(QStringLiteral("venues.json"), it.key(), QStringLiteral("is not a venue of the town"));
            else if (!it.value().isObject())
                error(QStringLiteral("venues.json"), it.key(), QStringLiteral("must be an object"));
        }
        plan_.course.insert(QStringLiteral("venues"), venues);
    }

    void lessons() {
        QJsonObject all;
        bool any = false;
        for (int n = 1; n <= 8; ++n) {
            const QString file = QStringLiteral("lessons/chapter%1.json").arg(n);
            // Tested here so that a single missing chapter file passes silently; read() would add
            // a note for each. One note follows if none of the eight exists.
            if (!QFile::exists(dir_.filePath(file))) continue;
            any = true;
            const auto v = read(file);
            if (!v) continue;
            if (!v->isObject()) {
                error(file, {}, QStringLiteral("must be an object of venue id → three steps"));
                continue;
            }
            const QJsonObject venues = v->toObject();
            for (auto it = venues.begin(); it != venues.end(); ++it) {
                const QString &venue = it.key();
                const int chapter = venue_chapter(venue);
                // Also catches unknown venues, whose chapter is 0 and so never equals n.
                if (chapter != n) {
                    error(file, venue,
                          chapter ? QStringLiteral("belongs to chapter %1").arg(chapter)
                                  : QStringLiteral("is not a venue of the town"));
                    continue;
                }
                if (all.contains(venue)) {
                    error(file, venue, QStringLiteral("appears twice"));
                    continue;
                }
                steps(file, venue, it.value());
                all.insert(venue, it.value());
                // Lessons go into the course object and into their chapter's map; finish() takes
                // the maps from chapter 2 on, so chapter 1 lessons live in the course alone.
                chapter_lessons_[n].insert(venue, it.value());
            }
        }
        if (!any) plan_.notes << QStringLiteral("lessons/ holds no chapter files; the pack has no lessons");
        plan_.course.insert(QStringLiteral("lessons"), all);
    }

    void steps(const QString &file, const QString &venue, const QJsonValue &value) {
        const QJsonArray list = value.toArray();
        // toArray() turns a value of another type into an empty list, so the type is tested as
        // well as the size.
        if (!value.isArray() || list.size() != 3) {
            error(file, venue, QStringLiteral("must be a list of exactly three steps"));
            return;
        }
        // Not empty here, because lessons() passes on venues of the town alone.
        const QString sex = keeper_sex(venue);
        for (int i = 0; i < 3; ++i) {
            const QString place = venue + QStringLiteral(" step %1").arg(i);
            if (!list[i].isObject()) {
                error(file, place, QStringLiteral("must be an object"));
                continue;
            }
            const QJsonObject step = list[i].toObject();
            // Steps count from 0 in names and messages: the first step of venue "x" is recorded as
            // x_0_say.mp3 and x_0_reply.mp3.
            const QString stem = venue + QStringLiteral("_%1_").arg(i);
            line(stem + QStringLiteral("say.mp3"), text(step, "say", file, place), sex);
            line(stem + QStringLiteral("reply.mp3"), text(step, "reply", file, place), sex);
            const QJsonArray choices = step.value(QStringLiteral("choices")).toArray();
            const QJsonValue correct = step.value(QStringLiteral("correct"));
            const bool texts = std::all_of(choices.begin(), choices.end(), [](const QJsonValue &c) {
                return c.isString() && !c.toString().trimmed().isEmpty();
            });
            // all_of is true for an empty list, so emptiness needs its own test. The index is
            // checked in the next branch, once the list is known to be good: with three choices 0
            // to 2 pass, 3 and 1.5 do not.
            if (choices.isEmpty() || !texts) {
                error(file, place, QStringLiteral("\"choices\" must be a list of non-empty texts"));
            } else if (!integral(correct) || correct.toInt() < 0 || correct.toInt() >= choices.size()) {
                error(file, place,
                      QStringLiteral("\"correct\" must index one of the %1 choices").arg(choices.size()));
            } else {
                // Just the correct choice is recorded, once in each voice, whereas the keeper's
                // lines above use the keeper's voice.
                const QString answer = choices[correct.toInt()].toString();
                for (const QString &s : SEXES)
                    line(stem + QStringLiteral("answer_") + s + QStringLiteral(".mp3"), answer, s);
            }
        }
    }

    void quests() {
        const QString file = QStringLiteral("quests.json");
        QJsonObject course_quests;
        const auto v = read(file);
        if (v && !v->isObject())
            error(file, {}, QStringLiteral("must be an object of quest id → quest record"));
        // An absent or faulty file leaves an empty object, so the loop is skipped and "quests" is
        // still inserted.
        const QJsonObject quests = v ? v->toObject() : QJsonObject();
        for (auto it = quests.begin(); it != quests.end(); ++it) {
            const QString &id = it.key();
            // The id becomes part of several file names below.
            if (!safe_name(id)) {
                error(file, id, QStringLiteral("quest id cannot name a recording"));
                continue;
            }
            // A quest with this id would produce discovery_accept_answer_female.mp3 and its male
            // twin, the names accept() uses.
            if (id == QLatin1String("accept")) {
                error(file, id, QStringLiteral("the id \"accept\" names the shared acceptance line"));
                continue;
            }
            if (!it.value().isObject()) {
                error(file, id, QStringLiteral("must be an object"));
                continue;
            }
            QJsonObject q = it.value().toObject();
            const QJsonValue chapter_value = q.value(QStringLiteral("chapter"));
            // Anything but a whole number becomes 0 and fails the range test below.
            const int chapter = integral(chapter_value) ? chapter_value.toInt() : 0;
            if (chapter < 1 || chapter > 8) {
                error(file, id, QStringLiteral("\"chapter\" must be a whole number from 1 to 8"));
                continue;
            }
            const QJsonValue kind = q.value(QStringLiteral("kind"));
            // No continue after these two errors, so the remaining fields of the quest are checked
            // in the same run.
            if (chapter == 1 && q.contains(QStringLiteral("kind")))
                error(file, id, QStringLiteral("chapter 1 quests are known by id and carry no \"kind\""));
            if (chapter > 1 && (!kind.isString() || kind.toString().isEmpty()))
                error(file, id,
                      QStringLiteral("quests of chapters 2 to 8 need a \"kind\" (\"deliver\" or another)"));

            // An id that is no venue of the town gives an empty voice, which is how the two tests
            // below detect it.
            const QString giver = keeper_sex(q.value(QStringLiteral("source")).toString());
            const QString closer = keeper_sex(q.value(QStringLiteral("reply_speaker")).toString());
            if (giver.isEmpty()) error(file, id, QStringLiteral("\"source\" must be a venue id"));
            if (closer.isEmpty()) error(file, id, QStringLiteral("\"reply_speaker\" must be a venue id"));
            const QString stem = QStringLiteral("discovery_") + id + QLatin1Char('_');
            // Read whatever the speakers are, so faulty texts are reported even when a speaker is
            // unknown.
            const QString offer = text(q, "offer", file, id);
            const QString reply = text(q, "reply", file, id);
            const QString answer = text(q, "answer", file, id);
            if (!giver.isEmpty()) line(stem + QStringLiteral("offer.mp3"), offer, giver);
            if (!closer.isEmpty()) line(stem + QStringLiteral("reply.mp3"), reply, closer);
            for (const QString &s : SEXES)
                line(stem + QStringLiteral("answer_") + s + QStringLiteral(".mp3"), answer, s);

            // The order of the removals matters: "chapter" goes from both copies, the chapter copy
            // is stored while "kind" is still there, and the course copy then loses it.
            q.remove(QStringLiteral("chapter"));
            if (chapter > 1) chapter_quests_[chapter].insert(id, q);
            q.remove(QStringLiteral("kind"));
            course_quests.insert(id, q);
        }
        plan_.course.insert(QStringLiteral("quests"), course_quests);
    }

    void accept() {
        const auto v = read(QStringLiteral("accept.json"));
        if (!v) return;
        // For a list toObject() is empty, so a wrong outer type is reported as a missing "answer".
        // The text goes to the recordings and not into the course object.
        const QString answer = text(v->toObject(), "answer", QStringLiteral("accept.json"), {});
        for (const QString &s : SEXES)
            line(QStringLiteral("discovery_accept_answer_") + s + QStringLiteral(".mp3"), answer, s);
    }

    void words() {
        const QString file = QStringLiteral("words.json");
        const auto v = read(file);
        if (v && !v->isArray()) error(file, {}, QStringLiteral("must be a list of [id, meaning, level]"));
        const QJsonArray list = v ? v->toArray() : QJsonArray();
        QJsonArray kept;
        QSet<QString> seen;
        for (int i = 0; i < list.size(); ++i) {
            const QJsonArray e = list[i].toArray();
            const QString place = QStringLiteral("entry %1").arg(i + 1);
            // Messages count entries from 1. The level must be at least 1, since word_chapter()
            // would put 0 or a negative level into chapter 1 without complaint.
            if (!list[i].isArray() || e.size() != 3 || !e[0].isString() || !e[1].isString() ||
                e[1].toString().trimmed().isEmpty() || !integral(e[2]) || e[2].toInt() < 1) {
                error(file, place, QStringLiteral("must be [id, meaning, level] with a level of 1 or more"));
                continue;
            }
            const QString id = e[0].toString();
            if (!safe_name(id)) {
                error(file, place, QStringLiteral("word id \"%1\" cannot name a recording").arg(id));
                continue;
            }
            // The id names the recording, so a second entry with it would ask for the same file
            // again.
            if (seen.contains(id)) {
                error(file, place, QStringLiteral("word id \"%1\" appears twice").arg(id));
                continue;
            }
            seen.insert(id);
            // Keeps valid entries of every level in source order; those beyond chapter 1 are also
            // added to their chapter below.
            kept.append(e);
            const int chapter = word_chapter(e[2].toInt());
            if (chapter > 1) chapter_words_[chapter].append(e);
            // The id is both the file name and the spoken text.
            line(QStringLiteral("word_") + id + QStringLiteral(".mp3"), id, QStringLiteral("female"));
        }
        plan_.course.insert(QStringLiteral("words"), kept);
    }

    void street() {
        const QString file = QStringLiteral("street.json");
        const auto v = read(file);
        // Street lines go into chapter objects and not the course object, so there is no key to
        // fill in before returning.
        if (!v) return;
        if (!v->isObject())
            return error(file, {}, QStringLiteral("must be an object of street key → walkers"));
        const QJsonObject keys = v->toObject();
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            const QString &key = it.key();
            const int chapter = street_chapter(key);
            if (!chapter) {
                error(file, key, QStringLiteral("is not the street key of any chapter"));
                continue;
            }
            const QJsonArray walkers = it.value().toArray();
            if (!it.value().isArray() || walkers.size() != 2) {
                error(file, key, QStringLiteral("must hold two walkers"));
                continue;
            }
            // Walkers and topics count from 0 in messages and file names. A faulty walker does not
            // stop the other from being checked.
            for (int w = 0; w < 2; ++w) {
                const QJsonArray topics = walkers[w].toArray();
                if (!walkers[w].isArray() || topics.size() != 2) {
                    error(file, key + QStringLiteral(" walker %1").arg(w),
                          QStringLiteral("must hold two topics"));
                    continue;
                }
                for (int t = 0; t < 2; ++t)
                    street_topic(file, key, w, t, topics[t]);
            }
            // Chapters 1 and 2 both read their lines from chapter 2's file.
            chapter_street_[std::max(chapter, 2)].insert(key, it.value());
        }
    }

    void street_topic(const QString &file, const QString &key, int w, int t, const QJsonValue &value) {
        const QString place = key + QStringLiteral(" walker %1 topic %2").arg(w).arg(t);
        if (!value.isObject()) return error(file, place, QStringLiteral("must be an object"));
        const QJsonObject o = value.toObject();
        // Called for its error alone: these three texts must be present but are not recorded.
        for (const char *k : {"tr", "answer_tr", "reply_tr"})
            text(o, k, file, place);
        // Key "k", walker 0, topic 1 gives street_k_0_1_say_female.mp3. Three kinds in two voices
        // make 6 recordings per topic, so 24 per street key.
        const QString stem = QStringLiteral("street_%1_%2_%3_").arg(key).arg(w).arg(t);
        for (const char *kind : {"say", "reply", "answer"}) {
            const QString said = text(o, kind, file, place);
            for (const QString &s : SEXES)
                line(stem + QLatin1String(kind) + QLatin1Char('_') + s + QStringLiteral(".mp3"), said, s);
        }
    }

    // Completes the plan from what the other steps gathered, so a step added after it would escape
    // the duplicate check and miss the chapter objects.
    void finish() {
        plan_.course.insert(QStringLiteral("pair"), QLatin1String(PACK_PAIR));
        plan_.course.insert(QStringLiteral("learning"), QLatin1String(PACK_LEARNING));
        // All seven chapters get an entry even without content: value() returns an empty object or
        // list for a missing key.
        for (int n = 2; n <= 8; ++n) {
            plan_.chapters[n] = QJsonObject{{QStringLiteral("quests"), chapter_quests_.value(n)},
                                            {QStringLiteral("words"), chapter_words_.value(n)},
                                            {QStringLiteral("lessons"), chapter_lessons_.value(n)},
                                            {QStringLiteral("street"), chapter_street_.value(n)}};
        }
        // Sorting puts equal names side by side, so comparing neighbours finds each clash; three
        // lines with one name give two errors. It also fixes the order in which the lines are
        // handed on.
        std::sort(plan_.lines.begin(), plan_.lines.end(),
                  [](const speech_line &a, const speech_line &b) { return a.name < b.name; });
        for (int i = 1; i < plan_.lines.size(); ++i)
            if (plan_.lines[i].name == plan_.lines[i - 1].name)
                plan_.errors << QStringLiteral("two lines would both be recorded as speech/") +
                                    plan_.lines[i].name;
    }

  private:
    // A reference, so each step's output lands in the object plan_pack returns.
    pack_plan &plan_;
    QDir dir_;
    // Keyed by chapter number, and filled as the steps meet content for a chapter.
    QMap<int, QJsonObject> chapter_quests_, chapter_lessons_, chapter_street_;
    QMap<int, QJsonArray> chapter_words_;
};

} // namespace

int word_chapter(int level) {
    // Levels by the chapter that unlocks them; levels 1 to 7 are the first two neighbourhoods.
    static const int last_level[] = {4, 7, 10, 12, 14, 17, 21};
    // Entry i is the last level of chapter i + 1, so the table must ascend: level 5 passes 4,
    // stops at 7 and gives chapter 2; level 11 stops at 12 and gives chapter 4. From 22 on, the
    // loop runs out and the answer is 8.
    for (int i = 0; i < 7; ++i)
        if (level <= last_level[i]) return i + 1;
    return 8;
}

QString keeper_sex(const QString &venue) {
    const int n = venue_chapter(venue);
    // The empty text is how callers recognise a venue that is not in the town.
    if (!n) return {};
    // The position cannot be -1, as venue_chapter() found the venue in this same list. It picks a
    // letter from the chapter's string: in chapter 3, "ffmm", position 2 is 'm' and gives male.
    const int position = int(content::chapter_ids(n).indexOf(venue));
    return KEEPER_SEXES[n - 1][position] == 'f' ? QStringLiteral("female") : QStringLiteral("male");
}

// Refuses empty ids, a leading dot, both slashes and control characters, any of which could change
// the path or hide the file. Spaces and Turkish letters pass.
bool safe_name(const QString &id) {
    static const QRegularExpression bad(QStringLiteral("[/\\\\\\x00-\\x1f\\x7f]"));
    return !id.isEmpty() && !id.startsWith(QLatin1Char('.')) && !bad.match(id).hasMatch();
}

pack_plan plan_pack(const QString &source_dir) {
    pack_plan plan;
    // Without this test a mistyped folder would look like a course whose files are all absent,
    // which yields notes and no error.
    if (!QDir(source_dir).exists()) {
        plan.errors << source_dir + QStringLiteral(": the course source folder does not exist");
        return plan;
    }
    planner p(plan, source_dir);
    p.venues();
    p.lessons();
    p.quests();
    p.accept();
    p.words();
    p.street();
    p.finish();
    return plan;
}
