// Painting bubble tails under the bubbles.
#include "ui/interface_layer.h"

#include "ui/bubble.h"

#include <QPainter>

interface_layer::interface_layer(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Pointer moves over empty parts go on to the town for its hover; a widget without tracking
    // would swallow them.
    setMouseTracking(true);
}

void interface_layer::clear() {
    const auto children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *w : children) {
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
    }
}

void interface_layer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (bubble *b : findChildren<bubble *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!b->isVisible() || !b->show_tail) continue;
        const auto tail = b->tail();
        if (!tail) continue;
        p.setPen(QPen(b->edge, 1));
        p.setBrush(b->color);
        p.drawPolygon(tail->translated(b->pos()));
    }
}
