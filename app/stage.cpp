// Scaling the canvas into the window.
#include "app/stage.h"

#include <QGraphicsProxyWidget>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

stage::stage(QWidget *parent) : QGraphicsView(parent) {
    setScene(&scene_);
    scene_.setSceneRect(0, 0, WIDTH, HEIGHT);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(Qt::black);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Only what changed is drawn again: a frame in which a few people walk repaints only round them
    // (the town asks the view for its changed pixels itself).
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    // The view fills its own background below; the viewport's fill under it would be painted over.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 180);
    resize(WIDTH, HEIGHT);
}

stage::~stage() {
    if (proxy_) proxy_->setWidget(nullptr);
    delete root_;
}

void stage::set_root(QWidget *root) {
    if (proxy_) {
        proxy_->setWidget(nullptr);
        scene_.removeItem(proxy_);
        delete proxy_;
        proxy_ = nullptr;
    }
    if (root_) root_->deleteLater();
    root_ = root;
    if (!root_) return;
    root_->setFixedSize(WIDTH, HEIGHT);
    proxy_ = scene_.addWidget(root_);
    proxy_->setPos(0, 0);
    proxy_->setFocus();
    fit();
}

void stage::toggle_full_screen() {
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void stage::fit() {
    // The canvas fills the window's shorter side exactly, centred on the other. (fitInView keeps a
    // margin of a few pixels, so a window of the canvas's own size would show it shrunk and resampled.)
    const QSize window = viewport()->size();
    const double scale = std::min(window.width() / double(WIDTH), window.height() / double(HEIGHT));
    if (scale <= 0) return;
    setTransform(QTransform::fromScale(scale, scale));
    centerOn(QPointF(WIDTH / 2.0, HEIGHT / 2.0));
}

void stage::paintEvent(QPaintEvent *event) {
    // The viewport paints every pixel itself (WA_OpaquePaintEvent): a paint left out leaves the
    // last frame on screen as it was.
    if (drawn_ && hold_frame && hold_frame()) {
        if (!held_.isValid()) held_.start();
        if (held_.elapsed() < MOST_HELD_MS) return;
    }
    if (held_.isValid()) {
        // What changed while the frame was held was asked for piecemeal and is lost with the paints
        // left out: the frame after a hold is drawn whole.
        held_.invalidate();
        if (event->region() != QRegion(viewport()->rect())) {
            viewport()->update();
            return;
        }
    }
    QGraphicsView::paintEvent(event);
    drawn_ = true;
}

void stage::resizeEvent(QResizeEvent *event) {
    QGraphicsView::resizeEvent(event);
    fit();
}

void stage::drawBackground(QPainter *painter, const QRectF &rect) {
    if (!proxy_ || !root_ || !root_->testAttribute(Qt::WA_OpaquePaintEvent) || !proxy_->isVisible()) {
        QGraphicsView::drawBackground(painter, rect);
        return;
    }
    // A canvas that covers the whole window leaves no edge pixel in it to fill (the usual 16:9 window).
    const QRectF device = painter->transform().mapRect(proxy_->sceneBoundingRect());
    const QRectF window = painter->transform().mapRect(rect).intersected(QRectF(viewport()->rect()));
    if (device.adjusted(-1e-3, -1e-3, 1e-3, 1e-3).contains(window)) return;
    // Elsewhere the canvas's edge pixels may be only partly covered at a fractional scale: they get the
    // black too, and the canvas is drawn over it.
    const QRectF canvas = proxy_->sceneBoundingRect().adjusted(1, 1, -1, -1);
    if (canvas.contains(rect)) return;
    const QRegion bars = QRegion(rect.toAlignedRect()) - QRegion(canvas.toRect());
    for (const QRect &bar : bars)
        painter->fillRect(bar, backgroundBrush());
}
