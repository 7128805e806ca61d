// The window: a fixed 1600 by 900 canvas in a graphics view that scales it to any window size with
// its proportions kept and maps the mouse back into canvas units.
#pragma once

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

  protected:
    void resizeEvent(QResizeEvent *event) override;
    // Black only where the canvas does not reach once the root paints every pixel of it itself
    // (WA_OpaquePaintEvent on the root); a whole-window fill under it would cost a frame millisecond.
    void drawBackground(QPainter *painter, const QRectF &rect) override;

  private:
    void fit();

    QGraphicsScene scene_;
    QGraphicsProxyWidget *proxy_ = nullptr;
    QWidget *root_ = nullptr;
};
