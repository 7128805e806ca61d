// The root's online flows (see main_online.h).
#include "app/main_online.h"

#include "activities/speech.h"
#include "app/main_social.h"
#include "app/main_v2.h"
#include "content/content.h"
#include "kelvano_config.h"
#include "online/account_client.h"
#include "online/social_client.h"
#include "platform/web_bridge.h"
#include "town/town_v2.h"
#include "ui/ui_font.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void use_addresses(account_client &account, const startup::service_addresses &to) {
    account.account_url = to.account;
    account.service_url = to.course;
}

// A town point from the cloud profile; each coordinate that is missing or not a number falls
// back to the spawn point's, and so does a point off the canvas or on a blocked cell.
QPointF start_point(const town_v2 &town, const QJsonObject &cloud_profile, QPointF spawn) {
    const QJsonValue x = cloud_profile.value(u"x"_s);
    const QJsonValue y = cloud_profile.value(u"y"_s);
    const QPointF at(x.isDouble() ? x.toDouble() : spawn.x(), y.isDouble() ? y.toDouble() : spawn.y());
    if (!(at.x() >= 0 && at.x() < 1600 && at.y() >= 0 && at.y() < 900)) return spawn;
    const QPoint c = town_v2::cell(at);
    return town.grid.solid(c.x(), c.y()) ? spawn : at;
}

QJsonObject not_enabled() {
    QJsonObject o;
    o.insert(u"ok"_s, false);
    o.insert(u"error"_s, u"service_not_enabled"_s);
    return o;
}

} // namespace

main_online::main_online(main_v2 &root, const platform::host &host)
    : QObject(&root), root_(root), host_(host) {}

void main_online::setup(const startup::options &opts, const settings &how) {
    account_ = new account_client(this);
    const bool web = host_.kind == platform::kind::web && host_.web;
    // On the maker's own site the requests go to the page's origin, which carries the site's sign-in.
    if (web)
        if (const auto site = startup::site_addresses(host_.web->origin())) use_addresses(*account_, *site);
    account_->web = host_.kind == platform::kind::web;
    account_->qa_mode = opts.qa_mode;
    account_->enabled = startup::online_enabled(opts, how.build_enabled);
    account_->storage = root_.save_base;
    if (kelvano_config::session_qa && web) {
        account_->qa_mode = true;
        if (const auto local =
                startup::session_qa_addresses(host_.web->page_variable(u"KELVANO_SESSION_QA"_s)))
            use_addresses(*account_, *local);
    }
    if (!how.qa_service.isEmpty()) {
        const auto local = startup::loopback_addresses(how.qa_service);
        if (!local) {
            std::fprintf(stderr, "--qa-service= needs http://127.0.0.1:PORT; the run stays offline\n");
            return;
        }
        account_->qa_mode = true;
        account_->enabled = true;
        use_addresses(*account_, *local);
    }
}

bool main_online::in_room() const {
    return root_.social && root_.social->client->joined;
}

bool main_online::show_first_screen() {
    if (!online()) return false;
    root_.login_required = true;
    root_.restoring_site_session = host_.kind == platform::kind::web && !root_.qa_mode;
    root_.active_tab = u"account"_s;
    root_.render_side();
    return true;
}

void main_online::restore_site_session_later() {
    if (!root_.restoring_site_session) return;
    // After the start-up has run to its end, as the first thing of the next turn of the loop.
    QTimer::singleShot(0, this, [this] { restore_site_session(); });
}

bool main_online::online() const {
    return account_ && account_->enabled;
}

bool main_online::signed_in() const {
    return online() && account_->signed_in();
}

QJsonObject main_online::cloud_profile() const {
    return account_ ? account_->cloud().value(u"profile"_s).toObject() : QJsonObject();
}

void main_online::set_cloud_profile(const QJsonObject &profile) {
    if (account_) account_->set_cloud_profile(profile);
}

QCoro::Task<QJsonObject> main_online::profile_save(QJsonObject body) {
    if (!account_) co_return not_enabled();
    co_return co_await account_->request(u"profile_save"_s, body);
}

bool main_online::web_build() const {
    return host_.kind == platform::kind::web;
}

QCoro::Task<QJsonObject> main_online::authenticate(QString username, QString password) {
    if (!account_) co_return not_enabled();
    QPointer<main_online> self(this);
    QJsonObject result = co_await account_->login(username, password);
    if (!self || !result.value(u"ok"_s).toBool()) co_return result;
    // A sign-out while this sign-in waited leaves nobody to load.
    if (!signed_in()) {
        QJsonObject changed;
        changed.insert(u"ok"_s, false);
        changed.insert(u"error"_s, u"account_changed"_s);
        co_return changed;
    }
    load_account_profile();
    co_return result;
}

QCoro::Task<> main_online::sign_out() {
    if (!account_) co_return;
    QPointer<main_online> self(this);
    // The room is left while the session still lets the service hear of it.
    if (root_.social && root_.social->client->joined) {
        co_await root_.social->client->leave();
        if (!self) co_return;
    }
    // The answer is not looked at: the local session ends in any case.
    co_await account_->request(u"logout"_s, QJsonObject(), true);
    if (!self) co_return;
    account_->clear_session();
    root_.login_required = true;
    root_.show_tab(u"account"_s);
}

QCoro::Task<> main_online::restore_site_session() {
    if (!online() || signed_in()) co_return;
    root_.restoring_site_session = true;
    root_.login_required = true;
    root_.active_tab = u"account"_s;
    root_.render_side();
    QPointer<main_online> self(this);
    const QJsonObject result = co_await account_->resume_browser_session();
    if (!self) co_return;
    root_.restoring_site_session = false;
    if (result.value(u"ok"_s).toBool() && signed_in()) {
        load_account_profile();
        co_return;
    }
    root_.render_side();
    const QString error = result.value(u"error"_s).toString();
    if (!error.isEmpty() && error != QLatin1String("login_required"))
        root_.notify(
            root_.t(u"Sitedeki oturum kontrol edilemedi. Yeniden deneyebilir veya giriş yapabilirsin."_s,
                    u"Could not check your website session. Retry or sign in."_s));
}

void main_online::load_account_profile() {
    if (!signed_in()) return;
    const int id = account_->account_id();
    const QString path = QDir(root_.save_base).absoluteFilePath(u"accounts/%1/profile.json"_s.arg(id));
    auto next = std::make_unique<::profile>(path);
    // A save of this account still on its way to the disk is read back whole, not as it was.
    root_.saves.flush();
    const bool known_here = QFileInfo::exists(path);
    next->restore();
    if (!known_here && root_.profile) {
        // The first sign-in on this device keeps the device's settings the learner already chose.
        next->language = root_.profile->language;
        next->speech_enabled = root_.profile->speech_enabled;
        next->speech_level = root_.profile->speech_level;
    }
    next->apply_cloud(account_->cloud());
    // The offline profile stays on disk as it was; only the account's file is written from here on.
    root_.profile = std::move(next);
    ::profile &p = *root_.profile;

    content::set_chapter(p.chapter);
    root_.current_venue.clear();
    root_.street_walker = -1;
    root_.chapter_travelling = false;
    root_.quest.pending_discovery.clear();
    root_.quest.discovery_trip = false;
    if (root_.voice) {
        root_.voice->stop();
        root_.voice->set_enabled(p.speech_enabled);
        root_.voice->set_level(p.speech_level);
        root_.voice->learning_language = p.learning_language;
    }
    if (town_v2 *town = root_.town) {
        town->configure_chapter();
        town->route.clear();
        town->destination.clear();
        town->set_avatar(p.avatar);
        town->language = p.language;
        // The town reads the profile's list in place: it must be the new profile's.
        town->completed = &p.completed;
        town->player = start_point(*town, cloud_profile(), content::spawn_for(p.chapter));
    }

    root_.login_required = false;
    root_.persist();
    root_.build_ui();

    if (p.birth_date.isEmpty())
        root_.show_age_gate();
    else if (cloud_profile().value(u"has_avatar"_s).toBool())
        root_.show_tab(u"lobby"_s);
    else
        root_.show_avatar_picker(false);
}

void main_online::build_online_row() {
    if (!online()) return;
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    if (root_.social) root_.social->add_to_online_row(line);
    line->addWidget(root_.button(root_.t(u"Hesabım / Devam et"_s, u"My account / Continue"_s),
                                 [this] { root_.show_tab(signed_in() ? u"lobby"_s : u"account"_s); }));
    panel *badge = root_.dark_panel();
    auto *inside = new QHBoxLayout(badge);
    inside->setContentsMargins(14, 0, 14, 0);
    // A rebuild (a language change) while in a room keeps the room's line.
    const QString status =
        root_.social ? social_ui::status_line(root_, *root_.social->client)
                     : root_.t(u"Mahalleye bağlı değilsin"_s, u"Not connected to a neighbourhood"_s);
    online_status = root_.paragraph(status, 15, QColor(0xf9, 0xef, 0xd8));
    inside->addWidget(online_status);
    line->addWidget(badge, 1);
    // Between the status line (down to 68) and a tab's page (from 120), and as high at every text
    // size, so the street's signs below it stay readable: larger text wraps the status into the
    // room the buttons leave, a little smaller where two lines would not fit.
    constexpr int ROW_WIDTH = 1050, ROW_HEIGHT = 48;
    badge->setContentsMargins(0, 2, 0, 2);
    for (int i = 0; i < line->count(); ++i) {
        QWidget *w = line->itemAt(i)->widget();
        if (!w || w == badge) continue;
        w->setFixedHeight(ROW_HEIGHT);
        // Less padding above and below, so a larger caption keeps its descenders in the row.
        if (qobject_cast<QPushButton *>(w) && w != badge)
            w->setStyleSheet(w->styleSheet() + u"QPushButton { padding-top: 2px; padding-bottom: 2px; }"_s);
    }
    root_.fixed(row, QPointF(315, 72), QSizeF(ROW_WIDTH, ROW_HEIGHT));
    line->activate();
    const int width = std::max(1, online_status->contentsRect().width()), room = ROW_HEIGHT - 4;
    const QStringList longest = {
        status, root_.t(u"Mahalleye bağlı değilsin"_s, u"Not connected to a neighbourhood"_s),
        root_.t(u"Mahalle 4 · 99 oyuncu · Mikrofon açık"_s,
                u"Neighbourhood 4 · 99 players · Microphone on"_s)};
    auto fits = [&] {
        for (const QString &text : longest) {
            online_status->setText(text);
            if (online_status->heightForWidth(width) > room) return false;
        }
        return true;
    };
    while (!fits() && online_status->font().pixelSize() > 11) {
        QFont smaller = online_status->font();
        smaller.setPixelSize(smaller.pixelSize() - 1);
        online_status->setFont(smaller);
    }
    online_status->setText(status);
}

void main_online::event(const QString &action, const QJsonObject &body) {
    if (account_) account_->event(action, body);
}

bool main_online::preview_pending() const {
    return account_ && account_->has_preview_pending();
}

bool main_online::round_may_start() {
    if (!signed_in() || !root_.profile) return true;
    const int revision = account_->content_revision();
    bool open_tasks = !content::chapter_completed(root_.profile->completed, 1);
    for (int n = 2; n <= 8 && n <= revision; ++n)
        open_tasks = open_tasks || !content::chapter_completed(root_.profile->completed, n);
    if (!open_tasks) return true;
    root_.notify(
        root_.t(u"Önce bu sürümdeki normal sohbet görevlerini tamamla. Kaldığın sorulardan devam "
                "edebilirsin."_s,
                u"Complete the normal conversation tasks first. You can continue from your unfinished "
                "questions."_s));
    return false;
}

void main_online::begin_round() {
    if (account_) account_->begin_round();
}

QCoro::Task<std::optional<bool>> main_online::save_chapter(int target) {
    if (!signed_in()) co_return std::nullopt;
    QJsonObject body;
    body.insert(u"chapter"_s, target);
    const QJsonObject answer = co_await account_->request(u"profile_save"_s, body);
    co_return answer.value(u"ok"_s).toBool();
}

void main_online::tick(double dt) {
    if (account_) account_->tick(dt);
}

// ---- the root's online seams ----

void main_v2::build_online_row() {
    if (online) online->build_online_row();
}

void main_v2::queue_answer_event(const QString &question, const QString &answer) {
    send_event(u"answer"_s, QJsonObject{{u"question"_s, question}, {u"answer"_s, answer}});
}

void main_v2::queue_round_event() {
    if (online) online->begin_round();
}

QCoro::Task<std::optional<bool>> main_v2::save_chapter_online(int target) {
    if (!online) co_return std::nullopt;
    co_return co_await online->save_chapter(target);
}

void main_v2::start_practice_round() {
    // Progress of a chapter the service has not published yet must reach it before a new round.
    if (online && online->preview_pending()) {
        notify(t(u"Yeni bölümün yerel kayıtları korunuyor. Yeni çalışma turu, bu sürüm yayımlandığında "
                 "açılacak."_s,
                 u"Your new chapter progress is saved locally. A new practice round will be available when "
                 "this version is published."_s));
        return;
    }
    // Signed out there is no profile of the learner's yet to start a round in.
    if (choosing_avatar || town_ride_running() || login_required) return;
    if (online && !online->round_may_start()) return;
    main::start_practice_round();
}
