// The avatar picker: a full-screen overlay with a carousel of the avatars of the learner's age band,
// browsed by buttons, arrow keys, mouse drags and touch swipes.
#pragma once

#include "ui/panel.h"

#include <QCoroTask>
#include <QPointF>
#include <QPointer>
#include <array>
#include <memory>

class QLabel;
class QPushButton;
class app_host;
class profile_service;
class town_painter;

class avatar_picker : public panel {
    Q_OBJECT
  public:
    // Starts on the avatar at the same place as `candidate` in the learner's own band. Portraits come
    // from the town's pictures; without them, from drawn stand-ins.
    avatar_picker(app_host &app, int candidate, bool can_cancel, const town_painter *pictures = nullptr,
                  QWidget *parent = nullptr);
    ~avatar_picker() override;

    app_host &app;
    int candidate = 0;
    bool can_cancel = false;
    QPointF drag_origin;
    bool dragging = false;

    // One place along the candidate's sex group, wrapping at both ends.
    void shift(int direction);
    // The other sex at the same place: 0 female, 1 male.
    void set_group(int group);
    // Rebuilds the content from scratch.
    void render();

    // Swipes shorter than this (canvas units) are taken as taps.
    static constexpr double SWIPE = 75;

    // The controls of the last render.
    std::array<QPushButton *, 2> group_buttons{};
    std::array<QPushButton *, 3> portrait_buttons{}; // before, at and after the candidate
    std::array<int, 3> portrait_ids{};
    QPushButton *previous_button = nullptr;
    QPushButton *next_button = nullptr;
    QLabel *detail = nullptr;
    QPushButton *confirm_button = nullptr;
    QPushButton *cancel_button = nullptr; // null without a cancel

    // The root's operations around the picker; main_v2 forwards its own to these.
    static avatar_picker *show_avatar_picker(app_host &app, bool can_cancel = false,
                                             const town_painter *pictures = nullptr);
    static void close_avatar_picker(app_host &app);
    // Applies a choice; `service` is the online account, if any.
    static QCoro::Task<> choose_avatar(app_host &app, int id, profile_service *service = nullptr);
    // The picker now open on the root, or null.
    static avatar_picker *open(const app_host &app);

  signals:
    void selected(int id);
    void dismissed();

  protected:
    // Sees input before the controls do: arrow keys, Enter, drags and swipes.
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    int age() const;
    bool inside(const QObject *object) const;
    void swipe(QPointF end, bool check_vertical, bool *consumed);

    const town_painter *pictures_;
    std::unique_ptr<town_painter> stand_ins_; // when no pictures were given
    QPointer<QWidget> card_;
};
