// What every screen sees of the application root: the widget factory, the bilingual text choice,
// notices, saving, tab switching and the root's shared state. main_v2 implements it; the screen
// libraries of other folders receive it and never link the application itself.
#pragma once

#include "progress/profile.h"
#include "ui/panel.h"
#include "ui/theme.h"

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;
class town_v2;
class town_painter;
class speech;

class app_host : public QWidget {
    Q_OBJECT
  public:
    explicit app_host(QWidget *parent = nullptr);
    ~app_host() override;

    // --- Shared state of the root (read and set by the screens) ---

    // The one learner profile; replaced after an online sign-in.
    std::unique_ptr<::profile> profile;
    // Components owned by the root; null until the start-up has created them.
    town_v2 *town = nullptr;
    speech *voice = nullptr;
    // The town's pictures (avatar portraits for the picker).
    town_painter *painter = nullptr;
    // The interface layer over the town (1600 by 900). Mouse input passes through it wherever no
    // widget is, so clicks on empty canvas reach the town.
    QWidget *ui = nullptr;
    // The vertical list of the side panel into which a tab adds its content; null without a panel.
    QVBoxLayout *side = nullptr;

    bool qa_mode = false;
    bool module_missing = false;
    bool login_required = false;
    bool restoring_site_session = false;
    bool age_required = false;
    bool choosing_avatar = false;
    bool chapter_travelling = false;
    QString save_base;
    QString active_tab = QStringLiteral("quests");
    QString current_venue;
    // Full-screen overlays while they exist.
    QPointer<QWidget> age_overlay;
    QPointer<QWidget> avatar_overlay;

    // True while anything blocks the root's own keyboard handling.
    bool input_blocked() const {
        return chapter_travelling || module_missing || login_required || age_required || choosing_avatar;
    }

    // --- Texts and the widget factory (sizes are font pixel sizes in canvas units) ---

    // The widest caption a button shows on one line: a side panel's line less the button's padding.
    static constexpr int WRAPPED_CAPTION_WIDTH = 470;

    // The English text when the interface language is "en", otherwise the Turkish one.
    QString t(const QString &tr, const QString &en) const;
    QString language() const;

    // One line of text that takes no mouse input.
    QLabel *label(const QString &text, int size = 17, const QColor &colour = INK) const;
    // A label that wraps between words and stretches to the available width.
    QLabel *paragraph(const QString &text, int size = 16, const QColor &colour = INK) const;
    // Pointing-hand cursor, minimum height 40; runs the action when pressed. Its accessible name is
    // the caption without decorating symbols; a caption of symbols only needs a name from the caller.
    // A caption too wide for a side panel's line wraps (a wrap_button).
    QPushButton *button(const QString &text, std::function<void()> action, bool primary = false) const;
    // Adds a title (size 25) and an optional muted subtitle (size 14) to `side`.
    void heading(const QString &title, const QString &subtitle = QString());
    // Places a widget into the `ui` layer at a canvas position and size.
    QWidget *fixed(QWidget *widget, QPointF position, QSizeF size);
    // The widgets side by side in a row without margins.
    static QWidget *row(const QList<QWidget *> &widgets, int spacing);
    // Dark translucent box of the frame (radius 12).
    panel *dark_panel() const;
    static void set_primary(QPushButton *button, bool primary);

    // --- Root services ---

    virtual void notify(const QString &message) = 0;
    // Saves the profile; a failure is told by a notice. Returns whether the save worked.
    virtual bool persist() = 0;
    virtual void build_ui() = 0;
    virtual void render_side() = 0;
    virtual void show_tab(const QString &tab) = 0;
    virtual void refresh_stats() = 0;

    // The town's input lock and the speech player, for screens of folders that do not link them.
    virtual void set_town_locked(bool locked) = 0;
    // Where a scene's back button goes: at x on the frame's top left, below the brand panel, and
    // as wide as its caption when the text is larger.
    virtual QRect back_rect(QPushButton *back, int x = 24) const = 0;
    virtual void stop_speech() = 0;

    // Screens of other folders, reached through the root so each can lead to the next.
    virtual void show_age_gate() = 0;
    virtual void show_avatar_picker(bool can_cancel = false) = 0;
    virtual void close_avatar_picker() = 0;
    virtual void choose_avatar(int id) = 0;
    // Entry points of automated QA runs; they do nothing outside QA mode.
    virtual void submit_age_text(const QString &text) = 0;
    virtual void submit_age(int age) = 0;

    // --- Quests and word practice: flows of the root that their screens (activities/) call ---
    virtual void walk_discovery(const QString &id) = 0;
    virtual void accept_discovery() = 0;
    virtual void inspect_discovery(const QString &object_id) = 0;
    virtual void finish_discovery(const QString &id) = 0;
    virtual void start_word_game() = 0;
    virtual void answer_word(const QString &choice) = 0;
    virtual void reset_word_practice() = 0;
    // A listen button for a recording, with its slow twin beside it (or, when slow is the
    // learner's default, a twin at the recorded speed), as one row; the caption shows whether the
    // line was heard. An empty title gives the default one.
    virtual QWidget *listen_button(const QString &path, const QString &title = QString()) = 0;
    // The keeper's speech bubble of a scene, filled by `fill` and shown; the root keeps it as its
    // keeper bubble, so the next render removes it. The tail points at the current venue's
    // keeper; height_limit 0 leaves the height free.
    virtual QWidget *keeper_bubble(QPointF position, double width, bool tail, double height_limit,
                                   const std::function<void(QVBoxLayout *)> &fill) = 0;
};
