// The community panel ("social" tab): the room, notices, incoming requests, the open voice and text
// channels, the players of the room, the selected player with requests and moderation, and the
// friend list. Stateless: what lives between redraws is in `fields`, held by the root.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QString>

class QPlainTextEdit;
class app_host;
class social_client;

namespace social_ui {

// The root's fields of the community panel.
struct fields {
    int selected_peer = 0; // account id; 0 for none
    bool peer_more = false;
    QPointer<QPlainTextEdit> chat_history;
    QString social_fingerprint;
    QHash<QString, bool> faced_channels;
    // What was typed into the message input, so a redraw for a new request keeps it.
    QString draft;
};

// Draws the page into the root's side panel.
void render(app_host &app, social_client &social, fields &f);

// The username of a peer, else of a friend, else "Oyuncu" / "Player".
QString peer_name(const app_host &app, const social_client &social, int uid);

// Selects a player, closes the more-options list and shows the "social" tab.
void select_peer(app_host &app, fields &f, int uid);

// Empties the chat history and fills it again from every held message.
void fill_chat_history(const app_host &app, const social_client &social, QPlainTextEdit &history);

// The JSON text of what the page shows apart from positions and messages: a change redraws it.
QString fingerprint(const social_client &social);

// The online row's status line.
QString status_line(const app_host &app, const social_client &social);

// "friend" → "arkadaşlık" / "friend" …; other kinds as sent.
QString kind_word(const app_host &app, const QString &kind);

} // namespace social_ui
