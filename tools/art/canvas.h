// A picture and its mask painted together: every shape names what it stands for (ground, building,
// water...) and the mask records that, with the same geometry and overlap order as the picture.
#pragma once

#include "tools/art/art_kinds.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace art {

class canvas {
  public:
    canvas(int width, int height, bool with_mask, QColor background = Qt::transparent);
    ~canvas();
    canvas(const canvas &) = delete;
    canvas &operator=(const canvas &) = delete;

    QPainter &painter() { return *picture_painter_; }

    void fill(const QPainterPath &path, const QBrush &brush, kind k = kind::keep);
    void fill(const QRectF &rect, const QBrush &brush, kind k = kind::keep);
    // Fill and draw a dark outline; the outline belongs to the same thing.
    void shape(const QPainterPath &path, const QBrush &brush, kind k, double outline = 2.5,
               QColor line = QColor(0x3b, 0x2c, 0x24));
    void stroke(const QPainterPath &path, const QPen &pen, kind k = kind::keep);
    void line(QPointF a, QPointF b, const QPen &pen, kind k = kind::keep);
    void text(const QRectF &box, const QString &text, const QFont &font, QColor colour,
              int flags = Qt::AlignCenter);
    // Mask only: declare what an area stands for without painting it.
    void mark(const QPainterPath &path, kind k);
    // A sign, board or stop panel a learner reads: listed with the painted texts, so that the
    // pictures can be checked against the frame's buttons and labels.
    void readable(const QRectF &box);
    // Where every text, sign and board lies, in picture pixels, in painting order.
    struct readable_box {
        QRectF rect;
        bool text; // lettering, else the sign or board it may stand on
    };
    const QList<readable_box> &readables() const { return readables_; }

    // Clip both the picture and the mask.
    void clip(const QPainterPath &path);
    void clip(const QRectF &rect);
    void save();
    void restore();
    void translate(QPointF d);
    void scale(double sx, double sy);
    void rotate(double degrees);

    QImage take_picture();
    QImage take_mask();
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    void sync_mask_transform();

    int width_, height_;
    QImage picture_, mask_;
    QList<readable_box> readables_;
    std::unique_ptr<QPainter> picture_painter_, mask_painter_;
};

// Small helpers for the painted look.
QColor mix(QColor a, QColor b, double t);
QColor lighter(QColor c, double amount); // 0..1 toward white
QColor darker(QColor c, double amount);  // 0..1 toward black
QColor alpha(QColor c, double a);
QBrush vertical(double y0, double y1, std::initializer_list<QColor> colours);
QBrush horizontal(double x0, double x1, std::initializer_list<QColor> colours);
QBrush radial(QPointF centre, double radius, std::initializer_list<QColor> colours);
QPainterPath rect_path(const QRectF &r, double radius = 0);
QPainterPath ellipse_path(QPointF centre, double rx, double ry);
QPainterPath polygon_path(std::initializer_list<QPointF> points);

// Deterministic pseudo-random numbers, the same on every run.
class dice {
  public:
    explicit dice(std::uint32_t seed) : state_(seed * 2654435761u + 0x9e3779b9u) {}
    double next(); // 0..1
    double range(double lo, double hi) { return lo + (hi - lo) * next(); }
    int pick(int n) { return static_cast<int>(next() * n) % n; }

  private:
    std::uint32_t state_;
};

// Fonts the generator loaded from the font files it was given.
QFont sans(double pixel_size, bool bold = false);
QFont serif(double pixel_size, bool bold = true);
bool load_fonts(const QString &folder);

} // namespace art
