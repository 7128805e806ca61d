// The frame around the town: brand, status line, menu, notices, version, the side panel with the
// tasks and settings tabs, saving, and the root's own keys.
#include "app/main.h"

#include "activities/discovery.h"
#include "activities/speech.h"
#include "activities/word_game.h"
#include "content/chapter_content.h"
#include "content/content.h"
#include "content/language_catalog.h"
#include "content/module_manager.h"
#include "kelvano_config.h"
#include "platform/key_position.h"
#include "town/avatar_catalog.h"
#include "town/town_v2.h"
#include "ui/accessible.h"
#include "ui/focus.h"
#include "ui/interface_layer.h"
#include "ui/ui_font.h"

#include <QCheckBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Tabs that have a screen in this build; a request for any other tab is left alone.
const QStringList DRAWN_TABS = {QStringLiteral("quests"),       QStringLiteral("tasks"),
                                QStringLiteral("profile"),      QStringLiteral("conversation"),
                                QStringLiteral("destinations"), QStringLiteral("street_chat")};

constexpr const char *FRAME = "kelvano_frame";

// A frame box at its normal size, or grown to its content when the learner chose larger text.
QSize grown(QWidget *box, QSize normal) {
    if (ui_font::scale() <= 1) return normal;
    box->ensurePolished();
    return box->sizeHint().expandedTo(normal);
}

} // namespace

// The number row by key position, so other layouts still answer (an AZERTY "&" is the 1 key). Where
// the platform's scan codes are not known, the key itself.
int main::digit_key(int key, Qt::KeyboardModifiers modifiers, quint32 scan, const QString &platform) {
    return digit_at(key, modifiers, key_position::from_scan(scan, platform));
}

int main::digit_at(int key, Qt::KeyboardModifiers modifiers, const QString &code) {
    if (modifiers & Qt::KeypadModifier) return 0;
    if (!code.isEmpty()) {
        for (int d = 1; d <= 3; ++d)
            if (code == QStringLiteral("Digit%1").arg(d)) return d;
        return 0;
    }
    switch (key) {
    case Qt::Key_1:
        return 1;
    case Qt::Key_2:
        return 2;
    case Qt::Key_3:
        return 3;
    default:
        return 0;
    }
}

main::main(QWidget *parent) : app_host(parent) {}

main::~main() {
    // Made apart from the frame, so nothing else owns it.
    delete tab_warm_rows_.data();
}

QString main::idle_hint() const {
    return t(
        QStringLiteral("Yere tıkla: yürü   ·   WASD / oklar: hareket   ·   E: konuş   ·   F11: tam ekran"),
        QStringLiteral("Click ground: walk   ·   WASD / arrows: move   ·   E: talk   ·   F11: full screen"));
}

QString main::build_hint() const {
    return t(
        QStringLiteral("Yere tıkla: yürü  ·  E: konuş  ·  1/2/3: cevap seç  ·  F11: pencere/tam ekran"),
        QStringLiteral("Click ground: walk  ·  E: talk  ·  1/2/3: choose reply  ·  F11: window/full screen"));
}

void main::build_ui() {
    if (!ui) return;
    static_cast<interface_layer *>(ui)->clear();
    side_panel = nullptr;
    side = nullptr;
    clear_conversation_widgets();
    // New text sizes or a new language: the next tab opens cold again.
    if (tab_warmer_) tab_warmer_->deleteLater();
    if (tab_warm_rows_) tab_warm_rows_->deleteLater();
    tab_warm_piece_ = 0;

    const int n = content::chapter();
    // Brand
    panel *brand = dark_panel();
    auto *brand_box = new QVBoxLayout(brand);
    brand_box->setContentsMargins(0, 0, 0, 0);
    brand_box->setSpacing(2);
    brand_box->addWidget(label(QStringLiteral("Kelvano"), 27, QColor(0xf5, 0xee, 0xdc)));
    // Chapter names are Turkish: upper-case them by Turkish rules (i → İ).
    const QString chapter_line = t(QStringLiteral("TÜRKÇE · "), QStringLiteral("TURKISH · ")) +
                                 QLocale(QLocale::Turkish).toUpper(content::name_for(n)) +
                                 QStringLiteral(" · ") + content::shown_number(n, language());
    brand_box->addWidget(label(chapter_line, 12, QColor(0xcc, 0xb9, 0x8e)));
    // Larger text makes the frame's boxes grow to their content instead of cutting it (the sizes
    // are known once the theme has been applied).
    fixed(brand, {24, 20}, {265, 79});
    const QSize brand_size = grown(brand, {265, 79});
    brand->resize(brand_size);
    brand_bottom_ = 20 + brand_size.height();
    const double status_x = std::max(315, 24 + brand_size.width() + 26);

    // Status line
    panel *status = dark_panel();
    auto *status_box = new QVBoxLayout(status);
    status_box->setContentsMargins(0, 0, 0, 0);
    stats = label(QString(), 16, QColor(0xf7, 0xef, 0xd9));
    status_box->addWidget(stats);
    const QRect menu_box = build_menu();
    fixed(status, {status_x, 20}, {650, 48});
    status->ensurePolished();
    // Wider than 650 only when the line (with a four-digit score) would be cut, never into the menu.
    const QString widest =
        t(QStringLiteral("4 / 4 sohbet   ·   9999 puan   ·   999 öğrenilen kelime"),
          QStringLiteral("4 / 4 conversations   ·   9999 points   ·   999 mastered words"));
    const QFontMetrics status_metrics(stats->font());
    const int status_room = menu_box.left() - 26 - int(status_x);
    const int status_needs = status_metrics.horizontalAdvance(widest) + 32;
    int status_height = std::max(48, status_metrics.height() + 26);
    if (status_needs > status_room) {
        // Too long for one line beside the menu: two.
        stats->setWordWrap(true);
        status_height = 2 * status_metrics.lineSpacing() + 34;
    }
    status->resize(std::clamp(status_needs, std::min(650, status_room), status_room), status_height);

    // Notice line: the panel is only 42 high, so its text gets the room of the vertical margin.
    panel *notice = dark_panel();
    notice->setContentsMargins(12, 4, 12, 4);
    auto *notice_box = new QVBoxLayout(notice);
    notice_box->setContentsMargins(0, 0, 0, 0);
    toast = paragraph(QString(), 16, QColor(0xf0, 0xe8, 0xd5));
    toast->setObjectName(QStringLiteral("notice"));
    toast->setAccessibleDescription(t(QStringLiteral("Bildirim"), QStringLiteral("Notice")));
    notice_box->addWidget(toast);
    // Larger text gets room for two lines of a notice; the box grows upward from the bottom edge.
    const int notice_height = ui_font::scale() > 1 ? 2 * QFontMetrics(toast->font()).lineSpacing() + 24 : 42;
    fixed(notice, {24, 880.0 - notice_height}, {1000, double(notice_height)});

    // The light label keeps a dark backing of its own: some floors (the hairdresser's) are white.
    QLabel *version = label(QString::fromLatin1(kelvano_config::version) + QStringLiteral(" · ") +
                                t(QStringLiteral("Türkçe pratiği"), QStringLiteral("Turkish practice")),
                            14, QColor(0xf9, 0xef, 0xd8));
    version->setObjectName(QStringLiteral("version"));
    version->setAlignment(Qt::AlignCenter);
    version->setStyleSheet(version->styleSheet() +
                           QStringLiteral(" background: %1; border-radius: 8px;")
                               .arg(css_colour(QColor::fromRgbF(0.08f, 0.11f, 0.12f, 0.9f))));
    const double version_width = version->sizeHint().width() + 24;
    fixed(version, {1580 - version_width, 853}, {version_width, 25});

    // A running notice is replaced by this hint until its time runs out.
    toast->setText(build_hint());
    refresh_stats();
    const QList<QWidget *> before_online = ui->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    build_online_row();
    // A status line or menu grown by larger text pushes the online row below them.
    const int top_bottom = std::max(status->geometry().bottom(), menu_box.bottom());
    rows_bottom_ = 0;
    for (QWidget *w : ui->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (before_online.contains(w)) continue;
        if (w->geometry().intersects(status->geometry()) || w->geometry().intersects(menu_box))
            w->move(w->x(), top_bottom + 10);
        rows_bottom_ = std::max(rows_bottom_, w->geometry().bottom());
    }
    // Everything placed so far is the frame; Tab visits it after the shown screen.
    for (QWidget *w : ui->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->setProperty(FRAME, true);
    render_side();
}

void main::build_online_row() {}

QRect main::build_menu() {
    auto *menu = row({button(t(QStringLiteral("Görevler"), QStringLiteral("Tasks")),
                             [this] { show_tab(QStringLiteral("tasks")); }),
                      button(t(QStringLiteral("Kelimeler"), QStringLiteral("Words")),
                             [this] { show_tab(QStringLiteral("words")); }),
                      button(t(QStringLiteral("Ayarlar"), QStringLiteral("Settings")),
                             [this] { show_tab(QStringLiteral("profile")); }),
                      button(QStringLiteral("×"), [this] { exit_game(); })},
                     8);
    if (auto *quit = menu->findChildren<QPushButton *>().value(3))
        accessible::name(quit, t(QStringLiteral("Oyundan çık"), QStringLiteral("Quit the game")));
    fixed(menu, {1135, 20}, {440, 48});
    const QSize size = grown(menu, {440, 48});
    const QRect box(QPoint(1575 - size.width(), 20), size);
    menu->setGeometry(box);
    return box;
}

void main::clear_conversation_widgets() {
    listen_buttons.clear();
    for (QWidget *w :
         {static_cast<QWidget *>(npc_bubble.data()), static_cast<QWidget *>(player_bubble.data()),
          static_cast<QWidget *>(conversation_back.data())}) {
        if (!w) continue;
        w->hide();
        w->deleteLater();
    }
    npc_bubble = nullptr;
    player_bubble = nullptr;
    conversation_back = nullptr;
    speech_label = nullptr;
    translation = nullptr;
    glossary_hint = nullptr;
    feedback = nullptr;
    answer_buttons.clear();
    answer_input = nullptr;
    next_button = nullptr;
}

void main::render_side() {
    if (!ui) return;
    clear_conversation_widgets();
    if (side_panel) {
        side_panel->hide();
        side_panel->deleteLater();
    }
    side_panel = nullptr;
    side = nullptr;

    const bool scene_tab =
        active_tab == QLatin1String("conversation") || active_tab == QLatin1String("discovery");
    const QString interior = scene_tab && !content::outdoor(current_venue) ? current_venue : QString();
    town_show(active_tab != QLatin1String("quests"), interior, scene_tab ? current_venue : QString());

    if (active_tab == QLatin1String("conversation")) {
        render_conversation();
        return;
    }
    if (active_tab == QLatin1String("street_chat")) {
        render_street_chat();
        return;
    }
    if (active_tab == QLatin1String("quests") || active_tab == QLatin1String("discovery") ||
        active_tab == QLatin1String("street_chat"))
        return;

    side_panel = build_side_panel(active_tab);
    // Shown once filled, so every entry is on screen from the start.
    // Below the online row when larger text has made it taller; the bottom edge stays.
    const int top = rows_bottom_ < 120 ? 120 : rows_bottom_ + 8;
    fixed(side_panel, {side_panel_x(), double(top)}, {560, 790.0 - top});
}

panel *main::build_side_panel(const QString &tab) {
    auto *page = new panel(make_style(QColor(0xff, 0xfa, 0xf0), 16, QColor(0xe2, 0xda, 0xc9)));
    auto *panel_box = new QVBoxLayout(page);
    panel_box->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    list->setAttribute(Qt::WA_TranslucentBackground);
    side = new QVBoxLayout(list);
    side->setContentsMargins(0, 0, 6, 0);
    side->setSpacing(12);
    side->setAlignment(Qt::AlignTop);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    panel_box->addWidget(scroll);

    side->addWidget(button(t(QStringLiteral("← Mahalleye dön"), QStringLiteral("← Back to town")),
                           [this] { show_tab(QStringLiteral("quests")); }));
    render_tab_content(tab);
    return page;
}

double main::side_panel_x() const {
    // After walking up to another learner the community panel stands aside, clear of the pair.
    if (active_tab != QLatin1String("social") || !town) return 520;
    const actor_approach &a = town->approach;
    if (a.kind != QLatin1String("peer") || a.pending) return 520;
    const QPointF other = a.position();
    if (actor_approach::gone(other)) return 520;
    return (town->player.x() + other.x()) / 2 < 800 ? 1016 : 24;
}

void main::render_tab_content(const QString &tab) {
    if (tab == QLatin1String("tasks"))
        render_tasks();
    else if (tab == QLatin1String("profile"))
        render_settings();
    else if (tab == QLatin1String("destinations"))
        render_destinations();
}

bool main::tab_available(const QString &tab) const {
    return DRAWN_TABS.contains(tab);
}

void main::show_tab(const QString &asked) {
    // Until rooms exist, the lobby's way on is the town itself.
    const QString tab =
        asked == QLatin1String("lobby") && !tab_available(asked) ? QStringLiteral("quests") : asked;
    if (chapter_travelling || choosing_avatar || age_required) return;
    if (login_required && tab != QLatin1String("account")) return;
    if (!tab_available(tab)) return;
    town_cancel_approach(tab);
    stop_speech();
    active_tab = tab;
    render_side();
}

void main::render_tasks() {
    heading(t(QStringLiteral("★ Keşif görevleri · Ekstra puan"),
              QStringLiteral("★ Discovery quests · Bonus points")));
    for (const QString &id : discovery::chapter_quests(content::chapter())) {
        const discovery::quest_record q = discovery::find(id);
        const int state = discovery::state(*profile, id);
        side->addWidget(label((state == 3 ? QStringLiteral("✓ ") : QStringLiteral("★ ")) +
                                  q.title(language()) + QStringLiteral(" · +") + QString::number(q.points),
                              20));
        if (state != 3) add_quest_button(id, state);
    }

    heading(t(QStringLiteral("Mahalle pasaportun"), QStringLiteral("Your town passport")));
    side->addWidget(paragraph(
        t(QStringLiteral("Çalışma turu: %1. Tamamlanmış sorular puansız tekrar edilir."),
          QStringLiteral("Practice round: %1. Completed questions can be practised without points."))
            .arg(profile->round_number),
        17));
    side->addWidget(button(t(QStringLiteral("Yeni çalışma turu · Puanlarımı koru"),
                             QStringLiteral("New practice round · Keep my points")),
                           [this] { start_practice_round(); }));
    for (const auto &v : content::venues()) {
        const bool done = profile->completed.contains(v.id);
        side->addWidget(label((done ? QStringLiteral("✓  ") : QStringLiteral("○  ")) + v.name, 23));
        side->addWidget(paragraph(v.task(language()), 18));
        const QString id = v.id;
        QPushButton *walk =
            button(t(QStringLiteral("Yürü ve konuş →"), QStringLiteral("Walk & talk →")), [this, id] {
                show_tab(QStringLiteral("quests"));
                town_walk_to_venue(id);
            });
        // Every venue has one: a reader hears which.
        walk->setAccessibleName(
            t(QStringLiteral("Yürü ve konuş: %1"), QStringLiteral("Walk & talk: %1")).arg(v.name));
        side->addWidget(walk);
    }
    side->addWidget(paragraph(
        t(QStringLiteral("İlk denemede doğru cevap: +10 puan. Sonraki denemeler ve tekrarlar puan vermez."),
          QStringLiteral(
              "Correct on the first attempt: +10 points. Later attempts and practice earn no points.")),
        16, MUTED));
}

void main::add_quest_button(const QString &, int) {}

void main::render_settings() {
    heading(t(QStringLiteral("Avatar ve tercihler"), QStringLiteral("Avatar & preferences")));
    add_update_button();
    side->addWidget(button(
        t(QStringLiteral("Dorvik hesabım ve sıralama"), QStringLiteral("My Dorvik account and ranking")),
        [this] { show_tab(QStringLiteral("account")); }));
    // Long outfit titles wrap rather than widen the panel past its edge.
    side->addWidget(paragraph(avatar_catalog::title(profile->avatar, language()), 20));
    side->addWidget(button(
        t(QStringLiteral("Avatarını değiştir · 20 seçenek"), QStringLiteral("Change avatar · 20 choices")),
        [this] { show_avatar_picker(true); }));
    side->addWidget(paragraph(t(QStringLiteral("Avatarın sesi seçimine uyar: kadın veya erkek."),
                                QStringLiteral("Your avatar uses the matching woman or man voice.")),
                              17, MUTED));
    side->addWidget(label(t(QStringLiteral("Arayüz dili"), QStringLiteral("Interface language")), 18));
    QList<QWidget *> languages;
    for (const auto &[code, name] : language_catalog::INTERFACE_NAMES()) {
        const QString c = code;
        languages.append(button(
            name, [this, c] { set_language(c); }, c == language()));
    }
    side->addWidget(row(languages, 8));
    side->addWidget(paragraph(t(QStringLiteral("Çalışılan dil: Türkçe · A1\nAnlam desteği: İngilizce\nWASD / "
                                               "oklar: yürü · E: konuş\nEsc: mahalle · "
                                               "F11: tam ekran/pencere"),
                                QStringLiteral("Learning: Turkish · A1\nMeaning support: English\nWASD / "
                                               "arrows: walk · E: talk\nEsc: town · F11: "
                                               "full screen/window")),
                              17));

    // Speech controls
    auto *voice_switch =
        new QCheckBox(t(QStringLiteral("Türkçe seslendirme"), QStringLiteral("Turkish voice acting")));
    voice_switch->setCursor(Qt::PointingHandCursor);
    voice_switch->setChecked(profile->speech_enabled);
    connect(voice_switch, &QCheckBox::toggled, this, [this](bool on) { set_speech_enabled(on); });
    side->addWidget(voice_switch);
    side->addWidget(label(t(QStringLiteral("Konuşma ses seviyesi"), QStringLiteral("Speech volume")), 16));
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 20); // steps of 0.05
    slider->setMinimumHeight(32);
    slider->setValue(int(std::lround(profile->speech_level * 20)));
    connect(slider, &QSlider::valueChanged, this, [this](int v) { set_speech_level(v * 0.05); });
    slider->setAccessibleName(t(QStringLiteral("Konuşma ses seviyesi"), QStringLiteral("Speech volume")));
    side->addWidget(slider);
    auto *slow_switch = new QCheckBox(
        t(QStringLiteral("🐢 Yavaş dinleme varsayılan olsun"), QStringLiteral("🐢 Slow replay by default")));
    slow_switch->setCursor(Qt::PointingHandCursor);
    slow_switch->setAccessibleName(
        t(QStringLiteral("Yavaş dinleme varsayılan olsun"), QStringLiteral("Slow replay by default")));
    slow_switch->setAccessibleDescription(t(QStringLiteral("Kayıtlar %70 hızda, aynı ses perdesinde çalar"),
                                            QStringLiteral("Recordings play at 70% speed, same pitch")));
    slow_switch->setChecked(profile->speech_slow);
    connect(slow_switch, &QCheckBox::toggled, this, [this](bool on) { set_speech_slow(on); });
    side->addWidget(slow_switch);

    side->addWidget(label(t(QStringLiteral("Yazı boyutu"), QStringLiteral("Text size")), 18));
    QList<QWidget *> sizes;
    for (const int percent : {100, 125, 150}) {
        QPushButton *b = button(
            QStringLiteral("%1%").arg(percent), [this, percent] { set_text_size(percent); },
            percent == profile->text_size);
        b->setAccessibleName(
            t(QStringLiteral("Yazı boyutu %%1"), QStringLiteral("Text size %1%")).arg(percent));
        sizes.append(b);
    }
    side->addWidget(row(sizes, 8));
}

void main::apply_text_size() {
    ui_font::set_scale((profile ? profile->text_size : 100) / 100.0);
    setStyleSheet(make_theme(RAISED_FONT_SIZE));
    setFont(ui_font::sized(RAISED_FONT_SIZE));
}

void main::set_text_size(int percent) {
    if (percent != 100 && percent != 125 && percent != 150) return;
    profile->text_size = percent;
    persist();
    apply_text_size();
    build_ui();
}

void main::add_update_button() {}

void main::set_language(const QString &code) {
    profile->language = code;
    if (town) town->language = code;
    persist();
    build_ui();
}

void main::notify(const QString &message) {
    if (toast) {
        toast->setText(message);
        accessible::announce(toast);
    }
    toast_time = 12;
}

bool main::persist() {
    if (!profile) return false;
    if (profile->store(saves)) return true;
    tell_save_failed();
    return false;
}

void main::tell_save_failed() {
    notify(t(QStringLiteral("Kayıt yazılamadı. İlerlemen bu oturumda korunuyor."),
             QStringLiteral("Could not save. Your progress remains in this session.")));
}

void main::refresh_stats() {
    if (!profile) return;
    const double target = profile->points();
    if (displayed_points < 0) displayed_points = target;
    count_to_ = -1;
    show_points(displayed_points);
    if (target > displayed_points) {
        count_from_ = displayed_points;
        count_to_ = target;
        count_elapsed_ = 0;
    } else {
        show_points(target);
    }
}

void main::show_points(double value) {
    displayed_points = value;
    if (!stats || !profile) return;
    stats->setText(t(QStringLiteral("%1 / 4 sohbet   ·   %2 puan   ·   %3 öğrenilen kelime"),
                     QStringLiteral("%1 / 4 conversations   ·   %2 points   ·   %3 mastered words"))
                       .arg(content::completed_count(profile->completed))
                       .arg(int(value))
                       .arg(mastered_words()));
}

int main::mastered_words() const {
    return profile ? int(word_game::mastered(*profile).size()) : 0;
}

void main::tick_frame(double dt) {
    toast_time -= dt;
    // The state stays in memory and the next save writes it whole again.
    if (profile && saves.take_failures().contains(profile->path)) {
        profile->save_error = true;
        tell_save_failed();
    }
    // Set again every frame, so the hint follows a language change.
    if (toast_time <= 0 && toast) toast->setText(idle_hint());
    if (count_to_ >= 0) {
        count_elapsed_ += dt;
        const double f = std::min(1.0, count_elapsed_ / COUNT_UP_SECONDS);
        const double target = count_to_;
        show_points(count_from_ + (count_to_ - count_from_) * f);
        if (f >= 1.0) {
            count_to_ = -1;
            show_points(target);
        }
    }
    for (bubble *b : {npc_bubble.data(), player_bubble.data()})
        if (b) b->fit_content();
    tick_travel(dt);
    // Walking up to a door: its first line decodes on the way, not in the frame the visit opens.
    if (voice && town && !town->destination.isEmpty() && town->destination != prepared_destination_) {
        prepared_destination_ = town->destination;
        if (const QString line = opening_line(prepared_destination_); !line.isEmpty()) voice->prepare(line);
    }
    if (town && town->destination.isEmpty()) prepared_destination_.clear();
    // The first frames back in the town, or of another chapter's street, draw it whole; the next
    // visit's bubbles wait until then. A gate's fade draws the whole window every frame, and its
    // crossing frame rebuilds the frame.
    const bool same_street = town_frames_chapter_ == 0 || town_frames_chapter_ == content::chapter();
    town_frames_chapter_ = content::chapter();
    town_frames_ =
        active_tab == QLatin1String("quests") && gate_cover.isNull() && same_street ? town_frames_ + 1 : 0;
    if (town_frames_ > 2) build_conversation_ahead();
    if (town_frames_ > 2) warm_tabs_ahead();
    if (ui) static_cast<interface_layer *>(ui)->refresh_tails();
}

void main::warm_tabs_ahead() {
    // Standing in the street, nowhere near a door: walking or a door's bubbles come first.
    if (!ui || !town || !profile || chapter_travelling || choosing_avatar || age_required ||
        town_ride_running() || town->locked || !town->destination.isEmpty() || !town->talk_venue().isEmpty())
        return;
    if (tab_warm_piece_ < 0) return;
    const int piece = tab_warm_piece_++;
    if (piece > 0 && (!tab_warmer_ || !tab_warm_rows_ || !tab_warm_list_)) { // the frame was rebuilt under it
        tab_warm_piece_ = -1;
        return;
    }
    const QRect page(520, 120, 560, 670);
    if (piece == 0) {
        // The page's rows are made apart, where no style sheet reaches, and join the page under ui a
        // few a frame: styling the whole page at once would cost a frame as much as opening it.
        QVBoxLayout *shown = side;
        tab_warm_rows_ = new QWidget;
        side = new QVBoxLayout(tab_warm_rows_.data());
        render_tab_content(QStringLiteral("tasks"));
        tab_warmer_ = build_side_panel(QString());
        tab_warm_list_ = side;
        tab_warm_drawn_ = -1;
        side = shown;
        // Hidden under ui, so it takes the frame's style sheet; hidden widgets stay out of the Tab chain.
        tab_warmer_->setParent(ui);
        tab_warmer_->setGeometry(page);
        return;
    }
    if (QLayout *rows = tab_warm_rows_->layout(); rows && rows->count() > 0) {
        for (int i = 0; i < 4 && rows->count() > 0; ++i) {
            QLayoutItem *item = rows->takeAt(0);
            if (QWidget *w = item->widget()) tab_warm_list_->addWidget(w);
            delete item;
        }
        return;
    }
    if (tab_warm_drawn_ < 0) {
        for (QLayout *l : tab_warmer_->findChildren<QLayout *>())
            l->activate();
        tab_warm_drawn_ = 0;
        return;
    }
    if (const int drawn = tab_warm_drawn_; drawn < 2) {
        // Drawn where nobody sees it, half a page a frame, at the scale the view shows the frame at:
        // glyphs are cached for each scale.
        QTransform scale;
        if (const QGraphicsProxyWidget *proxy = ui->window()->graphicsProxyWidget();
            proxy && proxy->scene() && !proxy->scene()->views().isEmpty())
            scale = proxy->sceneTransform() * proxy->scene()->views().constFirst()->viewportTransform();
        const QRect half(0, drawn == 0 ? 0 : page.height() / 2, page.width(), page.height() / 2);
        QImage image(QSizeF(half.width() * scale.m11(), half.height() * scale.m22()).toSize() + QSize(1, 1),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setTransform(QTransform::fromScale(scale.m11(), scale.m22()));
        tab_warmer_->render(&painter, QPoint(), half);
        ++tab_warm_drawn_;
        return;
    }
    delete tab_warmer_.data();
    delete tab_warm_rows_.data();
    tab_warm_piece_ = -1;
}

QWidget *main::shown_dialog() const {
    // The updater's dialog stands over everything until it is closed.
    auto *dialog = findChild<QWidget *>(QStringLiteral("updater_dialog"));
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

QList<QWidget *> main::tab_chain() const {
    for (QWidget *overlay : {shown_dialog(), age_overlay.data(), avatar_overlay.data()})
        if (overlay && overlay->isVisible()) return focus::tab_chain({overlay});
    QList<QWidget *> screen, frame;
    if (ui)
        for (QWidget *w : ui->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            (w->property(FRAME).toBool() ? frame : screen).append(w);
    // Screens by where they stand: the keeper's bubble above the learner's, a panel's list top down.
    auto reading = [](const QWidget *a, const QWidget *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    };
    std::stable_sort(screen.begin(), screen.end(), reading);
    std::stable_sort(frame.begin(), frame.end(), reading);
    QList<QWidget *> chain = focus::tab_chain(screen) + focus::tab_chain(frame);
    if (QWidget *town = town_focus(); town && town->isVisible() && !input_blocked()) chain.append(town);
    return chain;
}

bool main::focusNextPrevChild(bool next) {
    return focus::move(tab_chain(), next) || app_host::focusNextPrevChild(next);
}

void main::settle_focus() {
    if (!ui || input_blocked() || (age_overlay && age_overlay->isVisible()) ||
        (avatar_overlay && avatar_overlay->isVisible()))
        return;
    if (active_tab == QLatin1String("quests")) {
        if (QWidget *town = town_focus()) town->setFocus(Qt::OtherFocusReason);
        return;
    }
    auto on_screen = [this](const QWidget *w) {
        if (!w || !w->isVisible() || !ui->isAncestorOf(w)) return false;
        for (const QWidget *p = w; p && p != ui; p = p->parentWidget())
            if (p->property(FRAME).toBool()) return false;
        return true;
    };
    // The conversation may have put the focus on its next button already.
    if (on_screen(focusWidget())) return;
    const QList<QWidget *> chain = tab_chain();
    if (!chain.isEmpty() && on_screen(chain.first())) chain.first()->setFocus(Qt::TabFocusReason);
}

bool main::handle_key(QKeyEvent *event) {
    if (event->isAutoRepeat() || input_blocked()) return false;
    QWidget *focused = focusWidget();
    // Up and Down walk a shown panel's list the way Tab does; in the town view they walk the learner.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
        active_tab != QLatin1String("quests") && !event->modifiers() &&
        qobject_cast<QAbstractButton *>(focused))
        return focus::move(tab_chain(), event->key() == Qt::Key_Down);
    // Enter presses a focused switch as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        qobject_cast<QCheckBox *>(focused)) {
        static_cast<QCheckBox *>(focused)->click();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        // An open dialog takes Escape as its own close.
        if (shown_dialog()) return false;
        if (active_tab != QLatin1String("quests")) show_tab(QStringLiteral("quests"));
        return true;
    }
    if (event->key() == Qt::Key_F11) {
        if (full_screen_toggle) full_screen_toggle();
        return true;
    }
    // Enter presses the shown "Continue →" or "Complete task →", as the ring on it promises.
    // A button that has the focus keeps its own Enter.
    const bool other_button = qobject_cast<QAbstractButton *>(focused) && focused != next_button.data();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !other_button &&
        active_tab == QLatin1String("conversation") && next_button && next_button->isVisible() &&
        next_button->isEnabled()) {
        next_button->click();
        return true;
    }
    const int digit = digit_at(event->key(), event->modifiers(),
                               key_position::current(event->nativeScanCode(), QGuiApplication::platformName(),
                                                     platform::current(), event->text()));
    if (digit > 0 && active_tab == QLatin1String("conversation") && !typed_mode && !answered) {
        const QJsonArray choices = current_step().value(QStringLiteral("choices")).toArray();
        if (digit <= choices.size()) {
            _submit(choices.at(digit - 1).toString());
            return true;
        }
    }
    return false;
}

void main::start_practice_round() {
    if (choosing_avatar || town_ride_running()) return;
    profile->start_round();
    queue_round_event();
    persist();
    show_tab(QStringLiteral("quests"));
    refresh_stats();
    notify(
        t(QStringLiteral(
              "Yeni çalışma turu başladı. Puanların ve kelimelerin korundu; ilk doğru cevaplar yeniden +10."),
          QStringLiteral("New practice round started. Your points and words are kept; first correct answers "
                         "earn +10 again.")));
}

void main::exit_game() {
    if (exit_handler) exit_handler();
}
