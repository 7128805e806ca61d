// Figures drawn from a small description of each person (build, hair, clothes), in four directions and
// a walk cycle. Side views are drawn facing right; the left view is the same figure flipped, except
// where the catalog says the sheet keeps it unflipped for the game to mirror.
#include "tools/art/figures.h"

#include "tools/art/props.h"
#include "town/avatar_catalog.h"

#include <QJsonArray>

#include <cmath>

namespace art {

namespace {

// Bits combined with | in look::flags. CAP, FLAT_CAP, BACKPACK, BAG, HEADBAND, CLIPS and APRON are
// painted in look::extra, so a look with one of them must set that colour too; two of them on one
// figure share it. WELLIES takes its colour from shoes and BIB from bottom. TIE shows just under
// an open front (jacket, coat, cardigan, suit).
enum flag : unsigned {
    GLASSES = 1u << 0,
    BEARD = 1u << 1,
    MOUSTACHE = 1u << 2,
    CAP = 1u << 3,
    FLAT_CAP = 1u << 4,
    BACKPACK = 1u << 5,
    BAG = 1u << 6,
    HEADBAND = 1u << 7,
    CLIPS = 1u << 8,
    STRIPES = 1u << 9,
    CHECK = 1u << 10,
    DOTS = 1u << 11,
    TIE = 1u << 12,
    APRON = 1u << 13,
    WELLIES = 1u << 14,
    BIB = 1u << 15, // dungarees
    CHECK_BOTTOM = 1u << 16,
};

// Plaits and pigtails are painted alike in both the front and the side code. In profile a braid
// takes the same path as well.
enum class tie_style { none, ponytail, bun, high_bun, plaits, pigtails, braid };
// The kind decides more than the trimmings: dress and coat lengthen the torso outline, while
// tshirt, polo and dress bare the lower arms.
enum class top_style { tshirt, hoodie, jacket, shirt, jumper, dress, coat, cardigan, blouse, polo, suit };
// Skirt and shorts make the legs bare skin. Leggings have no branch of their own and are painted
// as trousers are, in the bottom colour.
enum class bottom_style { trousers, skirt, shorts, leggings };

// Everything the painting code knows about a person. The same look is read by the front, back and
// side painters, so a new trait has to be handled in each of them or it vanishes when the figure
// turns. The extra colour stays an invalid QColor until a look sets it.
struct look {
    bool female = false, youth = false;
    QColor skin, hair, top, bottom, shoes, extra;
    int hair_length = 1; // 0 shaved, 1 short, 2 chin, 3 shoulder, 4 long
    bool curly = false, fringe = false, spiky = false, afro = false, scarf = false, swept = false,
         side_part = false;
    tie_style tie = tie_style::none;
    top_style top_kind = top_style::tshirt;
    bottom_style bottom_kind = bottom_style::trousers;
    unsigned flags = 0;
};

// The six entries are matched by the % 6 in make; a tone added here stays out of reach until that
// number changes with it.
const QColor SKIN[] = {QColor(0xf6, 0xd5, 0xb8), QColor(0xee, 0xc3, 0x9e), QColor(0xd9, 0xa5, 0x7c),
                       QColor(0xb9, 0x7f, 0x56), QColor(0x8d, 0x5a, 0x3a), QColor(0xf2, 0xcf, 0xb0)};
const QColor BLACK_HAIR(0x24, 0x1e, 0x1e), BROWN(0x6a, 0x43, 0x28), DARK(0x3a, 0x28, 0x1c),
    BLONDE(0xe6, 0xc2, 0x66), GINGER(0xd0, 0x70, 0x2a), COPPER(0xb4, 0x53, 0x2a), AUBURN(0x8a, 0x3a, 0x22);
const QColor JEANS(0x3b, 0x5a, 0x8a), BROWN_SHOES(0x5a, 0x3a, 0x26), BLACK_SHOES(0x2a, 0x2a, 0x2e);

// Fills the fields that nearly any look needs and leaves the rest at their defaults, so callers
// set hair style, flags and extra afterwards. The skin index wraps at six and must not be
// negative. Top and bottom colours are both plain QColor, so swapping them compiles without
// complaint.
look make(bool female, bool youth, int skin, QColor hair, int length, QColor top, top_style tk, QColor bottom,
          bottom_style bk, QColor shoes = BROWN_SHOES) {
    look l;
    l.female = female;
    l.youth = youth;
    l.skin = SKIN[skin % 6];
    l.hair = hair;
    l.hair_length = length;
    l.top = top;
    l.top_kind = tk;
    l.bottom = bottom;
    l.bottom_kind = bk;
    l.shoes = shoes;
    return l;
}

// The looks follow the catalog's outfit titles.
look avatar_look(int id) {
    using T = top_style;
    using B = bottom_style;
    // The id itself carries sex and age: even ids are female, ids from 20 up are youths. So 22 is
    // a girl and 15 a man. Renumbering an avatar therefore changes its body, and for youths also
    // the number of poses on its sheet.
    const bool f = id % 2 == 0, y = id >= 20;
    look l;
    switch (id) {
    case 0:
        l = make(f, y, 0, COPPER, 2, QColor(0x3f, 0x8a, 0x4e), T::jacket, JEANS, B::trousers);
        l.fringe = true;
        break;
    case 1:
        l = make(f, y, 2, BROWN, 1, QColor(0x2a, 0x3a, 0x5e), T::hoodie, QColor(0x7a, 0x7e, 0x84),
                 B::trousers);
        break;
    case 2:
        // A dress is given as top and bottom in one colour with B::skirt. The skirt style bares
        // the legs, while T::dress lengthens the torso down to the hem and stops a separate skirt
        // from being painted.
        l = make(f, y, 3, BLACK_HAIR, 4, QColor(0xd8, 0xa2, 0x2a), T::dress, QColor(0xd8, 0xa2, 0x2a),
                 B::skirt, BLACK_SHOES);
        break;
    case 3:
        l = make(f, y, 1, DARK, 1, QColor(0xb8, 0x34, 0x2e), T::shirt, JEANS, B::trousers);
        l.curly = true;
        // Flags are assigned, not added, so a look with several of them must name them together in
        // one expression.
        l.flags = BEARD | CHECK;
        break;
    case 4:
        l = make(f, y, 5, BLONDE, 1, QColor(0x9c, 0xc8, 0xe8), T::blouse, QColor(0xef, 0xea, 0xe0),
                 B::trousers);
        l.tie = tie_style::ponytail;
        break;
    case 5:
        l = make(f, y, 0, QColor(0x9a, 0x9a, 0x9a), 1, QColor(0x8a, 0x5a, 0x36), T::cardigan,
                 QColor(0xc8, 0xb4, 0x8a), B::trousers);
        l.flags = GLASSES;
        break;
    case 6:
        l = make(f, y, 2, BROWN, 1, QColor(0xea, 0x7a, 0x62), T::jumper, QColor(0x2a, 0x2a, 0x2e), B::skirt,
                 BLACK_SHOES);
        l.tie = tie_style::bun;
        break;
    case 7:
        l = make(f, y, 1, BLONDE, 1, QColor(0xf2, 0xf0, 0xea), T::tshirt, QColor(0xa8, 0x9a, 0x64),
                 B::trousers);
        l.swept = true;
        break;
    case 8:
        l = make(f, y, 4, BLACK_HAIR, 2, QColor(0x7a, 0x4a, 0xa8), T::blouse, JEANS, B::trousers);
        // The afro paints the large round mass behind the head, and the hair over the forehead
        // gets its bumps from either flag. In profile the afro branch is taken before curly is
        // looked at.
        l.afro = true;
        l.curly = true;
        break;
    case 9:
        // Length 0 paints a half-transparent tint on the scalp instead of a hair shape; the beard
        // still uses the hair colour at full strength.
        l = make(f, y, 3, DARK, 0, QColor(0x2a, 0x8a, 0x8a), T::polo, QColor(0x3a, 0x3a, 0x44), B::trousers,
                 BLACK_SHOES);
        l.flags = BEARD;
        break;
    case 10:
        l = make(f, y, 0, QColor(0xc8, 0xc8, 0xcc), 1, QColor(0xb8, 0x9a, 0xd0), T::cardigan,
                 QColor(0x8a, 0x8a, 0x90), B::skirt);
        break;
    case 11:
        l = make(f, y, 4, BLACK_HAIR, 1, QColor(0xa8, 0xcc, 0xe8), T::shirt, QColor(0x2a, 0x3a, 0x5e),
                 B::trousers, BLACK_SHOES);
        break;
    case 12:
        l = make(f, y, 1, AUBURN, 3, QColor(0xc8, 0x32, 0x2e), T::coat, QColor(0x2a, 0x2a, 0x2e), B::trousers,
                 BLACK_SHOES);
        l.curly = false;
        break;
    case 13:
        l = make(f, y, 5, GINGER, 1, QColor(0x4e, 0x8a, 0x3e), T::jumper, QColor(0x7a, 0x52, 0x36),
                 B::trousers);
        break;
    case 14:
        l = make(f, y, 2, BLACK_HAIR, 2, QColor(0xd8, 0xc4, 0xa0), T::coat, QColor(0x4a, 0x4a, 0x52),
                 B::trousers);
        // With a scarf, the head cloth replaces the hair shapes, so hair colour matters mainly for
        // the eyebrows here. The cloth takes the extra colour.
        l.scarf = true;
        l.extra = QColor(0x2e, 0x5e, 0xa8);
        break;
    case 15:
        l = make(f, y, 2, BROWN, 1, QColor(0x7a, 0x7e, 0x86), T::suit, QColor(0x7a, 0x7e, 0x86), B::trousers,
                 BLACK_SHOES);
        l.flags = MOUSTACHE | TIE;
        l.side_part = true;
        break;
    case 16:
        l = make(f, y, 1, BROWN, 1, QColor(0xf6, 0xf2, 0xea), T::blouse, QColor(0x4e, 0x8a, 0x4a), B::skirt);
        l.tie = tie_style::braid;
        break;
    case 17:
        l = make(f, y, 4, BLACK_HAIR, 1, QColor(0xd8, 0xa2, 0x2a), T::jumper, JEANS, B::trousers);
        l.curly = true;
        break;
    case 18:
        l = make(f, y, 0, QColor(0xe8, 0x88, 0xb0), 1, QColor(0x2a, 0x2a, 0x2e), T::jacket, JEANS,
                 B::trousers, BLACK_SHOES);
        l.swept = true;
        break;
    case 19:
        // This near-white hair is compared by exact value in head_front, which then paints grey
        // eyebrows. Change the colour here and the brows follow the hair again unless the test
        // there changes too.
        l = make(f, y, 0, QColor(0xee, 0xee, 0xea), 1, QColor(0x8a, 0x70, 0x48), T::jacket,
                 QColor(0x6a, 0x52, 0x3a), B::trousers);
        l.flags = BEARD | FLAT_CAP;
        l.extra = QColor(0x8a, 0x7a, 0x5a);
        break;
    case 20:
        l = make(f, y, 2, BLACK_HAIR, 1, QColor(0xf0, 0x8a, 0xb0), T::tshirt, QColor(0x4a, 0x6a, 0x9a),
                 B::trousers);
        l.tie = tie_style::plaits;
        // The bib is painted in the bottom colour, so that it reads as one garment with the
        // trousers.
        l.flags = BIB;
        break;
    case 21:
        l = make(f, y, 3, BLACK_HAIR, 1, QColor(0xd8, 0x34, 0x2e), T::tshirt, QColor(0x3a, 0x5a, 0x9a),
                 B::shorts);
        break;
    case 22:
        l = make(f, y, 1, BROWN, 1, QColor(0xf2, 0xc8, 0x3a), T::hoodie, QColor(0x7a, 0x4a, 0xa8),
                 B::leggings);
        l.tie = tie_style::ponytail;
        break;
    case 23:
        l = make(f, y, 5, BROWN, 1, QColor(0x4e, 0x9a, 0x4a), T::tshirt, JEANS, B::trousers);
        l.spiky = true;
        l.flags = STRIPES;
        break;
    case 24:
        l = make(f, y, 0, BLONDE, 4, QColor(0x3a, 0x6a, 0xc8), T::dress, QColor(0x3a, 0x6a, 0xc8), B::skirt);
        l.flags = HEADBAND;
        l.extra = QColor(0xf0, 0x8a, 0xb0);
        break;
    case 25:
        l = make(f, y, 2, DARK, 1, QColor(0xe8, 0x78, 0x2a), T::hoodie, QColor(0x8a, 0x8a, 0x90),
                 B::trousers);
        break;
    case 26:
        l = make(f, y, 0, QColor(0xc8, 0x44, 0x2a), 3, QColor(0x4e, 0x8a, 0x4a), T::cardigan,
                 QColor(0xb8, 0x34, 0x2e), B::skirt);
        l.curly = true;
        // The checked bottom is painted by the skirt code alone, so this flag needs a skirt style
        // and a top other than a dress.
        l.flags = CHECK_BOTTOM;
        break;
    case 27:
        l = make(f, y, 4, BLACK_HAIR, 1, QColor(0x2a, 0x3a, 0x5e), T::jumper, QColor(0xa8, 0x9a, 0x64),
                 B::trousers);
        l.curly = true;
        break;
    case 28:
        l = make(f, y, 1, BLACK_HAIR, 2, QColor(0x2a, 0x9a, 0x9a), T::hoodie, QColor(0x2a, 0x2a, 0x30),
                 B::trousers, BLACK_SHOES);
        l.fringe = true;
        break;
    case 29:
        l = make(f, y, 0, BLONDE, 1, QColor(0x8a, 0x8e, 0x94), T::hoodie, JEANS, B::trousers);
        l.spiky = true;
        l.flags = CAP;
        l.extra = QColor(0xd0, 0x30, 0x2e);
        break;
    case 30:
        l = make(f, y, 2, BROWN, 4, QColor(0xd8, 0xa2, 0x2a), T::jumper, JEANS, B::trousers);
        l.curly = true;
        break;
    case 31:
        l = make(f, y, 3, BLACK_HAIR, 1, QColor(0xf6, 0xf4, 0xee), T::shirt, QColor(0x2a, 0x2a, 0x2e),
                 B::trousers, BLACK_SHOES);
        l.side_part = true;
        l.flags = BACKPACK;
        l.extra = QColor(0x2a, 0x5a, 0x8a);
        break;
    case 32:
        l = make(f, y, 1, BROWN, 1, QColor(0xd8, 0x34, 0x2e), T::dress, QColor(0xd8, 0x34, 0x2e), B::skirt);
        l.flags = CLIPS | DOTS;
        l.extra = QColor(0xf2, 0xc8, 0x3a);
        break;
    case 33:
        // The yellow passed as shoes colours the whole boot, since wellies are painted in the shoe
        // colour and not in extra.
        l = make(f, y, 5, GINGER, 1, QColor(0x2e, 0x6a, 0xc8), T::coat, QColor(0x3a, 0x3a, 0x44), B::trousers,
                 QColor(0xf2, 0xc8, 0x3a));
        l.flags = WELLIES;
        break;
    case 34:
        l = make(f, y, 0, BLONDE, 1, QColor(0x4e, 0x9a, 0x4a), T::dress, QColor(0x4e, 0x9a, 0x4a), B::skirt);
        l.tie = tie_style::plaits;
        break;
    case 35:
        l = make(f, y, 1, BROWN, 1, QColor(0xf2, 0xc8, 0x3a), T::tshirt, QColor(0x4e, 0x8a, 0x3e), B::shorts);
        l.flags = BACKPACK;
        l.extra = QColor(0xc8, 0x34, 0x2e);
        break;
    case 36:
        l = make(f, y, 2, BLACK_HAIR, 4, QColor(0x7a, 0x4a, 0xa8), T::jacket, JEANS, B::trousers);
        l.swept = true;
        break;
    case 37:
        l = make(f, y, 1, BROWN, 1, QColor(0x3a, 0x6a, 0xc8), T::jumper, QColor(0x4a, 0x4e, 0x5a),
                 B::trousers);
        l.curly = true;
        l.flags = GLASSES;
        break;
    case 38:
        l = make(f, y, 3, DARK, 1, QColor(0xf0, 0x8a, 0xb0), T::hoodie, QColor(0x8a, 0x8a, 0x90),
                 B::trousers);
        l.tie = tie_style::high_bun;
        l.flags = BAG;
        l.extra = QColor(0x7a, 0x52, 0x36);
        break;
    // Catches id 39 and also any id without a case, so an unknown avatar still gets a complete
    // figure. Its sex and age follow from the number as before.
    default:
        l = make(f, y, 0, BROWN, 1, QColor(0x2a, 0x2a, 0x2e), T::hoodie, QColor(0x2a, 0x3a, 0x5a),
                 B::trousers, QColor(0xf6, 0xf6, 0xf2));
        break;
    }
    return l;
}

// The legacy identities: 0 and 1 townspeople, 2 and 3 the chapter-one keepers in aprons.
look legacy_look(int identity) {
    // Even identities are female and odd ones male, which is the split legacy() uses to choose
    // between its two walking sheets. Any number other than 0, 1 and 2 gives the last keeper.
    switch (identity) {
    case 0:
        return make(true, false, 1, BROWN, 3, QColor(0x4e, 0x8a, 0x6a), top_style::dress,
                    QColor(0x4e, 0x8a, 0x6a), bottom_style::skirt);
    case 1:
        return make(false, false, 2, DARK, 1, QColor(0x5a, 0x6a, 0x8a), top_style::jumper,
                    QColor(0x4a, 0x4a, 0x52), bottom_style::trousers);
    case 2: {
        look l = make(true, false, 2, DARK, 1, QColor(0xf6, 0xf0, 0xe6), top_style::blouse,
                      QColor(0x3a, 0x3a, 0x44), bottom_style::skirt, BLACK_SHOES);
        l.tie = tie_style::bun;
        l.flags = APRON;
        l.extra = QColor(0x27, 0x4c, 0x6e);
        return l;
    }
    default: {
        look l = make(false, false, 1, QColor(0x5a, 0x4a, 0x3a), 1, QColor(0xe8, 0xe0, 0xcc),
                      top_style::shirt, QColor(0x5a, 0x4a, 0x3a), bottom_style::trousers);
        // Apron and flat cap both read extra, so this keeper wears them in the same green.
        l.flags = APRON | MOUSTACHE | FLAT_CAP;
        l.extra = QColor(0x2f, 0x5d, 0x3c);
        return l;
    }
    }
}

// Measures in pixels around an origin on the ground between the feet, with y growing downward, so
// heights are negative. Head, shoulder and hip widths are half-widths from the centre line; arm_w
// and leg_w are full stroke widths.
struct body {
    double head_cy, head_rx, head_ry, shoulder_y, shoulder_w, hip_y, hip_w, arm_w, leg_w, arm_len;
};

// Youths differ by proportion more than by height. Their head top is at -292 - 31 = -323 against
// -302 - 25 = -327 for adults, but the head is larger and the hips sit at -146 instead of -166,
// giving shorter legs. The values are positional and must keep the order of the fields in body.
body body_of(const look &l) {
    if (l.youth)
        return {-292, 27, 31, -246, l.female ? 25.0 : 27.0, -146, l.female ? 21.0 : 20.0, 12, 17, 98};
    return {-302, 21, 25, -268, l.female ? 28.0 : 33.0, -166, l.female ? 26.0 : 24.0, 14, 19, 118};
}

// Round caps and joins let elbows and knees bend without notches, and let a limb end inside a
// neighbouring shape without a hard corner.
QPen limb_pen(QColor c, double w) {
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A limb as a thick line with a dark outline.
void limb(canvas &c, const QList<QPointF> &points, double width, QColor colour) {
    QPainterPath p(points.first());
    for (int i = 1; i < points.size(); ++i)
        p.lineTo(points[i]);
    // Three strokes along one path, widest first: ink, colour, then a pale streak down the middle.
    // The extra 4 px leave 2 px of outline on each side. A leg of width 19 is stroked at 23, 19
    // and 5.7. Any other order would bury the narrower strokes.
    c.stroke(p, limb_pen(INK, width + 4));
    c.stroke(p, limb_pen(colour, width));
    c.stroke(p, limb_pen(alpha(lighter(colour, 0.25), 0.5), width * 0.3));
}

// Angles are measured from straight down, positive toward +x. A length of 100 at 0 degrees gives
// (0, 100) and at 90 degrees gives (100, 0). In profile, where the figure faces right, positive
// therefore means forward.
QPointF polar(QPointF from, double length, double degrees_from_down) {
    const double a = degrees_from_down * M_PI / 180;
    return from + QPointF(std::sin(a) * length, std::cos(a) * length);
}

// The darker tone for cloth folds and for the far arm and leg in profile, which sets them apart
// from the near ones.
QColor shade(QColor c) {
    return darker(c, 0.18);
}

// Stride and lift are not both set in one pose. The front painter compares int(stride) and
// int(lift) with -1 and 1, so a fraction such as 0.5 would match neither leg; use whole values.
struct pose_state {
    double stride; // -1..1: which leg leads
    double lift;   // passing step: 0 none, 1 near/left knee raised, -1 the other
    double bob;    // body raised by this many pixels
};

// Poses 0 and 2 are the two wide steps and 1 and 3 the passing steps between them, so the cycle
// runs 0, 1, 2, 3. Any other number, -1 by custom in this file, stands still. The bob is added to
// y, so -3 moves the body up by 3 px.
pose_state pose_of(int pose) {
    switch (pose) {
    case 0:
        return {1, 0, 0};
    case 1:
        return {0, 1, -3};
    case 2:
        return {-1, 0, 0};
    case 3:
        return {0, -1, -3};
    default:
        return {0, 0, 0};
    }
}

// Paints the cloth pattern over an area already filled. The bands run across the whole bounding
// box and the clip trims them to the garment; save and restore confine that clip to this call, or
// the rest of the figure would be cut to the garment as well. base tints the checks alone.
void pattern_on(canvas &c, const QPainterPath &area, const look &l, QColor base, bool bottom) {
    c.save();
    c.clip(area);
    const QRectF b = area.boundingRect();
    if (!bottom && (l.flags & STRIPES))
        for (double y = b.top() + 6; y < b.bottom(); y += 12)
            c.fill(QRectF(b.left(), y, b.width(), 5), alpha(Qt::white, 0.7));
    // Dark bands 4 px wide repeat at 12 px both ways, leaving gaps from 4 to 12. The thin yellow
    // lines start at 6 and are 2 px wide, so they run down the middle of every second gap.
    if ((!bottom && (l.flags & CHECK)) || (bottom && (l.flags & CHECK_BOTTOM))) {
        for (double y = b.top(); y < b.bottom(); y += 12)
            c.fill(QRectF(b.left(), y, b.width(), 4), alpha(darker(base, 0.5), 0.55));
        for (double x = b.left(); x < b.right(); x += 12)
            c.fill(QRectF(x, b.top(), 4, b.height()), alpha(darker(base, 0.5), 0.55));
        for (double x = b.left() + 6; x < b.right(); x += 24)
            c.fill(QRectF(x, b.top(), 2, b.height()), alpha(QColor(0xf2, 0xd0, 0x4a), 0.6));
    }
    // Neighbouring rows are staggered by half a step. On a standing youth in a dress the box
    // starts at -249, so the first row is at -241, where int(-241 / 14) = -17 gives an offset of
    // -7; the next at -227 gives -16 and 0. The negative remainder still staggers, and the clip
    // removes what starts left of the edge.
    if (!bottom && (l.flags & DOTS))
        for (double y = b.top() + 8; y < b.bottom(); y += 14)
            for (double x = b.left() + (int(y / 14) % 2) * 7; x < b.right(); x += 14)
                c.fill(ellipse_path(QPointF(x, y), 2.6, 2.6), Qt::white);
    c.restore();
}

// ---- front and back ----------------------------------------------------------------------------

void legs_front(canvas &c, const look &l, const body &b, const pose_state &s, double bob) {
    // The bob moves the hip but not the feet, so on passing steps the body rises while the
    // supporting foot stays on the ground.
    const double hip = b.hip_y + bob;
    const bool skirt = l.bottom_kind == bottom_style::skirt;
    // Side -1 is the left of the picture and 1 the right, for the front and the back view alike.
    for (int side : {-1, 1}) {
        const double x = side * b.hip_w * 0.48;
        // Leading foot comes down a little, trailing heel lifts; a raised knee shortens the leg.
        double foot_y = -4;
        // With stride 1 the right-hand foot goes to -2 and the left-hand one to -12. Lower in the
        // picture reads as nearer, which is how a step toward the viewer is shown without
        // perspective.
        if (s.stride != 0) foot_y = (side == int(s.stride) ? -2 : -12);
        if (s.lift != 0 && side == int(s.lift)) foot_y = -16;
        // The leg starts 6 px below the hip line, inside the torso outline, which is painted later
        // and hides the joint. The feet are drawn in by 8 percent so that the legs taper together.
        const QPointF top(x, hip + 6), foot(x * 0.92, foot_y);
        // Under a skirt the bottom colour belongs to the cloth, so the leg itself must use the
        // skin colour.
        const bool bare = l.bottom_kind == bottom_style::shorts || skirt;
        limb(c, {top, foot}, b.leg_w, bare ? l.skin : l.bottom);
        // The whole leg is painted bare first and the shorts go over its upper 42 percent. For a
        // standing youth that is from the hip at -146 down to about -86.
        if (l.bottom_kind == bottom_style::shorts)
            limb(c, {top, QPointF(x, hip + (foot.y() - hip) * 0.42)}, b.leg_w + 3, l.bottom);
        if (skirt) limb(c, {QPointF(x, hip + 60), foot + QPointF(0, -8)}, b.leg_w - 2, darker(l.skin, 0.05));
        // Shoes.
        const double boot = (l.flags & WELLIES) ? 22 : 0;
        // The boot shaft is 3 px wider than the leg so that it covers the trouser edge. It is
        // painted before the foot, which closes it at the bottom.
        if (boot > 0) limb(c, {foot + QPointF(0, -boot), foot + QPointF(0, -4)}, b.leg_w + 3, l.shoes);
        c.shape(ellipse_path(foot + QPointF(side * 3, 0), b.leg_w * 0.62, 6.5),
                vertical(foot.y() - 6, foot.y() + 6, {lighter(l.shoes, 0.2), l.shoes}), kind::keep, 2);
    }
}

// Builds the outline clockwise from the left shoulder, with the right side mirrored on the left.
// The path is returned rather than painted because figure_front fills it and clothes_details_front
// then clips the pattern to the same shape.
QPainterPath torso_front(const look &l, const body &b, double bob) {
    const double sy = b.shoulder_y + bob, hy = b.hip_y + bob;
    double bottom = hy + 8;
    double flare = 0;
    // A dress ends 80 px below an adult's hip, at -86, and 58 px below a youth's, at -88.
    // figure_side repeats these hem and flare values, so change both places or the garment changes
    // length when the figure turns.
    if (l.top_kind == top_style::dress) bottom = hy + (l.youth ? 58 : 80), flare = 16;
    if (l.top_kind == top_style::coat) bottom = hy + (l.youth ? 50 : 74), flare = 10;
    if (l.top_kind == top_style::hoodie || l.top_kind == top_style::jumper) bottom = hy + 12;
    QPainterPath p;
    p.moveTo(-b.shoulder_w, sy + 8);
    p.quadTo(QPointF(-b.shoulder_w, sy - 2), QPointF(-b.shoulder_w + 12, sy - 3));
    p.lineTo(b.shoulder_w - 12, sy - 3);
    p.quadTo(QPointF(b.shoulder_w, sy - 2), QPointF(b.shoulder_w, sy + 8));
    // The waist is a control point for the side curve: pulled in to 82 percent of the hip for
    // female figures, almost straight for male ones.
    const double waist = l.female ? b.hip_w * 0.82 : b.hip_w * 1.02;
    p.cubicTo(QPointF(b.shoulder_w - 2, sy + 50), QPointF(waist, (sy + hy) / 2 + 10),
              QPointF(b.hip_w + flare * 0.3, hy));
    p.lineTo(b.hip_w + flare, bottom);
    p.lineTo(-b.hip_w - flare, bottom);
    p.lineTo(-b.hip_w - flare * 0.3, hy);
    p.cubicTo(QPointF(-waist, (sy + hy) / 2 + 10), QPointF(-b.shoulder_w + 2, sy + 50),
              QPointF(-b.shoulder_w, sy + 8));
    p.closeSubpath();
    return p;
}

void skirt_front(canvas &c, const look &l, const body &b, double bob) {
    // A dress has already been painted down to its hem as part of the torso, so a separate skirt
    // would cover it.
    if (l.bottom_kind != bottom_style::skirt || l.top_kind == top_style::dress) return;
    const double hy = b.hip_y + bob;
    // The waistband starts 4 px above the hip and is painted after the torso, so it covers the hem
    // of the top, which reaches at least 8 px below the hip.
    QPainterPath sk = polygon_path({QPointF(-b.hip_w - 1, hy - 4), QPointF(b.hip_w + 1, hy - 4),
                                    QPointF(b.hip_w + 14, hy + (l.youth ? 50 : 70)),
                                    QPointF(-b.hip_w - 14, hy + (l.youth ? 50 : 70))});
    c.shape(sk, vertical(hy, hy + 70, {l.bottom, shade(l.bottom)}), kind::keep, 2);
    pattern_on(c, sk, l, l.bottom, true);
}

// In the front view this runs after the clothes, so the arms lie over them; in the back view it
// runs before the torso, which then covers their inner edges.
void arms_front(canvas &c, const look &l, const body &b, const pose_state &s, double bob, bool back_view) {
    const bool long_sleeve =
        l.top_kind != top_style::tshirt && l.top_kind != top_style::polo && l.top_kind != top_style::dress;
    for (int side : {-1, 1}) {
        const QPointF shoulder(side * (b.shoulder_w - 5), b.shoulder_y + bob + 10);
        // The arm opposite the leading leg swings forward: it looks a little shorter and moves in.
        const double swing = s.stride == 0 ? 0 : (side == -int(s.stride) ? 1 : -1) * (back_view ? -1 : 1);
        // Swing is 1 for the arm that comes forward, -1 for the other and 0 at rest; the back view
        // swaps the two. With stride 1 seen from the front, the left arm gets -4 degrees and the
        // right arm 10, against 7 either way at rest. Multiplying by side keeps both arms leaning
        // outward.
        const double angle = side * (7 - swing * 3);
        const double len = b.arm_len * (1 - std::abs(swing) * 0.06);
        const QPointF elbow = polar(shoulder, len * 0.5, angle);
        const QPointF hand = polar(elbow, len * 0.48, angle - side * 3 + swing * side * 4);
        if (long_sleeve) {
            limb(c, {shoulder, elbow, hand}, b.arm_w, l.top);
        } else {
            // A short sleeve needs the bare arm first, then a sleeve over the top 28 percent. The
            // arm is 2 px thinner and the sleeve 3 px wider than a long-sleeved arm, so the cuff
            // stands out around the skin.
            limb(c, {shoulder, elbow, hand}, b.arm_w - 2, l.skin);
            limb(c, {shoulder, polar(shoulder, len * 0.28, angle)}, b.arm_w + 3, l.top);
        }
        c.shape(ellipse_path(hand + QPointF(0, 3), b.arm_w * 0.5, b.arm_w * 0.55), l.skin, kind::keep, 1.6);
    }
}

// The shape is the same from both sides; what changes is when it is called. The front view paints
// it before the body, so it shows around the neck, and the back view after the clothes, so it
// falls over them.
void hair_back_layer(canvas &c, const look &l, const body &b, double bob, int view) {
    // Hair that falls behind the head and shoulders.
    const QPointF h(0, b.head_cy + bob);
    // The scarf hides the hair, so the function ends here and the length below has no effect.
    if (l.scarf) {
        QPainterPath s = rect_path(
            QRectF(-b.head_rx - 8, h.y() - b.head_ry * 0.3, b.head_rx * 2 + 16, b.head_ry * 1.9), 14);
        c.shape(s, vertical(h.y(), h.y() + b.head_ry * 1.6, {l.extra, shade(l.extra)}), kind::keep, 2);
        return;
    }
    // Lengths 0 and 1 leave this at zero and paint nothing behind the head. For an adult, with a
    // head half-height of 25, the others reach 22.5, 42.5 and 72.5 px below the head centre: about
    // the chin, past the shoulder line, and down the back. figure_side uses the same factors.
    double len = 0;
    if (l.hair_length == 2) len = b.head_ry * 0.9;
    if (l.hair_length == 3) len = b.head_ry * 1.7;
    if (l.hair_length >= 4) len = b.head_ry * 2.9;
    // The afro is wider than the head on all sides and replaces the falling hair, whatever the
    // length says.
    if (l.afro) {
        c.shape(ellipse_path(h + QPointF(0, -4), b.head_rx * 1.65, b.head_ry * 1.4),
                radial(h + QPointF(-8, -16), b.head_rx * 2.2,
                       {lighter(l.hair, 0.2), l.hair, darker(l.hair, 0.2)}),
                kind::keep, 2);
        return;
    }
    if (len > 0) {
        const double w = b.head_rx + (view == 1 ? 5 : 6);
        QPainterPath p;
        p.moveTo(-w, h.y() - b.head_ry * 0.2);
        p.lineTo(-w - (l.curly ? 6 : 2), h.y() + len);
        p.quadTo(QPointF(0, h.y() + len + 8), QPointF(w + (l.curly ? 6 : 2), h.y() + len));
        p.lineTo(w, h.y() - b.head_ry * 0.2);
        p.closeSubpath();
        c.shape(p, vertical(h.y(), h.y() + len, {l.hair, darker(l.hair, 0.2)}), kind::keep, 2);
    }
}

// From the front this runs before the head, which hides the inner part of each tie; from the back
// it runs after the hair, so the ties lie on top of it.
void hair_ties(canvas &c, const look &l, const body &b, double bob, int view) {
    const QPointF h(0, b.head_cy + bob);
    const QColor hair = l.hair;
    switch (l.tie) {
    case tie_style::bun:
        // The centre sits near the crown, so from the front the head covers the lower half and a
        // small dome is left above it.
        c.shape(ellipse_path(h + QPointF(0, -b.head_ry * 0.95), b.head_rx * 0.5, b.head_ry * 0.38), hair,
                kind::keep, 2);
        break;
    case tie_style::high_bun:
        c.shape(ellipse_path(h + QPointF(0, -b.head_ry * 1.18), b.head_rx * 0.55, b.head_ry * 0.42), hair,
                kind::keep, 2);
        break;
    case tie_style::ponytail:
        // From behind, the tail hangs down the middle. From the front a single lock shows past the
        // right-hand edge of the head.
        if (view == 1)
            limb(c, {h + QPointF(0, -b.head_ry * 0.3), h + QPointF(2, b.head_ry * 1.3)}, b.head_rx * 0.5,
                 hair);
        else
            for (int s : {-1, 1})
                if (s == 1)
                    c.shape(ellipse_path(h + QPointF(b.head_rx * 0.95, b.head_ry * 0.5), b.head_rx * 0.22,
                                         b.head_ry * 0.55),
                            hair, kind::keep, 1.6);
        break;
    case tie_style::plaits:
    case tie_style::pigtails:
        for (int s : {-1, 1}) {
            const QPointF from = h + QPointF(s * b.head_rx * 0.95, b.head_ry * 0.2);
            const QPointF to = from + QPointF(s * 4, b.head_ry * 1.5);
            limb(c, {from, to}, b.head_rx * 0.34, hair);
            // Short slanted strokes at a quarter, a half and three quarters of the way down
            // suggest the crossings of the plait.
            for (int k = 1; k < 4; ++k)
                c.line(from + (to - from) * (k / 4.0) + QPointF(-5, 0),
                       from + (to - from) * (k / 4.0) + QPointF(5, 3), QPen(darker(hair, 0.4), 1.4));
            // The band at the end takes the colour of the top, as these looks need not set extra.
            c.fill(ellipse_path(to + QPointF(0, 2), 4, 3), l.top);
        }
        break;
    case tie_style::braid:
        // From behind, the braid hangs down the spine with five crossings. From the front it comes
        // forward over one side, shorter and with four.
        if (view == 1) {
            const QPointF from = h + QPointF(0, b.head_ry * 0.2), to = from + QPointF(0, b.head_ry * 2.4);
            limb(c, {from, to}, b.head_rx * 0.4, hair);
            for (int k = 1; k < 6; ++k)
                c.line(from + (to - from) * (k / 6.0) + QPointF(-6, 0),
                       from + (to - from) * (k / 6.0) + QPointF(6, 3), QPen(darker(hair, 0.4), 1.4));
        } else {
            const QPointF from = h + QPointF(b.head_rx * 0.7, b.head_ry * 0.5),
                          to = from + QPointF(4, b.head_ry * 2.0);
            limb(c, {from, to}, b.head_rx * 0.36, hair);
            for (int k = 1; k < 5; ++k)
                c.line(from + (to - from) * (k / 5.0) + QPointF(-5, 0),
                       from + (to - from) * (k / 5.0) + QPointF(5, 3), QPen(darker(hair, 0.4), 1.4));
        }
        break;
    default:
        break;
    }
}

// Paints from the neck up: neck, ears, face, then the features unless seen from behind. The head
// must come after the torso, because the neck runs down over the collar.
void head_front(canvas &c, const look &l, const body &b, double bob, bool back_view) {
    const QPointF h(0, b.head_cy + bob);
    // Neck and ears.
    limb(c, {h + QPointF(0, b.head_ry * 0.6), QPointF(0, b.shoulder_y + bob + 4)}, b.head_rx * 0.62,
         darker(l.skin, 0.06));
    // The ears are painted before the face, whose edge covers their inner halves.
    for (int s : {-1, 1})
        c.shape(ellipse_path(h + QPointF(s * b.head_rx * 0.98, 2), 5, 7), darker(l.skin, 0.04), kind::keep,
                1.6);
    const QPainterPath face = ellipse_path(h, b.head_rx, b.head_ry);
    c.shape(
        face,
        radial(h + QPointF(-6, -8), b.head_ry * 1.5, {lighter(l.skin, 0.12), l.skin, darker(l.skin, 0.12)}),
        kind::keep, 2);
    if (!back_view) {
        // Youths have eyes that are larger and set lower on the face. Brows, cheeks, nose, mouth,
        // glasses and moustache are placed relative to this height and move with it.
        const double ey = h.y() + b.head_ry * (l.youth ? 0.12 : 0.02);
        const double ex = b.head_rx * 0.42;
        for (int s : {-1, 1}) {
            c.fill(ellipse_path(QPointF(s * ex, ey), l.youth ? 4.2 : 3.4, l.youth ? 5 : 4.2),
                   QColor(0x2a, 0x22, 0x22));
            c.fill(ellipse_path(QPointF(s * ex - 1, ey - 1.6), 1.3, 1.3), Qt::white);
            // Brows are a darker tone of the hair. Hair of exactly the white used by avatar 19
            // would give brows too faint to see, so grey stands in for it.
            c.line(QPointF(s * ex - 6, ey - 9), QPointF(s * ex + 5, ey - 10 + (s < 0 ? 0 : 0)),
                   QPen(darker(l.hair == QColor(0xee, 0xee, 0xea) ? QColor(0x9a, 0x9a, 0x9a) : l.hair, 0.2),
                        2.2, Qt::SolidLine, Qt::RoundCap));
            c.fill(ellipse_path(QPointF(s * ex * 1.35, ey + 10), 5, 3),
                   alpha(QColor(0xe8, 0x7a, 0x7a), 0.35));
        }
        // The lambda is called on the spot and returns the finished curve, which lets a path of
        // several steps be written as one argument.
        c.stroke(QPainterPath([&] {
                     QPainterPath p(QPointF(0, ey + 2));
                     p.quadTo(QPointF(-3, ey + 9), QPointF(1, ey + 11));
                     return p;
                 }()),
                 QPen(darker(l.skin, 0.3), 1.6));
        // Kept in a variable because a beard needs it a second time.
        QPainterPath mouth(QPointF(-6, ey + 17));
        mouth.quadTo(QPointF(0, ey + 22), QPointF(6, ey + 17));
        c.stroke(mouth, QPen(QColor(0x8a, 0x3a, 0x34), 2, Qt::SolidLine, Qt::RoundCap));
        if (l.flags & GLASSES)
            for (int s : {-1, 1})
                c.stroke(ellipse_path(QPointF(s * ex, ey), 7.5, 6.5), QPen(QColor(0x2a, 0x2a, 0x2e), 2));
        // The bridge joins the inner rims of the two lenses, which are 7.5 px wide from their
        // centres. For an adult the lens centres are at 8.82, so it spans -1.32 to 1.32.
        if (l.flags & GLASSES)
            c.line(QPointF(-ex + 7.5, ey), QPointF(ex - 7.5, ey), QPen(QColor(0x2a, 0x2a, 0x2e), 2));
        // Two arcs between the same corners, the upper one bowed higher, enclose a thin crescent.
        // It ends 2 px above the corners of the mouth.
        if (l.flags & MOUSTACHE)
            c.shape(QPainterPath([&] {
                        QPainterPath p(QPointF(-9, ey + 15));
                        p.quadTo(QPointF(0, ey + 8), QPointF(9, ey + 15));
                        p.quadTo(QPointF(0, ey + 13), QPointF(-9, ey + 15));
                        return p;
                    }()),
                    l.hair, kind::keep, 1.2);
        if (l.flags & BEARD) {
            QPainterPath beard;
            beard.moveTo(-b.head_rx + 1, h.y() + 2);
            beard.quadTo(QPointF(-b.head_rx + 2, h.y() + b.head_ry + 8), QPointF(0, h.y() + b.head_ry + 9));
            beard.quadTo(QPointF(b.head_rx - 2, h.y() + b.head_ry + 8), QPointF(b.head_rx - 1, h.y() + 2));
            beard.quadTo(QPointF(b.head_rx * 0.6, h.y() + b.head_ry * 0.55),
                         QPointF(0, h.y() + b.head_ry * 0.62));
            beard.quadTo(QPointF(-b.head_rx * 0.6, h.y() + b.head_ry * 0.55),
                         QPointF(-b.head_rx + 1, h.y() + 2));
            c.shape(beard, vertical(h.y(), h.y() + b.head_ry, {l.hair, darker(l.hair, 0.15)}), kind::keep,
                    1.6);
            // Painted again, since the beard has just covered it.
            c.stroke(mouth, QPen(QColor(0x8a, 0x3a, 0x34), 2, Qt::SolidLine, Qt::RoundCap));
        }
    }
}

// Paints the hair or cloth that lies over the face and skull. It must follow head_front. The scarf
// comes first and the shaved head second, and both return, so bumps, spikes, headband and clips
// are skipped for them.
void hair_front(canvas &c, const look &l, const body &b, double bob, bool back_view) {
    const QPointF h(0, b.head_cy + bob);
    if (l.scarf) {
        QPainterPath s;
        s.addEllipse(h + QPointF(0, -3), b.head_rx + 7, b.head_ry + 6);
        // From the front an opening is cut for the face; from the back the cloth covers the whole
        // head.
        if (!back_view) s = s.subtracted(ellipse_path(h + QPointF(0, 5), b.head_rx * 0.8, b.head_ry * 0.82));
        c.shape(s, vertical(h.y() - b.head_ry, h.y() + b.head_ry, {lighter(l.extra, 0.15), l.extra}),
                kind::keep, 2);
        return;
    }
    if (l.hair_length == 0) {
        QPainterPath cap;
        cap.moveTo(-b.head_rx + 1, h.y() - 2);
        cap.quadTo(QPointF(-b.head_rx, h.y() - b.head_ry - 2), QPointF(0, h.y() - b.head_ry - 1));
        cap.quadTo(QPointF(b.head_rx, h.y() - b.head_ry - 2), QPointF(b.head_rx - 1, h.y() - 2));
        cap.quadTo(QPointF(0, h.y() - b.head_ry * 0.62), QPointF(-b.head_rx + 1, h.y() - 2));
        // Seen from behind there is no hairline, so the tint covers the full skull. It has no
        // outline, unlike real hair, and lets the skin show through.
        if (back_view) cap = ellipse_path(h, b.head_rx, b.head_ry);
        c.fill(cap, alpha(l.hair, 0.55));
        return;
    }
    QPainterPath top;
    const double rx = b.head_rx + 3, ry = b.head_ry + 3;
    // The ellipse is cut off below to bare the nape. For an adult with short hair the cut starts
    // 15.4 px below the centre; with longer hair it starts at 33.6, beneath the ellipse, and
    // removes nothing, so the cap runs into the hair hanging behind.
    if (back_view) {
        top.addEllipse(h + QPointF(0, -1), rx, ry);
        top = top.subtracted(
            rect_path(QRectF(-rx - 2, h.y() + ry * (l.hair_length >= 2 ? 1.2 : 0.55), rx * 2 + 4, 60)));
    } else {
        // The sides start at the temples for short hair and lower down for chin length and longer.
        // The control points lie 1.35 ry above the centre, yet the curve itself peaks at about 1.0
        // ry for short hair, just clear of the skull.
        top.moveTo(-rx, h.y() + ry * (l.hair_length >= 2 ? 0.5 : 0.05));
        top.cubicTo(QPointF(-rx - 2, h.y() - ry * 1.35), QPointF(rx + 2, h.y() - ry * 1.35),
                    QPointF(rx, h.y() + ry * (l.hair_length >= 2 ? 0.5 : 0.05)));
        // The hairline: a fringe hangs low, a parting sweeps across.
        if (l.fringe) {
            top.lineTo(rx - 3, h.y() - ry * 0.25);
            top.lineTo(-rx + 3, h.y() - ry * 0.25);
        } else if (l.swept || l.side_part) {
            top.quadTo(QPointF(rx * 0.2, h.y() - ry * 0.75), QPointF(-rx * 0.35, h.y() - ry * 0.45));
            top.quadTo(QPointF(-rx * 0.8, h.y() - ry * 0.3), QPointF(-rx, h.y() + ry * 0.1));
        } else {
            top.quadTo(QPointF(rx * 0.5, h.y() - ry * 0.55), QPointF(0, h.y() - ry * 0.58));
            top.quadTo(QPointF(-rx * 0.5, h.y() - ry * 0.55), QPointF(-rx, h.y() + ry * 0.05));
        }
        top.closeSubpath();
    }
    // Nine circles run over the upper half of the head from one side to the other, angles 180 to
    // 360 degrees, where the sine is negative and so points up. They are united with the hair so
    // that one outline follows the whole silhouette instead of circling each bump.
    if (l.curly || l.afro) {
        QPainterPath bumps;
        const int n = 9;
        for (int i = 0; i < n; ++i) {
            const double a = M_PI + i * M_PI / (n - 1);
            bumps.addEllipse(h + QPointF(std::cos(a) * rx * 0.92, std::sin(a) * ry * 0.9 - 2), 7, 7);
        }
        top = top.united(bumps);
    }
    if (l.spiky) {
        QPainterPath spikes;
        for (int i = 0; i < 6; ++i) {
            // Six spikes spread evenly with 4 px left at both ends. For a youth rx is 30, so they
            // stand from -26 to 26 in steps of 10.4.
            const double x = -rx + 4 + i * (2 * rx - 8) / 5;
            spikes.addPolygon(QPolygonF({QPointF(x - 6, h.y() - ry * 0.8), QPointF(x + 2, h.y() - ry * 1.35),
                                         QPointF(x + 7, h.y() - ry * 0.8)}));
        }
        top = top.united(spikes);
    }
    c.shape(
        top,
        radial(h + QPointF(-8, -ry * 0.8), ry * 1.6, {lighter(l.hair, 0.22), l.hair, darker(l.hair, 0.18)}),
        kind::keep, 2);
    // A streak of light near the crown. It is left out on curly hair, where a smooth line would
    // contradict the bumps, and on the back of the head.
    if (!l.curly && !back_view)
        c.stroke(QPainterPath([&] {
                     QPainterPath p(h + QPointF(-rx * 0.5, -ry * 0.9));
                     p.quadTo(h + QPointF(-rx * 0.1, -ry * 1.05), h + QPointF(rx * 0.3, -ry * 0.95));
                     return p;
                 }()),
                 QPen(alpha(lighter(l.hair, 0.4), 0.7), 2.4, Qt::SolidLine, Qt::RoundCap));
    if (l.flags & HEADBAND) {
        QPainterPath band;
        band.moveTo(-rx, h.y() - ry * 0.3);
        band.quadTo(QPointF(0, h.y() - ry * 1.15), QPointF(rx, h.y() - ry * 0.3));
        // The wider ink stroke under the colour leaves 1.5 px of outline on each side, as limb
        // does for arms and legs.
        c.stroke(band, QPen(INK, 9, Qt::SolidLine, Qt::RoundCap));
        c.stroke(band, QPen(l.extra, 6, Qt::SolidLine, Qt::RoundCap));
    }
    if (l.flags & CLIPS)
        for (int s : {-1, 1})
            c.shape(rect_path(QRectF(s * rx * 0.6 - 5, h.y() - ry * 0.62, 10, 5), 2), l.extra, kind::keep,
                    1.2);
}

// Called last for the head, so hats lie over hair and hair ties. The crown is 1 px wider on each
// side than the hair, whose margin is 3 px, so the hair does not show at its sides. Peaks are left
// out from behind.
void hats_front(canvas &c, const look &l, const body &b, double bob, bool back_view) {
    const QPointF h(0, b.head_cy + bob);
    const double rx = b.head_rx + 4, ry = b.head_ry + 3;
    if (l.flags & CAP) {
        QPainterPath crown;
        crown.moveTo(-rx, h.y() - ry * 0.35);
        crown.cubicTo(QPointF(-rx, h.y() - ry * 1.4), QPointF(rx, h.y() - ry * 1.4),
                      QPointF(rx, h.y() - ry * 0.35));
        crown.closeSubpath();
        c.shape(crown, vertical(h.y() - ry * 1.2, h.y() - ry * 0.3, {lighter(l.extra, 0.2), l.extra}),
                kind::keep, 2);
        if (!back_view)
            c.shape(ellipse_path(h + QPointF(0, -ry * 0.36), rx * 0.9, 6), darker(l.extra, 0.2), kind::keep,
                    2);
    }
    if (l.flags & FLAT_CAP) {
        QPainterPath cap;
        cap.moveTo(-rx - 2, h.y() - ry * 0.4);
        cap.cubicTo(QPointF(-rx, h.y() - ry * 1.3), QPointF(rx, h.y() - ry * 1.35),
                    QPointF(rx + 2, h.y() - ry * 0.4));
        cap.closeSubpath();
        c.shape(cap, vertical(h.y() - ry * 1.2, h.y() - ry * 0.35, {lighter(l.extra, 0.15), l.extra}),
                kind::keep, 2);
        if (!back_view)
            c.shape(ellipse_path(h + QPointF(0, -ry * 0.42), rx * 0.85, 5), darker(l.extra, 0.25), kind::keep,
                    1.8);
    }
}

// Adds what lies on top of the plain torso. The pattern goes first so that collars, buttons and
// straps stay free of it; apron, straps and bag go last because they are worn over the clothes.
void clothes_details_front(canvas &c, const look &l, const body &b, double bob, bool back_view,
                           const QPainterPath &torso) {
    const double sy = b.shoulder_y + bob, hy = b.hip_y + bob;
    pattern_on(c, torso, l, l.top, false);
    // From behind a hood is the one detail kept. The pack and the bag strap are painted by
    // figure_front, after the hair.
    if (back_view) {
        if (l.top_kind == top_style::hoodie)
            c.shape(rect_path(QRectF(-b.shoulder_w * 0.55, sy - 2, b.shoulder_w * 1.1, 34), 12), shade(l.top),
                    kind::keep, 1.6);
        return;
    }
    switch (l.top_kind) {
    case top_style::hoodie:
        c.stroke(QPainterPath([&] {
                     QPainterPath p(QPointF(-b.shoulder_w * 0.55, sy - 2));
                     p.quadTo(QPointF(0, sy + 22), QPointF(b.shoulder_w * 0.55, sy - 2));
                     return p;
                 }()),
                 QPen(shade(l.top), 6));
        for (int s : {-1, 1})
            c.line(QPointF(s * 6, sy + 10), QPointF(s * 7, sy + 40), QPen(lighter(l.top, 0.5), 2));
        c.stroke(rect_path(QRectF(-b.hip_w * 0.7, hy - 34, b.hip_w * 1.4, 26), 6), QPen(shade(l.top), 2));
        break;
    case top_style::jacket:
    case top_style::coat:
    case top_style::cardigan:
    case top_style::suit: {
        // The open front shows what is worn beneath: off-white for a suit, cream for a cardigan,
        // and a paler tone of the garment itself for a jacket or coat.
        const QColor inner =
            l.top_kind == top_style::suit
                ? QColor(0xf6, 0xf4, 0xee)
                : (l.top_kind == top_style::cardigan ? QColor(0xf2, 0xec, 0xe0) : lighter(l.top, 0.35));
        c.fill(polygon_path(
                   {QPointF(-10, sy - 2), QPointF(10, sy - 2), QPointF(4, hy - 10), QPointF(-4, hy - 10)}),
               inner);
        c.line(QPointF(0, sy + 10), QPointF(0, hy + (l.top_kind == top_style::coat ? 60 : 6)),
               QPen(darker(l.top, 0.35), 2));
        for (int s : {-1, 1})
            c.line(QPointF(s * 10, sy - 2), QPointF(s * 3, sy + 46), QPen(darker(l.top, 0.35), 2.4));
        // The tie goes over the inner panel and the lapel lines, so it has to follow both.
        if (l.flags & TIE)
            c.shape(polygon_path({QPointF(-3, sy + 2), QPointF(3, sy + 2), QPointF(5, sy + 40),
                                  QPointF(0, sy + 48), QPointF(-5, sy + 40)}),
                    QColor(0x8a, 0x2a, 0x3a), kind::keep, 1.2);
        // The buttons sit beside the centre line at 50, 72 and 94 px below the shoulder. Shoulder
        // to hip is 102 px on an adult and 100 on a youth, so the last one still lies above the
        // hip.
        for (int k = 0; k < 3; ++k)
            c.fill(ellipse_path(QPointF(6, sy + 50 + k * 22), 2.2, 2.2), darker(l.top, 0.45));
        break;
    }
    case top_style::shirt:
    case top_style::polo:
    case top_style::blouse:
        c.fill(polygon_path({QPointF(-9, sy - 3), QPointF(0, sy + 10), QPointF(9, sy - 3), QPointF(4, sy + 4),
                             QPointF(-4, sy + 4)}),
               lighter(l.top, 0.3));
        c.stroke(polygon_path({QPointF(-10, sy - 3), QPointF(0, sy + 9), QPointF(10, sy - 3)}),
                 QPen(darker(l.top, 0.3), 1.6));
        // A polo has a short row of two buttons, shirt and blouse a full row of four, 18 px apart.
        for (int k = 0; k < (l.top_kind == top_style::polo ? 2 : 4); ++k)
            c.fill(ellipse_path(QPointF(0, sy + 18 + k * 18), 1.8, 1.8), darker(l.top, 0.4));
        break;
    // T-shirt, jumper and dress share this plain round neckline.
    default:
        c.stroke(QPainterPath([&] {
                     QPainterPath p(QPointF(-9, sy - 2));
                     p.quadTo(QPointF(0, sy + 8), QPointF(9, sy - 2));
                     return p;
                 }()),
                 QPen(darker(l.top, 0.3), 2));
        break;
    }
    if (l.flags & BIB) {
        // The height is chosen so that the bib ends 10 px below the hip whatever the body: the top
        // at sy + 30 plus hy - sy - 20 gives hy + 10. That covers the hem of a T-shirt at hy + 8,
        // so no strip of it shows between bib and trousers.
        c.shape(rect_path(QRectF(-b.hip_w * 0.7, sy + 30, b.hip_w * 1.4, hy - sy - 20), 4), l.bottom,
                kind::keep, 2);
        for (int s : {-1, 1})
            c.line(QPointF(s * b.hip_w * 0.6, sy + 32), QPointF(s * b.shoulder_w * 0.6, sy + 2),
                   QPen(l.bottom, 5));
        for (int s : {-1, 1})
            c.fill(ellipse_path(QPointF(s * b.hip_w * 0.55, sy + 36), 2.5, 2.5), QColor(0xe8, 0xc0, 0x4a));
    }
    // The panel widens to 66 px below the hip and lies over skirt or trousers. The arms are
    // painted afterwards and so stay in front of it.
    if (l.flags & APRON) {
        QPainterPath ap = polygon_path({QPointF(-b.hip_w * 0.8, sy + 24), QPointF(b.hip_w * 0.8, sy + 24),
                                        QPointF(b.hip_w + 6, hy + 66), QPointF(-b.hip_w - 6, hy + 66)});
        c.shape(ap, vertical(sy + 24, hy + 66, {l.extra, shade(l.extra)}), kind::keep, 2);
        c.stroke(rect_path(QRectF(-b.hip_w * 0.5, hy + 6, b.hip_w, 24), 3), QPen(darker(l.extra, 0.3), 2));
        for (int s : {-1, 1})
            c.line(QPointF(s * b.hip_w * 0.7, sy + 26), QPointF(s * 8, sy - 1), QPen(l.extra, 3.5));
    }
    // From the front just the two straps show; the pack itself is painted in the back and side
    // views.
    if (l.flags & BACKPACK)
        for (int s : {-1, 1})
            c.line(QPointF(s * (b.shoulder_w - 10), sy - 2), QPointF(s * (b.shoulder_w - 8), sy + 56),
                   QPen(l.extra, 6, Qt::SolidLine, Qt::RoundCap));
    if (l.flags & BAG) {
        c.line(QPointF(-b.shoulder_w + 8, sy - 2), QPointF(b.hip_w, hy - 10), QPen(darker(l.extra, 0.2), 4));
        c.shape(rect_path(QRectF(b.hip_w - 10, hy - 20, 34, 30), 5), l.extra, kind::keep, 2);
    }
}

// There is no depth other than the painting order, so the order is the design. Front: back hair,
// legs, torso, skirt, details, arms, ties, head, hair, hat. Back: legs, arms, torso, skirt,
// details, back hair, head, hair, ties, pack, hat. Moving a call changes what covers what.
void figure_front(canvas &c, const look &l, const pose_state &s, bool back_view) {
    const body b = body_of(l);
    const double bob = s.bob;
    if (!back_view) hair_back_layer(c, l, b, bob, 0);
    legs_front(c, l, b, s, bob);
    if (back_view) arms_front(c, l, b, s, bob, true);
    // One path serves both the fill and the clip for the pattern, so the two cannot drift apart.
    const QPainterPath torso = torso_front(l, b, bob);
    c.shape(torso, horizontal(-b.shoulder_w, b.shoulder_w, {lighter(l.top, 0.12), l.top, shade(l.top)}),
            kind::keep, 2.2);
    skirt_front(c, l, b, bob);
    clothes_details_front(c, l, b, bob, back_view, torso);
    if (!back_view) arms_front(c, l, b, s, bob, false);
    if (back_view) {
        hair_back_layer(c, l, b, bob, 1);
        head_front(c, l, b, bob, true);
        hair_front(c, l, b, bob, true);
        hair_ties(c, l, b, bob, 1);
        // The pack is worn outside everything else on the back, so it also covers long hair and
        // plaits.
        if (l.flags & BACKPACK) {
            const QRectF pack(-b.shoulder_w * 0.75, b.shoulder_y + bob + 12, b.shoulder_w * 1.5, 86);
            c.shape(rect_path(pack, 14),
                    vertical(pack.top(), pack.bottom(), {lighter(l.extra, 0.15), shade(l.extra)}), kind::keep,
                    2.2);
            c.shape(rect_path(QRectF(pack.left() + 8, pack.center().y() + 4, pack.width() - 16, 30), 8),
                    darker(l.extra, 0.1), kind::keep, 1.6);
        }
        if (l.flags & BAG)
            c.line(QPointF(-b.shoulder_w + 8, b.shoulder_y + bob - 2), QPointF(b.hip_w, b.hip_y + bob - 10),
                   QPen(darker(l.extra, 0.2), 4));
    } else {
        hair_ties(c, l, b, bob, 0);
        head_front(c, l, b, bob, false);
        hair_front(c, l, b, bob, false);
    }
    hats_front(c, l, b, bob, back_view);
}

// ---- side view, facing right -------------------------------------------------------------------

void leg_side(canvas &c, const look &l, const body &b, QPointF hip, double thigh_deg, double shin_deg,
              bool far) {
    // The length fits the body so that a nearly straight leg ends near y = -4, the foot height of
    // the front view. For an adult it is 158: from a hip at -162, two halves of 79 reach about -4.
    const double leg_len = -b.hip_y - 8;
    const QPointF knee = polar(hip, leg_len * 0.5, thigh_deg);
    const QPointF ankle = polar(knee, leg_len * 0.5, shin_deg);
    const bool bare = l.bottom_kind == bottom_style::shorts || l.bottom_kind == bottom_style::skirt;
    const QColor cloth = far ? shade(bare ? l.skin : l.bottom) : (bare ? l.skin : l.bottom);
    limb(c, {hip, knee, ankle}, b.leg_w - 2, cloth);
    if (l.bottom_kind == bottom_style::shorts)
        limb(c, {hip, polar(hip, leg_len * 0.4, thigh_deg)}, b.leg_w + 2, far ? shade(l.bottom) : l.bottom);
    // The boot starts 28 percent of the leg length below the knee, a little over half way down the
    // shin.
    if (l.flags & WELLIES)
        limb(c, {polar(knee, leg_len * 0.28, shin_deg), ankle}, b.leg_w + 2, far ? shade(l.shoes) : l.shoes);
    QPainterPath shoe;
    // The shoe lies flat unless the shin slopes back by more than 20 degrees, as it does at -34 in
    // the trailing leg and -22 in the raised one. Then the toe tips down by 25 degrees, which
    // moves it from (20, 3) to about (18, 11) from the ankle and lifts the heel.
    const double a = (shin_deg > 10 ? 0 : (shin_deg < -20 ? -25 : 0)) * M_PI / 180;
    const QPointF toe = ankle + QPointF(std::cos(a) * 20, -std::sin(a) * 20 + 3);
    shoe.moveTo(ankle + QPointF(-9, -5));
    shoe.quadTo(toe + QPointF(0, -10), toe + QPointF(4, 0));
    shoe.lineTo(ankle + QPointF(-9, 5));
    shoe.closeSubpath();
    c.shape(shoe, far ? shade(l.shoes) : l.shoes, kind::keep, 2);
}

// The swing is negated for polar, so a positive swing_deg carries the upper arm toward -x, behind
// the figure, and a negative one forward.
void arm_side(canvas &c, const look &l, const body &b, QPointF shoulder, double swing_deg, bool far) {
    const bool long_sleeve =
        l.top_kind != top_style::tshirt && l.top_kind != top_style::polo && l.top_kind != top_style::dress;
    const QPointF elbow = polar(shoulder, b.arm_len * 0.5, -swing_deg);
    const QPointF hand = polar(elbow, b.arm_len * 0.46, -swing_deg - 14 - std::max(0.0, -swing_deg) * 0.6);
    const QColor sleeve = far ? shade(l.top) : l.top;
    const QColor skin = far ? shade(l.skin) : l.skin;
    if (long_sleeve) {
        limb(c, {shoulder, elbow, hand}, b.arm_w, sleeve);
    } else {
        // The same bare arm and short sleeve as in arms_front, with nearly the same share of the
        // arm covered, so that the sleeve keeps its length when the figure turns.
        limb(c, {shoulder, elbow, hand}, b.arm_w - 2, skin);
        limb(c, {shoulder, polar(shoulder, b.arm_len * 0.26, -swing_deg)}, b.arm_w + 3, sleeve);
    }
    c.shape(ellipse_path(hand + QPointF(1, 3), b.arm_w * 0.5, b.arm_w * 0.55), skin, kind::keep, 1.6);
}

// Paints from the far side to the near side: far arm and leg, hanging hair, pack, near leg, torso
// and clothes, head, hair, hat, and the near arm last. The figure faces +x. It repeats several
// measures of the front painter, which have to be kept in step by hand.
void figure_side(canvas &c, const look &l, const pose_state &s) {
    const body b = body_of(l);
    const double bob = s.bob;
    const QPointF hip(0, b.hip_y + bob + 4);
    const QPointF shoulder(2, b.shoulder_y + bob + 10);
    // Leg angles (degrees from straight down, positive forward): strides and passing steps.
    double near_thigh = 0, near_shin = 0, far_thigh = 0, far_shin = 0;
    // In a wide step the thighs open 22 degrees either way. The leading shin comes down almost
    // straight at 6 degrees, and the trailing one folds back to -34, with the heel off the ground.
    if (s.stride != 0) {
        const bool near_leads = s.stride > 0;
        near_thigh = near_leads ? 22 : -22;
        near_shin = near_leads ? 6 : -34;
        far_thigh = -near_thigh;
        far_shin = near_leads ? -34 : 6;
    } else if (s.lift != 0) {
        // In a passing step the raised thigh goes 18 degrees forward and its shin 22 back, while
        // the other leg stands nearly upright.
        if (s.lift > 0)
            near_thigh = 18, near_shin = -22, far_thigh = -2, far_shin = -2;
        else
            far_thigh = 18, far_shin = -22, near_thigh = -2, near_shin = -2;
    } else {
        // At rest the legs are 6 degrees apart, so that an edge of the far leg stays visible
        // behind the near one.
        near_thigh = 3, far_thigh = -3, near_shin = 1, far_shin = -1;
    }
    // Zero when stride is zero, so passing and standing poses let the arms hang. The two arms
    // receive opposite signs and swing against each other.
    const double arm_swing = s.stride * 24;
    // Far side first.
    arm_side(c, l, b, shoulder + QPointF(-4, 0), arm_swing, true);
    leg_side(c, l, b, hip + QPointF(-3, 0), far_thigh, far_shin, true);
    // Long hair behind the shoulders.
    if (!l.scarf && !l.afro && l.hair_length >= 2) {
        // The same factors as in hair_back_layer. They must agree, or the hair would change length
        // between the front and side views.
        const double len =
            l.hair_length == 2 ? b.head_ry * 0.9 : (l.hair_length == 3 ? b.head_ry * 1.7 : b.head_ry * 2.9);
        QPainterPath p;
        p.moveTo(-b.head_rx - 4, b.head_cy + bob - b.head_ry * 0.4);
        p.lineTo(-b.head_rx - 6, b.head_cy + bob + len);
        p.quadTo(QPointF(-b.head_rx * 0.2, b.head_cy + bob + len + 6),
                 QPointF(b.head_rx * 0.1, b.head_cy + bob + len * 0.6));
        p.lineTo(b.head_rx * 0.1, b.head_cy + bob);
        p.closeSubpath();
        c.shape(p, vertical(b.head_cy, b.head_cy + len, {l.hair, darker(l.hair, 0.2)}), kind::keep, 2);
    }
    if (l.flags & BACKPACK) {
        // The pack is placed before the torso is painted, so the back overlaps it. For a boy with
        // shoulder_w 27 it spans about -38 to -8, and the back of the torso at about -16 covers
        // the last 8 px or so.
        const QRectF pack(-b.shoulder_w * 0.9 - 14, b.shoulder_y + bob + 8, 30, 84);
        c.shape(rect_path(pack, 10),
                vertical(pack.top(), pack.bottom(), {lighter(l.extra, 0.1), shade(l.extra)}), kind::keep,
                2.2);
    }
    leg_side(c, l, b, hip, near_thigh, near_shin, false);
    // Torso in profile.
    const double sy = b.shoulder_y + bob, hy = b.hip_y + bob;
    // Dress and coat take the hem and flare values of torso_front.
    double bottom = hy + 10, flare = 0;
    if (l.top_kind == top_style::dress) bottom = hy + (l.youth ? 58 : 80), flare = 16;
    if (l.top_kind == top_style::coat) bottom = hy + (l.youth ? 50 : 74), flare = 10;
    // In profile the body is 58 percent as deep as it is wide from the front. The clothes below
    // are placed from this half-depth, with the chest on the positive side.
    const double half = b.shoulder_w * 0.58;
    QPainterPath torso;
    torso.moveTo(-half, sy + 6);
    torso.quadTo(QPointF(-half, sy - 4), QPointF(-half + 10, sy - 4));
    torso.lineTo(half - 8, sy - 4);
    torso.quadTo(QPointF(half + (l.female ? 6 : 2), sy + 30), QPointF(half - 2, (sy + hy) / 2));
    torso.lineTo(half + flare * 0.7, bottom);
    torso.lineTo(-half - flare * 0.5, bottom);
    torso.lineTo(-half, (sy + hy) / 2);
    torso.closeSubpath();
    c.shape(torso, horizontal(-half, half, {shade(l.top), l.top, lighter(l.top, 0.1)}), kind::keep, 2.2);
    pattern_on(c, torso, l, l.top, false);
    if (l.bottom_kind == bottom_style::skirt && l.top_kind != top_style::dress) {
        // The skirt swings out more in front (14 px) than behind (10 px). As in the front view, a
        // dress is left out because the torso already includes it.
        QPainterPath sk = polygon_path({QPointF(-half, hy - 4), QPointF(half, hy - 4),
                                        QPointF(half + 14, hy + (l.youth ? 50 : 70)),
                                        QPointF(-half - 10, hy + (l.youth ? 50 : 70))});
        c.shape(sk, l.bottom, kind::keep, 2);
        pattern_on(c, sk, l, l.bottom, true);
    }
    // Seen from the side, the apron is a narrow strip along the front edge of the body, ending at
    // the same height as in the front view.
    if (l.flags & APRON)
        c.shape(polygon_path({QPointF(half - 6, sy + 24), QPointF(half + 4, sy + 24),
                              QPointF(half + 12, hy + 66), QPointF(half - 8, hy + 66)}),
                l.extra, kind::keep, 2);
    if (l.flags & BIB)
        c.shape(rect_path(QRectF(half - 14, sy + 30, 14, hy - sy - 20), 3), l.bottom, kind::keep, 1.6);
    if (l.flags & BAG) {
        c.line(QPointF(-6, sy - 2), QPointF(half - 4, hy - 12), QPen(darker(l.extra, 0.2), 4));
        c.shape(rect_path(QRectF(-8, hy - 24, 28, 30), 5), l.extra, kind::keep, 2);
    }
    // Head in profile.
    const QPointF h(4, b.head_cy + bob);
    // The head sits 4 px ahead of the body's centre line, and the neck slants back from it to the
    // shoulders.
    limb(c, {h + QPointF(-2, b.head_ry * 0.6), QPointF(0, sy + 4)}, b.head_rx * 0.6, darker(l.skin, 0.06));
    // The loose end of the scarf, behind the head and neck. It is painted before the face, which
    // covers its front part.
    if (l.scarf) {
        c.shape(
            rect_path(
                QRectF(h.x() - b.head_rx - 8, h.y() - b.head_ry * 0.2, b.head_rx * 1.8, b.head_ry * 1.8), 14),
            vertical(h.y(), h.y() + b.head_ry * 1.6, {l.extra, shade(l.extra)}), kind::keep, 2);
    }
    QPainterPath face;
    face.addEllipse(h, b.head_rx, b.head_ry);
    // The nose is united with the head, so that one outline and one gradient run round the profile
    // without a line between them.
    face = face.united(ellipse_path(h + QPointF(b.head_rx * 0.92, b.head_ry * 0.05), 4.5, 5)); // nose
    c.shape(
        face,
        radial(h + QPointF(6, -8), b.head_ry * 1.5, {lighter(l.skin, 0.12), l.skin, darker(l.skin, 0.12)}),
        kind::keep, 2);
    const double ey = h.y() + b.head_ry * (l.youth ? 0.1 : 0.0);
    const double ex = h.x() + b.head_rx * 0.52;
    c.fill(ellipse_path(QPointF(ex, ey), l.youth ? 3.8 : 3.2, l.youth ? 4.8 : 4), QColor(0x2a, 0x22, 0x22));
    c.fill(ellipse_path(QPointF(ex + 1, ey - 1.5), 1.2, 1.2), Qt::white);
    c.line(QPointF(ex - 5, ey - 9), QPointF(ex + 5, ey - 10),
           QPen(darker(l.hair, 0.2), 2.2, Qt::SolidLine, Qt::RoundCap));
    c.stroke(QPainterPath([&] {
                 QPainterPath p(QPointF(h.x() + b.head_rx * 0.45, ey + 17));
                 p.quadTo(QPointF(h.x() + b.head_rx * 0.7, ey + 19),
                          QPointF(h.x() + b.head_rx * 0.85, ey + 15));
                 return p;
             }()),
             QPen(QColor(0x8a, 0x3a, 0x34), 2, Qt::SolidLine, Qt::RoundCap));
    c.fill(ellipse_path(QPointF(ex - 3, ey + 10), 4, 2.6), alpha(QColor(0xe8, 0x7a, 0x7a), 0.35));
    // The ear is part of the bare head in profile and would show beneath the cloth's edge, so a
    // scarf leaves it out.
    if (!l.scarf)
        c.shape(ellipse_path(h + QPointF(-b.head_rx * 0.15, 2), 4.5, 7), darker(l.skin, 0.04), kind::keep,
                1.6);
    // One lens is seen from the side, with the arm of the glasses running back toward the ear.
    if (l.flags & GLASSES) {
        c.stroke(ellipse_path(QPointF(ex + 2, ey), 7, 6.5), QPen(QColor(0x2a, 0x2a, 0x2e), 2));
        c.line(QPointF(ex - 5, ey - 1), QPointF(h.x() - b.head_rx * 0.1, ey - 3),
               QPen(QColor(0x2a, 0x2a, 0x2e), 2));
    }
    if (l.flags & MOUSTACHE) c.fill(ellipse_path(QPointF(h.x() + b.head_rx * 0.72, ey + 13), 7, 3), l.hair);
    // The beard follows the jaw from below the ear to the front of the chin. It uses other
    // proportions than the front view because the jaw is seen from its side.
    if (l.flags & BEARD) {
        QPainterPath beard;
        beard.moveTo(h.x() - b.head_rx * 0.3, h.y() + 2);
        beard.quadTo(QPointF(h.x() - b.head_rx * 0.2, h.y() + b.head_ry + 8),
                     QPointF(h.x() + b.head_rx * 0.6, h.y() + b.head_ry + 6));
        beard.quadTo(QPointF(h.x() + b.head_rx * 1.0, h.y() + b.head_ry * 0.8),
                     QPointF(h.x() + b.head_rx * 0.95, h.y() + b.head_ry * 0.45));
        beard.quadTo(QPointF(h.x() + b.head_rx * 0.3, h.y() + b.head_ry * 0.6),
                     QPointF(h.x() - b.head_rx * 0.3, h.y() + 2));
        c.shape(beard, l.hair, kind::keep, 1.6);
    }
    // Hair in profile.
    if (l.scarf) {
        QPainterPath s;
        s.addEllipse(h + QPointF(-3, -3), b.head_rx + 7, b.head_ry + 6);
        // The opening is moved forward by 0.45 of the head's half-width, so it cuts through the
        // front edge and frees the face while the back stays covered.
        s = s.subtracted(ellipse_path(h + QPointF(b.head_rx * 0.45, 5), b.head_rx * 0.75, b.head_ry * 0.8));
        c.shape(s, vertical(h.y() - b.head_ry, h.y() + b.head_ry, {lighter(l.extra, 0.15), l.extra}),
                kind::keep, 2);
    } else if (l.hair_length == 0) {
        QPainterPath cap;
        cap.moveTo(h.x() - b.head_rx, h.y() + 4);
        cap.cubicTo(QPointF(h.x() - b.head_rx, h.y() - b.head_ry * 1.2),
                    QPointF(h.x() + b.head_rx, h.y() - b.head_ry * 1.2),
                    QPointF(h.x() + b.head_rx * 0.8, h.y() - b.head_ry * 0.5));
        cap.quadTo(QPointF(h.x(), h.y() - b.head_ry * 0.6), QPointF(h.x() - b.head_rx * 0.2, h.y() + 2));
        cap.closeSubpath();
        c.fill(cap, alpha(l.hair, 0.55));
    } else if (l.afro) {
        // In profile the whole afro is painted over the head in one piece, so the face has to be
        // cut out of it. From the front it is split into a mass behind the head and hair above the
        // forehead.
        c.shape(
            ellipse_path(h + QPointF(-8, -6), b.head_rx * 1.5, b.head_ry * 1.3)
                .subtracted(ellipse_path(h + QPointF(b.head_rx * 0.6, 6), b.head_rx * 0.7, b.head_ry * 0.75)),
            radial(h + QPointF(-8, -16), b.head_rx * 2, {lighter(l.hair, 0.2), l.hair, darker(l.hair, 0.2)}),
            kind::keep, 2);
    } else {
        const double rx = b.head_rx + 3, ry = b.head_ry + 3;
        QPainterPath top;
        // The outline climbs from the nape over the crown to the forehead, then returns along the
        // hairline to behind the ear. Hair of chin length or more starts lower at the nape, to
        // meet the hair hanging behind.
        top.moveTo(h.x() - rx, h.y() + ry * (l.hair_length >= 2 ? 0.6 : 0.35));
        top.cubicTo(QPointF(h.x() - rx - 2, h.y() - ry * 1.35), QPointF(h.x() + rx + 4, h.y() - ry * 1.3),
                    QPointF(h.x() + rx * (l.fringe ? 0.95 : 0.75), h.y() - ry * (l.fringe ? 0.2 : 0.45)));
        top.quadTo(QPointF(h.x() + rx * 0.1, h.y() - ry * 0.55), QPointF(h.x() - rx * 0.1, h.y() - ry * 0.1));
        top.quadTo(QPointF(h.x() - rx * 0.35, h.y() + ry * 0.2),
                   QPointF(h.x() - rx * 0.45, h.y() + ry * 0.5));
        top.closeSubpath();
        if (l.curly) {
            QPainterPath bumps;
            for (int i = 0; i < 8; ++i) {
                // The bumps run from 135 to 297 degrees in eight steps of position: from low at
                // the back of the head, up behind it and over the crown to a little past the top.
                // The face side stays free.
                const double a = M_PI * 0.75 + i * M_PI * 0.9 / 7;
                bumps.addEllipse(h + QPointF(std::cos(a) * rx * 0.92, std::sin(a) * ry * 0.88 - 2), 7, 7);
            }
            top = top.united(bumps);
        }
        if (l.spiky) {
            QPainterPath spikes;
            for (int i = 0; i < 5; ++i) {
                // Five spikes spaced 0.4 rx apart. With rx at 30 they stand at -24, -12, 0, 12 and
                // 24 from the head centre.
                const double x = h.x() - rx + 6 + i * (1.6 * rx) / 4;
                spikes.addPolygon(
                    QPolygonF({QPointF(x - 6, h.y() - ry * 0.8), QPointF(x + 4, h.y() - ry * 1.35),
                               QPointF(x + 7, h.y() - ry * 0.8)}));
            }
            top = top.united(spikes);
        }
        c.shape(top,
                radial(h + QPointF(-4, -ry * 0.8), ry * 1.6,
                       {lighter(l.hair, 0.22), l.hair, darker(l.hair, 0.18)}),
                kind::keep, 2);
        // Headband, clips and ties are inside this branch, so in profile a scarf, a shaved head or
        // an afro goes without them.
        if (l.flags & HEADBAND)
            c.line(QPointF(h.x() - rx * 0.2, h.y() - ry * 1.0), QPointF(h.x() + rx * 0.55, h.y() - ry * 0.62),
                   QPen(l.extra, 6, Qt::SolidLine, Qt::RoundCap));
        if (l.flags & CLIPS)
            c.shape(rect_path(QRectF(h.x() + rx * 0.2, h.y() - ry * 0.7, 10, 5), 2), l.extra, kind::keep,
                    1.2);
        // Painted after the hair, so the ties lie over it at the back of the head, on the negative
        // x side.
        switch (l.tie) {
        case tie_style::ponytail:
            limb(c,
                 {h + QPointF(-rx * 0.9, -ry * 0.3), h + QPointF(-rx * 1.4, ry * 0.6),
                  h + QPointF(-rx * 1.3, ry * 1.3)},
                 rx * 0.42, l.hair);
            break;
        case tie_style::bun:
            c.shape(ellipse_path(h + QPointF(-rx * 0.8, -ry * 0.6), rx * 0.45, ry * 0.38), l.hair, kind::keep,
                    2);
            break;
        case tie_style::high_bun:
            c.shape(ellipse_path(h + QPointF(-rx * 0.2, -ry * 1.15), rx * 0.5, ry * 0.4), l.hair, kind::keep,
                    2);
            break;
        // One strand is enough from the side, as the second of a pair would hang behind the head.
        case tie_style::plaits:
        case tie_style::pigtails:
        case tie_style::braid:
            limb(c, {h + QPointF(-rx * 0.6, ry * 0.3), h + QPointF(-rx * 0.7, ry * 1.9)}, rx * 0.34, l.hair);
            break;
        default:
            break;
        }
    }
    if (l.flags & CAP) {
        const double rx = b.head_rx + 4, ry = b.head_ry + 3;
        QPainterPath crown;
        crown.moveTo(h.x() - rx, h.y() - ry * 0.3);
        crown.cubicTo(QPointF(h.x() - rx, h.y() - ry * 1.4), QPointF(h.x() + rx, h.y() - ry * 1.4),
                      QPointF(h.x() + rx, h.y() - ry * 0.4));
        crown.closeSubpath();
        c.shape(crown, l.extra, kind::keep, 2);
        // The peak points forward, from 0.6 to 1.5 times rx ahead of the head centre; for a youth
        // that is from about 19 to 47 px.
        c.shape(rect_path(QRectF(h.x() + rx * 0.6, h.y() - ry * 0.5, rx * 0.9, 7), 3), darker(l.extra, 0.2),
                kind::keep, 1.8);
    }
    if (l.flags & FLAT_CAP) {
        const double rx = b.head_rx + 4, ry = b.head_ry + 3;
        QPainterPath cap;
        cap.moveTo(h.x() - rx, h.y() - ry * 0.35);
        // The front end lies at 1.3 rx while the back stops at 1.0, which gives the cap its
        // overhang above the forehead without a separate peak.
        cap.cubicTo(QPointF(h.x() - rx, h.y() - ry * 1.3), QPointF(h.x() + rx, h.y() - ry * 1.3),
                    QPointF(h.x() + rx * 1.3, h.y() - ry * 0.45));
        cap.closeSubpath();
        c.shape(cap, l.extra, kind::keep, 2);
    }
    // The near arm crosses the body and whatever is worn on it, so it must be painted last.
    arm_side(c, l, b, shoulder, -arm_swing, false);
}

// Moves the origin to the middle of the frame, 8 px above its lower edge, which is the ground that
// the measures in body count from. The 8 px leave room for shoes and outlines. Direction 0 is the
// front, 1 the back; from 2 up the figure is in profile facing right, and turning it left is the
// caller's task.
void paint_figure(canvas &c, const look &l, int direction, int pose) {
    const pose_state s = pose_of(pose);
    c.save();
    c.translate(QPointF(FRAME_W / 2.0, FRAME_H - 8));
    if (direction == 0) figure_front(c, l, s, false);
    if (direction == 1) figure_front(c, l, s, true);
    if (direction >= 2) figure_side(c, l, s);
    c.restore();
}

QImage frame_of(const look &l, int direction, int pose) {
    // Left is the right-facing figure flipped.
    const bool left = direction == 2;
    // No mask is asked for, so the frame yields a picture alone. Each frame gets a canvas of its
    // own, so a limb that reaches past the edge is cut there and cannot run into the neighbouring
    // frame of a sheet.
    canvas c(FRAME_W, FRAME_H, false);
    paint_figure(c, l, left ? 3 : direction, pose);
    QImage img = c.take_picture();
    // The flip is about the vertical axis of the frame. The figure stands on that axis, so it
    // keeps its place when it turns, but a bag or side tie changes sides with it.
    return left ? img.mirrored(true, false) : img;
}

// Turns a pose number into the last part of a region key. Youths have four steps and keep their
// numbers. Adults have just the wide steps 0 and 2, which become "0" and "1", so pose 2 is called
// "2" for a youth and "1" for an adult.
QString pose_name(int pose, bool youth) {
    if (pose < 0) return QStringLiteral("idle");
    if (youth) return QString::number(pose);
    return QString::number(pose == 0 ? 0 : 1);
}

} // namespace

// Paints a single frame without a sheet. Direction 2 comes out facing left here, whatever the
// catalog says about mirrored poses.
QImage avatar_frame(int avatar, int direction, int pose) {
    return frame_of(avatar_look(avatar), direction, pose);
}

QString avatar_file(int avatar) {
    // These three avatars have a suffix in their file names: 22 gives avatar-22-v3.png, while 5
    // gives avatar-05.png, padded to two digits.
    const bool v3 = avatar == 22 || avatar == 26 || avatar == 29;
    return QStringLiteral("avatar-%1%2.png")
        .arg(avatar, 2, 10, QLatin1Char('0'))
        .arg(v3 ? QStringLiteral("-v3") : QString());
}

// Lays the frames out with a row for each direction and a column for each pose. Every frame is
// also entered in regions as [x, y, width, height] under direction_pose. A key already present in
// regions is replaced, so use a separate object for each avatar.
QImage avatar_sheet(int avatar, QJsonObject &regions) {
    const look l = avatar_look(avatar);
    // A youth's sheet has five columns and an adult's three. The position in this list is the
    // column, and pose_name gives the key, so adult pose 2 is in column 2 under a key ending in
    // "_1".
    const QList<int> poses = l.youth ? QList<int>{-1, 0, 1, 2, 3} : QList<int>{-1, 0, 2};
    QImage sheet(FRAME_W * poses.size(), FRAME_H * 4, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before frames with transparent
    // parts are drawn onto it.
    sheet.fill(Qt::transparent);
    QPainter p(&sheet);
    for (int d = 0; d < 4; ++d) {
        for (int i = 0; i < poses.size(); ++i) {
            const QString key = QStringLiteral("%1_%2").arg(d).arg(pose_name(poses[i], l.youth));
            // A mirrored pose keeps the right-facing figure; the game flips it to face left.
            const bool keep_right = d == 2 && avatar_catalog::mirrored(avatar, key);
            // When the pose is kept unflipped, the row for left gets the frame of direction 3. The
            // region still goes under the key for direction 2, so whoever draws it must do the
            // flip.
            const QImage frame = frame_of(l, keep_right ? 3 : d, poses[i]);
            const QRect r(i * FRAME_W, d * FRAME_H, FRAME_W, FRAME_H);
            p.drawImage(r.topLeft(), frame);
            regions.insert(key, QJsonArray{r.x(), r.y(), r.width(), r.height()});
        }
    }
    p.end();
    return sheet;
}

// Paints the four old identities onto three sheets: two for walking, split by the parity of the
// identity, and one for standing. The regions of the three share one object.
legacy_sheets legacy() {
    legacy_sheets out;
    const int identities = 4;
    out.people = QImage(FRAME_W * 8, FRAME_H * 2, QImage::Format_ARGB32_Premultiplied);
    out.men = QImage(FRAME_W * 8, FRAME_H * 2, QImage::Format_ARGB32_Premultiplied);
    out.idle = QImage(FRAME_W * 4, FRAME_H * identities, QImage::Format_ARGB32_Premultiplied);
    for (QImage *img : {&out.people, &out.men, &out.idle})
        img->fill(Qt::transparent);
    QPainter people(&out.people), men(&out.men), idle(&out.idle);
    for (int id = 0; id < identities; ++id) {
        const look l = legacy_look(id);
        // Identity 0 goes to the first row of people, 1 to the first row of men, 2 and 3 to the
        // second rows. The regions hold no sheet name, and identities 0 and 1 get equal
        // rectangles, so a reader must choose the sheet by parity too.
        QPainter &walk = id % 2 ? men : people;
        const int row = id / 2;
        for (int d = 0; d < 4; ++d) {
            for (int f = 0; f < 2; ++f) {
                // Two steps for each direction lie side by side. Identity 3 in direction 2 with
                // step 1 is in column 5 of row 1 on the men sheet, under the key 3_2_1.
                const QRect r((d * 2 + f) * FRAME_W, row * FRAME_H, FRAME_W, FRAME_H);
                // Steps 0 and 1 are the two wide poses, 0 and 2; the passing poses are left out,
                // as on the adult avatar sheets.
                walk.drawImage(r.topLeft(), frame_of(l, d, f == 0 ? 0 : 2));
                out.regions.insert(QStringLiteral("%1_%2_%3").arg(id).arg(d).arg(f),
                                   QJsonArray{r.x(), r.y(), r.width(), r.height()});
            }
            // The standing sheet has the directions as columns and the identities as rows, so here
            // each identity has a row to itself.
            const QRect r(d * FRAME_W, id * FRAME_H, FRAME_W, FRAME_H);
            idle.drawImage(r.topLeft(), frame_of(l, d, -1));
            out.regions.insert(QStringLiteral("%1_%2_idle").arg(id).arg(d),
                               QJsonArray{r.x(), r.y(), r.width(), r.height()});
        }
    }
    return out;
}

} // namespace art
