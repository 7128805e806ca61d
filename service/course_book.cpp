// Mounting the course pack through the content library and looking up steps, quests and words.
#include "service/course_book.h"

#include "content/answer_judge.h"
#include "content/chapter_content.h"
#include "content/content.h"
#include "content/module_manager.h"
#include "platform/platform.h"
#include "platform/resource_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace service {

// Turns one course pack into a course that can be asked about steps, quests and words. load()
// mounts the pack through process-wide state (the current platform host, the resource tree,
// module_manager and chapter_content) and copies lessons, quests and word ids into the book. Step
// and word lookups read those copies, while judging, venues, chapters and revisions go through the
// content library. The destructor takes the shared state down again, so keep one book at a time:
// destroying an older book also unmounts what a newer one has mounted.
QString course_book::default_pack(const QString &executable_dir) {
    const QDir dir(executable_dir);
    const QString native = dir.absoluteFilePath(QStringLiteral("modules/en-tr.pck"));
    if (QFileInfo::exists(native)) return native;
    return dir.absoluteFilePath(QStringLiteral("res/bundled/en-tr.pck"));
}

// Returns null on failure, with the reason in error if the caller gave one. A failure after the
// book has been made also runs its destructor, so the shared state is reset even when nothing was
// mounted yet.
std::unique_ptr<course_book> course_book::load(const QString &pack_path, QString *error) {
    auto fail = [&](const QString &why) -> std::unique_ptr<course_book> {
        if (error) *error = why;
        return nullptr;
    };
    const QString pack = QFileInfo(pack_path).absoluteFilePath();
    if (!QFileInfo(pack).isFile()) return fail(QStringLiteral("no course pack at ") + pack);
    std::unique_ptr<course_book> book(new course_book());
    if (!book->root_.isValid()) return fail(QStringLiteral("cannot make a temporary folder"));
    // The content library finds a pair through a catalog at the resource root; this root holds only
    // a catalog that names the one pack given, already mounted.
    const QString digest = module_manager::sha256_file(pack);
    // The file name decides the pair: "en-tr.pck" gives "en-tr". A renamed pack would be looked up
    // under its new name and refused by the mount below.
    const QString pair = QFileInfo(pack).completeBaseName();
    QFile catalog(book->root_.filePath(QStringLiteral("module_catalog.json")));
    if (!catalog.open(QIODevice::WriteOnly)) return fail(QStringLiteral("cannot write the course catalog"));
    catalog.write(QJsonDocument(QJsonObject{{pair, QJsonObject{{QStringLiteral("sha256"), digest}}}}).toJson());
    // Closing flushes the catalog to disk before the resource tree and module_manager are started
    // on this folder.
    catalog.close();

    platform::host h;
    h.kind = platform::kind::desktop;
    h.resource_root = book->root_.path();
    h.executable_dir = book->root_.path();
    h.user_data_dir = book->root_.path();
    platform::set_current(h);
    module_manager::reset();
    chapter_content::reset();
    // The tree must stand on the temporary root before the pack is mounted into it, and both must
    // be done before module_manager looks for the pair. When init fails, mount_pack is not tried.
    if (!resource_tree::init(book->root_.path()) || !resource_tree::mount_pack(pack))
        return fail(QStringLiteral("cannot open the course pack ") + pack);
    if (!module_manager::mount(pair)) return fail(QStringLiteral("the pack holds no course for ") + pair);
    const QJsonObject course = module_manager::data();
    if (course.isEmpty()) return fail(QStringLiteral("the course file of ") + pack + QStringLiteral(" is unreadable"));
    book->pair_ = pair;
    book->learning_ = course.value(QStringLiteral("learning")).toString();
    book->lessons_ = content::lessons_for(book->learning_);
    book->quests_ = course.value(QStringLiteral("quests")).toObject();
    // A word record is an array with the id first. A malformed record gives an empty string, which
    // has_word() never accepts.
    for (const auto &w : course.value(QStringLiteral("words")).toArray()) book->words_.append(w.toArray().at(0).toString());
    return book;
}

course_book::~course_book() {
    resource_tree::shutdown();
    module_manager::reset();
    chapter_content::reset();
}

// Splits at the first colon, so "market:0" is step 0 of "market". No colon, an empty venue, an
// unknown venue or an index past the last step gives {}. One spelling per step matters because
// handlers::answer stores the question text as its key, and a second spelling would count as a new
// question.
QJsonObject course_book::step(const QString &question) const {
    const qsizetype colon = question.indexOf(QLatin1Char(':'));
    if (colon <= 0) return {};
    bool ok = false;
    const QString number = question.mid(colon + 1);
    const int n = number.toInt(&ok);
    // Only the canonical spelling ("market:0", not "market:00" or "market: 0") names a step.
    if (!ok || number != QString::number(n) || n < 0) return {};
    const QJsonArray steps = lessons_.value(question.left(colon)).toArray();
    return n < steps.size() ? steps.at(n).toObject() : QJsonObject();
}

// The typed-answer judge, as the game's conversation judges a typed reply; a suggested reply is
// judged the same by it as by the exact rule, so a right answer scores alike online and offline.
bool course_book::judge(const QJsonObject &step, const QString &answer) const {
    return content::judge(step, answer, QStringLiteral("en"), 1).accepted();
}

int course_book::venue_chapter(const QString &venue) const { return content::any_venue(venue).chapter; }

QStringList course_book::venues() const {
    QStringList out;
    for (int n = 1; n <= 8; ++n) out += content::chapter_ids(n);
    return out;
}

bool course_book::has_quest(const QString &id) const { return !id.isEmpty() && quests_.contains(id); }

// An unknown id still gives a record, with 0 points and no object, so call has_quest() first.
quest_info course_book::quest(const QString &id) const {
    const QJsonObject q = quests_.value(id).toObject();
    quest_info info;
    info.id = id;
    info.points = q.value(QStringLiteral("points")).toInt();
    info.object = q.value(QStringLiteral("object")).toString();
    info.delivery = chapter_content::ends_with_delivery(id);
    info.chapter = chapter_content::quest_chapter(id);
    return info;
}

bool course_book::has_word(const QString &id) const { return !id.isEmpty() && words_.contains(id); }

// Looks from chapter 8 down to 2 and returns the first one that lists the item, so a word listed
// by chapters 3 and 5 gives 5. An item found in none of them gives 1. handlers::progress_event
// compares the result with the published revision.
int course_book::required_revision(const QString &action, const QJsonObject &body) const {
    for (int n = 8; n >= 2; --n) {
        const QJsonObject data = chapter_content::data(n);
        if (action == QLatin1String("answer")) {
            const QString venue = body.value(QStringLiteral("question")).toString().section(QLatin1Char(':'), 0, 0);
            if (data.value(QStringLiteral("lessons")).toObject().contains(venue)) return n;
        } else if (action == QLatin1String("quest_event")) {
            if (data.value(QStringLiteral("quests")).toObject().contains(body.value(QStringLiteral("quest")).toString()))
                return n;
        } else if (action == QLatin1String("word_answer")) {
            const QString word = body.value(QStringLiteral("word")).toString();
            for (const auto &w : data.value(QStringLiteral("words")).toArray())
                if (w.toArray().at(0).toString() == word) return n;
        } else {
            // Other actions, such as begin_round, name no course content, so the first pass ends
            // the search.
            return 1;
        }
    }
    return 1;
}

} // namespace service
