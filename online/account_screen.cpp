// Drawing the account page and its sign-in form, and appending leaderboards to it.
#include "online/account_screen.h"

#include "online/account_client.h"
#include "ui/accessible.h"
#include "ui/app_host.h"
#include "ui/ui_font.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace account_screen {

namespace {

// Makes one of the form's input lines. The height goes through ui_font::scaled_size() rather than
// being a plain 44. The caller adds the widget to the panel, since it is created here without a
// parent.
QLineEdit *field(const QString &placeholder) {
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    edit->setMinimumHeight(ui_font::scaled_size(44));
    // The placeholder is gone once something is typed; the name stays for a screen reader.
    accessible::name(edit, placeholder);
    return edit;
}

// Runs one sign-in from the form. The widgets come as QPointers because the page may be redrawn
// while the service answers, which deletes them; each is tested again before use after the wait.
// On success the loading line is left as it stands, and only a failure writes a new text.
QCoro::Task<> press_sign_in(app_host &app, flows &root, QPointer<QLineEdit> name,
                            QPointer<QLineEdit> password, QPointer<QLabel> status) {
    if (!name || !password || !status) co_return;
    status->setText(loading_text());
    // Taken as typed: the service decides what a user name may hold.
    const QString user = name->text();
    // Both texts are copied before the wait, so the request does not depend on the input fields
    // still existing.
    const QString secret = password->text();
    QPointer<app_host> alive(&app);
    const QJsonObject result = co_await root.authenticate(user, secret);
    // `app` is a plain reference, so this test has to come before failed_text(app), which would
    // otherwise read a destroyed object.
    if (!alive) co_return;
    // The password is emptied after success and failure alike; the user name stays for another
    // try.
    if (password) password->clear();
    if (!result.value(u"ok"_s).toBool() && status) status->setText(failed_text(app));
}

// Appends the form to the side panel and needs `app.side` to be set, which render_account() has
// checked. The button callbacks hold `app` and `root` by reference, so both must outlive the
// widgets made here.
void sign_in_form(app_host &app, flows &root) {
    if (root.web_build())
        app.side->addWidget(
            app.button(app.t(u"Sitedeki oturumu tekrar kontrol et"_s, u"Check website session again"_s),
                       [&root] { root.restore_site_session(); }));
    auto *name = field(app.t(u"Dorvik kullanıcı adın"_s, u"Your Dorvik username"_s));
    name->setObjectName(u"account_username"_s);
    auto *password = field(app.t(u"Şifren"_s, u"Password"_s));
    password->setObjectName(u"account_password"_s);
    password->setEchoMode(QLineEdit::Password);
    // Starts empty; press_sign_in() fills it with the loading text and, if need be, the failure
    // text.
    QLabel *status = app.paragraph(QString(), 18);
    status->setObjectName(u"account_status"_s);
    app.side->addWidget(name);
    app.side->addWidget(password);
    app.side->addWidget(status);
    QPushButton *go = app.button(
        app.t(u"Giriş yap"_s, u"Sign in"_s),
        [&app, &root, n = QPointer(name), p = QPointer(password), s = QPointer(status)] {
            press_sign_in(app, root, n, p, s);
        },
        true);
    app.side->addWidget(go);
    // Enter in either field signs in as the button does.
    QObject::connect(name, &QLineEdit::returnPressed, go, &QPushButton::click);
    // Going through the button's click() gives both keys and mouse a single path into
    // press_sign_in().
    QObject::connect(password, &QLineEdit::returnPressed, go, &QPushButton::click);
}

} // namespace

QString loading_text() {
    // The one line of the page that exists only in Turkish.
    return u"Hesabın ve ilerlemen yükleniyor…"_s;
}

// One text covers every failure, a wrong password as well as a lost connection; the error code in
// the result is not shown.
QString failed_text(const app_host &app) {
    return app.t(u"Giriş yapılamadı. Bilgilerini ve bağlantını kontrol et."_s,
                 u"Could not sign in. Check your details and connection."_s);
}

// Picks one of four states, tested in this order: no usable client, a web session still being
// restored, signed out, signed in. Each of the first three returns early, so the code after them
// may rely on a client with an account. Widgets are only appended; nothing already in the panel is
// removed.
void render_account(app_host &app, account_client *account, flows &root) {
    if (!app.side) return;
    app.heading(app.t(u"Dorvik hesabı ve sıralama"_s, u"Dorvik account and ranking"_s));
    if (!account || !account->enabled) {
        app.side->addWidget(app.paragraph(
            app.t(u"Bu Windows sürümünde çevrimdışı çalışıyorsun. Hesap ve resmî sıralama, çevrimiçi "
                  "sürümle açılacak. Mevcut Dorvik hesabın kullanılacak; yeniden üye olman "
                  "gerekmeyecek."_s,
                  u"You are practising offline in this Windows build. Accounts and official rankings "
                  "will open with the online release. Your existing Dorvik account will be used; no "
                  "new registration is needed."_s),
            21));
        return;
    }
    // Tested before signed_in(), as the account is still signed out while the session is restored
    // and the form would otherwise appear for that time.
    if (app.restoring_site_session) {
        app.side->addWidget(app.paragraph(app.t(u"Sitedeki oturumun ve ilerlemen kontrol ediliyor…"_s,
                                                u"Checking your website session and progress…"_s),
                                          21));
        return;
    }
    if (!account->signed_in()) {
        sign_in_form(app, root);
        return;
    }
    // Long names and larger text wrap rather than widen the panel.
    app.side->addWidget(app.paragraph(account->user().value(u"username"_s).toString(), 24));
    app.side->addWidget(app.paragraph(
        app.t(u"Sunucudaki puanın: %1"_s, u"Your server score: %1"_s).arg(account->score()), 22));
    app.side->addWidget(app.button(
        app.t(u"Kaldığım yerden devam et / Mahalle seç"_s, u"Continue / Choose neighbourhood"_s),
        [&app] { app.show_tab(u"lobby"_s); }, true));
    app.side->addWidget(app.button(app.t(u"Hesaptan çık"_s, u"Sign out"_s), [&root] { root.sign_out(); }));
    // The flag is `all_pairs`: false asks for the ranking of this language pair, true for the one
    // over all pairs. The callbacks keep the raw `account` pointer, so the client must live as
    // long as these buttons.
    app.side->addWidget(app.button(app.t(u"İngilizce → Türkçe sıralaması"_s, u"English → Turkish ranking"_s),
                                   [&app, account] { show_leaderboard(app, *account, false); }));
    app.side->addWidget(
        app.button(app.t(u"Genel sıralama · Tüm dil çiftleri"_s, u"Global ranking · All pairs"_s),
                   [&app, account] { show_leaderboard(app, *account, true); }));
}

// Rank 3, name "player1", score 120 and 4 visited neighbourhoods give "3. player1 · 120 · 4
// neighbourhoods" in English. A number missing from the row is shown as 0.
QString leaderboard_row(const app_host &app, const QJsonObject &row) {
    return u"%1. %2 · %3 · %4 %5"_s.arg(row.value(u"rank"_s).toInteger())
        .arg(row.value(u"username"_s).toString())
        .arg(row.value(u"score"_s).toInteger())
        .arg(row.value(u"neighbourhoods_visited"_s).toInteger(0))
        .arg(app.t(u"mahalle"_s, u"neighbourhoods"_s));
}

QCoro::Task<> show_leaderboard(app_host &app, account_client &account, bool all_pairs) {
    QPointer<app_host> alive(&app);
    // Read before the wait and compared after it: a different number means that the session
    // changed meanwhile, and the answer is dropped.
    const int generation = account.generation();
    const QJsonObject answer = co_await account.leaderboard(all_pairs);
    // A list for an account that has signed out since belongs on no page.
    if (!alive || app.active_tab != QLatin1String("account") || !app.side ||
        account.generation() != generation)
        co_return;
    // Reached only while the page is still shown, so a failed request stays silent for someone who
    // has moved to another tab.
    if (!answer.value(u"ok"_s).toBool()) {
        app.notify(app.t(u"Sıralama şu an alınamadı."_s, u"Rankings could not be loaded."_s));
        co_return;
    }
    // An answer without "rows" yields an empty array and adds nothing.
    for (const auto &v : answer.value(u"rows"_s).toArray())
        app.side->addWidget(app.paragraph(leaderboard_row(app, v.toObject()), 19));
}

} // namespace account_screen
