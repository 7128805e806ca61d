// Host widget of the town.
#include "town/town_widget.h"

#include "town/town_painter.h"
#include "town/town_v2.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

town_widget::town_widget(town_v2 &town, town_painter &painter, QWidget *parent)
    : QWidget(parent), town_(town), painter_(painter) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(town_map::SIZE.toSize());
    connect(&town_, &town_v2::changed, this, qOverload<>(&QWidget::update));
}

QPointF town_widget::to_town(QPointF p) const {
    if (width() <= 0 || height() <= 0) return p;
    return {p.x() * town_map::SIZE.width() / width(), p.y() * town_map::SIZE.height() / height()};
}

void town_widget::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.scale(width() / town_map::SIZE.width(), height() / town_map::SIZE.height());
    painter_.paint(painter, town_);
}

void town_widget::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A press the town does not consume (plain ground) still travels on to the parents.
    event->setAccepted(town_.mouse_press(to_town(event->position())));
}

void town_widget::mouseReleaseEvent(QMouseEvent *event) {
    event->ignore();
}

void town_widget::mouseMoveEvent(QMouseEvent *event) {
    town_.pointer_moved(to_town(event->position()));
    event->ignore();
}

void town_widget::leaveEvent(QEvent *) {
    town_.pointer_left();
}

void town_widget::keyPressEvent(QKeyEvent *event) {
    event->setAccepted(town_.key_event(*event));
}

void town_widget::keyReleaseEvent(QKeyEvent *event) {
    event->setAccepted(town_.key_event(*event));
}

void town_widget::focusOutEvent(QFocusEvent *event) {
    // Keys released while another window has focus never arrive here.
    town_.release_keys();
    QWidget::focusOutEvent(event);
}
