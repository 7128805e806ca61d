// The garden gate between chapter 3 and the botanical garden (chapter 4): where a crossing leads,
// the timing of its fade, and where the garden's conversation bubbles stand.
#pragma once

#include <QPointF>
#include <QString>
#include <utility>

namespace garden_gate {

inline constexpr double FADE_OUT = 0.4;
inline constexpr double FADE_IN = 0.45;
inline const QPointF RETURN_POINT{170, 490};

// 4 from chapter 3, 3 from chapter 4, 0 from anywhere else (no gate there).
int target(int chapter);
// Where the learner stands after crossing into `target`.
QPointF arrival_point(int target);

// Top-left corners of the keeper's and the learner's bubble in a garden conversation.
std::pair<QPointF, QPointF> garden_bubble_positions(const QString &venue);
// Tail points for bubbles whose horizontal middle is at `middle_x`.
QPointF keeper_tail(QPointF keeper_head, double middle_x);
QPointF learner_tail(QPointF learner_head, double middle_x);

// The fade over the screen: out (0 → 1), held while the chapter changes, then in (1 → 0).
class fade {
  public:
    enum class phase { idle, out, covered, in };

    void start_out();
    void start_in();
    // Advances the fade; true on the frame at which the running fade is complete.
    bool tick(double dt);
    double opacity() const;
    phase state() const { return state_; }

  private:
    phase state_ = phase::idle;
    double time_ = 0;
};

} // namespace garden_gate
