/*
 * Answers questions about quests from three sources: the course's quest table, the fixed tables
 * below, and a number per quest in the profile, where 0 is offered, 1 accepted, 2 under way after
 * the right pick, and 3 completed. find() and state() supply the first and last, and the questions
 * of place, speaker, recording and scene are worked out from those two on each call, so nothing
 * derived has to be kept in step. Here the profile is written only by inspect(), and only to state
 * 2. Acceptance and completion are the caller's to record. Chapter-1 quests are told apart by id,
 * later ones by the kind chapter_content gives them.
 */
#include "activities/discovery.h"

#include "content/chapter_content.h"
#include "content/content.h"
#include "content/module_manager.h"
#include "progress/profile.h"

#include <QJsonObject>
#include <cstring>

using namespace Qt::StringLiterals;

namespace discovery {

// Values go by position in chapter_one_quest: id, source, target, object, points, reply speaker.
// The code here reads just the ids, through chapter_one(), so changing a venue or the points in
// this table does not change what find() returns.
const chapter_one_quest CHAPTER_ONE[3] = {
    {"apples", "salon", "market", "red_apples", 15, "salon"},
    {"cake", "market", "cafe", "chocolate_cake", 15, "cafe"},
    {"park", "cafe", "bus", "route_12", 20, "bus"},
};

// Rectangles are x, y, width, height. Order within a venue matters, because object_at() lets the
// later entry win: red apples span x 32 to 122 and y 420 to 485, green apples x 112 to 207 and y
// 384 to 426, so a click at (115, 422) lies in both and picks the green ones.
const QMap<QString, QList<inspect_object>> OBJECTS = {
    {u"market"_s,
     {{u"red_apples"_s, u"Red apples"_s, u"Kırmızı elmalar"_s, {32, 420, 90, 65}},
      {u"green_apples"_s, u"Green apples"_s, u"Yeşil elmalar"_s, {112, 384, 95, 42}},
      {u"bread"_s, u"Bread"_s, u"Ekmek"_s, {1440, 420, 145, 145}}}},
    {u"cafe"_s,
     {{u"croissant"_s, u"Croissant"_s, u"Kruvasan"_s, {430, 238, 78, 43}},
      {u"cream_cake"_s, u"Cream cake"_s, u"Kremalı pasta"_s, {540, 240, 58, 35}},
      {u"chocolate_cake"_s, u"Chocolate cake"_s, u"Çikolatalı pasta"_s, {626, 266, 78, 30}}}},
};

// A route's id is what its button hands to inspect() as the picked object, so the park record's
// "object" must be spelled exactly like one of these ids for the quest to be solvable.
const QList<route> ROUTES = {
    {u"route_8"_s, u"8 · Town Centre"_s, u"Shops and the town hall"_s, u"Dükkânlar ve belediye binası"_s},
    {u"route_12"_s, u"12 · Çınar Parkı"_s, u"Trees, flowers and a lake"_s, u"Ağaçlar, çiçekler ve bir göl"_s},
    {u"route_21"_s, u"21 · Railway Station"_s, u"Trains and platforms"_s, u"Trenler ve peronlar"_s},
};

namespace {

// These shared prompts must stay above BOARDS. Namespace-level objects in one source file are
// constructed from top to bottom, and BOARDS copies the strings while it is being built; placed
// after it, they would be read before they exist.
const QString COMBINE_TR = u"Bilgileri birleştir ve uygun seçeneği bul."_s;
const QString COMBINE_EN = u"Combine the clues and choose the suitable option."_s;
const QString TIMES_TR = u"Panodaki saatleri karşılaştır ve uygun zamanı seç."_s;
const QString TIMES_EN = u"Compare the times on the board and choose a suitable time."_s;
const QString CLUE_TR = u"Panodaki seçenekleri oku ve ipucuna göre seç."_s;
const QString CLUE_EN = u"Read the board and choose using the clue."_s;

// The venues beyond the first two, in the order their objects are drawn.
const QMap<QString, QList<inspect_object>> MORE_OBJECTS = {
    {u"bakery"_s,
     {{u"six_rolls"_s, u"Six bread rolls"_s, u"Altı küçük ekmek"_s, {20, 495, 210, 200}},
      {u"two_croissants"_s, u"Two croissants"_s, u"İki kruvasan"_s, {255, 480, 255, 200}},
      {u"muffins"_s, u"Blueberry muffins"_s, u"Yaban mersinli kekler"_s, {545, 490, 225, 180}}}},
    {u"bookshop"_s,
     {{u"blue_map"_s, u"Blue street map"_s, u"Mavi sokak haritası"_s, {25, 390, 210, 200}},
      {u"green_guide"_s, u"Green guidebook"_s, u"Yeşil rehber kitap"_s, {280, 465, 145, 185}},
      {u"red_novel"_s, u"Red novel"_s, u"Kırmızı roman"_s, {455, 460, 120, 160}}}},
    {u"florist"_s,
     {{u"five_tulips"_s, u"Five yellow tulips"_s, u"Beş sarı lale"_s, {15, 395, 200, 260}},
      {u"red_roses"_s, u"Red roses"_s, u"Kırmızı güller"_s, {210, 415, 155, 240}},
      {u"white_daisies"_s, u"White daisies"_s, u"Beyaz papatyalar"_s, {375, 470, 150, 205}}}},
    {u"museum"_s,
     {{u"brass_compass"_s, u"Brass compass"_s, u"Pirinç pusula"_s, {30, 425, 220, 245}},
      {u"oak_leaf"_s, u"Oak leaf drawing"_s, u"Meşe yaprağı çizimi"_s, {270, 410, 170, 225}},
      {u"ceramic_vase"_s, u"Ceramic vase"_s, u"Seramik vazo"_s, {465, 500, 125, 140}}}},
    {u"postoffice"_s,
     {{u"garden_postcard"_s, u"Garden postcard"_s, u"Bahçe kartpostalı"_s, {30, 420, 300, 210}},
      {u"red_envelope"_s, u"Red envelope"_s, u"Kırmızı zarf"_s, {345, 460, 145, 130}},
      {u"padded_parcel"_s, u"Padded parcel"_s, u"Korumalı koli"_s, {505, 445, 180, 120}}}},
    {u"cycle"_s,
     {{u"blue_helmet"_s, u"Blue helmet"_s, u"Mavi kask"_s, {90, 405, 165, 115}},
      {u"red_helmet"_s, u"Red helmet"_s, u"Kırmızı kask"_s, {260, 390, 125, 105}},
      {u"green_cycle_map"_s, u"Green cycle map"_s, u"Yeşil bisiklet haritası"_s, {390, 375, 180, 90}}}},
    {u"glasshouse"_s,
     {{u"palm_leaf"_s, u"Long green palm leaves"_s, u"Uzun yeşil palmiye yaprakları"_s, {835, 115, 150, 140}},
      {u"garden_rose"_s, u"Red roses"_s, u"Kırmızı güller"_s, {510, 375, 155, 80}}}},
    {u"lily_pond"_s,
     {{u"swimming_ducks"_s, u"Swimming ducks"_s, u"Yüzen ördekler"_s, {1300, 455, 110, 45}},
      {u"water_lilies"_s, u"Water lilies"_s, u"Nilüferler"_s, {1170, 495, 100, 50}}}},
    {u"clothes"_s,
     {{u"blue_scarf"_s, u"Blue scarf"_s, u"Mavi atkı"_s, {5, 298, 125, 95}},
      {u"red_scarf"_s, u"Red scarf"_s, u"Kırmızı atkı"_s, {155, 285, 100, 90}},
      {u"striped_scarf"_s, u"Striped scarf"_s, u"Çizgili atkı"_s, {270, 282, 105, 88}}}},
    {u"hillcrest_library"_s,
     {{u"local_history_guide"_s, u"Local history guide"_s, u"Yerel tarih rehberi"_s, {15, 280, 150, 170}},
      {u"library_leaflet"_s, u"Library leaflet"_s, u"Kütüphane broşürü"_s, {715, 292, 85, 80}},
      {u"library_clock"_s, u"Wall clock"_s, u"Duvar saati"_s, {970, 20, 130, 130}}}},
    {u"southbank_books"_s,
     {{u"sb_blue_bridge"_s, u"Blue bridge postcard"_s, u"Mavi köprü kartpostalı"_s, {40, 145, 180, 200}},
      {u"sb_red_bus"_s, u"Red bus postcard"_s, u"Kırmızı otobüs kartpostalı"_s, {40, 365, 190, 180}},
      {u"sb_green_park"_s, u"Green park postcard"_s, u"Yeşil park kartpostalı"_s, {50, 580, 190, 170}}}},
    {u"shambles_chocolate"_s,
     {{u"yk_blue_star"_s,
       u"Cream box, blue ribbon, star tag"_s,
       u"Krem kutu, mavi kurdele, yıldız etiket"_s,
       {45, 110, 205, 125}},
      {u"yk_red_star"_s,
       u"Cream box, red ribbon, star tag"_s,
       u"Krem kutu, kırmızı kurdele, yıldız etiket"_s,
       {45, 275, 205, 140}},
      {u"yk_blue_round"_s,
       u"Cream box, blue ribbon, round tag"_s,
       u"Krem kutu, mavi kurdele, yuvarlak etiket"_s,
       {45, 435, 205, 145}}}},
    {u"shambles_tailor"_s,
     {{u"yk_checked"_s, u"Green checked scarf"_s, u"Yeşil kareli atkı"_s, {65, 105, 110, 90}},
      {u"yk_striped"_s, u"Blue striped scarf"_s, u"Mavi çizgili atkı"_s, {60, 220, 120, 170}},
      {u"yk_plain"_s, u"Plain green scarf"_s, u"Düz yeşil atkı"_s, {65, 420, 120, 165}}}},
    {u"shambles_antiques"_s,
     {{u"yk_brass"_s, u"Small brass key"_s, u"Küçük pirinç anahtar"_s, {75, 100, 90, 155}},
      {u"yk_spoon"_s, u"Silver spoon"_s, u"Gümüş kaşık"_s, {85, 325, 80, 165}},
      {u"yk_notebook"_s, u"Red notebook"_s, u"Kırmızı defter"_s, {60, 560, 145, 200}}}},
};

// A missing key or a value that is not a string gives an empty string, so an incomplete quest
// entry still loads, with blanks.
QString text_of(const QJsonObject &o, const char *key) {
    return o.value(QLatin1String(key)).toString();
}

} // namespace

// Option ids are compared with the quest record's "object" in inspect(); nothing in this table
// marks the right answer. Options that do not add up are choices too: 19:00 plus 90 and 15 minutes
// is 20:45, yet 20:30 and 21:15 are listed as well. Only the prompt has two languages; option text
// is shown as written.
const QList<board> BOARDS = {
    {u"yk_owner"_s,
     u"Üç ayrıntıyı birlikte kontrol et: kutu, kurdele ve etiket."_s,
     u"Check all three details: box, ribbon and tag."_s,
     {{u"yk_oliver"_s, u"Oliver: krem renkli kutu · kırmızı kurdele · yıldız biçimli etiket"_s},
      {u"yk_emily"_s, u"Emily: krem renkli kutu · mavi kurdele · yıldız biçimli etiket"_s},
      {u"yk_daisy"_s, u"Daisy: krem renkli kutu · mavi kurdele · yuvarlak etiket"_s}}},
    {u"sb_finish"_s,
     COMBINE_TR,
     COMBINE_EN,
     {{u"finish_2030"_s, u"19:00 + 90 min + 15 min = 20:30"_s},
      {u"finish_2045"_s, u"19:00 + 90 min + 15 min = 20:45"_s},
      {u"finish_2115"_s, u"19:00 + 90 min + 15 min = 21:15"_s}}},
    {u"sb_budget"_s,
     COMBINE_TR,
     COMBINE_EN,
     {{u"budget_7_2"_s, u"Kitap ₺7 + Kartpostal ₺2 · Toplam ₺9"_s},
      {u"budget_10_2"_s, u"Kitap ₺10 + Kartpostal ₺2 · Toplam ₺12"_s},
      {u"budget_7_5"_s, u"Kitap ₺7 + Resim ₺5 · Toplam ₺12"_s}}},
    {u"sb_departure"_s,
     COMBINE_TR,
     COMBINE_EN,
     {{u"leave_1830"_s, u"Çıkış 18:30 · Yürüyüş 12 min · Sıra 10 min"_s},
      {u"leave_1840"_s, u"Çıkış 18:40 · Yürüyüş 12 min · Sıra 10 min"_s},
      {u"leave_1820"_s, u"Çıkış 18:20 · Yürüyüş 12 min · Sıra 10 min"_s}}},
    {u"hillcrest_breakfast"_s,
     TIMES_TR,
     TIMES_EN,
     {{u"breakfast_0830"_s, u"Kahvaltı 07:00–09:00 · Varış 08:30"_s},
      {u"breakfast_0930"_s, u"Kahvaltı 07:00–09:00 · Varış 09:30"_s},
      {u"breakfast_0630"_s, u"Kahvaltı 07:00–09:00 · Varış 06:30"_s}}},
    {u"hillcrest_collect"_s,
     TIMES_TR,
     TIMES_EN,
     {{u"collection_1730"_s, u"Dükkân kapanışı 17:00 · Teslim al 17:30"_s},
      {u"collection_1630"_s, u"Dükkân kapanışı 17:00 · Teslim al 16:30"_s},
      {u"collection_1800"_s, u"Dükkân kapanışı 17:00 · Teslim al 18:00"_s}}},
    {u"harbour_lunch"_s,
     CLUE_TR,
     CLUE_EN,
     {{u"soup_water_8"_s, u"Çorba ₺6 + Su ₺2 = ₺8"_s},
      {u"sandwich_juice_11"_s, u"Sandviç ₺8 + Meyve suyu ₺3 = ₺11"_s},
      {u"soup_juice_9"_s, u"Çorba ₺6 + Meyve suyu ₺3 = ₺9"_s}}},
    {u"harbour_weather"_s,
     CLUE_TR,
     CLUE_EN,
     {{u"covered_1100"_s, u"Yarın · Üstü kapalı tekne · 11:00"_s},
      {u"open_1000"_s, u"Yarın · Açık tekne · 10:00"_s},
      {u"covered_today"_s, u"Bugün · Üstü kapalı tekne · 11:00"_s}}},
    {u"garden_meeting"_s,
     u"Buluşma panosu · Yer ve saati eşleştir."_s,
     u"Meeting board · Match the place and time."_s,
     {{u"garden_1315_4"_s, u"Bahçe kapısı · 13:15 · Yürüyüş"_s},
      {u"garden_1345_4"_s, u"Bahçe kapısı · 13:45 · Yürüyüş"_s},
      {u"centre_1315_7"_s, u"Kent Merkezi · 13:15"_s}}},
    {u"museum_platform"_s,
     u"Kalkış panosu · Saat ve peronu birlikte oku."_s,
     u"Departure board · Read the time and platform together."_s,
     {{u"museum_1030_2"_s, u"Müze · 10:30 · Peron 2"_s},
      {u"museum_1130_1"_s, u"Müze · 11:30 · Peron 1"_s},
      {u"seaside_1030_3"_s, u"Sahil · 10:30 · Peron 3"_s}}},
};

// Builds the table once per course generation and keeps it in function statics. Returning it by
// value is cheap, since QMap shares its data until one copy is changed. The statics have no lock,
// so calls must come from a single thread.
QMap<QString, quest_record> tasks() {
    static int generation = -1;
    static QMap<QString, quest_record> table;
    // data() loads the course on first use and bumps the generation, so ask it before comparing.
    const QJsonObject quests = module_manager::data().value(u"quests"_s).toObject();
    if (generation == module_manager::generation()) return table;
    generation = module_manager::generation();
    // Without this, quests of the course loaded before would stay in the table beside the new
    // ones.
    table.clear();
    // Both QJsonObject and QMap go through their keys in sorted order, so the file's own order is
    // lost here. task_order() gets it back from module_manager::key_order().
    for (auto it = quests.begin(); it != quests.end(); ++it) {
        if (!it->isObject()) continue;
        const QJsonObject q = it->toObject();
        // Fields are filled by position and must follow the declaration order of quest_record; two
        // swapped strings would still compile. The id is the entry's key, not a field inside it.
        // Points that are missing, not a number or not whole become 0.
        table.insert(it.key(), {it.key(), text_of(q, "source"), text_of(q, "target"), text_of(q, "title_tr"),
                                text_of(q, "title_en"), text_of(q, "offer"), text_of(q, "tr"),
                                text_of(q, "reply"), text_of(q, "reply_tr"), text_of(q, "reply_speaker"),
                                text_of(q, "object"), q.value(u"points"_s).toInt(0)});
    }
    return table;
}

// An unknown id gives a default record with blank venues, so callers test empty() before they
// trust a comparison with source or target.
quest_record find(const QString &id) {
    return tasks().value(id);
}

// A quest the profile has no entry for counts as 0, offered, so new quests in a course need no
// change to saved profiles.
int state(const profile &p, const QString &id) {
    return p.discovery.value(id, 0);
}

// "apples" is matched by id, so it counts whether or not chapter_content gives it a kind.
// location() and scene() both rely on this answer to send a state-2 quest back to its source.
bool delivery_type(const QString &id) {
    return id == QLatin1String("apples") || chapter_content::quest_kind(id) == QLatin1String("deliver");
}

bool chapter_one(const QString &id) {
    for (const auto &q : CHAPTER_ONE)
        if (id == QLatin1String(q.id)) return true;
    return false;
}

// With apples going from salon to market, states 0, 1 and 2 give salon, market, salon. State 3
// gives the target again, which is why offered_at() has to leave out completed quests itself.
QString location(const profile &p, const QString &id) {
    const quest_record q = find(id);
    const int s = state(p, id);
    if (s == 0 || (s == 2 && delivery_type(id))) return q.source;
    return q.target;
}

// The file name is put together from both parts: clip("apples", "offer") asks for
// speech/discovery_apples_offer.mp3. Nothing here checks that such a recording exists.
QString clip(const QString &id, const QString &kind) {
    return module_manager::asset(u"speech/discovery_"_s + id + u'_' + kind + u".mp3"_s);
}

// The id need not be a quest: answer("accept", 3) leads to
// speech/discovery_accept_answer_male.mp3.
QString answer(const QString &id, int avatar) {
    // Avatar ids: even female, odd male.
    return clip(id, avatar % 2 == 0 ? u"answer_female"_s : u"answer_male"_s);
}

// States 1 and 2 still play the offer, so a learner who comes back midway hears the request again.
QString opening_clip(const profile &p, const QString &id) {
    return clip(id, state(p, id) == 3 ? u"reply"_s : u"offer"_s);
}

// OBJECTS is asked first, so an entry for "market" or "cafe" added to MORE_OBJECTS would never be
// found.
QList<inspect_object> objects_for(const QString &venue) {
    const auto it = OBJECTS.constFind(venue);
    return it != OBJECTS.constEnd() ? *it : MORE_OBJECTS.value(venue);
}

// Goes through the list backwards and returns the first hit, which is how the last listed object
// wins.
QString object_at(const QString &venue, const QPointF &point) {
    const QList<inspect_object> objects = objects_for(venue);
    for (auto it = objects.crbegin(); it != objects.crend(); ++it)
        if (content::contains(QRectF(it->rect), point)) return it->id;
    return {};
}

// The first board with this quest id wins. scene() uses the empty result to tell a quest answered
// by clicking objects from one answered on a board.
board board_for(const QString &id) {
    for (const auto &b : BOARDS)
        if (b.quest == id) return b;
    return {};
}

// key_order() may also name entries that tasks() dropped because they are not objects; the filter
// keeps those ids out.
QStringList task_order() {
    const QMap<QString, quest_record> table = tasks();
    QStringList out;
    for (const QString &id : module_manager::key_order(u"quests"_s))
        if (table.contains(id)) out.append(id);
    return out;
}

QStringList chapter_quests(int n) {
    QStringList out;
    for (const auto &id : task_order())
        if (chapter_content::quest_chapter(id) == n) out.append(id);
    return out;
}

// A quest moves between venues with its state: apples are listed at the salon when offered, at the
// market once accepted, and at the salon again while carried.
QStringList offered_at(const profile &p, const QString &venue) {
    QStringList out;
    // A record without a source has a blank location and would otherwise match a blank venue.
    if (venue.isEmpty()) return out;
    for (const auto &id : task_order())
        if (state(p, id) != 3 && location(p, id) == venue) out.append(id);
    return out;
}

// The scene compares this venue with the current one to decide whether the keeper is shown
// speaking.
QString speaking_venue(const profile &p, const QString &id) {
    const quest_record q = find(id);
    return state(p, id) == 3 ? q.reply_speaker : q.source;
}

// The first match decides, so single ids must come before the prefix they share: "sb_postcard"
// tested after "sb_" would land at (24, 500) instead of (820, 650). The chapter test comes after
// all ids and prefixes for the same reason.
QPoint panel_position(const QString &id) {
    if (id == QLatin1String("park") || id == QLatin1String("museum_platform") ||
        id == QLatin1String("garden_meeting"))
        return {24, 475};
    if (id.startsWith(QLatin1String("hillcrest_"))) return {24, 500};
    if (id == QLatin1String("sb_postcard")) return {820, 650};
    if (id.startsWith(QLatin1String("sb_"))) return {24, 500};
    if (id == QLatin1String("yk_owner")) return {24, 530};
    if (id.startsWith(QLatin1String("yk_"))) return {820, 650};
    if (chapter_content::quest_chapter(id) >= 2) return {850, 650};
    return {24, 650};
}

// States 3 and 0 are settled before any venue is looked at, so an offered quest can be accepted
// wherever its scene is opened.
scene_rule scene(const profile &p, const QString &id, const QString &venue) {
    const int s = state(p, id);
    if (s == 3) return scene_rule::completed;
    if (s == 0) return scene_rule::offer;
    const quest_record q = find(id);
    // Must come before the target test: with the apples in the bag at the salon, the venue is not
    // the target, and the learner would be sent to the market again instead of handing them over.
    if (s == 2 && delivery_type(id))
        return venue == q.source ? scene_rule::deliver : scene_rule::return_to_giver;
    if (venue != q.target) return scene_rule::walk_to_target;
    // A state-2 park quest gets here as well, since it is no delivery, and shows the routes again
    // at its target.
    if (id == QLatin1String("park")) return scene_rule::routes;
    if (!board_for(id).empty()) return scene_rule::board;
    return scene_rule::objects;
}

pick_result inspect(profile &p, const QString &id, const QString &venue, const QString &object_id) {
    const quest_record q = find(id);
    const int s = state(p, id);
    // The empty() test is needed because an unknown quest has a blank target, which a blank venue
    // would match.
    if (q.empty() || venue != q.target || (s != 1 && s != 2)) return {};
    // Judged before the kind and before any write, so a wrong pick can be retried freely. In state
    // 2 another object is still "wrong", while the right one may be ignored below.
    if (object_id != q.object) return {pick_outcome::wrong, false};

    const QString kind = chapter_content::quest_kind(id);
    if (!kind.isEmpty()) {
        // The right pick counts once for a quest with a kind: after a delivery has moved to state
        // 2, clicking the same object again is ignored and no second event is reported.
        if (s != 1) return {};
        if (kind == QLatin1String("deliver")) {
            p.discovery.insert(id, 2);
            return {pick_outcome::to_bag, true};
        }
        // The state stays at 1 here; the caller's completion step moves it on.
        return {pick_outcome::complete, true};
    }
    // Quests handled by id also take the right pick in state 2. Writing 2 over 2 changes nothing,
    // but the outcome is reported again.
    if (id == QLatin1String("apples")) {
        p.discovery.insert(id, 2);
        return {pick_outcome::to_bag, true};
    }
    if (id == QLatin1String("cake")) return {pick_outcome::complete, true};
    // Choosing the right route again in state 2 returns park_ride once more, so the ride can be
    // started anew.
    if (id == QLatin1String("park")) {
        p.discovery.insert(id, 2);
        return {pick_outcome::park_ride, true};
    }
    return {pick_outcome::not_completable, true};
}

// An empty object is left out rather than sent as "": an accept event carries just quest and
// event.
QJsonObject event_body(const QString &quest, const QString &event, const QString &object) {
    QJsonObject body{{u"quest"_s, quest}, {u"event"_s, event}};
    if (!object.isEmpty()) body.insert(u"object"_s, object);
    return body;
}

} // namespace discovery
