// The speech bubble: a rounded panel with a tail toward a speaker's head, optionally holding its
// content in a scroll area of limited height.
#pragma once

#include "ui/panel.h"

#include <QPointF>
#include <QPolygonF>
#include <QSizeF>
#include <optional>

class QScrollArea;
class QVBoxLayout;

class bubble : public panel {
    Q_OBJECT
  public:
    explicit bubble(const flat_style &style, QWidget *parent = nullptr);

    QPointF tip;                             // where the tail points, relative to the top-left corner
    QColor color = QColor(0xff, 0xfa, 0xf0); // fill of the tail
    QColor edge = QColor(0xcb, 0xbf, 0x9e);  // outline of the tail
    bool show_tail = true;
    double body_limit = 0;

    // The vertical list the bubble's content goes into.
    QVBoxLayout *content() const { return content_; }

    // Moves the content into a scroll area and keeps the bubble at most `height` high. Only once,
    // and only when there is content.
    void limit_height(double height);

    // Brings the bubble's height in line with its content; the root runs it at the end of every frame.
    void fit_content();

    // The tail in bubble coordinates for a tip and a bubble size; none when the tip lies inside the
    // bubble's height band or more than 140 units from its base.
    static std::optional<QPolygonF> tail(QPointF tip, QSizeF size);
    std::optional<QPolygonF> tail() const { return tail(tip, QSizeF(size())); }

  private:
    QWidget *body_ = nullptr;
    QVBoxLayout *content_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    int last_content_height_ = -1;
};
