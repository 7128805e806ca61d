// The layer of the frame's widgets over the town. Presses on empty parts travel on to the town
// beneath; bubble tails are painted here because they reach outside their bubbles.
#pragma once

#include <QColor>
#include <QList>
#include <QPolygonF>
#include <QWidget>

class interface_layer : public QWidget {
    Q_OBJECT
  public:
    explicit interface_layer(QWidget *parent = nullptr);

    // Removes and discards every widget of the layer.
    void clear();
    // The same at once, for a caller that knows no widget of the layer is delivering an event or a
    // signal (the frame's tick). Several times cheaper: a widget taken out of the layer to be deleted
    // later has its styles worked out again, it and everything inside it.
    void clear_now();
    // Repaints the bubble tails where they moved, changed or went: once a frame, after the bubbles
    // have taken their places.
    void refresh_tails();

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    struct tail_shape {
        QPolygonF shape;
        QColor fill, edge;
        bool operator==(const tail_shape &) const = default;
    };
    QList<tail_shape> tails() const;
    QList<tail_shape> painted_tails_;
};
