// A flat box that holds other widgets and keeps clicks from reaching the town beneath it.
#pragma once

#include "ui/theme.h"

#include <QFrame>

class panel : public QFrame {
    Q_OBJECT
  public:
    explicit panel(const flat_style &style, QWidget *parent = nullptr);

    const flat_style &style_box() const { return style_; }
    void set_style_box(const flat_style &style);

  protected:
    void paintEvent(QPaintEvent *event) override;
    // A press on a panel belongs to the interface, never to the ground below.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    flat_style style_;
};
