// Walking up to a peer or a street walker: plans a route to a spot beside the person, re-plans while
// they move, gives up after a while, and keeps the pair facing each other once they have met.
#pragma once

#include <QPointF>
#include <QString>

class town_v2;

class actor_approach {
  public:
    explicit actor_approach(town_v2 &town) : town(town) {}

    town_v2 &town;
    QString kind; // "", "peer" or "bot"
    int target = 0;
    bool pending = false;
    double elapsed = 0;
    QPointF previous_direction{1, 0};
    QPointF planned{0, 0};

    static constexpr double VERTICAL_WEIGHT = 0.4;
    static constexpr double RESERVE_RADIUS = 38;
    static constexpr double RESERVE_FROM = 50;
    static constexpr double REPLAN_DISTANCE = 35;
    static constexpr double MEET_DISTANCE = 175;
    static constexpr double SEPARATE_DISTANCE = 210;
    static constexpr double GIVE_UP_AFTER = 30;
    static constexpr double WALKER_PAUSE = 0.4;

    // The person's position; infinite coordinates when the person is gone.
    QPointF position() const;
    static bool gone(QPointF p);

    bool begin(const QString &kind, int id);
    void cancel();
    bool plan();
    void face_pair();
    void update(double dt);

    bool active() const { return !kind.isEmpty(); }
};
