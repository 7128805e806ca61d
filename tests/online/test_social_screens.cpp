// The community panel, the lobby and the bell as drawn from the social client's fields: what each
// section shows, which changes redraw the panel, the youth box, the status line and the badge.
#include "online/account_client.h"
#include "online/lobby_screen.h"
#include "online/notification_bell.h"
#include "online/social_client.h"
#include "online/social_ui.h"
#include "tests/support/screen_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A panel host: the side list lives in a widget of its own so every render starts empty.
struct panel_host {
    // Captions in the tests are compared in English, so the language is set before anything is
    // drawn. fresh() gives host.side its first layout, which the render calls fill.
    panel_host() {
        host.profile->language = u"en"_s;
        host.active_tab = u"social"_s;
        fresh();
    }
    // Deletes the old list, and with it the layout and widgets drawn into it, then points
    // host.side at an empty layout. The first call deletes a null pointer, which does nothing. A
    // button found before this call is gone afterwards and must be looked up again.
    void fresh() {
        delete list;
        list = new QWidget(host.ui);
        host.side = new QVBoxLayout(list);
    }
    // Walks the whole tree under the list, nested rows included, and takes the text of labels and
    // push buttons. Check boxes, combo box entries and the chat history are not among the results,
    // so tests look those up separately.
    QStringList texts() const {
        QStringList out;
        for (QWidget *w : list->findChildren<QWidget *>()) {
            if (auto *l = qobject_cast<QLabel *>(w)) out << l->text();
            if (auto *b = qobject_cast<QPushButton *>(w)) out << b->text();
        }
        return out;
    }
    // Matches the caption exactly and returns the first hit, or null when there is none. Where
    // several buttons share a caption, as the Accept buttons do, the others cannot be reached this
    // way.
    QPushButton *button(const QString &caption) const {
        for (auto *b : list->findChildren<QPushButton *>())
            if (b->text() == caption) return b;
        return nullptr;
    }
    screen_host host;
    QWidget *list = nullptr;
};

// The default place suits tests in which position plays no part; the fingerprint test passes its
// own.
peer_record peer(int uid, const QString &name, double x = 400, double y = 500) {
    peer_record p;
    p.uid = uid;
    p.username = name;
    p.x = x;
    p.y = y;
    return p;
}

// The id is a QJsonValue so that a test can pass it as a number or as a string, as the joined-room
// test does with 5 and "6".
QJsonObject request(const QJsonValue &id, const QString &kind, const QString &name) {
    return {{u"id"_s, id}, {u"kind"_s, kind}, {u"username"_s, name}};
}

} // namespace

// The tests set the social client's public fields by hand and then draw from them, so no service
// runs and no poll is made. Clicks are checked through the fields they change and through
// host.calls, where the host records what was asked of it.
class test_social_screens : public QObject {
    Q_OBJECT

  private slots:
    void bell_badge_data() {
        // Row values are matched to columns by position and type, so a new column needs a value in
        // each row below and a QFETCH of the same name.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("badge");
        QTest::addRow("none") << 0 << 0 << "";
        QTest::addRow("one") << 1 << 1 << "1";
        QTest::addRow("99") << 99 << 99 << "99";
        // The cap is on the badge alone: 150 is still stored as 150.
        QTest::addRow("100 and up") << 150 << 150 << "99+";
        // A count below zero is stored as 0, so it looks the same as having nothing pending.
        QTest::addRow("negative") << -3 << 0 << "";
    }
    void bell_badge() {
        QFETCH(int, count);
        QFETCH(int, stored);
        QFETCH(QString, badge);
        notification_bell bell;
        bell.resize(62, 48);
        bell.set_pending(count, u"en"_s);
        QCOMPARE(bell.pending_count, stored);
        QCOMPARE(bell.badge_text(), badge);
        QCOMPARE(bell.text(), QString());
        // The tooltip carries the stored count rather than the badge text: for 150 it says 150
        // while the badge says 99+.
        QCOMPARE(bell.toolTip(),
                 u"Notifications · %1 unread notifications / requests. Click to open."_s.arg(stored));
        // The badge's red is drawn (above its number) only when there is something to count.
        const QImage drawn = bell.grab().toImage();
        // At a width of 62 this is the pixel at x = 50, three rows below the top edge, high enough
        // to miss the digits.
        const QColor at = drawn.pixelColor(bell.width() - 12, 3);
        // The limits leave room for different shades of red and still rule out a grey or white
        // background, where the three channels are close together.
        const bool red = at.red() > 180 && at.green() < 100 && at.blue() < 100;
        QCOMPARE(red, !badge.isEmpty());
    }

    void bell_turkish() {
        notification_bell bell;
        // Without a language argument the wording is Turkish.
        bell.set_pending(2);
        QCOMPARE(bell.accessibleName(), u"Bildirimler, 2 okunmamış bildirim / istek"_s);
        QVERIFY(bell.minimumWidth() >= 62 && bell.minimumHeight() >= 48);
    }

    // The three ids walk down the lookup: 7 is in the room, 9 is only in the friends list and
    // offline, and 11 is in neither, so it gets a general word in the profile's language.
    void peer_name_falls_back() {
        panel_host h;
        social_client social(nullptr, nullptr);
        social.peers = {peer(7, u"ayla"_s)};
        social.friends = {QJsonObject{{u"uid"_s, 9}, {u"username"_s, u"deniz"_s}, {u"online"_s, 0}}};
        QCOMPARE(social_ui::peer_name(h.host, social, 7), u"ayla"_s);
        QCOMPARE(social_ui::peer_name(h.host, social, 9), u"deniz"_s);
        QCOMPARE(social_ui::peer_name(h.host, social, 11), u"Player"_s);
        h.host.profile->language = u"tr"_s;
        QCOMPARE(social_ui::peer_name(h.host, social, 11), u"Oyuncu"_s);
    }

    void not_joined_offers_only_reconnect() {
        panel_host h;
        social_client social(nullptr, nullptr);
        social.requests = {request(1, u"friend"_s, u"ayla"_s)};
        social_ui::fields f;
        social_ui::render(h.host, social, f);
        QVERIFY(h.button(u"Reconnect to neighbourhood"_s));
        QVERIFY(!h.texts().contains(u"Players in this neighbourhood"_s));
        // The button does not join by itself; it asks the host for the lobby tab, where a room is
        // chosen.
        h.button(u"Reconnect to neighbourhood"_s)->click();
        QCOMPARE(h.host.calls.last(), u"show_tab lobby"_s);
    }

    void every_section_of_a_joined_room() {
        panel_host h;
        social_client social(nullptr, nullptr);
        social.joined = true;
        social.room = 3;
        social.cohort = u"youth"_s;
        social.last_ping_ms = 42;
        // The learner is not in the peers list, so two peers make the "3 players" expected below.
        social.peers = {peer(7, u"ayla"_s), peer(8, u"mert"_s)};
        // One request of each kind, with ids in both JSON forms. Each of the four must get its own
        // Accept button, counted further down.
        social.requests = {request(5, u"friend"_s, u"ayla"_s), request(u"6"_s, u"text"_s, u"mert"_s),
                           request(12, u"voice"_s, u"mert"_s), request(13, u"hug"_s, u"mert"_s)};
        social.notices = {
            QJsonObject{{u"id"_s, 4}, {u"kind"_s, u"friend_accepted"_s}, {u"username"_s, u"deniz"_s}}};
        social.friends = {QJsonObject{{u"uid"_s, 7}, {u"username"_s, u"ayla"_s}, {u"online"_s, 1}},
                          QJsonObject{{u"uid"_s, 9}, {u"username"_s, u"deniz"_s}, {u"online"_s, 0}}};
        social.text_channel = u"c1"_s;
        social.messages = {{1, 7, u"Merhaba!"_s}, {2, 0, u"Selam"_s}};
        // These fields outlive a single drawing: render stores the chat history widget here, and
        // the buttons write peer_more and selected_peer. The same object goes to both renders and
        // has to live as long as the buttons do.
        social_ui::fields f;
        // Peer 7 is also in the friends list, so the panel shows the friends line where "Add
        // friend" would otherwise stand.
        f.selected_peer = 7;
        social_ui::render(h.host, social, f);
        const QStringList texts = h.texts();
        for (const QString &expected :
             {u"Community · Room 3"_s, u"Young learners and approved teachers"_s,
              u"Connection: 42 ms · 3 players\nVoice and text are relayed through Dorvik."_s,
              u"deniz accepted your friend request."_s, u"Mark notifications as read"_s,
              u"ayla: friend request"_s, u"mert: text chat request"_s, u"mert: voice chat request"_s,
              u"mert: hug request"_s, u"Text chat"_s, u"ayla · Select"_s, u"mert · Select"_s,
              u"✓ You are friends"_s, u"Request text chat"_s, u"Request voice chat"_s, u"⋯ More options"_s,
              u"🟢 Online · ayla"_s, u"Offline · deniz"_s})
            QVERIFY2(texts.contains(expected), qPrintable(expected + u" not in "_s + texts.join(u" | "_s)));
        QVERIFY(!texts.contains(u"Add friend"_s));
        // No voice channel is set, so the panel offers to request one instead.
        QVERIFY(!texts.contains(u"● Voice chat active"_s));
        const QList<QPushButton *> buttons = h.list->findChildren<QPushButton *>();
        // A plain contains() would pass with a single Accept button, so they are counted.
        QCOMPARE(std::count_if(buttons.begin(), buttons.end(),
                               [](QPushButton *b) { return b->text() == QLatin1String("Accept"); }),
                 4);
        // With nobody signed in no line is the learner's own, whatever its sender.
        QVERIFY(f.chat_history);
        // Sender 7 is found among the peers; sender 0 is in neither list and falls back to
        // "Player".
        QCOMPARE(f.chat_history->toPlainText(), u"ayla: Merhaba!\nPlayer: Selam\n"_s);
        QVERIFY(f.chat_history->isReadOnly());
        QVERIFY(!texts.contains(u"Remove friend"_s));

        // More options opens the moderation list.
        h.button(u"⋯ More options"_s)->click();
        QVERIFY(f.peer_more);
        QCOMPARE(h.host.calls.last(), u"render_side"_s);
        // The click only set the flag and asked the host to draw again. The test does that drawing
        // itself, on an empty list so that no widget of the first render is found.
        h.fresh();
        social_ui::render(h.host, social, f);
        for (const QString &action : {u"Remove friend"_s, u"Block"_s, u"Report · Request moderator review"_s})
            QVERIFY(h.button(action));

        // A player button selects: the more-options list closes and the panel shows.
        h.button(u"mert · Select"_s)->click();
        QCOMPARE(f.selected_peer, 8);
        QVERIFY(!f.peer_more);
        QCOMPARE(h.host.calls.last(), u"show_tab social"_s);
    }

    // Push to talk decides first and gives entry 0 even with the guard on. Without it, the guard
    // picks between entry 2 (on) and entry 1 (off).
    void voice_section_follows_the_mode_data() {
        QTest::addColumn<bool>("push_to_talk");
        QTest::addColumn<bool>("automatic_guard");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("hint");
        QTest::addRow("push to talk")
            << true << true << 0 << "Hold the screen or the V key to speak; release to listen.";
        QTest::addRow("headset") << false << false << 1 << "Both participants should use a headset";
        QTest::addRow("automatic") << false << true << 2 << "Speak without holding the screen.";
    }
    void voice_section_follows_the_mode() {
        QFETCH(bool, push_to_talk);
        QFETCH(bool, automatic_guard);
        QFETCH(int, selected);
        QFETCH(QString, hint);
        panel_host h;
        social_client social(nullptr, nullptr);
        social.joined = true;
        social.voice_channel = u"v1"_s;
        social.push_to_talk = push_to_talk;
        social.automatic_guard = automatic_guard;
        // The button names what a click would do, so a muted microphone shows "Unmute microphone".
        social.muted = true;
        social_ui::fields f;
        social_ui::render(h.host, social, f);
        QVERIFY(h.texts().contains(u"● Voice chat active"_s));
        QVERIFY(h.button(u"Unmute microphone"_s));
        QVERIFY(h.button(u"End voice chat"_s));
        auto *mode = h.list->findChild<QComboBox *>(u"VoiceMode"_s);
        QVERIFY(mode);
        QCOMPARE(mode->currentIndex(), selected);
        const QStringList texts = h.texts();
        // The hint column holds only the beginning of the text, so a prefix is compared.
        QVERIFY(
            std::any_of(texts.begin(), texts.end(), [&](const QString &t) { return t.startsWith(hint); }));
    }

    void fingerprint_ignores_movement() {
        social_client social(nullptr, nullptr);
        social.peers = {peer(7, u"ayla"_s, 100, 100)};
        const QString before = social_ui::fingerprint(social);
        social.peers[0].x = 900;
        social.peers[0].y = 300;
        // A new message leaves the fingerprint alone as well, so it does not by itself count as a
        // change of the panel.
        social.messages = {{1, 7, u"yeni"_s}};
        QCOMPARE(social_ui::fingerprint(social), before);
        social.requests = {request(5, u"friend"_s, u"ayla"_s)};
        QVERIFY(social_ui::fingerprint(social) != before);
        // With the requests cleared again, the new name is the only thing left that can make the
        // fingerprint differ.
        social.requests = {};
        social.peers[0].username = u"ayla2"_s;
        QVERIFY(social_ui::fingerprint(social) != before);
    }

    // The checks apply in order: not joined hides room and players, and no voice channel gives
    // "Connected". In a call, headset mode reads "Voice on", while the other modes follow
    // transmit_active.
    void status_line_data() {
        QTest::addColumn<bool>("joined");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<bool>("push_to_talk");
        QTest::addColumn<bool>("automatic_guard");
        QTest::addColumn<bool>("transmit");
        QTest::addColumn<QString>("line");
        QTest::addRow("not joined") << false << "" << true << true << false
                                    << "Not connected to a neighbourhood";
        QTest::addRow("connected") << true << "" << true << true << false
                                   << "Neighbourhood 2 · 2 players · Connected";
        QTest::addRow("push to talk, silent")
            << true << "v" << true << true << false << "Neighbourhood 2 · 2 players · Listening";
        QTest::addRow("push to talk, talking")
            << true << "v" << true << true << true << "Neighbourhood 2 · 2 players · Microphone on";
        QTest::addRow("automatic, talking")
            << true << "v" << false << true << true << "Neighbourhood 2 · 2 players · Microphone on";
        QTest::addRow("headset") << true << "v" << false << false << true
                                 << "Neighbourhood 2 · 2 players · Voice on";
    }
    void status_line() {
        QFETCH(bool, joined);
        QFETCH(QString, voice);
        QFETCH(bool, push_to_talk);
        QFETCH(bool, automatic_guard);
        QFETCH(bool, transmit);
        QFETCH(QString, line);
        panel_host h;
        social_client social(nullptr, nullptr);
        social.joined = joined;
        social.room = 2;
        social.peers = {peer(7, u"ayla"_s)};
        social.voice_channel = voice;
        social.push_to_talk = push_to_talk;
        social.automatic_guard = automatic_guard;
        social.transmit_active = transmit;
        QCOMPARE(social_ui::status_line(h.host, social), line);
    }

    // Shown and ticked are separate answers. The box is shown to an adult teacher only, and it is
    // ticked for an adult teacher or after a youth room.
    void youth_box_data() {
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("teacher");
        QTest::addColumn<QString>("cohort");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("ticked");
        QTest::addRow("adult") << 30 << false << "" << false << false;
        QTest::addRow("adult teacher") << 30 << true << "" << true << true;
        QTest::addRow("young learner, first join") << 14 << false << "" << false << false;
        // The box stays hidden but ticked: the last cohort alone is enough.
        QTest::addRow("young learner after a youth room") << 14 << false << "youth" << false << true;
        // The teacher mark has no effect at 14, so the box is neither shown nor ticked.
        QTest::addRow("young learner marked teacher") << 14 << true << "" << false << false;
        // For an adult teacher the tick comes from the teacher mark, so a last room in the adult
        // cohort does not clear it.
        QTest::addRow("adult teacher back from an adult room") << 30 << true << "adult" << true << true;
    }
    void youth_box() {
        QFETCH(int, age);
        QFETCH(bool, teacher);
        QFETCH(QString, cohort);
        QFETCH(bool, shown);
        QFETCH(bool, ticked);
        panel_host h;
        h.host.active_tab = u"lobby"_s;
        h.host.profile->declared_age = age;
        const QJsonObject cloud{{u"teacher"_s, teacher}};
        QCOMPARE(lobby_screen::youth_shown(h.host, cloud), shown);
        QCOMPARE(lobby_screen::youth_ticked(h.host, cohort, cloud), ticked);
    }

    void lobby_page() {
        panel_host h;
        h.host.active_tab = u"lobby"_s;
        h.host.profile->declared_age = 30;
        account_client account;
        social_client social(&account, nullptr);
        social.cohort = u"youth"_s;
        social.room = 3;
        // The 5 is the number of mastered words that the summary line repeats.
        lobby_screen::render_lobby(h.host, social, account, 5);
        // A box that is not shown still counts: the last room was a youth room.
        auto *box = h.list->findChild<QCheckBox *>(u"lobby_youth"_s);
        QVERIFY(box);
        QVERIFY(box->isChecked());
        // isVisibleTo asks whether the box would show if the list did, so the answer does not
        // depend on a window being on screen.
        QVERIFY(!box->isVisibleTo(h.list));
        // The room number starts at the last room, 3, so the learner can go back without typing
        // it.
        QCOMPARE(h.list->findChild<QSpinBox *>(u"lobby_room"_s)->value(), 3);
        QVERIFY(h.texts().contains(
            u"0 / 4 conversations completed · 5 words mastered.\nYour unfinished questions, "
            "tasks and vocabulary have been loaded from your account."_s));
        // Only a joined learner gets the way back to the room.
        QVERIFY(!h.button(u"Return to my current room"_s));
    }
};

// Widgets need a full QApplication, which this macro creates; the GUI-less variant would abort at
// the first widget.
QTEST_MAIN(test_social_screens)
#include "test_social_screens.moc"
