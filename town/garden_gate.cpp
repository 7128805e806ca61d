// Garden gate rules: targets, arrival points, the fade's timing and the garden's bubble corners.
#include "town/garden_gate.h"

#include "content/content.h"

#include <algorithm>

namespace garden_gate {

// Plain lookups turn a chapter, a gate target or a venue into canvas points, while fade is a small
// state machine driven by its caller. After start_out, tick returns true once the screen is
// covered, and it stays opaque until start_in is called. A second true then marks the return to
// idle.
int target(int chapter) {
    return chapter == 3 ? 4 : chapter == 4 ? 3 : 0;
}

QPointF arrival_point(int target) {
    return target == 4 ? content::spawn_for(4) : RETURN_POINT;
}

std::pair<QPointF, QPointF> garden_bubble_positions(const QString &venue) {
    if (venue == QLatin1String("glasshouse")) return {{270, 170}, {900, 360}};
    if (venue == QLatin1String("lily_pond")) return {{1050, 170}, {240, 420}};
    if (venue == QLatin1String("picnic_lawn")) return {{1040, 215}, {500, 430}};
    return {{360, 150}, {460, 480}};
}

// The base point lies 30 left of the head, and the tail moves 30 from it towards the bubble. For a
// head at x = 500 it lands on 440 when middle_x is 400, and on 500 when middle_x is 600.
QPointF keeper_tail(QPointF keeper_head, double middle_x) {
    const QPointF c = keeper_head - QPointF(30, 0);
    return c + QPointF(middle_x < c.x() ? -30 : 30, 0);
}

QPointF learner_tail(QPointF learner_head, double middle_x) {
    const QPointF c = learner_head + QPointF(30, 0);
    return c + QPointF(middle_x < c.x() ? -30 : 30, 0);
}

void fade::start_out() {
    state_ = phase::out;
    time_ = 0;
}

void fade::start_in() {
    state_ = phase::in;
    time_ = 0;
}

bool fade::tick(double dt) {
    if (state_ != phase::out && state_ != phase::in) return false;
    time_ += dt;
    const double length = state_ == phase::out ? FADE_OUT : FADE_IN;
    if (time_ < length) return false;
    // Covered and idle ignore further ticks, so each completion is reported once.
    state_ = state_ == phase::out ? phase::covered : phase::idle;
    return true;
}

double fade::opacity() const {
    switch (state_) {
    case phase::out:
        return std::clamp(time_ / FADE_OUT, 0.0, 1.0);
    case phase::covered:
        return 1;
    case phase::in:
        return std::clamp(1 - time_ / FADE_IN, 0.0, 1.0);
    default:
        return 0;
    }
}

} // namespace garden_gate
