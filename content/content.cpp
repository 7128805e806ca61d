// Venue and chapter tables, answer matching and the course vocabulary.
#include "content/content.h"

#include "content/accept_pattern.h"
#include "content/module_manager.h"

#include <QJsonArray>

namespace content {

namespace {

// One row per place: the fixed geometry that belongs to the program, while its texts come from the
// course module through make_record. QRectF takes x, y, width, height, so market's {155, 130, 410,
// 295} reaches from x 155 to 565 and from y 130 to 425, and its door (350, 470) lies outside that
// rectangle, below it.
struct venue_geometry {
    const char *id;
    int chapter;
    QPointF door;
    QRectF rect;
};

// Row order matters within a chapter: chapter_venues numbers the matching rows 0, 1, 2… in this
// order, so moving a row changes its position. The ids are also the keys into the course's
// "venues" object and are read as Latin-1, so keep them plain ASCII.
const venue_geometry VENUES[] = {
    {"market", 1, {350, 470}, {155, 130, 410, 295}},
    {"cafe", 1, {590, 490}, {600, 130, 410, 295}},
    {"salon", 1, {1230, 470}, {1050, 130, 420, 295}},
    {"bus", 1, {1090, 710}, {1140, 590, 360, 170}},
    {"bakery", 2, {390, 470}, {270, 130, 345, 295}},
    {"bookshop", 2, {810, 470}, {625, 130, 360, 295}},
    {"florist", 2, {1180, 470}, {1000, 130, 330, 295}},
    {"station", 2, {1320, 650}, {1370, 460, 230, 200}},
    {"museum", 3, {535, 535}, {280, 80, 460, 420}},
    {"postoffice", 3, {960, 555}, {750, 140, 415, 365}},
    {"cycle", 3, {1290, 565}, {1175, 140, 400, 375}},
    {"garden_stop", 3, {1230, 730}, {1340, 530, 240, 255}},
    {"garden_guide", 4, {350, 510}, {75, 210, 270, 175}},
    {"glasshouse", 4, {850, 450}, {660, 70, 460, 270}},
    {"lily_pond", 4, {870, 600}, {1080, 400, 490, 200}},
    {"picnic_lawn", 4, {1150, 730}, {1300, 650, 285, 165}},
    {"harbour_office", 5, {430, 530}, {240, 140, 370, 350}},
    {"harbour_diner", 5, {810, 530}, {650, 140, 370, 355}},
    {"clothes", 5, {1210, 530}, {1060, 140, 350, 365}},
    {"harbour_stop", 5, {1330, 670}, {1390, 480, 170, 180}},
    {"hillcrest_hotel", 6, {310, 530}, {110, 170, 395, 320}},
    {"hillcrest_library", 6, {785, 530}, {540, 110, 450, 380}},
    {"hillcrest_repair", 6, {1160, 530}, {1030, 190, 335, 300}},
    {"hillcrest_stop", 6, {1360, 680}, {1390, 380, 200, 240}},
    {"southbank_books", 7, {310, 570}, {60, 290, 475, 235}},
    {"southbank_info", 7, {795, 575}, {585, 285, 450, 255}},
    {"southbank_theatre", 7, {1300, 560}, {1060, 140, 340, 385}},
    {"southbank_stop", 7, {1360, 690}, {1420, 370, 175, 205}},
    {"shambles_chocolate", 8, {240, 610}, {30, 220, 370, 350}},
    {"shambles_tailor", 8, {660, 590}, {450, 270, 330, 275}},
    {"shambles_antiques", 8, {1010, 600}, {820, 245, 340, 305}},
    {"shambles_stop", 8, {1360, 690}, {1230, 240, 290, 350}},
};

// indoor_ids is whatever VENUES holds minus this list, so a new open-air venue must be entered
// here too or it counts as indoor.
const char *const OUTDOOR[] = {"bus",          "station",    "garden_stop",    "garden_guide",
                               "glasshouse",   "lily_pond",  "picnic_lawn",    "harbour_stop",
                               "hillcrest_stop", "southbank_stop", "shambles_stop"};

// Each entry here also stands in OUTDOOR; a new stop needs a line in both lists, as neither is
// derived from the other.
const char *const STOPS[] = {"bus",          "station",        "garden_stop",   "harbour_stop",
                             "hillcrest_stop", "southbank_stop", "shambles_stop"};

struct chapter_row {
    const char *name;
    const char *background;
    const char *street;
    QPointF spawn;
};

// Indexed by chapter number minus one. Only the name holds non-ASCII letters and is decoded as
// UTF-8; the other two texts are read as Latin-1.
const chapter_row CHAPTERS[8] = {
    {"Çınar Meydanı", "street", "maple", {550, 710}},
    {"Dere Mahallesi", "riverside", "riverside", {1100, 620}},
    {"Çamlık Bahçesi", "oakwood", "oakwood", {1050, 740}},
    {"Botanik Bahçesi", "botanical", "botanical", {440, 560}},
    {"Liman Mahallesi", "harbour", "harbour", {1050, 650}},
    {"Tepe Meydanı", "hillcrest", "hillcrest", {1100, 720}},
    {"Porsuk Kıyısı", "southbank", "southbank", {1050, 740}},
    {"Tarihî Çarşı", "shambles", "shambles", {1050, 740}},
};

// Shared state behind chapter(), venues(), venue() and completed_count(). set_chapter stores any
// number as given; the range check happens where the value is used.
int g_chapter = 1;

// A number outside 1 to 8 gets the first row, so the lookups built on this never index past the
// table: row(0) and row(9) both give chapter 1.
const chapter_row &row(int n) { return CHAPTERS[(n >= 1 && n <= 8) ? n - 1 : 0]; }

venue_record make_record(const venue_geometry &g, int position) {
    venue_record r;
    r.id = QString::fromLatin1(g.id);
    r.chapter = g.chapter;
    r.position = position;
    r.door = g.door;
    r.rect = g.rect;
    // Texts are course content; without them the id stands in as the name.
    const QJsonObject texts = module_manager::data().value(QStringLiteral("venues")).toObject().value(r.id).toObject();
    // A missing key, or a value that is not a string, reads as an empty string, so an incomplete
    // course still yields a record.
    auto text = [&](const char *key) { return texts.value(QLatin1String(key)).toString(); };
    r.name = text("name");
    if (r.name.isEmpty()) r.name = r.id;
    r.person = text("person");
    r.role_tr = text("role_tr");
    r.role_en = text("role_en");
    r.task_tr = text("task_tr");
    r.task_en = text("task_en");
    return r;
}

// N is deduced from the array itself, so OUTDOOR and STOPS can grow without a separate length to
// keep in step.
template <size_t N> bool listed(const char *const (&list)[N], const QString &id) {
    for (const char *s : list)
        if (id == QLatin1String(s)) return true;
    return false;
}

} // namespace

int chapter() { return g_chapter; }
void set_chapter(int n) { g_chapter = n; }

QList<venue_record> chapter_venues(int n) {
    QList<venue_record> out;
    int position = 0;
    // The position goes up only for rows of this chapter: bakery is the fifth row of the table but
    // has position 0 in chapter 2.
    for (const auto &g : VENUES)
        if (g.chapter == n) out.append(make_record(g, position++));
    return out;
}

// Records are built afresh on each call, so texts follow the course module now loaded. A chapter
// outside 1 to 8 gives chapter 2's venues, the same fallback as in completed_count.
QList<venue_record> venues() {
    const int n = g_chapter;
    return chapter_venues((n >= 1 && n <= 8) ? n : 2);
}

// Searches the current chapter only; an id from another chapter gives a default-constructed
// record. Use any_venue when the chapter is not known.
venue_record venue(const QString &id) {
    for (const auto &v : venues())
        if (v.id == id) return v;
    return {};
}

venue_record any_venue(const QString &id) {
    for (int n = 1; n <= 8; ++n)
        for (const auto &v : chapter_venues(n))
            if (v.id == id) return v;
    return {};
}

bool outdoor(const QString &id) { return listed(OUTDOOR, id); }
bool stop(const QString &id) { return listed(STOPS, id); }

QStringList all_ids() {
    QStringList out;
    for (const auto &g : VENUES) out.append(QString::fromLatin1(g.id));
    return out;
}

QStringList indoor_ids() {
    QStringList out;
    for (const auto &g : VENUES)
        if (!outdoor(QString::fromLatin1(g.id))) out.append(QString::fromLatin1(g.id));
    return out;
}

QStringList chapter_ids(int n) {
    QStringList out;
    for (const auto &g : VENUES)
        if (g.chapter == n) out.append(QString::fromLatin1(g.id));
    return out;
}

bool chapter_completed(const QStringList &completed, int n) {
    const QStringList ids = chapter_ids(n);
    // Without this check a chapter with no venues, such as 9, would count as completed, since the
    // loop below would find nothing missing.
    if (ids.isEmpty()) return false;
    for (const auto &id : ids)
        if (!completed.contains(id)) return false;
    return true;
}

// Walks the chapter's own ids rather than the given list, so duplicates in it count once and ids
// from other chapters are ignored.
int completed_count(const QStringList &completed) {
    int count = 0;
    const int n = g_chapter;
    for (const auto &id : chapter_ids((n >= 1 && n <= 8) ? n : 2))
        if (completed.contains(id)) ++count;
    return count;
}

QString name_for(int n) { return QString::fromUtf8(row(n).name); }
QString background_for(int n) { return QString::fromLatin1(row(n).background); }
QString street_key(int n) { return QString::fromLatin1(row(n).street); }
QPointF spawn_for(int n) { return row(n).spawn; }

// Chapter 4 is shown as a word instead of a number, so later chapters move down by one: 3 shows
// "3", 5 shows "4" and 8 shows "7".
QString shown_number(int n, const QString &language) {
    if (n == 4) return language == QLatin1String("en") ? QStringLiteral("GARDEN") : QStringLiteral("PARK");
    if (n < 1 || n > 8) return QStringLiteral("1");
    return QString::number(n > 4 ? n - 1 : n);
}

QJsonObject lessons_for(const QString &language) {
    const QJsonObject course = module_manager::data();
    // The empty check is needed because a course without a "learning" entry reads as an empty
    // string, which would equal an empty language and let its lessons through.
    if (course.value(QStringLiteral("learning")).toString() != language || language.isEmpty()) return {};
    return course.value(QStringLiteral("lessons")).toObject();
}

// Brings answers and accepted texts to one comparable form, so both sides of a comparison must
// pass through it. "Merhaba,  Ali!" becomes "merhaba ali". Turkish letters such as ş and ı are
// kept, so "tesekkurler" does not match "teşekkürler" here.
QString normalize(const QString &text) {
    // Simple case mapping, the same for every language: 'I' and 'İ' both become 'i'.
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        if (c == QChar(0x0130)) s.append(QLatin1Char('i'));
        else s.append(c.toLower());
    }
    s = s.trimmed();
    // Must come before the removal below, whose list holds only the straight apostrophe; this way
    // "Ankara’ya" and "Ankara'ya" both end as "ankaraya".
    s.replace(QChar(0x2019), QLatin1Char('\''));
    static const QString removed = QStringLiteral(".,!?';:");
    QString kept;
    kept.reserve(s.size());
    for (QChar c : s)
        if (!removed.contains(c)) kept.append(c);
    while (kept.contains(QLatin1String("  "))) kept.replace(QLatin1String("  "), QLatin1String(" "));
    return kept;
}

bool accepts(const QJsonObject &step, const QString &answer) {
    const QString k = normalize(answer);
    const QJsonArray choices = step.value(QStringLiteral("choices")).toArray();
    // The default of -1 marks a step without a right choice; a default of 0 would make its first
    // choice correct.
    const int correct = step.value(QStringLiteral("correct")).toInt(-1);
    if (correct >= 0 && correct < choices.size() && k == normalize(choices.at(correct).toString())) return true;
    for (const auto &v : step.value(QStringLiteral("accept")).toArray())
        for (const QString &text : expand_pattern(v.toString()))
            if (k == normalize(text)) return true;
    return false;
}

QMap<QString, QString> vocabulary(const QString &language) {
    // The course file never changes once read; rebuild only when another one is cached.
    static int cached_generation = -1;
    static QString cached_language;
    static QString cached_pair;
    static QMap<QString, QString> cached;
    const QJsonObject lessons = lessons_for(language);
    if (cached_generation == module_manager::generation() && cached_language == language &&
        cached_pair == module_manager::selected_pair())
        return cached;
    // The first meaning met wins: a word that returns in a later lesson keeps its earlier
    // translation, so lesson order decides the result.
    QMap<QString, QString> out;
    // QJsonObject iterates keys sorted; the course file's own order is kept by reading it raw.
    for (const QString &venue : module_manager::lesson_order()) {
        for (const auto &step : lessons.value(venue).toArray()) {
            const QJsonObject words = step.toObject().value(QStringLiteral("words")).toObject();
            for (auto it = words.begin(); it != words.end(); ++it)
                if (!out.contains(it.key())) out.insert(it.key(), it.value().toString());
        }
    }
    // An empty result is not kept: the module may still be mounted later.
    if (!lessons.isEmpty()) {
        // These three keys and the map must be set together, since the check above trusts the map
        // as soon as all three match.
        cached_generation = module_manager::generation();
        cached_language = language;
        cached_pair = module_manager::selected_pair();
        cached = out;
    }
    return out;
}

// The ids cover each chapter's background, each indoor venue and "bus-interior", so a new
// background or indoor venue needs an entry here as well. The list is built on the first call, and
// the reference stays valid afterwards.
const QList<environment_picture> &environment_pictures() {
    // The probe checks its pictures in this order.
    static const QList<environment_picture> pictures = {
        {"street", true, false},
        {"market", true, false},
        {"cafe", true, false},
        {"salon", true, false},
        {"riverside", true, true},
        {"bakery", true, true},
        {"bookshop", true, true},
        {"florist", true, true},
        {"bus-interior", false, true},
        {"oakwood", true, true},
        {"museum", true, true},
        {"postoffice", true, true},
        {"cycle", true, true},
        {"botanical", true, true},
        {"harbour", true, true},
        {"harbour_office", true, true},
        {"harbour_diner", true, true},
        {"clothes", true, true},
        {"hillcrest", true, true},
        {"hillcrest_hotel", true, true},
        {"hillcrest_library", true, true},
        {"hillcrest_repair", true, true},
        {"southbank", true, true},
        {"southbank_books", true, true},
        {"southbank_info", true, true},
        {"southbank_theatre", true, true},
        {"shambles", true, true},
        {"shambles_chocolate", true, true},
        {"shambles_tailor", true, true},
        {"shambles_antiques", true, true},
    };
    return pictures;
}

// Only builds the name, "market" giving "assets/environments/market.png"; it does not check that
// the id is listed or the picture exists.
QString environment_path(const QString &id) {
    return QStringLiteral("assets/environments/") + id + QStringLiteral(".png");
}

} // namespace content
