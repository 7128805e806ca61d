// The "lobby" page: the learner's avatar and progress, the room picker, and entering the room (with
// the service's refusal and the rooms it offers instead).
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

class QCheckBox;
class QLabel;
class QSpinBox;
class QVBoxLayout;
class account_client;
class app_host;
class social_client;

namespace lobby_screen {

// Draws the page into the root's side panel. `mastered_words` is the count the status line shows.
void render_lobby(app_host &app, social_client &social, account_client &account, int mastered_words);

// Whether the youth box is shown (to an adult approved teacher only) and whether it starts ticked
// (after a youth room, or for such a teacher), given the account's cloud profile.
bool youth_shown(const app_host &app, const QJsonObject &cloud_profile);
bool youth_ticked(const app_host &app, const QString &cohort, const QJsonObject &cloud_profile);

// The room button's caption for one of a refusal's alternatives.
QString alternative_caption(const app_host &app, const QJsonObject &alternative);

} // namespace lobby_screen
