// Scaling the canvas into the window.
#include "app/stage.h"

#include <QGraphicsProxyWidget>
#include <QResizeEvent>

stage::stage(QWidget *parent) : QGraphicsView(parent) {
    setScene(&scene_);
    scene_.setSceneRect(0, 0, WIDTH, HEIGHT);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(Qt::black);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The whole canvas is repainted every frame anyway; this avoids per-item bookkeeping.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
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
    if (proxy_)
        fitInView(proxy_, Qt::KeepAspectRatio);
    else
        fitInView(scene_.sceneRect(), Qt::KeepAspectRatio);
}

void stage::resizeEvent(QResizeEvent *event) {
    QGraphicsView::resizeEvent(event);
    fit();
}
