// Drawing the community panel and running its buttons.
#include "online/social_ui.h"

#include "online/account_client.h"
#include "online/social_client.h"
#include "platform/platform.h"
#include "ui/accessible.h"
#include "ui/app_host.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace social_ui {

namespace {

// Builds the community panel from the social client's current state and runs the actions behind
// its buttons. Each drawing creates new widgets in the app's side layout, so whatever must survive
// a redraw, such as the draft, the selected player and the opened options, is kept in `fields`. A
// button starts a coroutine that awaits the service, reports the outcome through the app's notice
// where there is something to say, and in most cases redraws the panel if its tab is still open.
// Guarded pointers stand between each wait or click and the objects it uses.
const QColor GREEN(0x2f, 0x7d, 0x4c);

bool on_social_tab(const app_host &app) {
    return app.active_tab == QLatin1String("social");
}

// Redraws the panel after an action, unless the learner has gone to another tab meanwhile.
void redraw(app_host &app) {
    if (on_social_tab(app)) app.render_side();
}

// An answer without an error code is reported as a connection problem, so the notice does not end
// in a bare colon.
QString error_or_connection(const app_host &app, const QJsonObject &answer) {
    const QString error = answer.value(u"error"_s).toString();
    return error.isEmpty() ? app.t(u"bağlantı"_s, u"connection"_s) : error;
}

// The layout makes the widgets children of the row. The row itself has no parent until the caller
// adds it to a layout.
QWidget *row_of(QList<QWidget *> widgets) {
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    for (QWidget *w : widgets)
        line->addWidget(w);
    return row;
}

QCoro::Task<> mark_read(app_host &app, social_client &social) {
    // The app may be destroyed during the wait, so the reference is used again only after this
    // check. The client is not touched after the wait and needs no guard here.
    QPointer<app_host> alive(&app);
    co_await social.read_notices();
    if (alive) redraw(app);
}

// `id` is a copy owned by the coroutine, since the button whose handler supplied it may be removed
// before the answer comes.
QCoro::Task<> answer_request(app_host &app, social_client &social, QString id, bool accept) {
    QPointer<app_host> alive(&app);
    const QJsonObject answer = co_await social.reply(id, accept);
    if (!alive) co_return;
    if (!answer.value(u"ok"_s).toBool())
        app.notify(app.t(u"İstek şu anda işlenemedi: "_s, u"The request could not be processed: "_s) +
                   error_or_connection(app, answer));
    redraw(app);
}

QCoro::Task<> end_channel(app_host &app, social_client &social, QString kind) {
    QPointer<app_host> alive(&app);
    co_await social.end_channel(kind);
    if (alive) redraw(app);
}

// No redraw follows: an invitation does not change any list the panel shows, only the notice tells
// the outcome.
QCoro::Task<> send_invite(app_host &app, social_client &social, int uid, QString kind) {
    QPointer<app_host> alive(&app);
    const QJsonObject answer = co_await social.invite(uid, kind);
    if (!alive) co_return;
    // Tested before `ok`, so this wording wins when an answer carries both.
    if (answer.value(u"already_friends"_s).toBool())
        app.notify(app.t(u"Zaten arkadaşsınız."_s, u"You are already friends."_s));
    else if (answer.value(u"ok"_s).toBool())
        app.notify(app.t(u"İstek gönderildi. Karşı tarafın onayı bekleniyor."_s,
                         u"Request sent. Waiting for the other person to accept."_s));
    else
        app.notify(app.t(u"İstek gönderilemedi: "_s, u"Could not send request: "_s) +
                   error_or_connection(app, answer));
}

// Serves removing a friend, blocking and reporting alike: `action` is itself the name of the
// request, sent straight through the account client.
QCoro::Task<> moderate(app_host &app, social_client &social, fields &f, QString action, int uid) {
    if (!social.account) co_return;
    QPointer<app_host> alive(&app);
    QPointer<social_client> client(&social);
    const QJsonObject body{
        {u"target"_s, uid},
        {u"reason"_s, app.t(u"Oyuncu tarafından inceleme istendi."_s, u"Review requested by a player."_s)}};
    const QJsonObject answer = co_await social.account->request(action, body);
    // Both are checked because, unlike in the simpler actions above, the client is used again
    // after the wait.
    if (!alive || !client) co_return;
    // A block ends a voice chat with that player at once, whether or not the service took it.
    if (action == QLatin1String("block")) social.stop_voice();
    app.notify(answer.value(u"ok"_s).toBool()
                   ? app.t(u"İşlem kaydedildi."_s, u"Saved."_s)
                   : app.t(u"İşlem yapılamadı."_s, u"Could not complete the action."_s));
    // Closes the player's section. The poll that follows fetches fresh lists, so the redraw after
    // it already shows the effect on friends and players.
    f.selected_peer = 0;
    co_await social.poll();
    if (alive) redraw(app);
}

// Success is silent: the exchange itself adds the new messages and signals the change, so only a
// held or failed message is reported.
QCoro::Task<> send_text(app_host &app, social_client &social, QString text) {
    QPointer<app_host> alive(&app);
    const QJsonObject answer = co_await social.exchange_text(text);
    if (!alive) co_return;
    // Tested ahead of `ok`, so a held message is reported as held whatever that field says.
    if (answer.value(u"status"_s).toString() == QLatin1String("review"))
        app.notify(app.t(u"Mesaj incelemeye ayrıldı; karşı tarafa gönderilmedi."_s,
                         u"Your message was held for review and was not delivered."_s));
    else if (!answer.value(u"ok"_s).toBool())
        app.notify(app.t(u"Mesaj gönderilemedi. Yeniden deneyebilirsin."_s,
                         u"Could not send the message. Try again."_s));
}

// Drawn only while a voice channel is open. Its texts and controls reflect the call's state at the
// time of drawing, so the handlers that change that state redraw the panel.
void voice_section(app_host &app, social_client &social) {
    QVBoxLayout *side = app.side;
    side->addWidget(app.paragraph(app.t(u"● Sesli sohbet açık"_s, u"● Voice chat active"_s), 20, GREEN));
    // The handlers keep a guarded pointer rather than the reference, because a widget may still be
    // clicked after the client is gone.
    QPointer<social_client> client(&social);
    side->addWidget(app.button(social.muted ? app.t(u"Mikrofonu aç"_s, u"Unmute microphone"_s)
                                            : app.t(u"Mikrofonu sustur"_s, u"Mute microphone"_s),
                               [&app, client] {
                                   if (!client) return;
                                   client->set_mic_muted(!client->muted);
                                   redraw(app);
                               }));
    auto *mode = new QComboBox;
    mode->setObjectName(u"VoiceMode"_s);
    mode->setCursor(Qt::PointingHandCursor);
    mode->setMinimumHeight(40);
    mode->addItem(app.t(u"1 · Bas-konuş"_s, u"1 · Push to talk"_s), 0);
    mode->addItem(app.t(u"2 · Kulaklık ve mikrofon"_s, u"2 · Headset and microphone"_s), 1);
    mode->addItem(app.t(u"3 · Otomatik · sırayla konuş"_s, u"3 · Automatic · Take turns"_s), 2);
    // Push-to-talk is looked at first, then the guard: with both flags set the first entry is
    // chosen, with neither the second, the headset mode.
    mode->setCurrentIndex(social.push_to_talk ? 0 : social.automatic_guard ? 2 : 1);
    accessible::name(mode, app.t(u"Sesli sohbet modu"_s, u"Voice chat mode"_s));
    // Queued: the redraw removes the drop-down that is still delivering its signal.
    QObject::connect(
        mode, &QComboBox::activated, &app,
        [&app, client](int index) {
            if (!client) return;
            // The entries were added in the order of their mode numbers, so the index can be
            // passed on as the mode.
            client->set_voice_mode(index);
            redraw(app);
        },
        Qt::QueuedConnection);
    side->addWidget(mode);
    // On Android push-to-talk gets a button to hold; on other platforms the V key named in the
    // text below serves.
    if (social.push_to_talk && platform::current().kind == platform::kind::android) {
        // The click handler is left empty since a click comes only after release; pressing and
        // releasing are connected separately below.
        QPushButton *hold = app.button(app.t(u"Basılı tutarak konuş"_s, u"Hold to talk"_s), {});
        hold->setMinimumHeight(64);
        QObject::connect(hold, &QPushButton::pressed, hold, [client] {
            if (client) client->touch_transmit = true;
        });
        QObject::connect(hold, &QPushButton::released, hold, [client] {
            if (client) client->touch_transmit = false;
        });
        side->addWidget(hold);
    }
    // Follows the same order of tests as the drop-down, so the explanation matches the entry
    // selected there.
    QString how;
    if (social.push_to_talk)
        how = app.t(u"Ekrana veya V tuşuna basılı tutarak konuş; bırakınca karşı tarafı dinle."_s,
                    u"Hold the screen or the V key to speak; release to listen."_s);
    else if (!social.automatic_guard)
        how = app.t(u"İkiniz de kulaklık ve mikrofon kullanın. Ekrana basmadan aynı anda konuşabilirsiniz."_s,
                    u"Both participants should use a headset and microphone. You can speak simultaneously "
                    "without holding the screen."_s);
    else
        how =
            app.t(u"Ekrana basmadan konuş. Biriniz konuşurken diğeri dinler; susunca konuşma sırası serbest "
                  "kalır."_s,
                  u"Speak without holding the screen. One person talks while the other listens; the floor "
                  "becomes available when the speaker pauses."_s);
    side->addWidget(app.paragraph(how, 16));
    side->addWidget(app.button(app.t(u"Sesli sohbeti bitir"_s, u"End voice chat"_s), [&app, client] {
        if (client) end_channel(app, *client, u"voice"_s);
    }));
}

// Draws the history, the input line and the buttons of the open text channel. The draft lives in
// `f`, not in the input line, because a redraw replaces that widget.
void text_section(app_host &app, social_client &social, fields &f) {
    QVBoxLayout *side = app.side;
    side->addWidget(app.paragraph(app.t(u"Yazışma"_s, u"Text chat"_s), 23));
    auto *history = new QPlainTextEdit;
    history->setObjectName(u"chat_history"_s);
    history->setReadOnly(true);
    // The arrows move through the lines, so a keyboard and a screen reader can read them back.
    history->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    history->setMinimumHeight(180);
    history->setFocusPolicy(Qt::StrongFocus);
    history->setFont(app.font());
    accessible::name(history, app.t(u"Yazışma geçmişi"_s, u"Text chat history"_s));
    fill_chat_history(app, social, *history);
    // Cleared at the start of each drawing, so it is set only when a text channel is on the panel.
    f.chat_history = history;
    side->addWidget(history);

    auto *input = new QLineEdit;
    input->setObjectName(u"chat_input"_s);
    input->setMaxLength(300);
    input->setMinimumHeight(44);
    input->setPlaceholderText(
        app.t(u"Mesajın · Enter ile gönder"_s, u"Your message · Press Enter to send"_s));
    input->setText(f.draft);
    accessible::name(input, app.t(u"Mesajın"_s, u"Your message"_s),
                     app.t(u"Enter ile gönder"_s, u"Press Enter to send"_s));
    QObject::connect(input, &QLineEdit::textEdited, input, [&f](const QString &text) { f.draft = text; });
    QPointer<social_client> client(&social);
    // The send button shares this handler and is not a child of the input, so the handler checks
    // that the input still exists.
    QPointer<QLineEdit> typed(input);
    auto send = [&app, &f, client, typed] {
        if (!client || !typed) return;
        const QString text = typed->text();
        // An empty text would only fetch messages, so blank input stops here. Other text is sent
        // as typed, including its outer spaces.
        if (text.trimmed().isEmpty()) return;
        typed->clear();
        // Clearing the line from code does not raise `textEdited`, which reports typing only, so
        // the draft must be emptied separately or the next redraw would bring the sent text back.
        f.draft.clear();
        send_text(app, *client, text);
    };
    QObject::connect(input, &QLineEdit::returnPressed, input, send);
    side->addWidget(input);
    side->addWidget(app.button(app.t(u"Gönder"_s, u"Send"_s), send, true));
    side->addWidget(app.button(app.t(u"Yazışmayı bitir"_s, u"End text chat"_s), [&app, client] {
        if (client) end_channel(app, *client, u"text"_s);
    }));
    // A redraw for a new request keeps the learner typing where they were.
    if (!f.draft.isEmpty()) input->setFocus();
}

void selected_section(app_host &app, social_client &social, fields &f) {
    QVBoxLayout *side = app.side;
    // A copy, so the buttons keep acting on the player named above them even if another one is
    // selected later.
    const int uid = f.selected_peer;
    side->addWidget(app.paragraph(peer_name(app, social, uid), 22));
    QPointer<social_client> client(&social);
    for (const QString &kind : {u"friend"_s, u"text"_s, u"voice"_s}) {
        // For a friend a label takes the place of the first button; the loop goes on, so text and
        // voice can still be requested.
        if (kind == QLatin1String("friend") && social.is_friend(uid)) {
            side->addWidget(app.paragraph(app.t(u"✓ Arkadaşsınız"_s, u"✓ You are friends"_s), 19, GREEN));
            continue;
        }
        const QString caption =
            kind == QLatin1String("friend") ? app.t(u"Arkadaşlarıma ekle"_s, u"Add friend"_s)
            : kind == QLatin1String("text") ? app.t(u"Yazışma isteği gönder"_s, u"Request text chat"_s)
                                            : app.t(u"Sesli sohbet isteği gönder"_s, u"Request voice chat"_s);
        // `kind` is captured by value: the list it refers to is gone once the loop ends, long
        // before a click.
        side->addWidget(app.button(caption, [&app, client, uid, kind] {
            if (client) send_invite(app, *client, uid, kind);
        }));
    }
    side->addWidget(app.button(app.t(u"⋯ Diğer seçenekler"_s, u"⋯ More options"_s), [&app, &f] {
        // The flag is kept in `fields`, so the options stay open across redraws until toggled or
        // until a player is selected anew.
        f.peer_more = !f.peer_more;
        redraw(app);
    }));
    if (!f.peer_more) return;
    // The first of each pair is the request name handed to `moderate`, the second the caption.
    const std::pair<QString, QString> actions[] = {
        {u"friend_remove"_s, app.t(u"Arkadaşlıktan çıkar"_s, u"Remove friend"_s)},
        {u"block"_s, app.t(u"Engelle"_s, u"Block"_s)},
        {u"report"_s, app.t(u"Bildir · Yönetici incelemesi iste"_s, u"Report · Request moderator review"_s)}};
    // A named copy: the browser build's compiler captures no structured bindings.
    for (const auto &entry : actions)
        side->addWidget(app.button(entry.second, [&app, &f, client, uid, action = entry.first] {
            if (client) moderate(app, *client, f, action, uid);
        }));
}

} // namespace

// An unknown kind is returned as it came, so a request of a new sort still shows some word.
QString kind_word(const app_host &app, const QString &kind) {
    if (kind == QLatin1String("friend")) return app.t(u"arkadaşlık"_s, u"friend"_s);
    if (kind == QLatin1String("text")) return app.t(u"yazışma"_s, u"text chat"_s);
    if (kind == QLatin1String("voice")) return app.t(u"sesli sohbet"_s, u"voice chat"_s);
    return kind;
}

// Players in the room are searched first, then friends, who may be offline or elsewhere. Someone
// in neither list gets the general word, so old chat lines of a non-friend who has left the room
// read "Player".
QString peer_name(const app_host &app, const social_client &social, int uid) {
    for (const peer_record &p : social.peers)
        if (p.uid == uid) return p.username;
    for (const auto &v : social.friends) {
        const QJsonObject o = v.toObject();
        if (o.value(u"uid"_s).toInteger() == uid) return o.value(u"username"_s).toString();
    }
    return app.t(u"Oyuncu"_s, u"Player"_s);
}

void select_peer(app_host &app, fields &f, int uid) {
    f.selected_peer = uid;
    // The further options belong to one player; they start closed for the next so that block or
    // report is not shown at once.
    f.peer_more = false;
    app.show_tab(u"social"_s);
}

void fill_chat_history(const app_host &app, const social_client &social, QPlainTextEdit &history) {
    const int own = social.account ? social.account->account_id() : 0;
    QString text;
    // The whole text is rebuilt from the held messages. The test for an id above 0 keeps a
    // signed-out learner, whose id is taken as 0, from being shown as the sender of messages
    // without a valid sender.
    for (const text_message &m : social.messages)
        text += (own > 0 && m.sender == own ? app.t(u"Sen"_s, u"You"_s) : peer_name(app, social, m.sender)) +
                u": "_s + m.text + u'\n';
    history.setPlainText(text);
    // The newest line stays in view.
    history.moveCursor(QTextCursor::End);
    history.verticalScrollBar()->setValue(history.verticalScrollBar()->maximum());
}

// Two equal results mean that requests, channels, players, friends and notices are unchanged,
// including their order. Messages, the ping and the microphone state are not part of it.
QString fingerprint(const social_client &social) {
    QJsonArray peers;
    for (const peer_record &p : social.peers)
        peers.append(QJsonArray{p.uid, p.username});
    const QJsonArray all{social.requests, social.channels, peers, social.friends, social.notices};
    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
}

QString status_line(const app_host &app, const social_client &social) {
    if (!social.joined) return app.t(u"Mahalleye bağlı değilsin"_s, u"Not connected to a neighbourhood"_s);
    // In the two modes that switch the microphone by turns or by key the line tells whether it is
    // transmitting now; in headset mode it only says that voice is on.
    QString state;
    if (social.voice_channel.isEmpty())
        state = app.t(u"Bağlı"_s, u"Connected"_s);
    else if (social.push_to_talk || social.automatic_guard)
        state = social.transmit_active ? app.t(u"Mikrofon açık"_s, u"Microphone on"_s)
                                       : app.t(u"Dinliyorsun"_s, u"Listening"_s);
    else
        state = app.t(u"Ses açık"_s, u"Voice on"_s);
    // The learner is not in `peers`, so 3 others make 4 players.
    return app.t(u"Mahalle %1 · %2 oyuncu · %3"_s, u"Neighbourhood %1 · %2 players · %3"_s)
        .arg(social.room)
        .arg(social.peers.size() + 1)
        .arg(state);
}

// Adds widgets to the side layout without removing earlier ones, so the caller must have emptied
// it. `f` is captured by reference in the handlers and must outlive the widgets drawn here.
void render(app_host &app, social_client &social, fields &f) {
    if (!app.side) return;
    QVBoxLayout *side = app.side;
    // A history box from the previous drawing must not be filled any more; the text section sets
    // the pointer again if it is drawn.
    f.chat_history = nullptr;
    app.heading(app.t(u"Topluluk · Çınar Meydanı %1"_s, u"Community · Room %1"_s).arg(social.room));
    side->addWidget(app.paragraph(
        social.cohort == QLatin1String("youth")
            ? app.t(u"Gençler ve onaylı öğretmenler"_s, u"Young learners and approved teachers"_s)
            : app.t(u"Yetişkin mahallesi"_s, u"Adult neighbourhood"_s),
        18));
    side->addWidget(app.paragraph(
        app.t(u"Bağlantı: %1 ms · %2 oyuncu\nSes ve yazışma yalnız Dorvik üzerinden aktarılır."_s,
              u"Connection: %1 ms · %2 players\nVoice and text are relayed through Dorvik."_s)
            .arg(social.last_ping_ms)
            .arg(social.peers.size() + 1),
        16));
    // Without a room only the way back is offered. The return also keeps lists left over from the
    // last answer, such as players and friends, off the panel.
    if (!social.joined) {
        side->addWidget(app.button(
            app.t(u"Mahalleye yeniden bağlan"_s, u"Reconnect to neighbourhood"_s),
            [&app] { app.show_tab(u"lobby"_s); }, true));
        return;
    }
    QPointer<social_client> client(&social);

    for (const auto &v : social.notices)
        side->addWidget(app.paragraph(
            app.t(u"%1 arkadaşlık isteğini kabul etti."_s, u"%1 accepted your friend request."_s)
                .arg(v.toObject().value(u"username"_s).toString()),
            19, GREEN));
    // One button serves all the notices above it, since acknowledging sends every id held.
    if (!social.notices.isEmpty())
        side->addWidget(
            app.button(app.t(u"Bildirimleri okudum"_s, u"Mark notifications as read"_s), [&app, client] {
                if (client) mark_read(app, *client);
            }));

    for (const auto &v : social.requests) {
        const QJsonObject r = v.toObject();
        side->addWidget(app.paragraph(r.value(u"username"_s).toString() + u": "_s +
                                          kind_word(app, r.value(u"kind"_s).toString()) +
                                          app.t(u" isteği"_s, u" request"_s),
                                      19));
        // Ids may come as numbers or texts; the reply sends them as text.
        const QJsonValue raw = r.value(u"id"_s);
        const QString id = raw.isString() ? raw.toString() : QString::number(raw.toInteger());
        side->addWidget(row_of({app.button(
                                    app.t(u"Kabul et"_s, u"Accept"_s),
                                    [&app, client, id] {
                                        if (client) answer_request(app, *client, id, true);
                                    },
                                    true),
                                app.button(app.t(u"Reddet"_s, u"Decline"_s), [&app, client, id] {
                                    if (client) answer_request(app, *client, id, false);
                                })}));
    }

    // Both sections follow the channels the service lists, not a choice made on the panel, so they
    // can appear together.
    if (!social.voice_channel.isEmpty()) voice_section(app, social);
    if (!social.text_channel.isEmpty()) text_section(app, social, f);

    side->addWidget(app.paragraph(app.t(u"Mahalledeki oyuncular"_s, u"Players in this neighbourhood"_s), 23));
    for (const peer_record &p : social.peers) {
        // Copied for the handler: the next poll replaces the list and `p` with it.
        const int uid = p.uid;
        side->addWidget(app.button(p.username + app.t(u" · Seç"_s, u" · Select"_s),
                                   [&app, &f, uid] { select_peer(app, f, uid); }));
    }

    // An id of 0 means nobody is selected. The section is drawn even if the player has since left
    // the room, as it needs only the id.
    if (f.selected_peer > 0) selected_section(app, social, f);

    side->addWidget(app.paragraph(app.t(u"Arkadaşların"_s, u"Your friends"_s), 23));
    for (const auto &v : social.friends) {
        const QJsonObject o = v.toObject();
        const int uid = int(o.value(u"uid"_s).toInteger());
        // The field is read as a number: 1 is online, while 0 or a missing field counts as
        // offline.
        const bool online = o.value(u"online"_s).toInteger() == 1;
        // Offline friends can be selected too; their name is then found in the friends list
        // instead of among the players.
        side->addWidget(app.button((online ? app.t(u"🟢 Çevrimiçi · "_s, u"🟢 Online · "_s)
                                           : app.t(u"Çevrimdışı · "_s, u"Offline · "_s)) +
                                       o.value(u"username"_s).toString(),
                                   [&app, &f, uid] { select_peer(app, f, uid); }));
    }
    side->addWidget(app.paragraph(
        app.t(
            u"İstekler 60 saniye geçerlidir. Mikrofon yalnız karşılıklı kabulden sonra açılır. Engelleme ve "
            "mahalleden ayrılma iletişimi durdurur."_s,
            u"Requests expire after 60 seconds. Your microphone opens only after mutual acceptance. Blocking "
            u"or "
            "leaving the room ends communication."_s),
        16));
}

} // namespace social_ui
