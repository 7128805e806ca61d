// The root's quest flow: walking to a quest, the scene, accepting, picking, completing and the
// park quest's ride; the quest entries of the tasks tab and the keeper's bubble.
#include "app/main_v2.h"

#include "app/main_social.h"
#include "online/social_client.h"

#include "activities/discovery.h"
#include "activities/discovery_ui.h"
#include "activities/speech.h"
#include "content/chapter_content.h"
#include "content/content.h"
#include "town/town_v2.h"
#include "ui/accessible.h"
#include "ui/interface_layer.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Listeners of progress_event hear the action first, and they hear it even when there is no online
// object. The quest steps below report through here.
void main_v2::send_event(const QString &action, const QJsonObject &body) {
    emit progress_event(action, body);
    // Queued for the service when signed in; the client drops it offline.
    if (online) online->event(action, body);
}

// Starts the walk to a quest's place and leaves the id in quest.pending_discovery;
// take_pending_discovery picks it up on arrival and opens the scene.
void main_v2::walk_discovery(const QString &id) {
    if (town_ride_running() || choosing_avatar) return;
    if (!profile || discovery::find(id).empty()) return;
    const QString venue = discovery::location(*profile, id);
    // A quest whose place lies outside the current chapter cannot be walked to, so nothing
    // changes, not even the tab.
    if (!content::chapter_ids(content::chapter()).contains(venue)) return;
    show_tab(u"quests"_s);
    // show_tab may leave another tab active. The walk is then given up before an id is stored, so
    // no later arrival opens a scene by surprise.
    if (active_tab != QLatin1String("quests")) return;
    // Stored before the walk starts, because an arrival inside town_walk_to_venue must already
    // find it. After a failed walk it is cleared only if it is still this id.
    quest.pending_discovery = id;
    // A learner already at the door arrives at once, and the scene opens from that arrival.
    if (!town_walk_to_venue(venue) && quest.pending_discovery == id) quest.pending_discovery.clear();
}

// Called with the venue reached; true means the arrival was handed to open_discovery. The id is
// used up either way: reaching a different venue returns false and forgets the quest, so a later
// visit does not open it.
bool main_v2::take_pending_discovery(const QString &venue) {
    if (quest.pending_discovery.isEmpty()) return false;
    const QString id = quest.pending_discovery;
    quest.pending_discovery.clear();
    if (discovery::location(*profile, id) != venue) return false;
    open_discovery(id, venue);
    return true;
}

// Both ways into a scene meet here: the arrival after a walk and the keeper's quest button. The
// id, venue and tab are set before render_side, which draws the scene only when the tab is
// "discovery"; later picks are checked against the same three values.
void main_v2::open_discovery(const QString &id, const QString &venue) {
    if (discovery::find(id).empty() || choosing_avatar || town_ride_running()) return;
    stop_speech();
    quest.discovery_id = id;
    current_venue = venue;
    active_tab = u"discovery"_s;
    render_side();
    if (voice) voice->play_lines({discovery::opening_clip(*profile, id)});
}

// The profile decides whether the quest can be accepted. When it refuses, nothing is sent, saved,
// redrawn or spoken.
void main_v2::accept_discovery() {
    const QString id = quest.discovery_id;
    if (active_tab != QLatin1String("discovery") || !profile->accept_discovery(id)) return;
    send_event(u"quest_event"_s, discovery::event_body(id, u"accept"_s));
    persist();
    render_side();
    if (voice) voice->play_lines({discovery::answer(u"accept"_s, profile->avatar)});
}

// Finds a caption for a picked id: first among the objects of the current venue, then the routes,
// then the open quest's board. Only the objects have a name for each language.
QString main_v2::picked_name(const QString &object_id) const {
    for (const auto &o : discovery::objects_for(current_venue))
        if (o.id == object_id) return language() == QLatin1String("en") ? o.name_en : o.name_tr;
    for (const auto &r : discovery::ROUTES)
        if (r.id == object_id) return r.name;
    // Only boards of the open quest are searched, so an equal option id on another quest's board
    // cannot supply the name.
    for (const auto &b : discovery::BOARDS)
        if (b.quest == quest.discovery_id)
            for (const auto &option : b.options)
                if (option.id == object_id) return option.text;
    // An unknown id gives an empty string, and inspect_discovery then leaves out the "You picked"
    // sentence.
    return {};
}

// Handles a pick in two passes. The first switch ends ignored and wrong picks; the outcomes that
// remain share the inspect event and then take their own step in the second switch.
void main_v2::inspect_discovery(const QString &object_id) {
    const QString id = quest.discovery_id;
    if (active_tab != QLatin1String("discovery")) return;
    const discovery::pick_result pick = discovery::inspect(*profile, id, current_venue, object_id);
    switch (pick.outcome) {
    case discovery::pick_outcome::ignored:
        return;
    case discovery::pick_outcome::wrong:
        if (quest.discovery_feedback) {
            // Naming the pick shows the learner what they chose, so the clue can be read against it.
            const QString picked = picked_name(object_id);
            quest.discovery_feedback->setText(
                (picked.isEmpty() ? QString() : t(u"Seçtiğin: %1. "_s, u"You picked: %1. "_s).arg(picked)) +
                t(u"Bu başka bir seçenek. Türkçe ipucundaki nesneyi / rotayı ara; tekrar deneyebilirsin."_s,
                  u"That is another option. Find the object or route in the Turkish clue; you can try again."_s));
            quest.discovery_feedback->setStyleSheet(
                u"color: %1; background: transparent;"_s.arg(css_colour(ANSWER_ERROR_ON_DARK)));
            accessible::announce(quest.discovery_feedback);
        }
        return;
    default:
        break;
    }
    // Sent before the second switch, so that the "deliver" event finish_discovery may send comes
    // after the "inspect" of the same pick.
    if (pick.inspected) send_event(u"quest_event"_s, discovery::event_body(id, u"inspect"_s, object_id));
    switch (pick.outcome) {
    case discovery::pick_outcome::to_bag:
        persist();
        render_side();
        break;
    case discovery::pick_outcome::complete:
        // finish_discovery saves and redraws by itself, so this case does neither.
        finish_discovery(id);
        break;
    case discovery::pick_outcome::park_ride:
        persist();
        // Marks the coming ride as the quest's. It is set before the ride starts, because
        // finish_park_ride gives the reward only when it finds this flag.
        quest.discovery_trip = true;
        show_tab(u"quests"_s);
        town_start_ride();
        if (voice) voice->play_lines({discovery::answer(u"park"_s, profile->avatar)});
        notify(t(u"12 numaralı park hattını buldun! Ödül yolculuk bitince verilecek."_s,
                 u"You found route 12 to the park! The reward is given after the ride."_s));
        break;
    case discovery::pick_outcome::not_completable:
        // A later chapter's quest that the course left without a kind: the learner is told that
        // the pick was right, and that nothing more can happen here.
        if (quest.discovery_feedback) {
            quest.discovery_feedback->setText(
                t(u"Doğru seçim, ancak bu görev şu anda tamamlanamıyor."_s,
                  u"That is the right one, but this quest cannot be completed right now."_s));
            accessible::announce(quest.discovery_feedback);
        }
        break;
    default:
        break;
    }
}

// Completes the open quest. An id other than the one on screen is ignored, and a delivery counts
// only back at the quest's source venue.
void main_v2::finish_discovery(const QString &id) {
    if (active_tab != QLatin1String("discovery") || id != quest.discovery_id) return;
    const discovery::quest_record q = discovery::find(id);
    const bool delivery = discovery::delivery_type(id);
    if (delivery && current_venue != q.source) return;
    // When the profile refuses the completion, the event, the save and the points notice are all
    // skipped.
    if (!profile->finish_discovery(id)) return;
    if (delivery) send_event(u"quest_event"_s, discovery::event_body(id, u"deliver"_s));
    persist();
    refresh_stats();
    render_side();
    if (voice) voice->play_lines({discovery::answer(id, profile->avatar), discovery::clip(id, u"reply"_s)});
    notify(t(u"Keşif tamamlandı! +%1 puan"_s, u"Discovery complete! +%1 points"_s).arg(q.points));
}

// Returns whether the ride belonged to the park quest, not whether points were given: it is still
// true when the profile refuses the completion. The flag is cleared first, so a second call for
// the same ride returns false.
bool main_v2::finish_park_ride() {
    if (!quest.discovery_trip) return false;
    quest.discovery_trip = false;
    if (profile->finish_discovery(u"park"_s)) {
        send_event(u"quest_event"_s, discovery::event_body(u"park"_s, u"arrive"_s));
        persist();
        refresh_stats();
        show_tab(u"quests"_s);
        if (voice) voice->play_lines({discovery::clip(u"park"_s, u"reply"_s)});
        notify(t(u"Park rotası tamamlandı! +20 keşif puanı."_s,
                 u"Park route completed! +20 discovery points."_s));
    }
    return true;
}

// State 0 offers a new quest; any other value reads as one to continue. The id is captured by
// copy, since the reference may be gone by the time of the click.
void main_v2::add_quest_button(const QString &id, int state) {
    if (!side) return;
    const QString caption = state == 0
                                ? t(u"Yeni görev: görevliyle tanış →"_s, u"New quest: meet the bot →"_s)
                                : t(u"Göreve devam et →"_s, u"Continue quest →"_s);
    side->addWidget(button(caption, [this, id] { walk_discovery(id); }));
}

void main_v2::add_keeper_buttons(QVBoxLayout *list) {
    if (!list || !profile) return;
    for (const QString &id : discovery::offered_at(*profile, current_venue)) {
        // Copied for the click: current_venue may have changed by then, and the button must open
        // the quest at the venue it was drawn for.
        const QString venue = current_venue;
        list->addWidget(button(t(u"★ Keşif görevi · +%1 puan"_s, u"★ Discovery quest · +%1 points"_s)
                                   .arg(discovery::find(id).points),
                               [this, id, venue] { open_discovery(id, venue); }));
    }
}

// The caller's fill adds the content before the height is limited and the bubble fitted, so both
// work on the finished list. A height_limit of 0 or less means no limit.
QWidget *main_v2::keeper_bubble(QPointF position, double width, bool tail, double height_limit,
                                const std::function<void(QVBoxLayout *)> &fill) {
    auto [b, list] = make_bubble(position, width, town_keeper_head(current_venue), false);
    b->show_tail = tail;
    fill(list);
    if (height_limit > 0) b->limit_height(height_limit);
    npc_bubble = b;
    b->show();
    b->fit_content();
    return b;
}

void main_v2::render_side() {
    // A rebuilt panel has no hold-to-talk button held down any more.
    if (social && social->client) social->client->touch_transmit = false;
    // Cleared before the base class rebuilds the panel and drawn again only on the discovery tab.
    // Focus is settled last, once the scene's widgets exist.
    discovery_ui::clear(quest);
    main::render_side();
    if (active_tab == QLatin1String("discovery")) discovery_ui::render(*this, quest);
    settle_focus();
}
