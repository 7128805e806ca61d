// The base screen of the game: the frame around the town (brand, status line, menu, notices,
// version), the tabs with their side panel, the tasks and settings tabs, saving after each
// change, the root's keyboard shortcuts and the venue conversation. main_v2 extends it with the
// start-up and the components it owns.
#pragma once

#include "progress/profile_writer.h"
#include "town/garden_gate.h"
#include "town/street_chat.h"
#include "ui/app_host.h"
#include "ui/bubble.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>
#include <utility>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class gate_overlay;
class journey_overlay;

class main : public app_host {
    Q_OBJECT
  public:
    explicit main(QWidget *parent = nullptr);
    ~main() override;

    // --- Frame ---
    void build_ui() override;
    void render_side() override;
    void show_tab(const QString &tab) override;
    void refresh_stats() override;
    void notify(const QString &message) override;
    // Saves without waiting for the disk: the write runs on the writer's thread, and one that
    // fails there is told at the next frame. A save that cannot even begin is told at once.
    bool persist() override;
    profile_writer saves;
    void tell_save_failed();
    void set_town_locked(bool locked) override;
    QRect back_rect(QPushButton *back, int x = 24) const override;
    void stop_speech() override;

    // The frame's widgets (null before the first build).
    QPointer<panel> side_panel; // the side panel of the shown tab
    QPointer<QLabel> stats;
    QPointer<QLabel> toast;
    double toast_time = 0;
    double displayed_points = -1;

    // The idle hint of the notice line and the hint put there by every rebuild.
    QString idle_hint() const;
    QString build_hint() const;

    // --- Conversation ---
    int stage = 0;
    bool answered = false;
    bool typed_mode = false;
    // Typed answers refused at the shown step in this visit (a hint may say more from the second
    // on), and the judge's note on the accepted one, shown with the answered step.
    int typed_attempts = 0;
    QString answer_note;
    QPointer<bubble> npc_bubble;
    QPointer<bubble> player_bubble;
    QPointer<QLabel> speech_label;
    QPointer<QLabel> translation;
    QPointer<QLabel> glossary_hint;
    QPointer<QLabel> feedback;
    QList<QPointer<QPushButton>> answer_buttons;
    QPointer<QLineEdit> answer_input;
    QPointer<QPushButton> next_button;
    QPointer<QPushButton> conversation_back;
    struct listen_entry {
        QPointer<QPushButton> button;
        QPointer<QPushButton> twin; // the same line at the other speed
        QString path;
        QString title;
    };
    QList<listen_entry> listen_buttons;

    void _open_venue(const QString &id);
    // While the learner walks up to a door or stands in reach of one, that venue's two bubbles are
    // built hidden a piece per frame, so that opening it only shows them. Called by the frame.
    void build_conversation_ahead();
    // The venue whose bubbles stand ready (all pieces built), "" when none.
    QString conversation_ready() const;
    // The recording a visit to the venue starts with, as the profile stands ("" when none).
    QString opening_line(const QString &id) const;
    // The step a visit to the venue opens at, and whether it is answered already.
    std::pair<int, bool> visit_step(const QString &id) const;
    void render_conversation();
    void _submit(const QString &answer);
    void _next();
    void learn(const QString &word);
    void finish_venue(const QString &id);
    // The notice when the last venue of a chapter is finished: the chapter, the points and what
    // has opened (names with how to get there).
    QString chapter_finished_notice(const QString &chapter_name, int points, const QStringList &opened) const;
    // The bubble is placed in the `ui` layer but left hidden: show it once its content is in.
    std::pair<bubble *, QVBoxLayout *> make_bubble(QPointF position, double width, QPointF target,
                                                   bool learner);
    QWidget *listen_button(const QString &path, const QString &title = QString()) override;
    void refresh_listen_buttons();

    // The lesson step shown now ({} when the course has none).
    QJsonObject current_step() const;
    // Caption of the next button for the shown step.
    QString next_caption() const;

    // --- Tabs drawn here ---
    void render_tasks();
    // The notebook of tapped words (tab "notebook"; app/main_words.cpp).
    void render_words();
    void render_settings();
    virtual void start_practice_round();
    virtual void exit_game();

    // --- Input and frame ---
    // The root's own keys, seen before the interface's widgets; true when the key is consumed.
    bool handle_key(QKeyEvent *event);
    // The dialog shown over the stage (the updater's), or null.
    QWidget *shown_dialog() const;
    // Where Tab goes: the open overlay's controls, or else the shown screen's (panel, bubbles),
    // then the frame's, then the town.
    QList<QWidget *> tab_chain() const;
    // After a screen is drawn: the town takes the keys in the town view, a new panel's first control
    // otherwise (unless the focus is already on the shown screen).
    void settle_focus();
    // 1, 2 or 3 for the number row's first three keys by position (0 for anything else).
    static int digit_key(int key, Qt::KeyboardModifiers modifiers, quint32 scan_code,
                         const QString &platform);
    // The same by the position's name ("Digit1"; key_position); an empty name reads the key's meaning.
    static int digit_at(int key, Qt::KeyboardModifiers modifiers, const QString &code);
    // The per-frame work of the frame: notice timer, status count-up, bubble fitting and tails.
    void tick_frame(double dt);

    // Number of mastered practice words (the status line shows it).
    int mastered_words() const;

    // Status line count-up over 0.85 s.
    static constexpr double COUNT_UP_SECONDS = 0.85;
    bool counting_up() const { return count_to_ >= 0; }

    // Set by whoever shows the root: switching the window between full screen and windowed, and
    // ending the program.
    std::function<void()> full_screen_toggle;
    std::function<void()> exit_handler;

    // --- Travel: walking up to people, street chat, bus journeys, the garden gate (main_travel.cpp) ---
    int street_walker = -1; // the walker of the open street chat (4 or 5)
    int street_topic = 0;
    bool street_replied = false;
    QHash<QString, int> street_visits; // chats opened per "chapter:walker", for this run only
    QPointer<journey_overlay> journey;
    QPointer<gate_overlay> gate_cover;
    garden_gate::fade gate_fade;
    // Time the cover has stayed up past its fade waiting for the other side's street and people, and
    // the most; a bus that has arrived waits the same way, its last frame showing.
    double gate_held = 0;
    static constexpr double GATE_MOST_HELD = 0.08;
    // Crossed behind the cover this frame: the fade in begins with the next.
    bool gate_crossed = false;
    std::vector<int> arrival_people; // the avatars the crossing's destination street draws
    int bus_arrived = 0;             // the chapter a bus has reached, until its arrival is made
    int arrival_step = 0;            // how much of that arrival is made: a piece a frame
    bool arrival_ready() const;

    // Connects the town's peer_selected, walker_selected and actor_arrived.
    void connect_travel();
    void approach_peer(int uid);
    void open_street_chat(int index);
    void actor_arrived(const QString &kind, int id);
    street_chat::street_line street_line() const;
    QString street_clip(const QString &kind) const;
    void render_street_chat();
    void layout_street_bubbles();
    void render_destinations();
    void start_chapter_trip(int target);
    // Makes what is left of a bus's arrival at once; the frames make it a piece each (arrive_by_bus).
    QCoro::Task<> finish_chapter_trip(int target);
    void arrive_by_bus(double dt);
    void arrival_piece(int target);
    void layout_garden_bubbles();
    // The stop's button to the destinations page, under the keeper's line.
    void add_travel_button(QVBoxLayout *list);
    // Journey and gate fade time, and the bubble layouts of the street and the garden; run at the
    // end of the frame.
    void tick_travel(double dt);

    // Tabs that have a screen in this build; requests for others are left alone.
    virtual bool tab_available(const QString &tab) const;
    // Fills `side` for a tab drawn in the side panel.
    virtual void render_tab_content(const QString &tab);
    // Where the side panel stands: aside from a met player on the community page, else in the middle.
    double side_panel_x() const;

  protected:
    bool focusNextPrevChild(bool next) override;
    // The town's widget, which takes the walking keys (none before it exists).
    virtual QWidget *town_focus() const { return nullptr; }
    // Attachment points for the parts of the frame that other components bring.
    virtual void build_online_row();
    virtual void add_quest_button(const QString &quest, int state);
    virtual void add_update_button();
    virtual QCoro::Task<> enter_garden_gate();
    // Buttons under the keeper's line that other flows add (quests, the bus destinations).
    virtual void add_keeper_buttons(QVBoxLayout *list);
    // True when a pending walk to a discovery took this arrival.
    virtual bool take_pending_discovery(const QString &venue);
    // The avatar has walked up to another learner (the online flows open the community panel).
    virtual void peer_met(int uid);
    // The progress event of each attempt (nothing offline).
    virtual void queue_answer_event(const QString &question, const QString &answer);
    // The progress event of a new practice round (nothing offline).
    virtual void queue_round_event() {}
    // Saves a chapter change on the service: none offline or signed out, else whether it was taken.
    virtual QCoro::Task<std::optional<bool>> save_chapter_online(int target);
    // Leaves the room of the community layer, if the learner is in one (a bus trip, the garden
    // gate). Out of the room at once; the wait covers telling the service.
    virtual QCoro::Task<> leave_room();
    // A change of chapter drops the walk to a discovery and the park ride's flag.
    virtual void forget_discovery_walk();

    // The town as the frame and the conversation use it (no-ops before the town exists).
    void town_show(bool locked, const QString &interior, const QString &conversation_venue);
    QPointF town_keeper_head(const QString &venue) const;
    QPointF town_learner_head() const;
    bool town_ride_running() const;
    void town_start_ride();
    void town_face_keeper(const QString &venue);
    bool town_walk_to_venue(const QString &id);
    void town_cancel_approach(const QString &tab);

    void set_speech_enabled(bool on);
    void set_speech_level(double level);
    void set_speech_slow(bool on);

  public:
    // The profile's text size on the interface font and the theme (the frame is rebuilt by whoever
    // changes it).
    void apply_text_size();
    void set_text_size(int percent);

  protected:
    void set_feedback(const QString &text, const QColor &colour);
    // The conversation's back button at the frame's top left, below the brand.
    void place_back(QPushButton *back);
    void show_points(double value);
    void clear_conversation_widgets();

  private:
    // Everything the two bubbles of a visit are built from, for the visit's step as given.
    QString conversation_key(const QString &venue, int step, bool step_answered) const;
    // A conversation's widgets, built for a venue ahead of its visit.
    struct conversation_widgets {
        QString venue;
        QString key;
        int pieces = 0; // built so far, of AHEAD_PIECES
        QPointer<bubble> keeper, learner;
        QPointer<QLabel> speech_label, translation, glossary_hint, feedback;
        QList<QPointer<QPushButton>> answer_buttons;
        QPointer<QPushButton> next_button;
        QList<listen_entry> listen;
        bool intact() const;
        void discard();
    };
    static constexpr int AHEAD_PIECES = 8;
    conversation_widgets ahead_;
    // Moves the shown conversation's widgets out of (or back into) the members.
    conversation_widgets take_conversation();
    void put_conversation(conversation_widgets &&widgets);
    // The next piece of the conversation built ahead for the venue.
    void build_ahead_piece(const QString &venue);
    // The menu row at the frame's top right; returns where it went.
    QRect build_menu();
    // A tab's page filled for the tab (`side` points into it), not yet placed.
    panel *build_side_panel(const QString &tab);
    // The first tab opened pays for the page's widget types, fonts and glyphs the town view never
    // used; a hidden tasks page built, styled, laid out and drawn a piece per idle town frame, then
    // dropped, pays for them before it. Called by the frame.
    void warm_tabs_ahead();
    QPointer<panel> tab_warmer_;
    QPointer<QWidget> tab_warm_rows_;
    QPointer<QVBoxLayout> tab_warm_list_;
    // Halves of the page drawn; -1 before its layouts are settled.
    int tab_warm_drawn_ = -1;
    // The next piece; -1 once done.
    int tab_warm_piece_ = 0;
    void render_keeper_bubble(const QJsonObject &step, QPointF position, double width);
    void render_learner_bubble(const QJsonObject &step, QPointF position, double width);
    QString glossary_html(const QString &line) const;
    void set_language(const QString &code);

    int brand_bottom_ = 99;
    // The door being walked to whose first line has been handed to the speech player to decode.
    QString prepared_destination_;
    // Frames the town view has been shown in a row.
    int town_frames_ = 0;
    int town_frames_chapter_ = 0; // the chapter those frames showed (0 before the first)
    // Lowest edge of the frame's rows above a tab's page (the online row, grown by larger text).
    int rows_bottom_ = 0;
    double count_from_ = 0;
    double count_to_ = -1;
    double count_elapsed_ = 0;
};
