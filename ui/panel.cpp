// Painting a flat box.
#include "ui/panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

// Draws a rounded box from one flat_style, which also sets the content margins, and accepts mouse
// presses and releases so they do not pass to the parent.
panel::panel(const flat_style &style, QWidget *parent) : QFrame(parent) {
    set_style_box(style);
}

void panel::set_style_box(const flat_style &style) {
    style_ = style;
    setContentsMargins(style.margin, style.margin, style.margin, style.margin);
    update();
}

void panel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a unit in on each side, so the 1-unit border is not cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, style_.radius, style_.radius);
    p.fillPath(path, style_.background);
    if (style_.has_border()) {
        p.setPen(QPen(style_.border, 1));
        p.drawPath(path);
    }
}

void panel::mousePressEvent(QMouseEvent *event) {
    event->accept();
}
void panel::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
}
