// The layer of the frame's widgets over the town. Presses on empty parts travel on to the town
// beneath; bubble tails are painted here because they reach outside their bubbles.
#pragma once

#include <QWidget>

class interface_layer : public QWidget {
    Q_OBJECT
  public:
    explicit interface_layer(QWidget *parent = nullptr);

    // Removes and discards every widget of the layer.
    void clear();

  protected:
    void paintEvent(QPaintEvent *event) override;
};
