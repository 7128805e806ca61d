// Save file layout, validating restore and the progress rules of the learner profile.
#include "progress/profile.h"

#include "content/chapter_content.h"
#include "content/content.h"
#include "content/language_catalog.h"
#include "content/module_manager.h"
#include "platform/durable_file.h"
#include "progress/profile_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sys/stat.h>

namespace {

QJsonArray to_array(const QStringList &list) {
    QJsonArray out;
    for (const auto &s : list) out.append(s);
    return out;
}

QJsonObject to_object(const QMap<QString, int> &map) {
    QJsonObject out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) out.insert(it.key(), it.value());
    return out;
}

QJsonObject words_to_object(const QMap<QString, word_state> &map) {
    QJsonObject out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(it.key(), QJsonObject{{QStringLiteral("correct"), it->correct}, {QStringLiteral("due"), it->due}});
    return out;
}

// Whole part of a JSON number, clamped; doubles outside int range saturate instead of overflowing.
int clamp_int(double v, int lo, int hi) {
    // NaN fails both range comparisons below and would reach the conversion to int, which is
    // undefined for it, so it reads as the low bound.
    if (std::isnan(v)) return lo;
    v = std::trunc(v);
    if (v < lo) return lo;
    if (v > hi) return hi;
    return int(v);
}

// Ceiling for counters read from JSON. It lies below 2147483647, the largest 32-bit int, so a
// clamped double converts without loss.
constexpr int INT_CAP = 2000000000;
// Bounds on a progress document from the service: entries per list, and the length of an id.
constexpr qsizetype MAX_CLOUD_ENTRIES = 100000;
constexpr qsizetype MAX_CLOUD_KEY = 200;

QStringList course_quest_ids() { return module_manager::data().value(QStringLiteral("quests")).toObject().keys(); }

// Replaces the lower-case â, î and û by their plain letters and leaves other characters alone, so
// rüzgâr becomes rüzgar with its ü intact. read_progress uses the result to look up entries stored
// under the plain spelling.
QString without_circumflex(const QString &word) {
    QString out = word;
    for (QChar &c : out) {
        if (c == QChar(0x00e2)) c = QLatin1Char('a');
        else if (c == QChar(0x00ee)) c = QLatin1Char('i');
        else if (c == QChar(0x00fb)) c = QLatin1Char('u');
    }
    return out;
}

// Takes the first element of each word row as its id, in course order. Repeats are dropped here
// because read_progress appends word rewards once per id without checking again, and points counts
// 5 for each entry of that list.
QStringList course_word_ids() {
    QStringList ids;
    QSet<QString> seen;
    for (const auto &e : module_manager::data().value(QStringLiteral("words")).toArray()) {
        const QString id = e.toArray().at(0).toString();
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

// A quest that the course data does not hold, or whose points are not a number, is worth 0;
// apply_cloud relies on this when it balances the total against the score of the service.
int quest_points(const QString &quest) {
    const QJsonValue v = module_manager::data().value(QStringLiteral("quests")).toObject().value(quest)
                             .toObject().value(QStringLiteral("points"));
    return v.isDouble() ? clamp_int(v.toDouble(), 0, INT_CAP) : 0;
}

// The part before the first colon names the venue of a step key; a key without a colon comes back
// whole.
QString venue_part(const QString &key) { return key.section(QLatin1Char(':'), 0, 0); }

// The texts of a JSON list, for quick membership tests.
QSet<QString> text_set(const QJsonValue &list) {
    QSet<QString> out;
    for (const auto &v : list.toArray())
        if (v.isString()) out.insert(v.toString());
    return out;
}

void append_once(QStringList &list, const QString &value) {
    if (!list.contains(value)) list.append(value);
}

} // namespace

profile::profile(QString path) : path(std::move(path)) {}

// Chapter 1 is open without a stored flag. The range check comes before the array access, so a
// number outside 1 to 8 reads as locked instead of indexing past the flags.
bool profile::chapter_unlocked(int n) const {
    if (n == 1) return true;
    return n >= 2 && n <= 8 && unlocked_[n];
}

void profile::set_chapter_unlocked(int n, bool value) {
    if (n >= 2 && n <= 8) unlocked_[n] = value;
}

// The progress of one language pair, in the layout that read_progress takes apart again. A field
// added here has to be read there too, or it is lost at the next restore.
QJsonObject profile::progress_record() const {
    QJsonObject r;
    r.insert(QStringLiteral("completed"), to_array(completed));
    r.insert(QStringLiteral("learned"), to_array(learned));
    r.insert(QStringLiteral("steps"), to_object(steps));
    r.insert(QStringLiteral("attempts"), to_object(attempts));
    r.insert(QStringLiteral("rewarded"), to_array(rewarded));
    r.insert(QStringLiteral("legacy_points"), legacy_points);
    r.insert(QStringLiteral("round_number"), round_number);
    r.insert(QStringLiteral("previous_round_points"), previous_round_points);
    r.insert(QStringLiteral("discovery"), to_object(discovery));
    r.insert(QStringLiteral("discovery_rewards"), to_array(discovery_rewards));
    r.insert(QStringLiteral("word_progress"), words_to_object(word_progress));
    r.insert(QStringLiteral("word_rewards"), to_array(word_rewards));
    r.insert(QStringLiteral("word_tick"), word_tick);
    r.insert(QStringLiteral("last_word"), last_word);
    return r;
}

// Not const: it first files the current progress under its pair in course_progress, so the output
// carries that pair up to date beside the records of the other pairs. The birth date is not part
// of the output; restore clears it for the same reason.
QJsonObject profile::to_json() {
    const QJsonObject record = progress_record();
    course_progress.insert(pair_id(), record);
    QJsonObject o;
    o.insert(QStringLiteral("schema"), 1);
    o.insert(QStringLiteral("chapter"), chapter);
    for (int n = 2; n <= 8; ++n) o.insert(QStringLiteral("chapter%1_unlocked").arg(n), unlocked_[n]);
    o.insert(QStringLiteral("language"), language);
    o.insert(QStringLiteral("declared_age"), declared_age);
    o.insert(QStringLiteral("learning_language"), learning_language);
    o.insert(QStringLiteral("meaning_language"), meaning_language);
    o.insert(QStringLiteral("avatar"), avatar);
    o.insert(QStringLiteral("speech_enabled"), speech_enabled);
    o.insert(QStringLiteral("speech_level"), speech_level);
    o.insert(QStringLiteral("speech_slow"), speech_slow);
    o.insert(QStringLiteral("text_size"), text_size);
    // The current pair's lists again at the top, for readers of the layout without per-pair records.
    for (const char *key : {"completed", "learned", "steps", "attempts", "rewarded", "legacy_points"})
        o.insert(QLatin1String(key), record.value(QLatin1String(key)));
    o.insert(QStringLiteral("course_progress"), course_progress);
    return o;
}

bool profile::set_aside() {
    // An unreadable save is kept under a name that says so; the fresh profile never overwrites it.
    if (!QFileInfo::exists(path)) {
        aside_pending_ = false;
        return true;
    }
    QString target = path + QStringLiteral(".unreadable");
    // A rename replaces an existing target, so a free name is searched for first: with
    // ".unreadable" taken, the next tries are ".unreadable-2" and ".unreadable-3".
    for (int i = 2; QFileInfo::exists(target); ++i) target = path + QStringLiteral(".unreadable-%1").arg(i);
    // On failure aside_pending_ keeps its value. After a failed load it is still true, so
    // store_with tries the move again and refuses to write until it succeeds.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) return false;
    set_aside_path = target;
    aside_pending_ = false;
    return true;
}

bool profile::store() {
    return store_with(nullptr);
}

bool profile::store(profile_writer &writer) {
    return store_with(&writer);
}

// Both store overloads end here; without a writer the file is written directly. The order matters:
// the guard for a missing course and the move of an unreadable save come before anything touches
// the file.
bool profile::store_with(profile_writer *writer) {
    // Set up front so that each early return below leaves the error standing; the two successful
    // exits clear it.
    save_error = true;
    // Progress read against a course that was not there lost its lists on the way in; writing it
    // would make that loss permanent.
    if (restored_without_course_) return false;
    const QByteArray text = QJsonDocument(to_json()).toJson(QJsonDocument::Compact);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return false;
    if (aside_pending_ && !set_aside()) return false;

    // Scene changes save on the way (the destinations page, the gate); most change nothing, and a
    // durable write waits for the disk. The file is written again if it is no longer what was written.
    if (path == stored_path_ && text == stored_text_ && durable_file::read(path) == text) {
        save_error = false;
        return true;
    }
    // The writer gives no result back, so success on this path means that the text was handed
    // over. The comparison with the file above makes a later store hand it over again if the file
    // does not hold it by then.
    if (writer)
        writer->write(path, text);
    else if (!durable_file::write(path, text))
        return false;
    stored_path_ = path;
    stored_text_ = text;
    save_error = false;
    return true;
}

// Returns false both when there is no save and when the save cannot be used; load_warning tells
// the two apart. In either case the fields still hold what they held before the call. After a true
// return, missing or odd values have been replaced by defaults.
bool profile::restore() {
    struct stat st {};
    // lstat looks at the name itself and does not follow a link, so a link to nowhere is not taken
    // for a first start.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    // Opened without blocking: a FIFO or a device under the save's name cannot hold the start-up.
    const std::optional<QByteArray> text = durable_file::read(path);
    if (!text) {
        load_warning = true;
        // Set before the call because set_aside clears it on success; if the move fails, the flag
        // stays for store_with to act on.
        aside_pending_ = true;
        set_aside();
        return false;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(*text, &err);
    const QJsonValue schema = doc.object().value(QStringLiteral("schema"));
    // The schema has to be the number 1 that to_json writes. A file with another number is moved
    // aside as a whole, not read in part. A document that is not an object yields an empty one
    // above, so its schema is simply undefined.
    if (err.error != QJsonParseError::NoError || !doc.isObject() || !schema.isDouble() || schema.toDouble() != 1) {
        load_warning = true;
        aside_pending_ = true;
        set_aside();
        return false;
    }
    const QJsonObject top = doc.object();

    const QJsonValue ch = top.value(QStringLiteral("chapter"));
    // A stored 12 reads as 8 and a stored 0 as 1. Whether that chapter is open is settled at the
    // end of this method, once the progress is known.
    chapter = ch.isDouble() ? clamp_int(ch.toDouble(), 1, 8) : 1;
    for (int n = 2; n <= 8; ++n) {
        const QJsonValue v = top.value(QStringLiteral("chapter%1_unlocked").arg(n));
        unlocked_[n] = v.isBool() && v.toBool();
    }
    const QJsonValue lang = top.value(QStringLiteral("language"));
    // An absent language means "en", but a present value other than "en", even one that is not
    // text, means "tr".
    language = (lang.isUndefined() || lang.toString() == QLatin1String("en")) ? QStringLiteral("en") : QStringLiteral("tr");
    const QJsonValue age = top.value(QStringLiteral("declared_age"));
    // Not clamped as the chapter is: a value that is not a whole number from 1 to 120, such as
    // 37.5 or 130, becomes 0.
    declared_age = (age.isDouble() && age.toDouble() == std::floor(age.toDouble()) && age.toDouble() >= 1 &&
                    age.toDouble() <= 120)
                       ? int(age.toDouble())
                       : 0;
    const QJsonValue learning = top.value(QStringLiteral("learning_language"));
    const QJsonValue meaning = top.value(QStringLiteral("meaning_language"));
    // The two languages are taken together or not at all, so a half valid pair falls back to "tr"
    // and "en". This has to be settled before read_progress, which picks the vocabulary by the
    // learning language.
    if (learning.isString() && meaning.isString() && language_catalog::supports(learning.toString(), meaning.toString())) {
        learning_language = learning.toString();
        meaning_language = meaning.toString();
    } else {
        learning_language = QStringLiteral("tr");
        meaning_language = QStringLiteral("en");
    }
    const QJsonValue sp = top.value(QStringLiteral("speech_enabled"));
    speech_enabled = !(sp.isBool() && !sp.toBool());
    const QJsonValue level = top.value(QStringLiteral("speech_level"));
    speech_level = level.isDouble() ? std::clamp(level.toDouble(), 0.0, 1.0) : 0.85;
    // std::clamp hands NaN through, since both of its comparisons fail, so it is replaced here.
    if (std::isnan(speech_level)) speech_level = 0.85;
    const QJsonValue slow = top.value(QStringLiteral("speech_slow"));
    speech_slow = slow.isBool() && slow.toBool();
    // Any other size than the three offered reads as the normal one.
    const QJsonValue size = top.value(QStringLiteral("text_size"));
    text_size =
        size.isDouble() && (size.toDouble() == 125 || size.toDouble() == 150) ? int(size.toDouble()) : 100;
    const QJsonValue av = top.value(QStringLiteral("avatar"));
    avatar = av.isDouble() ? clamp_int(av.toDouble(), 0, 39) : 0;

    course_progress = QJsonObject();
    const QJsonValue cp = top.value(QStringLiteral("course_progress"));
    if (cp.isObject()) {
        const QJsonObject stored = cp.toObject();
        for (const auto &p : language_catalog::PAIRS()) {
            QJsonValue record = stored.value(p.id);
            // A record filed under the learning language alone serves each pair with that learning
            // language that has no record of its own, and is filed under the pair's id from here
            // on. Records that match no pair of the catalog are left out.
            if (record.isUndefined()) record = stored.value(p.learning);
            if (record.isObject()) course_progress.insert(p.id, record.toObject());
        }
    }

    // The pair's own record comes first. The lists at the top of the file stand in only when
    // Turkish is learned; another language without a record starts from an empty one, so it does
    // not take over progress that is not its own.
    QJsonObject source;
    if (course_progress.contains(pair_id())) source = course_progress.value(pair_id()).toObject();
    else if (learning_language != QLatin1String("tr")) source = QJsonObject();
    else source = top;
    read_progress(source);
    // read_progress has just filtered quests and words by the course data, so this notes whether
    // the course was there for that very read; store_with refuses to write when it was not.
    restored_without_course_ = !module_manager::course_loaded();

    unlock_chapter_two();
    // Run from the highest chapter down, so that one fall can lead into the next. With chapter 8
    // stored and only chapter 2 open, the value goes 8, 7, 6, 5, 3, 2. Chapter 5 falls to 3, not
    // 4, because chapter 3 is what opens it.
    if (chapter == 8 && !unlocked_[8]) chapter = 7;
    if (chapter == 7 && !unlocked_[7]) chapter = 6;
    if (chapter == 6 && !unlocked_[6]) chapter = 5;
    if (chapter == 5 && !unlocked_[5]) chapter = 3;
    if (chapter == 4 && !unlocked_[4]) chapter = 3;
    if (chapter == 3 && !unlocked_[3]) chapter = 2;
    if (chapter == 2 && !unlocked_[2]) chapter = 1;
    birth_date.clear();
    return true;
}

// Replaces all the fields that progress_record writes and drops ids that the content no longer
// knows. The order of the blocks matters: the default for legacy_points counts the completed list,
// and the attempts may be derived from the steps.
void profile::read_progress(const QJsonObject &source) {
    const QStringList known = content::all_ids();

    completed.clear();
    for (const auto &v : source.value(QStringLiteral("completed")).toArray()) {
        const QString id = v.toString();
        if (v.isString() && known.contains(id)) append_once(completed, id);
    }

    learned.clear();
    const QMap<QString, QString> vocab = content::vocabulary(learning_language);
    for (const auto &v : source.value(QStringLiteral("learned")).toArray())
        if (v.isString() && vocab.contains(v.toString())) append_once(learned, v.toString());

    steps.clear();
    const QJsonValue stored_steps = source.value(QStringLiteral("steps"));
    if (stored_steps.isObject()) {
        const QJsonObject s = stored_steps.toObject();
        for (const auto &id : known) {
            const QJsonValue v = s.value(id);
            // An id missing from the stored steps starts at 0, while a stored value that is not a
            // number leaves the id without an entry, which reads as 0 below.
            if (v.isUndefined()) steps.insert(id, 0);
            else if (v.isDouble()) steps.insert(id, clamp_int(v.toDouble(), 0, 3));
        }
    }

    const bool has_rewarded = source.contains(QStringLiteral("rewarded"));
    const QJsonValue lp = source.value(QStringLiteral("legacy_points"));
    // A record with neither legacy_points nor rewarded earns 30 points for each completed venue,
    // up to 120: three venues give 90, five give 120 instead of 150. When rewarded is present,
    // points counts the steps from that list, so the default is 0 and nothing is counted twice.
    if (lp.isUndefined()) legacy_points = has_rewarded ? 0 : std::min(120, 30 * int(completed.size()));
    else legacy_points = lp.isDouble() ? clamp_int(lp.toDouble(), 0, 120) : 0;

    attempts.clear();
    rewarded.clear();
    const bool has_attempts = source.contains(QStringLiteral("attempts"));
    const QJsonObject stored_attempts = source.value(QStringLiteral("attempts")).toObject();
    const QSet<QString> stored_rewarded = text_set(source.value(QStringLiteral("rewarded")));
    for (const auto &id : known) {
        for (int step = 0; step < 3; ++step) {
            const QString key = step_key(id, step);
            const QJsonValue a = stored_attempts.value(key);
            if (a.isDouble() && a.toDouble() > 0) attempts.insert(key, clamp_int(a.toDouble(), 1, 9999));
            if (stored_rewarded.contains(key)) {
                rewarded.append(key);
                // A reward implies an attempt: a rewarded step without a stored count gets 1, and
                // a higher count stays.
                attempts.insert(key, std::max(1, attempts.value(key, 0)));
            }
            // Without an attempts map, the steps already passed count as tried. With steps at 2,
            // steps 0 and 1 get one attempt each, so answering them again brings no reward, while
            // step 2 still counts as a first try.
            if (!has_attempts && step < steps.value(id, 0)) attempts.insert(key, std::max(1, attempts.value(key, 0)));
        }
    }

    const QJsonValue rn = source.value(QStringLiteral("round_number"));
    round_number = rn.isDouble() ? clamp_int(rn.toDouble(), 1, 1000000) : 1;
    const QJsonValue prp = source.value(QStringLiteral("previous_round_points"));
    previous_round_points = prp.isDouble() ? clamp_int(prp.toDouble(), 0, INT_CAP) : 0;

    discovery.clear();
    discovery_rewards.clear();
    const QJsonObject stored_discovery = source.value(QStringLiteral("discovery")).toObject();
    const QSet<QString> stored_quest_rewards = text_set(source.value(QStringLiteral("discovery_rewards")));
    for (const auto &quest : course_quest_ids()) {
        const QJsonValue s = stored_discovery.value(quest);
        if (s.isDouble()) discovery.insert(quest, clamp_int(s.toDouble(), 0, 3));
        if (stored_quest_rewards.contains(quest)) {
            discovery_rewards.append(quest);
            // A recorded reward outweighs the stored state, so the quest reads as finished even if
            // its state says otherwise.
            discovery.insert(quest, 3);
        } else if (discovery.value(quest, 0) == 3) {
            // Finished without a recorded reward: back to the step before the reward.
            discovery.insert(quest, chapter_content::ends_with_delivery(quest) ? 2 : 1);
        }
    }

    const QJsonValue wt = source.value(QStringLiteral("word_tick"));
    word_tick = wt.isDouble() ? clamp_int(wt.toDouble(), 0, INT_CAP) : 0;
    const QJsonValue lw = source.value(QStringLiteral("last_word"));
    last_word = lw.isUndefined() || lw.isNull() ? QString() : lw.toVariant().toString();

    word_progress.clear();
    word_rewards.clear();
    const QJsonObject stored_words = source.value(QStringLiteral("word_progress")).toObject();
    const QSet<QString> stored_word_rewards = text_set(source.value(QStringLiteral("word_rewards")));
    for (const auto &id : course_word_ids()) {
        // A word whose spelling gained its circumflex (rüzgar → rüzgâr) keeps what was stored under the old one.
        const QString before = without_circumflex(id);
        // The empty object is the default for a word that was not stored, which therefore still
        // gets an entry with both numbers at 0. A stored value that is not an object leaves the
        // word without an entry.
        QJsonValue value = QJsonObject();
        if (stored_words.contains(id)) value = stored_words.value(id);
        else if (stored_words.contains(before)) value = stored_words.value(before);
        if (value.isObject()) {
            const QJsonObject o = value.toObject();
            const QJsonValue c = o.value(QStringLiteral("correct"));
            const QJsonValue d = o.value(QStringLiteral("due"));
            word_progress.insert(id, {c.isDouble() ? clamp_int(c.toDouble(), 0, 3) : 0,
                                      d.isDouble() ? clamp_int(d.toDouble(), 0, INT_CAP) : 0});
        }
        if (stored_word_rewards.contains(id) || stored_word_rewards.contains(before)) word_rewards.append(id);
    }
}

// The total is worked out from the reward lists and not kept anywhere. With 30 legacy points, 4
// rewarded steps, 2 word rewards and one quest worth 20, it is 30 + 40 + 10 + 20 = 100. Each list
// must therefore be free of repeats.
int profile::points() const {
    int total = legacy_points + previous_round_points + 10 * int(rewarded.size()) + 5 * int(word_rewards.size());
    for (const auto &quest : discovery_rewards) total += quest_points(quest);
    return total;
}

// Uses the same conditions as answer_attempt: "first" is the one status in which a right answer is
// rewarded. Ask before calling answer_attempt, which records the attempt and so changes the
// result.
QString profile::scoring_status(const QString &venue, int step) const {
    const QString key = step_key(venue, step);
    if (completed.contains(venue) || rewarded.contains(key)) return QStringLiteral("practice");
    if (attempts.contains(key)) return QStringLiteral("retry");
    return QStringLiteral("first");
}

// Returns true when this answer earned the reward of the step. Practice answers are counted as
// well, up to 9999. A wrong first answer gives the reward away until start_round clears the
// attempts.
bool profile::answer_attempt(const QString &venue, int step, bool right) {
    const QString key = step_key(venue, step);
    // Read before the insert below, after which the key is present in any case.
    const bool first = !attempts.contains(key);
    attempts.insert(key, std::min(9999, attempts.value(key, 0) + 1));
    if (right && first && !rewarded.contains(key) && !completed.contains(venue)) {
        rewarded.append(key);
        return true;
    }
    return false;
}

// Returns true the first time a venue is finished, and may open further chapters. The steps are
// not checked here.
bool profile::finish(const QString &venue) {
    if (completed.contains(venue)) return false;
    completed.append(venue);
    unlock_chapter_two();
    return true;
}

void profile::remember(const QString &word) { append_once(learned, word); }

bool profile::accept_discovery(const QString &quest) {
    if (!module_manager::data().value(QStringLiteral("quests")).toObject().contains(quest)) return false;
    if (discovery.value(quest, 0) != 0) return false;
    discovery.insert(quest, 1);
    return true;
}

// Closes a quest and records its reward, once. The state must match exactly: a quest that ends
// with a delivery has to be at 2 and is refused at 1, while the others finish from 1. The value of
// the reward is looked up in points, not stored.
bool profile::finish_discovery(const QString &quest) {
    if (!module_manager::data().value(QStringLiteral("quests")).toObject().contains(quest)) return false;
    if (discovery_rewards.contains(quest)) return false;
    const int required = chapter_content::ends_with_delivery(quest) ? 2 : 1;
    if (discovery.value(quest, 0) != required) return false;
    discovery.insert(quest, 3);
    discovery_rewards.append(quest);
    return true;
}

void profile::start_round() {
    // Has to come before the clearing: seven rewarded steps move 70 points into the banked sum, so
    // the total stays the same. Word, quest and legacy points are left alone because their lists
    // are not cleared, and opened chapters stay open.
    previous_round_points += 10 * int(rewarded.size());
    rewarded.clear();
    attempts.clear();
    steps.clear();
    completed.clear();
    round_number = std::min(1000000, round_number + 1);
}

// Handles chapters 2 to 8, not just the second. Flags are set and not taken back, so chapters stay
// open after start_round empties the completed list. Each line reads flags set above it, so one
// call can open several: with chapters 1 to 3 completed, it opens 2, 3, 4 and 5. Chapter 4 opens
// nothing further.
void profile::unlock_chapter_two() {
    auto done = [this](int n) { return content::chapter_completed(completed, n); };
    if (done(1)) unlocked_[2] = true;
    if (unlocked_[2] && done(2)) unlocked_[3] = true;
    if (unlocked_[3] && done(3)) unlocked_[4] = true;
    if (unlocked_[3] && done(3)) unlocked_[5] = true;
    if (unlocked_[5] && done(5)) unlocked_[6] = true;
    if (unlocked_[6] && done(6)) unlocked_[7] = true;
    if (unlocked_[7] && done(7)) unlocked_[8] = true;
}

// Copies the progress made in the chapters from first up to 8 without changing the profile.
// Chapter 1 is left out even for a lower first. The result is meant for restore_chapter_two, and
// its key for word progress is "words", unlike the "word_progress" of the save.
QJsonObject profile::snapshot_chapters(int first) const {
    QStringList venues, quests, words;
    for (int n = std::max(2, first); n <= 8; ++n) {
        venues += content::chapter_ids(n);
        const QJsonObject file = chapter_content::data(n);
        quests += file.value(QStringLiteral("quests")).toObject().keys();
        for (const auto &e : file.value(QStringLiteral("words")).toArray()) words.append(e.toArray().at(0).toString());
    }
    QJsonArray s_completed, s_rewarded, s_discovery_rewards, s_word_rewards;
    QJsonObject s_steps, s_attempts, s_discovery, s_words;
    for (const auto &v : venues) {
        if (completed.contains(v)) s_completed.append(v);
        if (steps.contains(v)) s_steps.insert(v, steps.value(v));
    }
    // Attempts and rewards are keyed by step, so they are matched by the venue part of the key.
    for (auto it = attempts.cbegin(); it != attempts.cend(); ++it)
        if (venues.contains(venue_part(it.key()))) s_attempts.insert(it.key(), it.value());
    for (const auto &key : rewarded)
        if (venues.contains(venue_part(key))) s_rewarded.append(key);
    for (const auto &q : quests) {
        if (discovery.contains(q)) s_discovery.insert(q, discovery.value(q));
        if (discovery_rewards.contains(q)) s_discovery_rewards.append(q);
    }
    for (const auto &w : words) {
        if (word_progress.contains(w)) {
            const word_state st = word_progress.value(w);
            s_words.insert(w, QJsonObject{{QStringLiteral("correct"), st.correct}, {QStringLiteral("due"), st.due}});
        }
        if (word_rewards.contains(w)) s_word_rewards.append(w);
    }
    return {{QStringLiteral("completed"), s_completed},
            {QStringLiteral("steps"), s_steps},
            {QStringLiteral("attempts"), s_attempts},
            {QStringLiteral("rewarded"), s_rewarded},
            {QStringLiteral("discovery"), s_discovery},
            {QStringLiteral("discovery_rewards"), s_discovery_rewards},
            {QStringLiteral("words"), s_words},
            {QStringLiteral("word_rewards"), s_word_rewards}};
}

// Puts a snapshot back over the present progress. Lists are joined without repeats, while for maps
// and words the snapshot's value replaces the present one. The numbers are not clamped again, so
// the snapshot should come from snapshot_chapters.
void profile::restore_chapter_two(const QJsonObject &snapshot) {
    auto merge_list = [&](const char *key, QStringList &list) {
        for (const auto &v : snapshot.value(QLatin1String(key)).toArray()) append_once(list, v.toString());
    };
    merge_list("completed", completed);
    merge_list("rewarded", rewarded);
    merge_list("discovery_rewards", discovery_rewards);
    merge_list("word_rewards", word_rewards);
    auto merge_map = [&](const char *key, QMap<QString, int> &map) {
        const QJsonObject o = snapshot.value(QLatin1String(key)).toObject();
        for (auto it = o.begin(); it != o.end(); ++it) map.insert(it.key(), it.value().toInt());
    };
    merge_map("steps", steps);
    merge_map("attempts", attempts);
    merge_map("discovery", discovery);
    const QJsonObject words = snapshot.value(QStringLiteral("words")).toObject();
    for (auto it = words.begin(); it != words.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        word_progress.insert(it.key(), {o.value(QStringLiteral("correct")).toInt(), o.value(QStringLiteral("due")).toInt()});
    }
}

// Replaces the progress with the service's document, but keeps what was made locally in chapters
// above its content_revision. The learned words, word_tick and last_word are not touched, and
// chapters are opened but not closed.
void profile::apply_cloud(const QJsonObject &document) {
    const int r = document.contains(QStringLiteral("content_revision"))
                      ? clamp_int(document.value(QStringLiteral("content_revision")).toDouble(1), -INT_CAP, INT_CAP)
                      : 1;
    QJsonObject snapshot;
    const bool preview = r < 8;
    // Must be taken before the lists are cleared below. A revision of 5 saves chapters 6 to 8; a
    // document without a revision counts as 1 and saves chapters 2 to 8.
    if (preview) snapshot = snapshot_chapters(r + 1);
    const int remembered_chapter = chapter;

    completed.clear();
    steps.clear();
    attempts.clear();
    rewarded.clear();
    discovery.clear();
    discovery_rewards.clear();
    word_rewards.clear();
    legacy_points = 0;

    round_number = std::max(1, clamp_int(document.value(QStringLiteral("round_number")).toDouble(1), 1, 1000000));

    // Sets beside the lists keep each entry's step linear in the size of the document.
    QSet<QString> solved, rewarded_set, quest_rewards, word_reward_set;
    // A service document holds a few hundred entries; more is not progress that a learner made.
    const auto entries = [&](const char *key) {
        const QJsonArray list = document.value(QLatin1String(key)).toArray();
        QList<QJsonValue> out;
        const qsizetype n = std::min(list.size(), MAX_CLOUD_ENTRIES);
        out.reserve(n);
        for (qsizetype i = 0; i < n; ++i) out.append(list.at(i));
        return out;
    };
    const auto usable = [](const QString &key) { return !key.isEmpty() && key.size() <= MAX_CLOUD_KEY; };
    // Unlike in read_progress, ids are not checked against the content. If a question is listed
    // twice, the later attempt count stands and the reward is entered once.
    for (const auto &v : entries("answers")) {
        const QJsonObject a = v.toObject();
        const QString key = a.value(QStringLiteral("question")).toString();
        if (!usable(key)) continue;
        attempts.insert(key, clamp_int(a.value(QStringLiteral("attempts")).toDouble(), 0, 9999));
        if (a.value(QStringLiteral("points")).toDouble() > 0 && !rewarded_set.contains(key)) {
            rewarded_set.insert(key);
            rewarded.append(key);
        }
        if (a.value(QStringLiteral("solved")).toDouble() == 1) solved.insert(key);
    }
    for (const auto &id : content::all_ids()) {
        // Counts solved steps from the first one up to the first gap: with steps 0 and 2 solved
        // but not 1, the count is 1. A venue is completed when all three are solved.
        int count = 0;
        while (count < 3 && solved.contains(step_key(id, count))) ++count;
        steps.insert(id, count);
        if (count == 3) completed.append(id);
    }
    for (const auto &v : entries("quests")) {
        const QJsonObject q = v.toObject();
        const QString id = q.value(QStringLiteral("quest")).toString();
        if (!usable(id)) continue;
        discovery.insert(id, clamp_int(q.value(QStringLiteral("state")).toDouble(), 0, 3));
        if (q.value(QStringLiteral("points")).toDouble() > 0 && !quest_rewards.contains(id)) {
            quest_rewards.insert(id);
            discovery_rewards.append(id);
        }
    }
    // The document's correct counts replace the local ones, so a word it does not list falls back
    // to 0. The due values are not read from the document and stay as they are.
    for (auto it = word_progress.begin(); it != word_progress.end(); ++it) it->correct = 0;
    for (const auto &v : entries("words")) {
        const QJsonObject w = v.toObject();
        const QString id = w.value(QStringLiteral("word")).toString();
        if (!usable(id)) continue;
        word_progress.insert(id, {clamp_int(w.value(QStringLiteral("correct")).toDouble(), 0, 3),
                                  word_progress.value(id).due});
        if (w.value(QStringLiteral("points")).toDouble() > 0 && !word_reward_set.contains(id)) {
            word_reward_set.insert(id);
            word_rewards.append(id);
        }
    }

    // points includes this field, so it must be 0 before the difference is taken.
    previous_round_points = 0;
    const int score = clamp_int(document.value(QStringLiteral("score")).toDouble(), -INT_CAP, INT_CAP);
    // Holds whatever part of the score the reward lists do not explain: a score of 200 with 150
    // points from the lists leaves 50. With a score below the lists' sum it is 0 and the total
    // stays at that sum. It needs the lists filled from the document, but runs before the snapshot
    // is merged, so the snapshot's rewards add to the score.
    previous_round_points = std::max(0, score - points());

    const QJsonObject cloud_profile = document.value(QStringLiteral("profile")).toObject();
    if (cloud_profile.contains(QStringLiteral("chapter")))
        chapter = clamp_int(cloud_profile.value(QStringLiteral("chapter")).toDouble(1), 1, 8);
    for (const auto &v : entries("unlocked_chapters")) {
        // The clamp reaches one step past the valid range on purpose: 40 becomes 9 and -3 becomes
        // 0, which the next line ignores, whereas a clamp to 8 would open the last chapter.
        const int n = clamp_int(v.toDouble(), 0, 9);
        if (n >= 2 && n <= 8) unlocked_[n] = true;
    }
    // A document without an age sets 0, whereas a missing chapter or avatar leaves the present one
    // in place.
    declared_age = clamp_int(cloud_profile.value(QStringLiteral("age")).toDouble(0), 0, 120);
    birth_date = cloud_profile.value(QStringLiteral("birth_date")).toString();
    if (cloud_profile.contains(QStringLiteral("avatar")))
        avatar = clamp_int(cloud_profile.value(QStringLiteral("avatar")).toDouble(avatar), 0, 39);

    if (preview) {
        restore_chapter_two(snapshot);
        // With revision 5, a learner who was in chapter 7 returns there whatever chapter the
        // document names; one who was in chapter 4 follows the document.
        if (remembered_chapter > r) chapter = remembered_chapter;
    }
    // Comes last so that venues completed in the document and in the merged snapshot both count.
    unlock_chapter_two();
}
