// The full-screen overlays of travelling: the bus journey and the fade of the garden gate. Both take
// every mouse press, so nothing below them can be clicked while they show.
#pragma once

#include "town/bus_journey.h"

#include <QTransform>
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
    // Longest the ride waits for its pictures before it shows without them.
    static constexpr double MOST_HELD = 0.3;

    // One frame: time passes and the overlay is drawn again (once arrived, no longer). Until the
    // cabin and the scenery are made for the window's size (or MOST_HELD has passed), the overlay
    // draws nothing, so the screen it covers shows one more frame instead of an empty cabin, and the
    // ride's time does not run.
    void tick(double dt);
    bool held() const { return !shown_; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    bool shown_ = false;
    double held_for_ = 0;
    bool painted_ = false;
    QTransform device_; // of the last paint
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
