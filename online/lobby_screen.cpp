// Drawing the lobby and entering a room.
#include "online/lobby_screen.h"

#include "content/content.h"
#include "online/account_client.h"
#include "online/social_client.h"
#include "town/avatar_catalog.h"
#include "ui/accessible.h"
#include "ui/app_host.h"
#include "ui/theme.h"
#include "ui/ui_font.h"
#include "ui/wrap_button.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lobby_screen {

namespace {

// A side panel's line less the box and its spacing.
constexpr int YOUTH_CAPTION_WIDTH = 440;

// The parts of the page that enter_room reads or changes. It is copied into the button handlers
// and the coroutine, and each pointer turns null once its widget is destroyed, so a copy that
// outlives the page can be tested.
struct lobby_widgets {
    QPointer<QSpinBox> picker;
    QPointer<QCheckBox> youth;
    QPointer<QLabel> status;
    QPointer<QWidget> alternatives; // the room buttons of the last refusal
};

// Adds one button for each room offered after a refusal. Pressing it only moves the picker and
// changes the status; joining still takes a press on Continue. The cast relies on render_lobby
// giving the container a QVBoxLayout.
void show_alternatives(app_host &app, const lobby_widgets &w, const QJsonArray &offered) {
    if (!w.alternatives) return;
    auto *list = static_cast<QVBoxLayout *>(w.alternatives->layout());
    for (const auto &v : offered) {
        const QJsonObject alt = v.toObject();
        const int room = int(alt.value(u"room"_s).toInteger());
        list->addWidget(app.button(alternative_caption(app, alt), [&app, w, room] {
            // The picker's range applies here too: a room above 4 would be set as 4.
            if (w.picker) w.picker->setValue(room);
            if (w.status)
                w.status->setText(app.t(u"Mahalle seçildi. Devam et düğmesiyle geçişi onayla."_s,
                                        u"Room selected. Press Continue to enter."_s));
        }));
    }
}

// Empties the container but keeps it and its layout for the next refusal. Only direct children are
// taken, as whatever is inside a button goes with it.
void clear_alternatives(const lobby_widgets &w) {
    if (!w.alternatives) return;
    for (QWidget *b : w.alternatives->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Deletion waits for the event loop, so the button is hidden now to leave the screen at
        // once.
        b->hide();
        b->deleteLater();
    }
}

// Sends pending progress, joins, then shows the quests tab or the reason for the refusal. The page
// can be destroyed during either wait, so its widgets are tested again after each one. The struct
// comes by value so that the coroutine owns its pointers.
QCoro::Task<> enter_room(app_host &app, social_client &social, account_client &account, lobby_widgets w) {
    if (!w.status || !w.picker || !w.youth) co_return;
    clear_alternatives(w);
    w.status->setText(app.t(u"Bağlanıyor…"_s, u"Connecting…"_s));
    QPointer<app_host> alive(&app);
    QPointer<account_client> client(&account);
    // Progress the service could take goes first: nobody enters a room with it unsent.
    if (account.has_sendable_pending()) {
        // A drain already running is neither started twice nor waited for; the check below then
        // sees whatever is still pending and stops the entry.
        if (!account.draining()) co_await account.drain();
        // Must come before the account is asked again, as it may have gone during the wait.
        if (!alive || !client) co_return;
        if (account.has_sendable_pending()) {
            if (w.status)
                w.status->setText(
                    app.t(u"Bekleyen ilerleme kayıtları gönderilemedi. Bağlantını kontrol et."_s,
                          u"Your pending progress could not be synced. Check your connection."_s));
            co_return;
        }
    }
    if (!w.picker || !w.youth) co_return;
    // Kept in a local so that the message after the join names the chapter that was sent, even if
    // the current one changes meanwhile.
    const int chapter = content::chapter();
    // Room and tick are read after the drain, so a change made while it ran counts.
    const QJsonObject answer = co_await social.join(w.picker->value(), w.youth->isChecked(), chapter);
    if (!alive) co_return;
    // Success is handled before the page is tested: the player has joined, so the tab changes even
    // if the lobby's widgets are gone.
    if (answer.value(u"ok"_s).toBool()) {
        app.show_tab(u"quests"_s);
        app.notify(content::name_for(chapter) +
                   app.t(u" %1 · Bağlandın. Oyuncuya tıklayarak sohbet isteği gönderebilirsin."_s,
                         u" %1 · Connected. Click a player to send a chat request."_s)
                       .arg(social.room));
        co_return;
    }
    // The page may have been left while the answer was on its way.
    if (!w.status) co_return;
    // The service's own message wins; the general text covers an answer without one. Missing
    // alternatives give an empty array and so no buttons.
    const QString message = answer.value(u"message"_s).toString();
    w.status->setText(!message.isEmpty()
                          ? message
                          : app.t(u"Mahalleye bağlanılamadı. Bağlantını kontrol et."_s,
                                  u"Could not connect to the neighbourhood. Check your connection."_s));
    show_alternatives(app, w, answer.value(u"alternatives"_s).toArray());
}

} // namespace

// Needs both the teacher mark of the cloud profile and a declared age of 18 or more in the local
// one: a teacher of 17 gets false, and so does a missing local profile.
bool youth_shown(const app_host &app, const QJsonObject &cloud_profile) {
    return cloud_profile.value(u"teacher"_s).toBool() && app.profile && app.profile->declared_age >= 18;
}

// Wider than youth_shown: a youth cohort is ticked without being a teacher, so the box can be
// ticked while hidden. An adult teacher starts ticked whatever the cohort.
bool youth_ticked(const app_host &app, const QString &cohort, const QJsonObject &cloud_profile) {
    return cohort == QLatin1String("youth") || youth_shown(app, cloud_profile);
}

// Room 2 with 5 players and a capacity of 20 reads "Room 2 · 5 / 20 players · Choose this room".
QString alternative_caption(const app_host &app, const QJsonObject &alternative) {
    return app
        .t(u"Mahalle %1 · %2 / %3 oyuncu · Bu mahalleyi seç"_s,
           u"Room %1 · %2 / %3 players · Choose this room"_s)
        .arg(alternative.value(u"room"_s).toInteger())
        .arg(alternative.value(u"players"_s).toInteger())
        .arg(alternative.value(u"capacity"_s).toInteger());
}

// Appends the page to the side panel from top to bottom and does nothing without a panel or a
// profile. The widgets collected in w must all be set before the Continue button is made, because
// its handler takes a copy.
void render_lobby(app_host &app, social_client &social, account_client &account, int mastered_words) {
    if (!app.side || !app.profile) return;
    QVBoxLayout *side = app.side;
    const ::profile &p = *app.profile;
    app.heading(app.t(u"Kaldığın yerden devam et"_s, u"Continue your journey"_s));
    // Long outfit titles and user names wrap rather than widen the panel.
    side->addWidget(app.paragraph(
        app.t(u"Avatarın: "_s, u"Your avatar: "_s) + avatar_catalog::title(p.avatar, app.language()), 20));
    side->addWidget(app.button(app.t(u"Avatarını değiştir"_s, u"Change avatar"_s),
                               [&app] { app.show_avatar_picker(true); }));
    // The number is filled in before the name is joined on, so a "%1" inside a user name stays as
    // typed.
    side->addWidget(app.paragraph(account.user().value(u"username"_s).toString() +
                                      app.t(u" · %1 puan"_s, u" · %1 points"_s).arg(p.points()),
                                  23));
    side->addWidget(app.paragraph(
        app.t(u"%1 / 4 sohbet tamamlandı · %2 kelime öğrenildi.\nÇözmediğin sorular, görevler ve kelimeler hesabından yüklendi."_s,
              u"%1 / 4 conversations completed · %2 words mastered.\nYour unfinished questions, tasks and vocabulary have been loaded from your account."_s)
            .arg(content::completed_count(p.completed))
            .arg(mastered_words),
        20));

    lobby_widgets w;
    const QString youth_caption = app.t(u"Onaylı öğretmen olarak gençler mahallesine gir"_s,
                                        u"Enter the youth neighbourhood as an approved teacher"_s);
    auto *youth = new QCheckBox;
    youth->setObjectName(u"lobby_youth"_s);
    youth->setCursor(Qt::PointingHandCursor);
    youth->setStyleSheet(font_css(17));
    // A switch cannot wrap: its caption is broken into lines that fit beside the box.
    break_caption(youth, youth_caption, ui_font::sized(17), YOUTH_CAPTION_WIDTH);
    // Set from the unbroken caption, so the line breaks made for the screen are not in the spoken
    // name.
    accessible::name(youth, youth_caption);
    const QJsonObject cloud = account.cloud().value(u"profile"_s).toObject();
    youth->setChecked(youth_ticked(app, social.cohort, cloud));
    side->addWidget(youth);
    // Hidden for everybody but an adult teacher; its ticked state still counts.
    youth->setVisible(youth_shown(app, cloud));
    w.youth = youth;

    const QString room_caption =
        content::name_for(content::chapter()) + app.t(u" · Mahalle numarası"_s, u" · Room number"_s);
    side->addWidget(app.paragraph(room_caption, 19));
    auto *picker = new QSpinBox;
    accessible::name(picker, accessible::spoken(room_caption));
    picker->setObjectName(u"lobby_room"_s);
    // Comes before setValue, which clamps to the range in force: a stored room of 0 would show as
    // 1.
    picker->setRange(1, 4);
    picker->setSingleStep(1);
    picker->setValue(social.room);
    picker->setMinimumHeight(44);
    picker->setStyleSheet(font_css(20));
    side->addWidget(picker);
    w.picker = picker;

    QLabel *status = app.paragraph(
        app.t(
            u"Windows, web ve Android’de aynı mahalle numarasını seçin. Genç hesaplar gençler ortamına alınır; vurek hesabı öğretmen seçeneğini kullanabilir."_s,
            u"Choose the same room number on Windows, web and Android. Young accounts enter youth rooms; approved teachers can use the teacher option."_s),
        18);
    status->setObjectName(u"lobby_status"_s);
    side->addWidget(status);
    w.status = status;

    // Empty until a refusal fills it. It sits between the status and Continue, so the offered
    // rooms appear right above the button that confirms one.
    auto *offered = new QWidget;
    auto *offered_list = new QVBoxLayout(offered);
    offered_list->setContentsMargins(0, 0, 0, 0);
    offered_list->setSpacing(8);
    side->addWidget(offered);
    w.alternatives = offered;

    QPointer<social_client> client(&social);
    QPointer<account_client> signed_in(&account);
    side->addWidget(app.button(
        app.t(u"Devam et · Mahalleye gir"_s, u"Continue · Enter neighbourhood"_s),
        [&app, client, signed_in, w] {
            // The returned task is not awaited: the click ends at the coroutine's first wait, and
            // the outcome reaches the player through the status line or the notification.
            if (client && signed_in) enter_room(app, *client, *signed_in, w);
        },
        true));
    // Offered only while a room is joined; it just shows the quests tab and sends no new join.
    if (social.joined)
        side->addWidget(app.button(app.t(u"Mevcut mahalleme dön"_s, u"Return to my current room"_s),
                                   [&app] { app.show_tab(u"quests"_s); }));
}

} // namespace lobby_screen
