// The "account" page: the offline note, the web session's waiting line, the sign-in form, and for a
// signed-in account its score, the way on, sign-out and the two leaderboards.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

class account_client;
class app_host;

namespace account_screen {

// What the page needs of the root: the flows that switch profiles or reach other components.
class flows {
  public:
    virtual ~flows() = default;
    // Signs in and loads the account's profile; the result of the sign-in.
    virtual QCoro::Task<QJsonObject> authenticate(QString username, QString password) = 0;
    virtual QCoro::Task<> sign_out() = 0;
    // Takes over the browser's sign-in on the maker's site (web build).
    virtual QCoro::Task<> restore_site_session() = 0;
    virtual bool web_build() const = 0;
};

// Draws the page into the root's side panel. `account` is null when the build has no client.
void render_account(app_host &app, account_client *account, flows &root);

// Waits for a leaderboard and appends its rows to the page, if the page is still shown.
QCoro::Task<> show_leaderboard(app_host &app, account_client &account, bool all_pairs);
// One row of a leaderboard as the page shows it.
QString leaderboard_row(const app_host &app, const QJsonObject &row);

// The sign-in status line's texts.
QString loading_text();
QString failed_text(const app_host &app);

} // namespace account_screen
