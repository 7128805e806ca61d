// The root's online seams without a service: the account page offline, the online start-up and
// what it blocks, the online row, and the progress events the offline game hands on.
#include "tests/app/app_fixture.h"

#include "online/account_client.h"
#include "platform/web_bridge.h"
#include "town/town_v2.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using app_test::game;

namespace {

app_test::options online_build() {
    app_test::options o;
    o.online.build_enabled = true;
    o.qa_run = false;
    return o;
}

QLineEdit *field(const game &g, const QString &name) {
    QLineEdit *edit = g.root->findChild<QLineEdit *>(name);
    return edit && edit->isVisible() ? edit : nullptr;
}

} // namespace

class test_online : public QObject {
    Q_OBJECT
  private slots:
    void offline_account_page_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("note");
        QTest::addRow("english")
            << "en"
            << "Settings"
            << "My Dorvik account and ranking"
            << "Dorvik account and ranking"
            << "You are practising offline in this Windows build. Accounts and official "
               "rankings will open with the online release. Your existing Dorvik account "
               "will be used; no new registration is needed.";
        QTest::addRow("turkish") << "tr"
                                 << "Ayarlar"
                                 << "Dorvik hesabım ve sıralama"
                                 << "Dorvik hesabı ve sıralama"
                                 << "Bu Windows sürümünde çevrimdışı çalışıyorsun. Hesap ve resmî sıralama, "
                                    "çevrimiçi sürümle açılacak. Mevcut Dorvik hesabın kullanılacak; yeniden "
                                    "üye olman gerekmeyecek.";
    }
    void offline_account_page() {
        QFETCH(QString, language);
        QFETCH(QString, settings);
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(QString, note);
        // The build asks for the service, but a QA run stays offline.
        app_test::options o;
        o.online.build_enabled = true;
        game g(o);
        main_v2 &r = *g.root;
        QVERIFY(!r.account()->enabled);
        QVERIFY(!r.login_required);
        QVERIFY(r.age_required); // the offline road: age gate, picker, town
        g.enter_town();
        r.profile->language = language;
        r.build_ui();
        // No online row offline.
        QVERIFY(!g.button(r.t("Hesabım / Devam et", "My account / Continue")));

        g.button(settings)->click();
        QVERIFY(g.button(button));
        g.button(button)->click();
        QCOMPARE(r.active_tab, QStringLiteral("account"));
        QVERIFY(g.label_containing(title));
        QVERIFY(g.label_containing(note));
        QVERIFY(!field(g, "account_username"));
        QVERIFY(!g.button(r.t("Giriş yap", "Sign in")));
        // Heading and paragraph, nothing else after the way back.
        QCOMPARE(r.side->count(), 3);
        // Nothing is blocked offline.
        g.button(r.t("Görevler", "Tasks"))->click();
        QCOMPARE(r.active_tab, QStringLiteral("tasks"));
    }

    void online_build_starts_signed_out_on_the_account_page() {
        game g(online_build());
        main_v2 &r = *g.root;
        QVERIFY(r.account()->enabled);
        QVERIFY(!r.account()->qa_mode);
        QVERIFY(r.login_required);
        QVERIFY(!r.restoring_site_session); // Android: no site to ask
        QVERIFY(!r.age_required);
        QVERIFY(!r.choosing_avatar);
        QCOMPARE(r.active_tab, QStringLiteral("account"));
        // The pending events of an account live in the save folder.
        QCOMPARE(r.account()->storage, r.save_base);

        QLineEdit *name = field(g, "account_username");
        QLineEdit *password = field(g, "account_password");
        QVERIFY(name && password);
        QCOMPARE(name->placeholderText(), QStringLiteral("Your Dorvik username"));
        QCOMPARE(password->placeholderText(), QStringLiteral("Password"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QVERIFY(g.button("Sign in"));
        QVERIFY(!g.button("Check website session again"));

        // Every other tab, the keys and the town's input wait for the sign-in.
        for (const char *menu : {"Tasks", "Words", "Settings"}) {
            g.button(menu)->click();
            QCOMPARE(r.active_tab, QStringLiteral("account"));
        }
        r.show_tab("quests");
        QCOMPARE(r.active_tab, QStringLiteral("account"));
        g.key(Qt::Key_Escape);
        QCOMPARE(r.active_tab, QStringLiteral("account"));
        QVERIFY(r.town->locked);
        r.start_practice_round();
        QCOMPARE(r.active_tab, QStringLiteral("account"));

        // The online row: the account button and the room badge, clear of the status line above and the
        // page below.
        QVERIFY(g.label_containing("Not connected to a neighbourhood"));
        QWidget *row = r.online->online_status->parentWidget()->parentWidget();
        QVERIFY(r.side_panel && r.stats);
        QVERIFY2(!row->geometry().intersects(r.side_panel->geometry()), "the online row covers the page's top");
        QVERIFY2(!row->geometry().intersects(r.stats->parentWidget()->geometry()), "the online row covers the status line");
        g.button("My account / Continue")->click();
        QCOMPARE(r.active_tab, QStringLiteral("account"));
        // Nothing was saved before anyone signed in.
        r.saves.flush();
        QVERIFY(!QFile::exists(QDir(r.save_base).filePath("profile.json")));
    }

    void a_failed_sign_in_keeps_the_name_and_empties_the_password() {
        // Nothing answers at the build's service host here: the sign-in fails as a connection.
        game g(online_build());
        main_v2 &r = *g.root;
        // A closed loopback port refuses at once.
        r.account()->qa_mode = true;
        r.account()->account_url = QStringLiteral("http://127.0.0.1:1/api/index.php");
        field(g, "account_username")->setText("deniz");
        field(g, "account_password")->setText("wrong horse");
        g.button("Sign in")->click();
        QCOMPARE(g.root->findChild<QLabel *>("account_status")->text(),
                 QStringLiteral("Hesabın ve ilerlemen yükleniyor…"));
        QTRY_COMPARE_WITH_TIMEOUT(g.root->findChild<QLabel *>("account_status")->text(),
                                  QStringLiteral("Could not sign in. Check your details and connection."),
                                  20000);
        QCOMPARE(field(g, "account_username")->text(), QStringLiteral("deniz"));
        QCOMPARE(field(g, "account_password")->text(), QString());
        QVERIFY(r.login_required);
        QVERIFY(!r.account()->signed_in());
    }

    void the_web_build_checks_the_site_session_first() {
        // The web build outside QA waits for the site's own sign-in before it shows the form.
        app_test::options o = online_build();
        game g(o);
        main_v2 &r = *g.root;
        platform::host web = r.host();
        web.kind = platform::kind::web;
        auto page = std::make_shared<fake_web_bridge>();
        page->page_origin = QStringLiteral("https://elsewhere.example");
        web.web = page;
        main_v2 site(web, nullptr);
        site.online_settings.build_enabled = true;
        site.start();
        site.set_frame_loop(false);
        // Before the deferred check runs: a closed loopback port in place of the real site.
        const QString configured = site.account()->service_url;
        site.account()->qa_mode = true;
        site.account()->service_url = QStringLiteral("http://127.0.0.1:1/kelvano/api/index.php");
        QVERIFY(site.login_required);
        QVERIFY(site.restoring_site_session);
        QVERIFY(site.account()->web);
        // Another site's page keeps the configured addresses.
        QVERIFY(configured.startsWith(QStringLiteral("https://kelvano.example/")));
        auto shows = [&site](const QString &text) {
            for (auto *l : site.findChildren<QLabel *>())
                if (l->text() == text) return true;
            return false;
        };
        QVERIFY(shows("Checking your website session and progress…"));
        QVERIFY(!site.findChild<QLineEdit *>("account_username"));
        // The check fails as a connection (nothing answers there): the form with its retry button and a
        // notice.
        QTRY_VERIFY_WITH_TIMEOUT(!site.restoring_site_session, 10000);
        QVERIFY(site.findChild<QLineEdit *>("account_username"));
        QVERIFY(site.toast->text().contains("Could not check your website session. Retry or sign in."));
        bool retry = false;
        for (auto *b : site.findChildren<QPushButton *>())
            retry = retry || b->text() == "Check website session again";
        QVERIFY(retry);
    }

    void every_attempt_hands_on_an_answer_event() {
        game g;
        g.enter_town();
        QSignalSpy events(g.root, &main_v2::progress_event);
        g.root->_open_venue("market");
        g.root->_submit("Güle güle.");
        g.root->_submit("elma istiyorum");
        QCOMPARE(events.count(), 2);
        QCOMPARE(events.at(0).at(0).toString(), QStringLiteral("answer"));
        QCOMPARE(events.at(0).at(1).toJsonObject(),
                 QJsonObject({{"question", "market:0"}, {"answer", "Güle güle."}}));
        // The answer exactly as entered, not as matched.
        QCOMPARE(events.at(1).at(1).toJsonObject(),
                 QJsonObject({{"question", "market:0"}, {"answer", "elma istiyorum"}}));
        // Offline the client keeps nothing.
        QVERIFY(g.root->account()->queue().isEmpty());
    }
};

QTEST_MAIN(test_online)
#include "test_online.moc"
