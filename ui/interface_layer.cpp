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

void interface_layer::clear_now() {
    for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete w;
}

QList<interface_layer::tail_shape> interface_layer::tails() const {
    QList<tail_shape> out;
    for (bubble *b : findChildren<bubble *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!b->isVisible() || !b->show_tail) continue;
        const auto tail = b->tail();
        if (tail) out.append({tail->translated(b->pos()), b->color, b->edge});
    }
    return out;
}

void interface_layer::refresh_tails() {
    const QList<tail_shape> now = tails();
    if (now == painted_tails_) return;
    // The layer is otherwise empty: a whole repaint of it would draw the town beneath it again too.
    QRegion changed;
    for (const QList<tail_shape> *list : {&std::as_const(painted_tails_), &now})
        for (const tail_shape &t : *list)
            changed += t.shape.boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2);
    painted_tails_ = now;
    update(changed);
}

void interface_layer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const tail_shape &t : tails()) {
        p.setPen(QPen(t.edge, 1));
        p.setBrush(t.fill);
        p.drawPolygon(t.shape);
    }
}
