// The full-screen overlays of travelling: the bus journey and the fade of the garden gate. Both take
// every mouse press, so nothing below them can be clicked while they show.
#pragma once

#include "town/bus_journey.h"

#include <QWidget>

// A widget over the whole screen that swallows the mouse.
class screen_cover : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;

  protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

class journey_overlay : public screen_cover {
    Q_OBJECT
  public:
    // The journey is loaded here and lives as long as the overlay.
    journey_overlay(int destination, const QString &language, const QFont &font, QWidget *parent = nullptr);

    bus_journey journey;

    // One frame: time passes and the overlay is drawn again.
    void tick(double dt);

  protected:
    void paintEvent(QPaintEvent *event) override;
};

class gate_overlay : public screen_cover {
    Q_OBJECT
  public:
    gate_overlay(const QString &caption, const QFont &font, QWidget *parent = nullptr);

    void set_opacity(double value);
    double opacity() const { return opacity_; }
    QString caption() const { return caption_; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QString caption_;
    QFont font_;
    double opacity_ = 0;
};
