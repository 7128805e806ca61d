// The online screens as a screen reader, a keyboard and larger text meet them, against the real
// service: the account page signed out and in, the lobby, the community panel with requests, a
// voice and a text chat and a selected player, the bell, and the updater's dialogs.
#include "tests/app/app_fixture.h"
#include "tests/app/screen_checks.h"
#include "tests/support/service_process.h"

#include "app/main_social.h"
#include "online/account_client.h"
#include "online/app_updater.h"
#include "online/app_updater_ui.h"
#include "online/notification_bell.h"
#include "online/social_client.h"
#include "platform/android_bridge.h"
#include "town/town_v2.h"
#include "town/town_widget.h"
#include "ui/ui_font.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using app_test::game;
using test_support::service_process;
using namespace Qt::StringLiterals;

namespace {

const QString NAME = u"selin"_s;
const QString PASSWORD = u"quiet amber river"_s;

service_process::options fixture_service() {
    service_process::options o;
    o.pack = QStringLiteral(KELVANO_APP_FIXTURE_PACK);
    return o;
}

// Drains queued events without running the game's frame (which would poll the room).
void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

bool until(game &g, const std::function<bool()> &condition, int timeout_ms = 15000) {
    return QTest::qWaitFor(
        [&] {
            g.frames(1);
            return condition();
        },
        timeout_ms);
}

QLineEdit *field(const game &g, const QString &name) {
    QLineEdit *edit = g.root->findChild<QLineEdit *>(name);
    return edit && edit->isVisible() ? edit : nullptr;
}

QString status(const game &g) {
    const QLabel *l = g.root->findChild<QLabel *>(u"account_status"_s);
    return l ? l->text() : QString();
}

peer_record peer(int uid, const QString &name) {
    peer_record p;
    p.uid = uid;
    p.username = name;
    p.x = 400;
    p.y = 500;
    return p;
}

// A room as the panel meets it at its fullest: two players, requests of each kind and one of an
// unknown kind, a friend's acceptance, a voice and a text chat open, a player selected with the
// list of more options open, and friends on and off line.
void fill_room(main_v2 &r) {
    social_client &s = *r.social->client;
    const int own = s.account->account_id();
    s.joined = true;
    s.room = 2;
    s.last_ping_ms = 42;
    s.peers = {peer(901, u"ayla"_s), peer(902, u"can"_s)};
    s.requests = {QJsonObject{{u"id"_s, 5}, {u"kind"_s, u"friend"_s}, {u"username"_s, u"ayla"_s}},
                  QJsonObject{{u"id"_s, 6}, {u"kind"_s, u"voice"_s}, {u"username"_s, u"can"_s}},
                  QJsonObject{{u"id"_s, 8}, {u"kind"_s, u"game"_s}, {u"username"_s, u"can"_s}}};
    s.notices = {QJsonObject{{u"id"_s, 7}, {u"kind"_s, u"friend_accepted"_s}, {u"username"_s, u"ece"_s}}};
    s.voice_channel = u"v1"_s;
    s.text_channel = u"t1"_s;
    s.channels = {QJsonObject{{u"id"_s, u"v1"_s}, {u"kind"_s, u"voice"_s}, {u"peer"_s, 902}},
                  QJsonObject{{u"id"_s, u"t1"_s}, {u"kind"_s, u"text"_s}, {u"peer"_s, 901}}};
    s.messages = {{1, own, u"Merhaba!"_s}, {2, 901, u"Selam, nasılsın?"_s}};
    s.friends = {QJsonObject{{u"uid"_s, 902}, {u"username"_s, u"can"_s}, {u"online"_s, 1}},
                 QJsonObject{{u"uid"_s, 903}, {u"username"_s, u"ece"_s}, {u"online"_s, 0}}};
    r.social->panel.selected_peer = 901;
    r.social->panel.peer_more = true;
}

// The updater of an installed version 5 on the Android bridge fake, pointed at a closed loopback
// port so that a download fails without leaving the machine.
struct updater_fixture {
    explicit updater_fixture(const QString &data_dir) {
        auto &b = *bridge;
        b.answers[u"activity::getPackageName"_s] = u"com.dorvik.kelvano.entr"_s;
        b.answers[u"activity::getPackageManager"_s] = u"pm"_s;
        const QString own =
            b.make_object({{u"packageName"_s, u"com.dorvik.kelvano.entr"_s}, {u"versionCode"_s, 5}});
        b.answers[u"pm::getPackageInfo(com.dorvik.kelvano.entr,0)"_s] = own;
        updater = std::make_unique<app_updater>(nullptr, bridge, data_dir);
        updater->android = true;
        updater->service_host = u"127.0.0.1:9"_s;
    }
    QJsonObject offered(int version_code) const {
        return {{u"available"_s, true},
                {u"version_code"_s, version_code},
                {u"bytes"_s, 1000},
                {u"package"_s, u"com.dorvik.kelvano.entr"_s},
                {u"apk_url"_s, updater->package_url()},
                {u"version_name"_s, u"1.2.0"_s},
                {u"sha256"_s, QString(64, u'a')}};
    }
    std::shared_ptr<fake_android_bridge> bridge = std::make_shared<fake_android_bridge>();
    std::unique_ptr<app_updater> updater;
};

} // namespace

class test_online_accessibility : public QObject {
    Q_OBJECT

    std::unique_ptr<service_process> service_;

    app_test::options against() const {
        app_test::options o;
        o.online.qa_service = service_->base();
        return o;
    }

    // Walks every online screen, calling `look` on each as a learner meets it.
    void walk(game &g, const std::function<void(const QString &)> &look) {
        main_v2 &r = *g.root;
        g.frames(2);
        QVERIFY(field(g, u"account_username"_s));
        look(u"sign-in form"_s);
        // The refusal's line as a refused sign-in leaves it (the service throttles real refusals).
        r.findChild<QLabel *>(u"account_status"_s)->setText(account_screen::failed_text(r));
        g.frames(2);
        look(u"sign-in refused"_s);

        field(g, u"account_username"_s)->setText(NAME);
        field(g, u"account_password"_s)->setText(PASSWORD);
        g.button(r.t(u"Giriş yap"_s, u"Sign in"_s))->click();
        // A new account passes the age gate and the picker once; later runs go straight on.
        QVERIFY2(until(g,
                       [&] {
                           if (r.age_required) r.submit_age(30);
                           if (r.choosing_avatar) r.choose_avatar(r.profile->avatar);
                           return !r.login_required && r.active_tab == u"lobby"_s;
                       }),
                 qPrintable(u"tab %1, login %2, age %3, picker %4, status \"%5\""_s.arg(r.active_tab)
                                .arg(r.login_required)
                                .arg(r.age_required)
                                .arg(r.choosing_avatar)
                                .arg(status(g))));
        // An approved adult teacher: the youth box is shown too.
        QJsonObject cloud = r.online->cloud_profile();
        cloud.insert(u"teacher"_s, true);
        r.online->set_cloud_profile(cloud);
        r.render_side();
        g.frames(2);
        look(u"lobby"_s);

        r.show_tab(u"account"_s);
        g.frames(2);
        g.button(r.t(u"İngilizce → Türkçe sıralaması"_s, u"English → Turkish ranking"_s))->click();
        QVERIFY(until(g, [&] { return g.label_containing(u"1. "_s + NAME) != nullptr; }));
        look(u"account with ranking"_s);

        fill_room(r);
        r.show_tab(u"social"_s);
        r.social->social_changed();
        settle();
        look(u"community"_s);
        r.social->client->push_to_talk = true;
        r.render_side();
        settle();
        look(u"community, push to talk"_s);

        updater_fixture u(g.save_dir.path());
        app_updater_ui::follow(r, *u.updater);
        const bool en = r.language() == u"en"_s;
        u.updater->offer(u.offered(7), en);
        settle();
        look(u"update offer"_s);
        u.updater->press(u"download"_s);
        settle();
        look(u"update download"_s);
        u.updater->close_dialog();
        u.updater->offer(u.offered(4), en);
        settle();
        look(u"update notice"_s);
        u.updater->close_dialog();
        // Leave the room quietly: the service never saw this one.
        r.social->client->joined = false;
    }

  private slots:
    void initTestCase() {
        service_ = std::make_unique<service_process>(fixture_service());
        QVERIFY2(service_->running(), qPrintable(service_->error()));
        QVERIFY(service_->add_user(NAME, PASSWORD));
    }
    void init() { ui_font::set_scale(1); }
    void cleanupTestCase() { service_.reset(); }

    // Every control of every online screen has a spoken name, takes the focus with a visible ring,
    // and the fields and pickers say what they are for.
    void online_screens_are_named_data() {
        QTest::addColumn<QString>("language");
        QTest::addRow("english") << u"en"_s;
        QTest::addRow("turkish") << u"tr"_s;
    }
    void online_screens_are_named() {
        QFETCH(QString, language);
        game g(against());
        main_v2 &r = *g.root;
        r.profile->language = language;
        r.build_ui();
        QStringList found;
        walk(g, [&](const QString &screen) {
            int seen = 0;
            found += screen_checks::unnamed(&r, screen, &seen);
            if (seen == 0) found.append(screen + u": nothing to use"_s);
            // The town view shows its focus by the learner standing in it.
            QList<QWidget *> controls = r.tab_chain();
            controls.removeAll(static_cast<QWidget *>(r.canvas()));
            for (auto *b : r.findChildren<QPushButton *>())
                if (b->isVisible() && !controls.contains(b)) controls.append(b);
            for (const QString &c : screen_checks::without_focus_ring(controls))
                found.append(screen + u": no focus ring on "_s + c);
        });
        for (const QString &f : found)
            qWarning().noquote() << f;
        QVERIFY2(found.isEmpty(), qPrintable(u"%1 faults (listed above)"_s.arg(found.size())));
        if (QTest::currentTestFailed()) return;

        // What a screen reader says of the parts that carry no caption of their own.
        auto said = [](QWidget *w, QAccessible::Text what = QAccessible::Name) {
            QAccessibleInterface *iface = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
            return iface ? iface->text(what) : QString();
        };
        const bool en = language == u"en"_s;
        // The room's friend and voice requests and the friend's acceptance; not the unknown kind.
        QCOMPARE(said(r.social->bell), en ? u"Notifications, 3 unread notifications / requests"_s
                                          : u"Bildirimler, 3 okunmamış bildirim / istek"_s);
        r.show_tab(u"lobby"_s);
        g.frames(2);
        QSpinBox *room = r.findChild<QSpinBox *>(u"lobby_room"_s);
        QVERIFY(room);
        QVERIFY2(said(room).contains(en ? u"Room number"_s : u"Mahalle numarası"_s), qPrintable(said(room)));
    }

    // Tab and the keys alone: the sign-in form in reading order, Enter signs in; in the lobby the
    // arrows pick a room; the bell opens the community panel by Enter; the chat sends by Enter.
    void keyboard_alone_signs_in_and_reaches_the_chat() {
        game g(against());
        main_v2 &r = *g.root;
        QApplication::setActiveWindow(g.view.get());
        g.view->setFocus();
        g.frames(2);
        QLineEdit *name = field(g, u"account_username"_s);
        QLineEdit *password = field(g, u"account_password"_s);
        QVERIFY(name && password);
        const QList<QWidget *> chain = r.tab_chain();
        const qsizetype at = chain.indexOf(name);
        QVERIFY(at >= 0);
        QCOMPARE(chain.value(at + 1), password);
        QCOMPARE(chain.value(at + 2), static_cast<QWidget *>(g.button(u"Sign in"_s)));
        name->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(name, NAME);
        g.key(Qt::Key_Tab);
        QCOMPARE(r.focusWidget(), password);
        QTest::keyClicks(password, PASSWORD);
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(until(g, [&] {
            if (r.age_required) r.submit_age(30);
            if (r.choosing_avatar) r.choose_avatar(r.profile->avatar);
            return !r.login_required && r.active_tab == u"lobby"_s;
        }));

        QSpinBox *room = r.findChild<QSpinBox *>(u"lobby_room"_s);
        QVERIFY(room && r.tab_chain().contains(room));
        room->setFocus(Qt::TabFocusReason);
        const QPointF standing = r.town->player;
        g.key(Qt::Key_Up);
        QCOMPARE(room->value(), 2);
        g.frames(10);
        QCOMPARE(r.town->player, standing); // the arrow was the picker's, not a step

        notification_bell *bell = r.social->bell;
        QVERIFY(bell && r.tab_chain().contains(bell));
        bell->setFocus(Qt::TabFocusReason);
        g.key(Qt::Key_Return);
        QCOMPARE(r.active_tab, u"social"_s);

        fill_room(r);
        r.render_side();
        settle();
        auto *input = r.findChild<QLineEdit *>(u"chat_input"_s);
        auto *history = r.findChild<QPlainTextEdit *>(u"chat_history"_s);
        QVERIFY(input && history);
        QVERIFY(r.tab_chain().contains(input));
        QVERIFY(r.tab_chain().contains(history));
        // The chat is read through its history's name and the lines themselves.
        QVERIFY(!QAccessible::queryAccessibleInterface(history)->text(QAccessible::Name).isEmpty());
        QVERIFY(QAccessible::queryAccessibleInterface(history)
                    ->text(QAccessible::Value)
                    .contains(u"Selam, nasılsın?"_s));

        // The updater's dialog keeps Tab among its own buttons, and Escape closes it.
        updater_fixture u(g.save_dir.path());
        app_updater_ui::follow(r, *u.updater);
        u.updater->offer(u.offered(7), true);
        settle();
        QAbstractButton *download = g.button(u"Download APK"_s), *later = g.button(u"Later"_s);
        QVERIFY(download && later);
        QCOMPARE(r.tab_chain(), (QList<QWidget *>{download, later}));
        QCOMPARE(r.focusWidget(), download);
        g.key(Qt::Key_Tab);
        QCOMPARE(r.focusWidget(), later);
        g.key(Qt::Key_Tab);
        QCOMPARE(r.focusWidget(), download);
        g.key(Qt::Key_Escape);
        QVERIFY(!u.updater->dialog);
        QCOMPARE(r.active_tab, u"social"_s);
        r.social->client->joined = false;
    }

    // At each text size nothing on the online screens is cut off, and the sign-in form's fields and
    // button lie inside the panel with their caption shown.
    void large_text_is_not_cut_off_data() {
        QTest::addColumn<int>("percent");
        QTest::addRow("100 percent") << 100;
        QTest::addRow("125 percent") << 125;
        QTest::addRow("150 percent") << 150;
    }
    void large_text_is_not_cut_off() {
        QFETCH(int, percent);
        game g(against());
        main_v2 &r = *g.root;
        r.set_text_size(percent);
        const QString keep = qEnvironmentVariable("KELVANO_KEEP_SCREENSHOTS");
        QStringList found;
        walk(g, [&](const QString &screen) {
            // For a look: the screen in a small, the stage's and a full-HD window.
            if (!keep.isEmpty()) {
                for (const QSize window : {QSize(1024, 600), QSize(1600, 900), QSize(1920, 1080)}) {
                    g.view->resize(window);
                    settle();
                    g.view->grab().save(u"%1/online%2-%3x%4-%5.png"_s.arg(keep)
                                            .arg(percent)
                                            .arg(window.width())
                                            .arg(window.height())
                                            .arg(QString(screen).replace(u' ', u'_')));
                }
                g.view->resize(1600, 900);
                settle();
            }
            for (const QString &c : screen_checks::clipped(r))
                found.append(screen + u": "_s + c);
            // The fields and the button (with its caption in its middle) lie inside the panel.
            if (screen != u"sign-in form"_s) return;
            const QRect panel(r.side_panel->mapTo(&r, QPoint(0, 0)), r.side_panel->size());
            for (QWidget *w :
                 QList<QWidget *>{field(g, u"account_username"_s), field(g, u"account_password"_s),
                                  g.button(r.t(u"Giriş yap"_s, u"Sign in"_s))}) {
                const QRect at(w->mapTo(&r, QPoint(0, 0)), w->size());
                if (!panel.contains(at))
                    found.append(u"sign-in form: %1 outside the panel"_s.arg(
                        w->objectName().isEmpty() ? u"the button"_s : w->objectName()));
            }
        });
        for (const QString &f : found)
            qWarning().noquote() << f;
        QVERIFY2(found.isEmpty(), qPrintable(u"%1 cut off (listed above)"_s.arg(found.size())));
    }
};

QTEST_MAIN(test_online_accessibility)
#include "test_online_accessibility.moc"
