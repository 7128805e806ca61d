// The community screens' side of the root: the lobby and community tabs, selecting a player, the
// online row's Community button and bell, and what every change of the social client updates.
#include "app/main_social.h"

#include "app/main_v2.h"
#include "online/account_client.h"
#include "online/lobby_screen.h"
#include "online/notification_bell.h"
#include "online/request_notifications.h"
#include "online/social_client.h"
#include "town/town_v2.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSet>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A new channel partner this close turns the learner toward them.
constexpr double FACE_PARTNER_WITHIN = 210;

} // namespace

// With this object as the context, Qt drops the connection when it is destroyed, so the lambda
// cannot run on a dead object.
void main_social::connect_screens() {
    connect(client, &social_client::changed, this, [this] { social_changed(); });
}

void main_social::render_lobby() {
    if (client->account) lobby_screen::render_lobby(root_, *client, *client->account, root_.mastered_words());
}

void main_social::render_social() {
    social_ui::render(root_, *client, panel);
    // Records what has just been drawn; social_changed compares against it and redraws only on a
    // difference.
    panel.social_fingerprint = social_ui::fingerprint(*client);
}

void main_social::select_peer(int uid) {
    social_ui::select_peer(root_, panel, uid);
}

void main_social::add_to_online_row(QHBoxLayout *row) {
    row->addWidget(
        root_.button(root_.t(u"Topluluk"_s, u"Community"_s), [this] { root_.show_tab(u"social"_s); }));
    auto *b = new notification_bell;
    connect(b, &QPushButton::clicked, this, [this] { root_.show_tab(u"social"_s); });
    // A rebuilt bell starts with the current count instead of waiting for the next change of the
    // client.
    b->set_pending(centre->pending_count, root_.language());
    bell = b;
    // The row ends at x = 315 + 1050 = 1365, so on Android the bell at 1512 stands 147 units to
    // its right.
    if (root_.host().kind == platform::kind::android)
        root_.fixed(b, QPointF(1512, 78), QSizeF(64, 54));
    else
        row->addWidget(b);
}

void main_social::social_changed() {
    social_client &s = *client;
    town_v2 *town = root_.town;

    // Facing: once per channel, toward a partner who stands close by.
    QSet<QString> open;
    for (const auto &v : s.channels) {
        const QJsonObject channel = v.toObject();
        const QString id = channel.value(u"id"_s).toString();
        open.insert(id);
        if (panel.faced_channels.contains(id)) continue;
        // Recorded before the partner is looked up, so each open channel gets one chance: a
        // partner who is too far away or not listed now does not turn the learner later.
        panel.faced_channels.insert(id, true);
        if (!town) continue;
        const int partner = int(channel.value(u"peer"_s).toInteger());
        for (const peer_record &p : town->online_players()) {
            if (p.uid != partner) continue;
            const QPointF d = QPointF(p.x, p.y) - town->player;
            const double length = std::hypot(d.x(), d.y());
            // For d = (120, 90) the length is 150, below 210, and facing becomes (0.8, 0.6). The
            // test for a length above 0 avoids dividing by zero when both stand on one point.
            if (length > 0 && length < FACE_PARTNER_WITHIN) town->facing = d / length;
            break;
        }
    }
    // Forgets channels that are no longer open, so an id that returns can turn the learner again.
    // erase already yields the next entry, hence no increment in the loop head.
    for (auto it = panel.faced_channels.begin(); it != panel.faced_channels.end();)
        it = open.contains(it.key()) ? std::next(it) : panel.faced_channels.erase(it);

    const int uid = s.account ? s.account->account_id() : 0;
    // Must run before the bell and the notices below, which read pending_count and accepted_fresh
    // from the centre.
    const bool fresh = centre->sync(s.requests, uid, s.joined, s.notices);
    if (bell) bell->set_pending(centre->pending_count, root_.language());
    if (root_.online && root_.online->online_status)
        root_.online->online_status->setText(social_ui::status_line(root_, s));

    // Only a change of what the panel lists redraws it; peers walking about do not.
    const bool on_panel = root_.active_tab == QLatin1String("social") && root_.side;
    if (on_panel && social_ui::fingerprint(s) != panel.social_fingerprint) root_.render_side();
    // Comes after the possible redraw, so the text goes into the history box that is on screen
    // now.
    if (on_panel && panel.chat_history) social_ui::fill_chat_history(root_, s, *panel.chat_history);

    // One notice per change: an accepted request goes before a new one, and only the first name is
    // shown. News of a new request is left out while the panel is open.
    if (!centre->accepted_fresh.isEmpty())
        root_.notify(root_.t(u"%1 arkadaşlık isteğini kabul etti."_s, u"%1 accepted your friend request."_s)
                         .arg(centre->accepted_fresh.at(0).toObject().value(u"username"_s).toString()));
    else if (fresh && !on_panel)
        root_.notify(root_.t(u"Yeni isteğin var. Üstteki çan simgesinden açabilirsin."_s,
                             u"You have a new request. Open the bell above to respond."_s));
}

// ---- the root's community seams ----

void main_v2::peer_met(int uid) {
    if (social) social->select_peer(uid);
}
