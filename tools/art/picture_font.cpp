// The picture font: each emoji the game shows drawn from a few shapes, written as TrueType by hand
// (no font tool is needed on the build machine). Curves are flattened into short straight segments,
// which every renderer draws alike at interface sizes.
#include "tools/art/picture_font.h"

#include <QPainterPathStroker>
#include <QPolygonF>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <map>

namespace art {

namespace {

// Fits a picture drawn on any grid into the glyph's box: as large as fits, centred, standing on
// a line a little below the baseline as emoji do.
QPainterPath fit(const QPainterPath &picture, const QRectF &box) {
    const QRectF b = picture.boundingRect();
    const double scale = std::min(box.width() / b.width(), box.height() / b.height());
    QTransform t;
    t.translate(box.center().x() - b.center().x() * scale, box.bottom() - b.bottom() * scale);
    t.scale(scale, scale);
    return t.map(picture);
}

// Emoji take about an em and a tenth; they stand a little below the baseline.
const int GLYPH_ADVANCE = 1100;

QPainterPath turtle() {
    // Side view, facing right, on a grid of about 1000 by 600.
    QPainterPath dome;
    dome.addEllipse(QRectF(170, 0, 700, 640));
    QPainterPath upper;
    upper.addRect(QRectF(100, -10, 900, 330));
    dome = dome.intersected(upper);
    QPainterPath body = dome;
    body.addRoundedRect(QRectF(140, 300, 760, 70), 35, 35);  // the shell's rim
    body.addRoundedRect(QRectF(240, 330, 120, 230), 45, 45); // back leg
    body.addRoundedRect(QRectF(660, 330, 120, 230), 45, 45); // front leg
    body.addRoundedRect(QRectF(820, 220, 130, 120), 50, 50); // neck
    body.addEllipse(QPointF(945, 215), 115, 105);            // head
    QPainterPath tail;
    tail.moveTo(150, 310);
    tail.lineTo(40, 370);
    tail.lineTo(160, 360);
    tail.closeSubpath();
    body.addPath(tail);
    body.setFillRule(Qt::WindingFill);
    body = body.simplified();

    // The shell's plates and the eye are cut out, so the picture reads in one colour.
    QPainterPath plates;
    const QPolygonF hex{QPointF(440, 260), QPointF(600, 260), QPointF(660, 160), QPointF(600, 60),
                        QPointF(440, 60),  QPointF(380, 160), QPointF(440, 260)};
    plates.addPolygon(hex);
    for (const auto &[from, to] :
         {std::pair{QPointF(380, 160), QPointF(180, 200)}, std::pair{QPointF(660, 160), QPointF(860, 200)},
          std::pair{QPointF(440, 60), QPointF(380, -20)}, std::pair{QPointF(600, 60), QPointF(660, -20)},
          std::pair{QPointF(440, 260), QPointF(400, 310)}, std::pair{QPointF(600, 260), QPointF(640, 310)}}) {
        plates.moveTo(from);
        plates.lineTo(to);
    }
    QPainterPathStroker stroker;
    stroker.setWidth(30);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    QPainterPath cuts = stroker.createStroke(plates).intersected(dome);
    cuts.addEllipse(QPointF(985, 190), 24, 24); // the eye
    return body.subtracted(cuts);
}

QPainterPath disc() {
    QPainterPath p;
    p.addEllipse(QPointF(500, 500), 500, 500);
    return p;
}

// --- TrueType writing ---

class writer {
  public:
    QByteArray data;
    void u8(quint8 v) { data.append(char(v)); }
    void u16(quint16 v) {
        u8(quint8(v >> 8));
        u8(quint8(v));
    }
    void i16(qint16 v) { u16(quint16(v)); }
    void u32(quint32 v) {
        u16(quint16(v >> 16));
        u16(quint16(v));
    }
    void i64(qint64 v) {
        u32(quint32(quint64(v) >> 32));
        u32(quint32(v));
    }
    void tag(const char *t) { data.append(t, 4); }
    void pad4() {
        while (data.size() % 4)
            u8(0);
    }
};

quint32 checksum(const QByteArray &table) {
    QByteArray padded = table;
    while (padded.size() % 4)
        padded.append('\0');
    quint32 sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += qFromBigEndian<quint32>(padded.constData() + i);
    return sum;
}

struct contour {
    std::vector<QPoint> points; // font units, y up
};

struct outline {
    std::vector<contour> contours;
    QRect bounds;
};

double signed_area(const std::vector<QPoint> &pts) {
    double a = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const QPoint &p = pts[i], &q = pts[(i + 1) % pts.size()];
        a += double(p.x()) * q.y() - double(q.x()) * p.y();
    }
    return a / 2;
}

// TrueType fills by the nonzero rule with outer contours clockwise: each contour is turned by how
// deeply it is nested in the others, so holes stay holes whatever order the shapes came in.
outline outline_of(const QPainterPath &path) {
    outline out;
    const QPainterPath simple = path.simplified();
    const QList<QPolygonF> polygons = simple.toSubpathPolygons();
    std::vector<QPolygonF> kept;
    for (const QPolygonF &poly : polygons) {
        contour c;
        for (const QPointF &p : poly) {
            const QPoint q(int(std::lround(p.x())), int(std::lround(-p.y())));
            if (!c.points.empty() && c.points.back() == q) continue;
            c.points.push_back(q);
        }
        while (c.points.size() > 1 && c.points.front() == c.points.back())
            c.points.pop_back();
        if (c.points.size() < 3 || std::abs(signed_area(c.points)) < 1) continue;
        out.contours.push_back(std::move(c));
        kept.push_back(poly);
    }
    for (size_t i = 0; i < out.contours.size(); ++i) {
        int depth = 0;
        const QPointF probe = kept[i].first();
        for (size_t j = 0; j < kept.size(); ++j)
            if (j != i && kept[j].containsPoint(probe, Qt::OddEvenFill)) ++depth;
        auto &pts = out.contours[i].points;
        const bool clockwise = signed_area(pts) < 0;
        if (clockwise != (depth % 2 == 0)) std::reverse(pts.begin(), pts.end());
        for (const QPoint &p : pts)
            out.bounds =
                out.bounds.isNull() ? QRect(p, QSize(1, 1)) : out.bounds.united(QRect(p, QSize(1, 1)));
    }
    return out;
}

QByteArray glyph_data(const outline &o) {
    writer w;
    if (o.contours.empty()) return {};
    w.i16(qint16(o.contours.size()));
    w.i16(qint16(o.bounds.left()));
    w.i16(qint16(o.bounds.top()));
    w.i16(qint16(o.bounds.right()));
    w.i16(qint16(o.bounds.bottom()));
    int end = -1;
    for (const contour &c : o.contours) {
        end += int(c.points.size());
        w.u16(quint16(end));
    }
    w.u16(0); // no instructions
    for (const contour &c : o.contours)
        for (size_t i = 0; i < c.points.size(); ++i)
            w.u8(0x01); // on the curve, coordinates as 16-bit deltas
    QPoint last(0, 0);
    for (const contour &c : o.contours)
        for (const QPoint &p : c.points) {
            w.i16(qint16(p.x() - last.x()));
            last.setX(p.x());
        }
    last = QPoint(0, 0);
    for (const contour &c : o.contours)
        for (const QPoint &p : c.points) {
            w.i16(qint16(p.y() - last.y()));
            last.setY(p.y());
        }
    w.pad4();
    return w.data;
}

QByteArray name_table(const QString &family) {
    const std::vector<std::pair<int, QString>> names{
        {1, family}, {2, QStringLiteral("Regular")},       {3, family + QStringLiteral(" Regular")},
        {4, family}, {5, QStringLiteral("Version 1.000")}, {6, QString(family).remove(QLatin1Char(' '))}};
    writer w, strings;
    w.u16(0);
    w.u16(quint16(names.size()));
    w.u16(quint16(6 + 12 * names.size()));
    for (const auto &[id, text] : names) {
        const qsizetype offset = strings.data.size();
        for (QChar ch : text)
            strings.u16(ch.unicode());
        w.u16(3);
        w.u16(1);
        w.u16(0x0409);
        w.u16(quint16(id));
        w.u16(quint16(strings.data.size() - offset));
        w.u16(quint16(offset));
    }
    w.data.append(strings.data);
    return w.data;
}

QByteArray cmap_table(const std::map<char32_t, int> &glyph_of) {
    // Format 4 for the basic plane (required by some readers), format 12 for everything.
    writer f4;
    std::vector<std::pair<char32_t, int>> bmp;
    for (const auto &[code, glyph] : glyph_of)
        if (code < 0xFFFF) bmp.emplace_back(code, glyph);
    const int segments = int(bmp.size()) + 1;
    int search = 1, selector = 0;
    while (search * 2 <= segments) {
        search *= 2;
        ++selector;
    }
    f4.u16(4);
    f4.u16(quint16(16 + 8 * segments));
    f4.u16(0);
    f4.u16(quint16(segments * 2));
    f4.u16(quint16(search * 2));
    f4.u16(quint16(selector));
    f4.u16(quint16(segments * 2 - search * 2));
    for (const auto &[code, glyph] : bmp)
        f4.u16(quint16(code));
    f4.u16(0xFFFF);
    f4.u16(0);
    for (const auto &[code, glyph] : bmp)
        f4.u16(quint16(code));
    f4.u16(0xFFFF);
    for (const auto &[code, glyph] : bmp)
        f4.u16(quint16(glyph - int(code)));
    f4.u16(1);
    for (int i = 0; i < segments; ++i)
        f4.u16(0);

    writer f12;
    f12.u16(12);
    f12.u16(0);
    f12.u32(quint32(16 + 12 * glyph_of.size()));
    f12.u32(0);
    f12.u32(quint32(glyph_of.size()));
    for (const auto &[code, glyph] : glyph_of) {
        f12.u32(code);
        f12.u32(code);
        f12.u32(quint32(glyph));
    }

    writer w;
    w.u16(0);
    w.u16(2);
    w.u16(3);
    w.u16(1);
    w.u32(4 + 8 * 2);
    w.u16(3);
    w.u16(10);
    w.u32(quint32(4 + 8 * 2 + f4.data.size()));
    w.data.append(f4.data);
    w.data.append(f12.data);
    return w.data;
}

} // namespace

std::vector<font_glyph> picture_glyphs() {
    return {
        // The turtle is long and low: wider than the others, so that it is not drawn smaller.
        {U'\U0001F422', fit(turtle(), QRectF(40, -860, 1180, 900)), 1260}, // turtle: the slow replay
        {U'\U0001F7E2', fit(disc(), QRectF(150, -760, 800, 800)),
         GLYPH_ADVANCE}, // large green circle: online
    };
}

QByteArray truetype_font(const QString &family, const std::vector<font_glyph> &glyphs) {
    // Glyph 0 is the missing-glyph picture (empty), glyph 1 the space; then the pictures.
    std::vector<outline> outlines(2);
    std::vector<int> advances{PICTURE_FONT_EM / 2, PICTURE_FONT_EM / 3};
    std::map<char32_t, int> glyph_of{{U' ', 1}};
    for (const font_glyph &g : glyphs) {
        glyph_of[g.code] = int(outlines.size());
        outlines.push_back(outline_of(g.path));
        advances.push_back(g.advance);
    }
    const int count = int(outlines.size());

    QRect all;
    int max_points = 0, max_contours = 0, min_right = PICTURE_FONT_EM;
    writer glyf, loca, hmtx;
    for (int i = 0; i < count; ++i) {
        loca.u32(quint32(glyf.data.size()));
        glyf.data.append(glyph_data(outlines[i]));
        const outline &o = outlines[i];
        if (!o.contours.empty()) all = all.isNull() ? o.bounds : all.united(o.bounds);
        int points = 0;
        for (const contour &c : o.contours)
            points += int(c.points.size());
        max_points = std::max(max_points, points);
        max_contours = std::max(max_contours, int(o.contours.size()));
        if (!o.contours.empty()) min_right = std::min(min_right, advances[i] - o.bounds.right());
        hmtx.u16(quint16(advances[i]));
        hmtx.i16(qint16(o.contours.empty() ? 0 : o.bounds.left()));
    }
    loca.u32(quint32(glyf.data.size()));
    const int max_advance = *std::max_element(advances.begin(), advances.end());

    writer head;
    head.u32(0x00010000);
    head.u32(0x00010000);
    head.u32(0); // the whole font's checksum adjustment, filled in last
    head.u32(0x5F0F3CF5);
    head.u16(0x000B);
    head.u16(PICTURE_FONT_EM);
    head.i64(0);
    head.i64(0);
    head.i16(qint16(all.left()));
    head.i16(qint16(all.top()));
    head.i16(qint16(all.right()));
    head.i16(qint16(all.bottom()));
    head.u16(0);
    head.u16(8);
    head.i16(2);
    head.i16(1); // long offsets in loca
    head.i16(0);

    const int ascent = 900, descent = 200;
    writer hhea;
    hhea.u32(0x00010000);
    hhea.i16(ascent);
    hhea.i16(-descent);
    hhea.i16(0);
    hhea.u16(quint16(max_advance));
    hhea.i16(qint16(all.left()));
    hhea.i16(qint16(min_right));
    hhea.i16(qint16(all.right()));
    hhea.i16(1);
    hhea.i16(0);
    hhea.i16(0);
    for (int i = 0; i < 4; ++i)
        hhea.i16(0);
    hhea.i16(0);
    hhea.u16(quint16(count));

    writer maxp;
    maxp.u32(0x00010000);
    maxp.u16(quint16(count));
    maxp.u16(quint16(max_points));
    maxp.u16(quint16(max_contours));
    maxp.u16(0);
    maxp.u16(0);
    maxp.u16(2);
    for (int i = 0; i < 9; ++i)
        maxp.u16(0);

    const char32_t first = glyph_of.begin()->first, last = glyph_of.rbegin()->first;
    writer os2;
    os2.u16(4);
    os2.i16(qint16(max_advance));
    os2.u16(400);
    os2.u16(5);
    os2.u16(0); // may be embedded and edited
    for (qint16 v : {650, 700, 0, 140, 650, 700, 0, 480, 50, 250})
        os2.i16(v);
    os2.i16(0);
    for (int i = 0; i < 10; ++i)
        os2.u8(0);
    os2.u32(0);
    os2.u32(last > 0xFFFF ? 1u << (57 - 32) : 0); // characters beyond the basic plane
    os2.u32(0);
    os2.u32(0);
    os2.tag("KLVN");
    os2.u16(0x0040);
    os2.u16(quint16(std::min<char32_t>(first, 0xFFFF)));
    os2.u16(quint16(std::min<char32_t>(last, 0xFFFF)));
    os2.i16(800);
    os2.i16(-200);
    os2.i16(0);
    os2.u16(ascent);
    os2.u16(descent);
    os2.u32(1); // Latin 1, so readers that sort fonts by code page keep it
    os2.u32(0);
    os2.i16(500);
    os2.i16(700);
    os2.u16(0);
    os2.u16(0x20);
    os2.u16(0);

    writer post;
    post.u32(0x00030000);
    post.u32(0);
    post.i16(-100);
    post.i16(50);
    for (int i = 0; i < 5; ++i)
        post.u32(0);

    // Sorted by tag, as the table directory must be.
    const std::vector<std::pair<const char *, QByteArray>> tables{
        {"OS/2", os2.data},           {"cmap", cmap_table(glyph_of)},
        {"glyf", glyf.data},          {"head", head.data},
        {"hhea", hhea.data},          {"hmtx", hmtx.data},
        {"loca", loca.data},          {"maxp", maxp.data},
        {"name", name_table(family)}, {"post", post.data}};
    const int n = int(tables.size());
    int search = 1, selector = 0;
    while (search * 2 <= n) {
        search *= 2;
        ++selector;
    }
    writer font;
    font.u32(0x00010000);
    font.u16(quint16(n));
    font.u16(quint16(search * 16));
    font.u16(quint16(selector));
    font.u16(quint16(n * 16 - search * 16));
    quint32 offset = quint32(12 + 16 * n);
    qsizetype head_at = 0;
    for (const auto &[name, table] : tables) {
        font.tag(name);
        font.u32(checksum(table));
        font.u32(offset);
        font.u32(quint32(table.size()));
        if (QByteArray(name) == "head") head_at = offset;
        offset += quint32((table.size() + 3) / 4 * 4);
    }
    for (const auto &[name, table] : tables) {
        font.data.append(table);
        font.pad4();
    }
    qToBigEndian<quint32>(0xB1B0AFBA - checksum(font.data), font.data.data() + head_at + 8);
    return font.data;
}

} // namespace art
