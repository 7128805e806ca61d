// The widget the town lives in on the stage: paints the town and hands it the input that reaches it.
#pragma once

#include <QTransform>
#include <QWidget>

class town_v2;
class town_painter;

class town_widget : public QWidget {
    Q_OBJECT

  public:
    town_widget(town_v2 &town, town_painter &painter, QWidget *parent = nullptr);

    // A widget point as a town point, whatever size the widget is shown at.
    QPointF to_town(QPointF widget_point) const;

    // The name a screen reader gives the town: "Town", then what stands in front of the player.
    QString accessible_text() const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    void announce_front();
    // Asks for a repaint of only the pixels the town's next frame changes.
    void town_changed();

    bool painted_ = false;
    QTransform widget_device_; // widget to device pixels, as the last paint mapped them
    QTransform town_device_;   // town units to device pixels
    town_v2 &town_;
    town_painter &painter_;
    QString front_;
};
