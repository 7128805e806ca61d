// The window: a fixed 1600 by 900 canvas in a graphics view that scales it to any window size with
// its proportions kept and maps the mouse back into canvas units.
#pragma once

#include <QElapsedTimer>
#include <QGraphicsView>
#include <functional>

class QGraphicsProxyWidget;

class stage : public QGraphicsView {
    Q_OBJECT
  public:
    static constexpr int WIDTH = 1600;
    static constexpr int HEIGHT = 900;

    explicit stage(QWidget *parent = nullptr);
    ~stage() override;

    // Puts the root widget on the canvas, replacing (and discarding) the previous one.
    void set_root(QWidget *root);
    QWidget *root() const { return root_; }
    QGraphicsProxyWidget *proxy() const { return proxy_; }

    void toggle_full_screen();

    // Scene point of a window point (the inverse of the fit).
    QPointF to_canvas(QPoint window_point) const { return mapToScene(window_point); }

    // Asked before every frame once one has been drawn: while it answers true the window keeps the
    // frame drawn last (MOST_HELD_MS at most), so a scene whose pictures are still being made never
    // shows half-drawn and no frame waits for them.
    std::function<bool()> hold_frame;
    static constexpr int MOST_HELD_MS = 300;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Black only where the canvas does not reach once the root paints every pixel of it itself
    // (WA_OpaquePaintEvent on the root); a whole-window fill under it would cost a frame millisecond.
    void drawBackground(QPainter *painter, const QRectF &rect) override;

  private:
    void fit();

    QGraphicsScene scene_;
    QGraphicsProxyWidget *proxy_ = nullptr;
    QWidget *root_ = nullptr;
    bool drawn_ = false;
    QElapsedTimer held_;
};
