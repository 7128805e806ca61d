// Paired picture and mask painting, colour helpers and the generator's fonts.
#include "tools/art/canvas.h"

#include <QDir>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <algorithm>

namespace art {

// The picture is always made, the mask only on request, so mask work elsewhere is guarded by a
// test of mask_painter_. The mask starts at 0, which is kind::keep: nothing recorded yet.
canvas::canvas(int width, int height, bool with_mask, QColor background) : width_(width), height_(height) {
    picture_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    picture_.fill(background);
    picture_painter_ = std::make_unique<QPainter>(&picture_);
    picture_painter_->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                                     QPainter::TextAntialiasing);
    if (with_mask) {
        mask_ = QImage(width, height, QImage::Format_Grayscale8);
        mask_.fill(0);
        mask_painter_ = std::make_unique<QPainter>(&mask_);
        // Mask values are codes, not shades. A smoothed edge between water (4) and road (8) could
        // blend to 6 and read as wall.
        mask_painter_->setRenderHint(QPainter::Antialiasing, false);
        mask_painter_->setPen(Qt::NoPen);
        sync_mask_transform();
    }
}

canvas::~canvas() = default;

void canvas::sync_mask_transform() {
    if (!mask_painter_) return;
    // Mask pixel (x, y) answers for the town point (x, y) itself, not for the pixel's middle.
    QTransform t = picture_painter_->transform();
    // Multiplying on the right applies the half pixel after the picture's own transform, so it
    // stays half a pixel at any scale or rotation: under scale 2, point (10, 10) lands at (20.5,
    // 20.5), the middle of mask pixel (20, 20).
    t *= QTransform::fromTranslate(0.5, 0.5);
    mask_painter_->setTransform(t);
}

void canvas::fill(const QPainterPath &path, const QBrush &brush, kind k) {
    picture_painter_->fillPath(path, brush);
    mark(path, k);
}

void canvas::fill(const QRectF &rect, const QBrush &brush, kind k) {
    fill(rect_path(rect), brush, k);
}

void canvas::shape(const QPainterPath &path, const QBrush &brush, kind k, double outline, QColor line) {
    fill(path, brush, k);
    // The outline is recorded under the same kind, so the marked area reaches half the outline's
    // width beyond the path.
    if (outline > 0) stroke(path, QPen(line, outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin), k);
}

void canvas::stroke(const QPainterPath &path, const QPen &pen, kind k) {
    picture_painter_->strokePath(path, pen);
    if (k == kind::keep || !mask_painter_) return;
    // The mask painter has no pen, so the line is turned into the area it covers, with the pen's
    // width, caps and joins, and filled like any other shape.
    QPainterPathStroker stroker(pen);
    mark(stroker.createStroke(path), k);
}

void canvas::line(QPointF a, QPointF b, const QPen &pen, kind k) {
    QPainterPath path(a);
    path.lineTo(b);
    stroke(path, pen, k);
}

// Text leaves the mask alone. Its visible rectangle is kept in readables_ in picture pixels,
// flagged true, while readable() adds its boxes with false.
void canvas::text(const QRectF &box, const QString &text, const QFont &font, QColor colour, int flags) {
    picture_painter_->setFont(font);
    picture_painter_->setPen(colour);
    QRectF painted;
    picture_painter_->drawText(box, flags, text, &painted);
    // What shows of it: a clipped text counts only where the clip lets it through.
    QRectF shown = picture_painter_->transform().mapRect(painted);
    // clipPath() comes back in local coordinates and has to be mapped like the text. Only its
    // bounding box is used, so under a round clip the result may be larger than what shows.
    if (picture_painter_->hasClipping())
        shown &= picture_painter_->transform().map(picture_painter_->clipPath()).boundingRect();
    if (!shown.isEmpty()) readables_.append({shown, true});
}

void canvas::readable(const QRectF &box) {
    readables_.append({picture_painter_->transform().mapRect(box), false});
}

// The kind's number becomes the grey level, so object 3 is written as 103. Later marks overwrite
// earlier ones, leaving the topmost kind in each pixel.
void canvas::mark(const QPainterPath &path, kind k) {
    if (k == kind::keep || !mask_painter_) return;
    const int v = static_cast<int>(k);
    mask_painter_->fillPath(path, QColor(v, v, v));
}

// Clips only ever narrow; to widen again, wrap the clip in save() and restore().
void canvas::clip(const QPainterPath &path) {
    picture_painter_->setClipPath(path, Qt::IntersectClip);
    if (mask_painter_) mask_painter_->setClipPath(path, Qt::IntersectClip);
}

void canvas::clip(const QRectF &rect) {
    clip(rect_path(rect));
}

void canvas::save() {
    picture_painter_->save();
    if (mask_painter_) mask_painter_->save();
}

// The mask's saved transform already includes the half pixel, so no new sync is needed. Both
// stacks must move together or mask and picture drift apart.
void canvas::restore() {
    picture_painter_->restore();
    if (mask_painter_) mask_painter_->restore();
}

void canvas::translate(QPointF d) {
    picture_painter_->translate(d);
    sync_mask_transform();
}

void canvas::scale(double sx, double sy) {
    picture_painter_->scale(sx, sy);
    sync_mask_transform();
}

void canvas::rotate(double degrees) {
    picture_painter_->rotate(degrees);
    sync_mask_transform();
}

// Ends painting on the picture, so call it after all drawing and transforms are done.
QImage canvas::take_picture() {
    picture_painter_->end();
    return picture_;
}

// Without a mask this returns a null image.
QImage canvas::take_mask() {
    if (mask_painter_) mask_painter_->end();
    return mask_;
}

// Linear in each channel, alpha included: t = 0 gives a, t = 1 gives b. t is not clamped here.
QColor mix(QColor a, QColor b, double t) {
    auto m = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(m(a.redF(), b.redF()), m(a.greenF(), b.greenF()), m(a.blueF(), b.blueF()),
                            m(a.alphaF(), b.alphaF()));
}

QColor lighter(QColor c, double amount) {
    // White takes on the colour's own alpha, so mixing changes the shade but not the transparency.
    QColor white = Qt::white;
    white.setAlphaF(c.alphaF());
    return mix(c, white, amount);
}

QColor darker(QColor c, double amount) {
    // The dark end is a warm near-black, so an amount of 1 gives (28, 20, 24) rather than pure
    // black.
    QColor black(0x1c, 0x14, 0x18);
    black.setAlphaF(c.alphaF());
    return mix(c, black, amount);
}

QColor alpha(QColor c, double a) {
    c.setAlphaF(std::clamp(a, 0.0, 1.0));
    return c;
}

namespace {
// Spreads the colours evenly from 0 to 1: three land at 0, 0.5 and 1. A single colour is placed at
// 0, which avoids dividing by zero.
template <typename G> void add_stops(G &g, std::initializer_list<QColor> colours) {
    const int n = static_cast<int>(colours.size());
    int i = 0;
    for (const QColor &c : colours)
        g.setColorAt(n == 1 ? 0 : double(i++) / (n - 1), c);
}
} // namespace

QBrush vertical(double y0, double y1, std::initializer_list<QColor> colours) {
    QLinearGradient g(0, y0, 0, y1);
    add_stops(g, colours);
    return g;
}

QBrush horizontal(double x0, double x1, std::initializer_list<QColor> colours) {
    QLinearGradient g(x0, 0, x1, 0);
    add_stops(g, colours);
    return g;
}

QBrush radial(QPointF centre, double radius, std::initializer_list<QColor> colours) {
    QRadialGradient g(centre, radius);
    add_stops(g, colours);
    return g;
}

QPainterPath rect_path(const QRectF &r, double radius) {
    QPainterPath p;
    if (radius > 0)
        p.addRoundedRect(r, radius, radius);
    else
        p.addRect(r);
    return p;
}

QPainterPath ellipse_path(QPointF centre, double rx, double ry) {
    QPainterPath p;
    p.addEllipse(centre, rx, ry);
    return p;
}

QPainterPath polygon_path(std::initializer_list<QPointF> points) {
    QPainterPath p;
    bool first = true;
    for (QPointF q : points) {
        if (first)
            p.moveTo(q);
        else
            p.lineTo(q);
        first = false;
    }
    p.closeSubpath();
    return p;
}

// The sequence depends only on the starting state, which must not be 0: shifts and xors would keep
// it 0 forever.
double dice::next() {
    // xorshift32: small, fast and the same everywhere.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // Dropping the low 8 bits leaves 24, so the result runs from 0 up to but not including 1;
    // state 0x80000000 gives 0.5.
    return (state_ >> 8) / double(1u << 24);
}

namespace {
// Family names filled in by load_fonts(), which must run before sans() or serif() for these to
// name the loaded fonts.
QString g_sans, g_sans_bold, g_serif_bold, g_serif;
} // namespace

bool load_fonts(const QString &folder) {
    auto load = [&](const char *file) {
        const int id = QFontDatabase::addApplicationFont(QDir(folder).filePath(QLatin1String(file)));
        // A file that cannot be loaded yields an empty name, which the caller tests for.
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    };
    g_sans = load("DejaVuSans.ttf");
    g_sans_bold = load("DejaVuSans-Bold.ttf");
    g_serif = load("DejaVuSerif.ttf");
    g_serif_bold = load("DejaVuSerif-Bold.ttf");
    return !g_sans.isEmpty() && !g_sans_bold.isEmpty() && !g_serif_bold.isEmpty();
}

namespace {
QFont font_of(const QString &family, double pixel_size, bool bold) {
    QFont f(family);
    // Sizes are cut to whole pixels and kept at 1 or more, since Qt rejects a pixel size of 0:
    // 12.9 becomes 12, 0.4 becomes 1.
    f.setPixelSize(std::max(1, int(pixel_size)));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}
} // namespace

// Bold chooses the bold file's family and also sets the weight, because both files may register
// under one family name.
QFont sans(double pixel_size, bool bold) {
    return font_of(bold ? g_sans_bold : g_sans, pixel_size, bold);
}

QFont serif(double pixel_size, bool bold) {
    return font_of(bold ? g_serif_bold : g_serif, pixel_size, bold);
}

} // namespace art
