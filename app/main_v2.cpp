// Start-up of the root, the frame loop, the root's keys and the missing-module screen.
#include "app/main_v2.h"

#include "activities/speech.h"
#include "ui/interface_layer.h"
#ifdef KELVANO_WITH_PROBE
#include "app/platform_probe.h"
#endif
#include "app/main_social.h"
#include "app/stage.h"
#include "app/startup.h"
#include "content/content.h"
#include "content/module_manager.h"
#include "online/social_client.h"
#include "platform/web_bridge.h"
#include "progress/age_gate.h"
#include "town/avatar_picker.h"
#include "town/town_v2.h"
#include "town/town_widget.h"
#include "ui/ui_font.h"
#ifdef __EMSCRIPTEN__
#include "platform/web_page.h"
#endif

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

main_v2::main_v2(platform::host host, ::stage *view, QWidget *parent)
    : main(parent), host_(std::move(host)), view_(view) {
    setFixedSize(1600, 900);
    if (view_) full_screen_toggle = [this] { view_->toggle_full_screen(); };
    frame_timer_.setInterval(16);
    frame_timer_.setTimerType(Qt::PreciseTimer);
    connect(&frame_timer_, &QTimer::timeout, this, [this] {
        const double dt = frame_clock_.isValid() ? frame_clock_.restart() / 1000.0 : 0.0;
        if (!frame_clock_.isValid()) frame_clock_.start();
        tick(dt);
    });
}

main_v2::~main_v2() {
    // Nothing is saved here: every change was saved when it happened.
    frame_timer_.stop();
    if (voice) voice->stop();
    if (view_) view_->removeEventFilter(this);
}

main_v2 *main_v2::show_on(::stage &view, const platform::host &host, audio_output::mode sound,
                          const main_online::settings &online) {
    auto *root = new main_v2(host, &view);
    root->sound_output = sound;
    root->online_settings = online;
    // Queued: the old root finishes the event that asked for the restart before it goes.
    connect(
        root, &main_v2::restart_requested, &view,
        [&view, host, sound, online] { show_on(view, host, sound, online); }, Qt::QueuedConnection);
    view.set_root(root);
    root->start();
    return root;
}

void main_v2::start() {
    const startup::options opts = startup::parse(host_.arguments);
    // The export probe never reaches the root: main() runs it before any window exists.

    // The root itself takes no clicks; only its widgets do (QWidget ignores presses by default).

    // Only a folder name until the module is there: nothing is written to it before then.
    save_base = startup::save_folder(host_, opts);
    qa_mode = opts.qa_mode; // the QA build flag is part of the parsed options

    if (!module_manager::mount(QStringLiteral("en-tr"))) {
        module_missing = true;
        show_missing_module();
#ifdef KELVANO_WITH_PROBE
        // A QA run still ends, with the script's verdict on the missing-module screen.
        platform_probe::attach(*this);
        set_frame_loop(true);
#endif
        return;
    }

    profile = std::make_unique<::profile>(QDir(save_base).absoluteFilePath(QStringLiteral("profile.json")));
    profile->restore();
    content::set_chapter(profile->chapter);
    // The first frame's pictures decode in the background while the rest of the start-up runs.
    painter_.load();

    main_online::settings how = online_settings;
    if (how.qa_service.isEmpty()) how.qa_service = opts.qa_service;
    online = new main_online(*this, host_);
    online->setup(opts, how);
    if (startup::wants_updater(host_, opts)) updates = new main_updater(*this, host_);

    apply_text_size();

    voice = new speech(sound_output, this);
    voice->set_enabled(profile->speech_enabled);
    voice->learning_language = profile->learning_language;
    voice->set_level(profile->speech_level);
    voice->set_slow_default(profile->speech_slow);
    connect(voice, &speech::line_finished, this, [this] {
        if (next_button) next_button->setEnabled(true);
    });
    connect(voice, &speech::line_started, this, [this] { refresh_listen_buttons(); });
    // Once per loss of sound; the lines that follow pass silently until an output plays again.
    connect(voice, &speech::sound_unavailable, this, [this] {
        notify(t(QStringLiteral("Ses kullanılamıyor: ses çıkışı yok. Oyun sessiz devam ediyor."),
                 QStringLiteral(
                     "Sound is unavailable: there is no audio output. The game goes on without sound.")));
    });

    painter = &painter_;
    painter_.set_font(ui_font::get_font());
    town = new town_v2(this);
    town->set_avatar(profile->avatar);
    town->language = profile->language;
    town->completed = &profile->completed;
    town->start();
    painter_.prefetch_people(*town);
    connect(town, &town_v2::arrived, this, [this](const QString &id) { _open_venue(id); });
    connect(town, &town_v2::trip_finished, this, [this] { _trip_finished(); });
    connect(town, &town_v2::talk_out_of_reach, this, [this](const QString &closest) {
        const QString name = content::venue(closest).name;
        notify(name.isEmpty() ? t(QStringLiteral("Konuşacak kimse yok. Bir kapıya yürü."),
                                  QStringLiteral("Nobody to talk to here. Walk up to a door."))
                              : t(QStringLiteral("Konuşmak için çok uzaktasın. Önce yaklaş ya da tıkla: %1."),
                                  QStringLiteral("Too far away to talk. Walk closer or click it: %1."))
                                    .arg(name));
    });
    connect_travel();
    connect(town, &town_v2::actor_unreachable, this, [this] {
        notify(t(QStringLiteral("Şu anda yanına ulaşılamıyor. Tekrar deneyebilirsin."),
                 QStringLiteral("Cannot reach them right now. You can try again.")));
    });
    canvas_ = new town_widget(*town, painter_, this);
    canvas_->setGeometry(0, 0, 1600, 900);
    canvas_->show();
    // The town covers the whole root and paints every pixel: nothing below it needs filling.
    setAttribute(Qt::WA_OpaquePaintEvent);

    social = new main_social(*this, online->account(), town, opts.qa_mode);
    // An update is never offered in the middle of a voice call.
    if (updates)
        updates->voice_open = [this] {
            return social && social->client && !social->client->voice_channel.isEmpty();
        };

    auto *layer = new interface_layer(canvas_);
    layer->setGeometry(0, 0, 1600, 900);
    layer->show();
    ui = layer;
    build_ui();

    if (online->show_first_screen()) {
        // Signed out: only the account page until an account's progress is loaded.
    } else if (profile->birth_date.isEmpty()) {
        show_age_gate();
    } else {
        show_avatar_picker(false);
    }

    if (startup::full_screen_at_start(host_, opts) && view_) view_->showFullScreen();

#ifdef KELVANO_WITH_PROBE
    platform_probe::attach(*this);
#endif

    online->restore_site_session_later();
    notify(startup::start_notice(profile->load_warning, profile->language, content::chapter()));

    if (view_) {
        view_->installEventFilter(this);
        // A chapter changed in place (the sign-in's sync) keeps the last frame until its street and
        // people are made, instead of a frame that waits for them.
        view_->hold_frame = [self = QPointer<main_v2>(this)] {
            return self && self->town && self->painter && !self->painter_.scene_ready(*self->town);
        };
    }
    if (updates) updates->updater().check_later();
    set_frame_loop(true);
#ifdef __EMSCRIPTEN__
    // The page brings the pictures after the start: the first screen is drawn without them, and
    // once they are in, the town and an open picker are drawn again with them.
    if (web_page::pictures_state() != web_page::pictures::arrived) {
        auto *poll = new QTimer(this);
        poll->setInterval(50);
        connect(poll, &QTimer::timeout, this, [this, poll] {
            const web_page::pictures state = web_page::pictures_state();
            if (state == web_page::pictures::waiting) return;
            poll->deleteLater();
            if (state == web_page::pictures::failed) {
                notify(t(QStringLiteral("Kasabanın resimleri yüklenemedi. Sayfayı yenileyip yeniden dene."),
                         QStringLiteral(
                             "The town's pictures could not be loaded. Reload the page to try again.")));
                return;
            }
            painter_.load();
            if (town) painter_.prefetch_people(*town);
            for (avatar_picker *picker : findChildren<avatar_picker *>())
                picker->render();
            if (canvas_) canvas_->update();
        });
        poll->start();
    }
#endif
}

void main_v2::add_update_button() {
    if (!updates) return;
    side->addWidget(
        button(t(QStringLiteral("Güncellemeleri kontrol et"), QStringLiteral("Check for updates")),
               [this] { updates->updater().check_updates(true); }));
}

void main_v2::set_frame_loop(bool running) {
    if (running) {
        frame_clock_.invalidate();
        frame_timer_.start();
    } else {
        frame_timer_.stop();
    }
}

void main_v2::attach_last(QObject *component, std::function<void(double)> tick) {
    if (component && !component->parent()) component->setParent(this);
    last_component_ = component;
    last_tick_ = std::move(tick);
}

void main_v2::tick(double dt) {
    // The missing-module screen has nothing to tick but the QA driver.
    if (module_missing) {
        if (last_tick_) last_tick_(dt);
        return;
    }
    if (voice) voice->tick(dt);
    if (online) online->tick(dt);
    if (updates) updates->tick(dt);
    if (social) social->tick(dt);
    if (town) town->tick(dt);
    tick_frame(dt);
    if (last_tick_) last_tick_(dt);
    emit frame_done();
}

bool main_v2::takes_key(const QWidget *focus, const QKeyEvent &key) {
    // A number picker takes digits as well as arrows.
    if (qobject_cast<const QLineEdit *>(focus) || qobject_cast<const QAbstractSpinBox *>(focus)) return true;
    // A slider, a drop-down and a read-only text (the chat's history) move with the arrows.
    if (!qobject_cast<const QAbstractSlider *>(focus) && !qobject_cast<const QComboBox *>(focus) &&
        !qobject_cast<const QPlainTextEdit *>(focus))
        return false;
    switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

QWidget *main_v2::town_focus() const {
    return canvas_;
}

bool main_v2::eventFilter(QObject *watched, QEvent *event) {
    if (watched != view_) return main::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (module_missing) return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Tab goes to the focused control itself, so the screen's own order (the gate's, a label's
        // links, the root's chain) decides; the scene would walk Qt's creation order instead.
        if (event->type() == QEvent::KeyPress &&
            (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            if (QWidget *focused = focusWidget())
                QCoreApplication::sendEvent(focused, event);
            else
                focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        if (event->type() == QEvent::KeyPress && handle_key(key)) return true;
        // The age gate's pickers and button take every key while it is open.
        if (!town || age_required) return false;
        // Letters typed into a text field are not steps or talk, nor are arrows for a focused slider.
        if (event->type() == QEvent::KeyPress && takes_key(focusWidget(), *key)) return false;
        const bool taken = town->key_event(*key);
        // The town hears each key once, whether or not its widget has the focus; Tab still leaves it.
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        return taken || (focusWidget() == canvas_ && !tab);
    }
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
        if (town) town->release_keys();
        return false;
    default:
        return false;
    }
}

void main_v2::_trip_finished() {
    // A ride that the park quest started ends with the quest, never with the stop's visit.
    if (finish_park_ride()) return;
    finish_venue(QStringLiteral("bus"));
    show_tab(QStringLiteral("quests"));
}

void main_v2::exit_game() {
    if (host_.kind == platform::kind::web && host_.web) {
        host_.web->navigate(QStringLiteral("/kelvano/"));
        return;
    }
    if (exit_handler)
        exit_handler();
    else
        QCoreApplication::quit();
}

void main_v2::show_missing_module() {
    std::fputs("MODULE_REQUIRED: en-tr\n", stdout);
    std::fflush(stdout);
    // The frame's dark colour under the light text: the bare window behind it is light grey.
    auto *backdrop = new panel(make_style(QColor::fromRgbF(0.08f, 0.11f, 0.12f), 0), this);
    backdrop->setGeometry(0, 0, 1600, 900);
    backdrop->show();
    auto *box = new QWidget(backdrop);
    box->setGeometry(350, 250, 900, 400);
    // No theme is applied on this branch; the light message needs a dark ground of its own.
    box->setObjectName(QStringLiteral("missing_module"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#missing_module { background-color: #1f2a2c; border-radius: 14px; }"));
    auto *column = new QVBoxLayout(box);
    missing_message_ =
        new QLabel(QStringLiteral("English → Turkish module not found or could not be verified.\n"
                                  "Keep the modules folder with the game.\n"
                                  "You can download the module below."));
    missing_message_->setFont(ui_font::sized(24));
    missing_message_->setWordWrap(true);
    missing_message_->setAlignment(Qt::AlignCenter);
    missing_message_->setStyleSheet(QStringLiteral("color: #f5eedc;"));
    missing_button_ = new QPushButton(QStringLiteral("Download English → Turkish module"));
    missing_button_->setFont(ui_font::sized(20));
    missing_button_->setMinimumHeight(48);
    missing_button_->setCursor(Qt::PointingHandCursor);
    missing_button_->setStyleSheet(primary_button_css());
    connect(missing_button_, &QPushButton::clicked, this, [this] { download_module(); });
    column->addStretch();
    column->addWidget(missing_message_);
    column->addWidget(missing_button_);
    column->addStretch();
    box->show();
}

QCoro::Task<> main_v2::download_module() {
    missing_button_->setEnabled(false);
    missing_message_->setText(QStringLiteral("Downloading language module…"));
    QPointer<main_v2> alive(this);
    const bool ok = co_await module_manager::install(this);
    if (!alive) co_return;
    if (ok) {
        emit restart_requested();
        co_return;
    }
    missing_message_->setText(
        QStringLiteral("Could not download the module. Check your connection and try again."));
    missing_button_->setEnabled(true);
}

// The age gate and the avatar picker are screens of their own folders; they save to the account
// through the online flows when one is signed in.
void main_v2::show_age_gate() {
    age_gate::show_age_gate(*this, online);
}
void main_v2::show_avatar_picker(bool can_cancel) {
    avatar_picker::show_avatar_picker(*this, can_cancel, &painter_);
}
void main_v2::close_avatar_picker() {
    avatar_picker::close_avatar_picker(*this);
    settle_focus();
}
void main_v2::choose_avatar(int id) {
    avatar_picker::choose_avatar(*this, id, online);
}
void main_v2::submit_age_text(const QString &text) {
    age_gate::submit_age_text(*this, text);
}
void main_v2::submit_age(int age) {
    age_gate::submit_age(*this, age);
}
