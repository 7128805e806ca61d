// A stand-in for the application root that screens are built on in tests: a real widget factory and
// interface layer, with the root's services recorded instead of run.
#pragma once

#include "activities/speech.h"
#include "progress/profile_service.h"
#include "ui/app_host.h"

#include <QJsonObject>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <coroutine>
#include <functional>
#include <utility>

// Overrides append to calls, so a test can compare the exact sequence a screen caused. back_rect()
// records nothing, and a listen button records when it is pressed, not when it is made. Members
// such as ui, profile and voice come from app_host.
class screen_host : public app_host {
  public:
    // The fixed size gives screens the same geometry in each test. dir_ is a member, so it already
    // exists when this body asks it for the profile path, although it is declared last.
    screen_host() {
        resize(1600, 900);
        ui = new QWidget(this);
        ui->setGeometry(0, 0, 1600, 900);
        profile = std::make_unique<::profile>(dir_.filePath(QStringLiteral("profile.json")));
    }

    QStringList calls; // every root service called, in order, with its argument
    // The texts passed to notify(); calls holds only the word "notify" for them, so check both to
    // know the order and the message.
    QStringList notices;
    bool town_locked = false;
    // When false, persist() is still recorded but returns false without calling store().
    bool save_works = true;
    // What the real root would run for these; unset, the call is only recorded.
    std::function<void(bool)> on_show_picker;
    std::function<void()> on_close_picker;
    std::function<void(int)> on_choose_avatar;

    // Message text stays out of calls, so sequence checks do not depend on wording.
    void notify(const QString &message) override {
        notices.append(message);
        calls.append(QStringLiteral("notify"));
    }
    bool persist() override {
        calls.append(QStringLiteral("persist"));
        // A save that cannot happen leaves the file as it was.
        return save_works && profile->store();
    }
    void build_ui() override { calls.append(QStringLiteral("build_ui")); }
    void render_side() override { calls.append(QStringLiteral("render_side")); }
    void show_tab(const QString &tab) override { calls.append(QStringLiteral("show_tab ") + tab); }
    void refresh_stats() override { calls.append(QStringLiteral("refresh_stats")); }
    // Recorded as "lock" or "unlock" even when the state does not change, so repeated calls stay
    // visible.
    void set_town_locked(bool locked) override {
        town_locked = locked;
        calls.append(locked ? QStringLiteral("lock") : QStringLiteral("unlock"));
    }
    // The button is ignored: y, width and height are constant and only x follows the caller.
    QRect back_rect(QPushButton *, int x = 24) const override { return QRect(x, 115, 230, 45); }
    // The call is recorded even when there is no voice to stop.
    void stop_speech() override {
        calls.append(QStringLiteral("stop_speech"));
        if (voice) voice->stop();
    }
    void show_age_gate() override { calls.append(QStringLiteral("show_age_gate")); }
    // Recorded before the hook runs, so services the hook calls come after this entry in calls.
    // The other two hooks keep the same order.
    void show_avatar_picker(bool can_cancel) override {
        calls.append(QStringLiteral("show_avatar_picker ") + (can_cancel ? "cancel" : "no-cancel"));
        if (on_show_picker) on_show_picker(can_cancel);
    }
    void close_avatar_picker() override {
        calls.append(QStringLiteral("close_avatar_picker"));
        if (on_close_picker) on_close_picker();
    }
    void choose_avatar(int id) override {
        calls.append(QStringLiteral("choose_avatar %1").arg(id));
        if (on_choose_avatar) on_choose_avatar(id);
    }
    void submit_age_text(const QString &text) override {
        calls.append(QStringLiteral("submit_age_text ") + text);
    }
    void submit_age(int age) override { calls.append(QStringLiteral("submit_age %1").arg(age)); }
    void walk_discovery(const QString &id) override { calls.append(QStringLiteral("walk_discovery ") + id); }
    void accept_discovery() override { calls.append(QStringLiteral("accept_discovery")); }
    void inspect_discovery(const QString &object_id) override {
        calls.append(QStringLiteral("inspect_discovery ") + object_id);
    }
    void finish_discovery(const QString &id) override {
        calls.append(QStringLiteral("finish_discovery ") + id);
    }
    void start_word_game() override { calls.append(QStringLiteral("start_word_game")); }
    void answer_word(const QString &choice) override {
        calls.append(QStringLiteral("answer_word ") + choice);
    }
    void reset_word_practice() override { calls.append(QStringLiteral("reset_word_practice")); }
    // The handler keeps its own copy of path, because it runs after this call has returned. It
    // also uses this host, which must still exist when the button is pressed.
    QWidget *listen_button(const QString &path, const QString &title) override {
        return button(title.isEmpty() ? QStringLiteral("Listen") : title,
                      [this, path] { calls.append(QStringLiteral("listen ") + path); });
    }
    // A plain box in place of the speech bubble; tail and height limit are recorded.
    QWidget *keeper_bubble(QPointF position, double width, bool tail, double height_limit,
                           const std::function<void(QVBoxLayout *)> &fill) override {
        // Position (40, 115), width 300, no tail and limit 0 give "keeper_bubble 40 115 300
        // no-tail 0".
        calls.append(QStringLiteral("keeper_bubble %1 %2 %3 %4 %5")
                         .arg(position.x())
                         .arg(position.y())
                         .arg(width)
                         .arg(tail ? "tail" : "no-tail")
                         .arg(height_limit));
        auto *box = new QWidget;
        auto *list = new QVBoxLayout(box);
        // fill runs at once, so its content is in the layout before the box is placed. The height
        // is 200 whatever the limit says; a test of the limit has to read calls.
        fill(list);
        fixed(box, position, {width, 200});
        return box;
    }

    // The same path the constructor gives to the profile, for tests that read or replace the
    // stored file.
    QString profile_file() const { return dir_.filePath(QStringLiteral("profile.json")); }

  private:
    QTemporaryDir dir_;
};

// An account service whose answers the test decides; each save waits until the test answers it.
class scripted_service : public profile_service {
  public:
    bool is_online = true;
    bool is_signed_in = true;
    bool joined_room = false;
    QJsonObject cloud;
    QList<QJsonObject> sent;

    bool online() const override { return is_online; }
    // Going offline also signs out: with is_online false this is false, while is_signed_in keeps
    // its value for when the service is online again.
    bool signed_in() const override { return is_online && is_signed_in; }
    QJsonObject cloud_profile() const override { return cloud; }
    void set_cloud_profile(const QJsonObject &profile) override { cloud = profile; }
    bool in_room() const override { return joined_room; }

    // A QCoro task starts running at the call, so when this returns the body is already in sent
    // and waiting() is true. The coroutine stays suspended until answer() resumes it.
    QCoro::Task<QJsonObject> profile_save(QJsonObject body) override {
        sent.append(body);
        co_return co_await reply{this};
    }
    // There is room for one suspended save, so answer it before starting another; a second one
    // would replace the handle.
    bool waiting() const { return bool(waiting_); }
    // Resumes the waiting save with this service result.
    void answer(const QJsonObject &result) {
        answer_ = result;
        // The handle is cleared before resuming, because the resumed code may start the next save
        // and store its own handle here. With no save waiting, only answer_ changes, and a later
        // save still suspends.
        if (auto h = std::exchange(waiting_, {})) h.resume();
    }

  private:
    struct reply {
        scripted_service *service;
        // Never ready, so each save suspends even if an answer was stored before it began.
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> h) { service->waiting_ = h; }
        QJsonObject await_resume() const { return service->answer_; }
    };
    std::coroutine_handle<> waiting_;
    QJsonObject answer_;
};
