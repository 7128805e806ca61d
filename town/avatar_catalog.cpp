// Avatar catalog data and its age and sex rules. The art generator draws each figure from these titles,
// so a title names the hair and the clothes the sheet shows.
#include "town/avatar_catalog.h"

#include <algorithm>

namespace avatar_catalog {

// Holds the avatar table and answers questions about an id by arithmetic rather than by stored
// flags. Because sex follows from the id's parity and the age band from its half of the table, the
// order of the rows is part of the logic: a row inserted in the middle would flip the sex of those
// after it and push one across the age limit. The rule functions work on the id and age alone.
// name and title read the table and clamp the id first, so they answer for any int.
const item ITEMS[COUNT] = {
    {"Ada", "Kızıl küt saç · yeşil ceket, kot pantolon", "Short copper bob · green jacket, jeans"},
    {"Alex", "Kısa kahverengi saç · lacivert kapüşonlu, gri pantolon",
     "Short brown hair · navy hoodie, grey trousers"},
    {"Lina", "Uzun siyah saç · hardal rengi elbise", "Long black hair · mustard dress"},
    {"Ben", "Kıvırcık koyu saç, sakal · kırmızı ekose gömlek, kot",
     "Curly dark hair, beard · red check shirt, jeans"},
    {"Clara", "Sarı at kuyruğu · açık mavi bluz, beyaz pantolon",
     "Blonde ponytail · light blue blouse, white trousers"},
    {"David", "Kır saç, gözlük · kahverengi hırka, bej pantolon",
     "Grey hair, glasses · brown cardigan, beige trousers"},
    {"Mila", "Kahverengi topuz · mercan kazak, siyah etek", "Brown bun · coral jumper, black skirt"},
    {"Leo", "Sarı saç · beyaz tişört, haki pantolon", "Blond hair · white T-shirt, khaki trousers"},
    {"Zoe", "Kıvırcık siyah saç · mor bluz, kot pantolon", "Curly black hair · purple top, jeans"},
    {"Marc", "Kazınmış saç, sakal · turkuaz polo, koyu pantolon",
     "Shaved head, beard · teal polo shirt, dark trousers"},
    {"Nora", "Kısa gümüş saç · lila hırka, gri etek", "Short silver hair · lilac cardigan, grey skirt"},
    {"Noah", "Kısa siyah saç · açık mavi gömlek, lacivert pantolon",
     "Short black hair · light blue shirt, navy trousers"},
    {"Eva", "Omuz hizası kestane saç · kırmızı palto, siyah pantolon",
     "Shoulder-length auburn hair · red coat, black trousers"},
    {"Tom", "Kızıl saç · yeşil kazak, kahverengi pantolon", "Ginger hair · green jumper, brown trousers"},
    {"Iris", "Mavi başörtüsü · uzun bej pardösü", "Blue headscarf · long beige coat"},
    {"Lucas", "Kahverengi saç, bıyık · gri takım elbise", "Brown hair, moustache · grey suit"},
    {"Sofia", "Uzun kahverengi örgü · beyaz bluz, yeşil etek",
     "Long brown plait · white blouse, green skirt"},
    {"Eli", "Kıvırcık siyah saç · hardal kazak, kot pantolon", "Curly black hair · mustard jumper, jeans"},
    {"Lea", "Kısa pembe saç · siyah deri ceket, kot pantolon",
     "Short pink hair · black leather jacket, jeans"},
    {"Paul", "Beyaz saç ve sakal · kasket, tüvit ceket", "White hair and beard · flat cap, tweed jacket"},
    {"Elif", "10 yaş · iki siyah örgü, pembe tişört, kot salopet",
     "Age 10 · two black plaits, a pink T-shirt and denim dungarees"},
    {"Can", "10 yaş · kısa siyah saç, kırmızı tişört, mavi şort",
     "Age 10 · short black hair, a red T-shirt and blue shorts"},
    {"Maya", "11 yaş · kahverengi at kuyruğu, sarı kapüşonlu, mor tayt",
     "Age 11 · a brown ponytail, a yellow hoodie and purple leggings"},
    {"Arda", "11 yaş · dikleştirilmiş kahverengi saç, yeşil çizgili tişört, kot",
     "Age 11 · spiky brown hair, a green striped T-shirt and jeans"},
    {"Emma", "12 yaş · uzun sarı saç, saç bandı, mavi elbise",
     "Age 12 · long blonde hair with a headband and a blue dress"},
    {"Eren", "12 yaş · koyu saç, turuncu kapüşonlu, gri eşofman",
     "Age 12 · dark hair, an orange hoodie and grey joggers"},
    {"Lily", "13 yaş · kıvırcık kızıl saç, yeşil hırka, ekose etek",
     "Age 13 · curly red hair, a green cardigan and a tartan skirt"},
    {"Deniz", "13 yaş · kıvırcık siyah saç, lacivert kazak, haki pantolon",
     "Age 13 · curly black hair, a navy jumper and khaki trousers"},
    {"Nina", "14 yaş · kâküllü siyah küt saç, turkuaz kapüşonlu, siyah kot",
     "Age 14 · a black bob with a fringe, a teal hoodie and black jeans"},
    {"Owen", "14 yaş · dağınık sarı saç, kırmızı şapka, gri kapüşonlu, kot",
     "Age 14 · messy blond hair, a red cap, a grey hoodie and jeans"},
    {"Alice", "15 yaş · uzun dalgalı kahverengi saç, hardal kazak, kot",
     "Age 15 · long wavy brown hair, a mustard jumper and jeans"},
    {"Emir", "15 yaş · yandan ayrılmış siyah saç, beyaz gömlek, siyah pantolon, sırt çantası",
     "Age 15 · black hair with a side parting, a white shirt, black trousers and a backpack"},
    {"Sena", "10 yaş · tokalı kısa kahverengi saç, puantiyeli kırmızı elbise",
     "Age 10 · short brown hair with clips and a red polka-dot dress"},
    {"Finn", "10 yaş · kızıl saç, mavi yağmurluk, sarı çizme",
     "Age 10 · ginger hair, a blue raincoat and yellow wellies"},
    {"Lucy", "11 yaş · iki sarı örgü, yeşil elbise", "Age 11 · two blonde plaits and a green dress"},
    {"Liam", "11 yaş · kahverengi saç, sarı tişört, yeşil şort, sırt çantası",
     "Age 11 · brown hair, a yellow T-shirt, green shorts and a backpack"},
    {"Duru", "12 yaş · yana taranmış uzun siyah saç, mor ceket, kot",
     "Age 12 · long black hair swept to one side, a purple jacket and jeans"},
    {"Theo", "12 yaş · kıvırcık kahverengi saç, gözlük, mavi kazak",
     "Age 12 · curly brown hair, glasses and a blue jumper"},
    {"Ivy", "14 yaş · yüksek topuz, pembe kapüşonlu, omuz çantası, gri eşofman",
     "Age 14 · hair in a high bun, a pink hoodie, a shoulder bag and grey joggers"},
    {"Max", "15 yaş · kahverengi saç, siyah kapüşonlu, koyu kot, beyaz spor ayakkabı",
     "Age 15 · brown hair, a black hoodie, dark jeans and white trainers"},
};

namespace {

// One avatar's pose keys in a single string, parted by single spaces because mirrored splits on
// them.
struct mirrored_row {
    int id;
    const char *keys;
};

// The search stops at the first row with the id, so all keys of an avatar belong in one row; a
// second row for it would not be read.
const mirrored_row MIRRORED_POSES[] = {
    {4, "2_1"},
    {31, "2_idle 2_0 2_1 2_2 2_3"},
    {35, "2_idle 2_0 2_1 2_2 2_3"},
    {36, "2_idle 2_0 2_1 2_2 2_3"},
    {38, "2_idle 2_0 2_1 2_2 2_3"},
};

// Brings an id into the table's range before it is used as an index: -5 becomes 0 and 57 becomes
// 39.
int clamp_id(int id) {
    return std::clamp(id, 0, COUNT - 1);
}

} // namespace

// Compares whole keys after the split instead of searching the string, so for avatar 4 "2_1"
// matches but "2" does not. An avatar without a row gives false for every key.
bool mirrored(int id, const QString &pose_key) {
    for (const auto &row : MIRRORED_POSES)
        if (row.id == id) return QString::fromLatin1(row.keys).split(QLatin1Char(' ')).contains(pose_key);
    return false;
}

// The id is not clamped. A negative odd id such as -3 leaves the remainder -1, which is not 0, so
// it still counts as male.
QString sex(int id) {
    return id % 2 == 0 ? QStringLiteral("female") : QStringLiteral("male");
}

// The id's band must match the age: 25 is allowed at 17 but not at 18, and 5 the other way round.
// The range is tested as well because youth alone would accept 40 and above.
bool allowed(int id, int age) {
    return id >= 0 && id < COUNT && youth(id) == (age < 18);
}

// Keeps the place within the band and changes only the band: id 7 at age 12 gives 27, and id 27 at
// age 30 gives 7. The bands are 20 apart, an even number, so the sex stays the same.
int first_for_age(int id, int age) {
    // The C++ remainder takes the sign of the dividend, so -3 % 20 is -3; adding 20 and taking the
    // remainder again gives 17.
    const int position = ((id % YOUTH_BASE) + YOUTH_BASE) % YOUTH_BASE;
    return (age < 18 ? YOUTH_BASE : 0) + position;
}

// Lists the ids of one sex in the band for the age, in ascending order: sex 1 at age 15 gives 21,
// 23 and so on to 39. The list has ten entries for any input, and the picker relies on it not
// being empty when it wraps around.
QList<int> group(int sex_id, int age) {
    const int base = age < 18 ? YOUTH_BASE : 0;
    // Anything but 0 counts as male. Unchanged, a value of 5 would start the list at the sixth
    // avatar of the band and leave it short.
    sex_id = sex_id == 0 ? 0 : 1;
    QList<int> ids;
    for (int id = base + sex_id; id < base + YOUTH_BASE; id += 2)
        ids.append(id);
    return ids;
}

// Any language other than "tr" gets the English outfit. The name is the same in both.
QString title(int id, const QString &language) {
    const item &it = ITEMS[clamp_id(id)];
    const char *outfit = language == QLatin1String("tr") ? it.title_tr : it.title_en;
    // The table's strings hold characters such as "ı" and "·" as UTF-8, so they have to be decoded
    // as that.
    return QString::fromUtf8(it.name) + QStringLiteral(" · ") + QString::fromUtf8(outfit);
}

// There is no upper limit here: 100 counts as youth too, so a caller that needs a real avatar must
// check the range itself.
bool youth(int id) {
    return id >= YOUTH_BASE;
}

// An id outside the table gives the name of the first or last avatar instead of failing.
QString name(int id) {
    return QString::fromUtf8(ITEMS[clamp_id(id)].name);
}

} // namespace avatar_catalog
