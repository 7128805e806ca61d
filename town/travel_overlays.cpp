// Painting and input of the travel overlays.
#include "town/travel_overlays.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {

// The overlays are shown at any size; their drawing is on the 1600 by 900 canvas.
void to_canvas(QPainter &painter, const QWidget &widget) {
    painter.scale(widget.width() / 1600.0, widget.height() / 900.0);
}

} // namespace

journey_overlay::journey_overlay(int destination, const QString &language, const QFont &font, QWidget *parent)
    : screen_cover(parent), journey(destination, language) {
    journey.set_font(font);
    journey.load_in_background();
}

void journey_overlay::tick(double dt) {
    if (!shown_) {
        held_for_ += dt;
        if (held_for_ < MOST_HELD && !(painted_ && journey.pictures_ready(device_))) {
            update();
            return;
        }
        shown_ = true;
        // From now on every pixel is the ride's: what lies under it need not be drawn.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Arrived, the last view stands still while the arrival is made under it: nothing to draw again.
    if (journey.finished()) return;
    journey.tick(dt);
    update();
}

void journey_overlay::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    to_canvas(painter, *this);
    device_ = painter.deviceTransform();
    painted_ = true;
    if (!shown_) {
        journey.pictures_ready(device_); // starts making them for this size
        return;
    }
    journey.paint(painter);
}

gate_overlay::gate_overlay(const QString &caption, const QFont &font, QWidget *parent)
    : screen_cover(parent), caption_(caption), font_(font) {
    font_.setPixelSize(28);
}

void gate_overlay::set_opacity(double value) {
    if (value == opacity_) return;
    opacity_ = value;
    // Wholly covered, nothing beneath shows: the town and the interface are left undrawn.
    setAttribute(Qt::WA_OpaquePaintEvent, opacity_ >= 1);
    update();
}

void gate_overlay::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    to_canvas(painter, *this);
    painter.setOpacity(opacity_);
    painter.fillRect(QRectF(0, 0, 1600, 900), QColor(0x17, 0x27, 0x1d));
    painter.setFont(font_);
    painter.setPen(QColor(0xf4, 0xee, 0xdf));
    painter.drawText(QPointF(510, 430), caption_);
}

void screen_cover::mousePressEvent(QMouseEvent *event) {
    event->accept();
}
void screen_cover::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
}
void screen_cover::mouseDoubleClickEvent(QMouseEvent *event) {
    event->accept();
}
void screen_cover::wheelEvent(QWheelEvent *event) {
    event->accept();
}
