// The application root: runs the start-up, creates and owns every component, runs the one frame
// loop, and shows the missing-module screen when the course cannot be mounted.
//
// Frame order, every frame with the elapsed seconds dt (docs/architecture.md keeps the full list):
//   1. the speech player (ends lines, starts the next of a sequence)
//   2. the account client (the 5 s retry of pending progress events), then on Android the
//      updater (its check timing, pending offers and download progress), then the social
//      client (voice upkeep, the 1.5 s presence poll) and the chime of the request notifications
//   3. the town (ride timer, walking, peers, approach, street walkers, hover; raises its events)
//   4. the frame (notice timer and idle hint, status count-up, bubble heights and tails)
//   5. the QA probe, when attached (it sees the frame the learner would see)
#pragma once

#include "activities/audio_output.h"
#include "activities/discovery_ui.h"
#include "activities/word_screens.h"
#include "app/main.h"
#include "app/main_online.h"
#include "app/main_updater.h"
#include "platform/platform.h"
#include "town/town_painter.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

class main_social;
class stage;
class town_widget;
class QLabel;
class QPushButton;
class QKeyEvent;

class main_v2 : public main {
    Q_OBJECT
  public:
    // The root shown on a stage; the stage gives the window for full screen and keys.
    main_v2(platform::host host, ::stage *view, QWidget *parent = nullptr);

    // Puts a new root on the stage and starts it; when the root asks for a restart (the missing
    // module has been installed) a fresh root replaces it and runs the whole start-up again.
    // Tests that follow which lines play pass the null sink.
    static main_v2 *show_on(::stage &view, const platform::host &host,
                            audio_output::mode sound = audio_output::mode::automatic,
                            const main_online::settings &online = {});
    ~main_v2() override;

    // The start-up sequence; the frame loop runs from then on.
    void start();
    // Where the speech player sends its lines (read by start()).
    audio_output::mode sound_output = audio_output::mode::automatic;

    // How this run reaches the online service; set before start() (tests, "--qa-service=").
    main_online::settings online_settings;
    // The online flows and the account client; created by start() once the course is mounted.
    main_online *online = nullptr;
    account_client *account() const { return online ? online->account() : nullptr; }
    // The Android updater's flows; null elsewhere and in QA runs.
    main_updater *updates = nullptr;
    // The community layer: the social client and the notification centre (app/main_social.*).
    main_social *social = nullptr;

    // One frame (the order is listed above). Tests call it with chosen dts instead of waiting.
    void tick(double dt);
    // Runs the frame loop on a timer near 60 Hz (off in tests that tick by hand).
    void set_frame_loop(bool running);
    // Whether the focused widget takes a key press itself, so the town does not walk on it.
    static bool takes_key(const QWidget *focus, const QKeyEvent &key);

    void show_missing_module();
    void _trip_finished();
    void exit_game() override;

    void show_age_gate() override;
    void show_avatar_picker(bool can_cancel = false) override;
    void close_avatar_picker() override;
    void choose_avatar(int id) override;
    void submit_age_text(const QString &text) override;
    void submit_age(int age) override;
    void start_practice_round() override;

    // --- Discovery quests and word practice (app/main_quests.cpp, app/main_words.cpp) ---
    void walk_discovery(const QString &id) override;
    void open_discovery(const QString &id, const QString &venue);
    void accept_discovery() override;
    void inspect_discovery(const QString &object_id) override;
    // What the learner picked in a discovery scene, in the interface language ("" when unknown).
    QString picked_name(const QString &object_id) const;
    void finish_discovery(const QString &id) override;
    // The park quest's end of the in-town ride; true when the ride was the quest's.
    bool finish_park_ride();
    void render_words();
    void start_word_game() override;
    void render_word_game();
    void answer_word(const QString &choice) override;
    void render_mastered();
    void add_word_reset();
    void reset_word_practice() override;
    QWidget *keeper_bubble(QPointF position, double width, bool tail, double height_limit,
                           const std::function<void(QVBoxLayout *)> &fill) override;
    // Hands a progress event to the account client; offline there is none and it is dropped.
    void send_event(const QString &action, const QJsonObject &body);
    bool tab_available(const QString &tab) const override;
    void render_tab_content(const QString &tab) override;
    void render_side() override;
    discovery_ui::fields quest;
    word_screens::fields word;

    // Adds a component ticked last in every frame (the QA probe).
    void attach_last(QObject *component, std::function<void(double)> tick);

    ::stage *view() const { return view_; }
    town_widget *canvas() const { return canvas_; }
    town_painter &art() { return painter_; }
    const platform::host &host() const { return host_; }
    QLabel *missing_message() const { return missing_message_; }
    QPushButton *missing_button() const { return missing_button_; }

  signals:
    // The missing module has been installed: the whole root starts again.
    void restart_requested();
    // A frame has been ticked.
    void frame_done();
    // A progress event as the root hands it on (also offline, where nothing takes it).
    void progress_event(const QString &action, const QJsonObject &body);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    QWidget *town_focus() const override;
    void forget_discovery_walk() override; // app/main_travel.cpp
    void add_quest_button(const QString &id, int state) override;
    void add_keeper_buttons(QVBoxLayout *list) override;
    bool take_pending_discovery(const QString &venue) override;
    // The online seams of the frame, the conversation and the chapter changes (app/main_online.cpp).
    void build_online_row() override;
    // A met player opens the community panel (app/main_social_ui.cpp).
    void peer_met(int uid) override;
    void queue_answer_event(const QString &question, const QString &answer) override;
    void queue_round_event() override;
    QCoro::Task<std::optional<bool>> save_chapter_online(int target) override;
    void add_update_button() override;
    QCoro::Task<> leave_room() override; // app/main_social.cpp

  private:
    QCoro::Task<> download_module();

    platform::host host_;
    ::stage *view_;
    town_painter painter_;
    town_widget *canvas_ = nullptr;
    QTimer frame_timer_;
    QElapsedTimer frame_clock_;
    QObject *last_component_ = nullptr;
    std::function<void(double)> last_tick_;
    QLabel *missing_message_ = nullptr;
    QPushButton *missing_button_ = nullptr;
};
