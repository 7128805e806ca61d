// What the frame and the conversation ask of the town and the speech player.
#include "app/main.h"

#include "activities/speech.h"
#include "content/content.h"
#include "town/town_v2.h"

// All three values are replaced together, so a caller passes the full state each time. Before the
// town exists the call does nothing, and nothing is kept for later.
void main::town_show(bool locked, const QString &interior, const QString &conversation_venue) {
    if (!town) return;
    town->locked = locked;
    town->interior = interior;
    town->conversation_venue = conversation_venue;
}

QPointF main::town_keeper_head(const QString &venue) const {
    return town ? town->npc_head(venue) : QPointF();
}

QPointF main::town_learner_head() const {
    return town ? town->player_head() : QPointF();
}

// A trip_time of exactly 0 already counts as riding; a negative value means no ride.
bool main::town_ride_running() const {
    return town && town->trip_time >= 0;
}

void main::town_start_ride() {
    if (town) town->start_trip();
}

void main::town_face_keeper(const QString &venue) {
    if (!town) return;
    const int i = town->npc_index(venue);
    const QPointF keeper = town->npc_positions[size_t(i)];
    const QPointF d = keeper - town->player;
    const double length = std::hypot(d.x(), d.y());
    // Standing exactly on the keeper gives no direction to divide out, so both keep the way they
    // face. Otherwise d = (3, 4) has length 5: the learner faces (0.6, 0.8) and the keeper (-0.6,
    // -0.8).
    if (length <= 0) return;
    const QPointF unit = d / length;
    town->facing = unit;
    town->npc_directions[size_t(i)] = -unit;
}

bool main::town_walk_to_venue(const QString &id) {
    if (!town) return false;
    const content::venue_record v = content::venue(id);
    if (v.empty()) return false;
    return town->walk_to(v.door, id);
}

// A finished approach survives only the tab it led to: bot with street_chat, peer with social. A
// pending one is cancelled whatever the tab.
void main::town_cancel_approach(const QString &tab) {
    if (!town) return;
    const actor_approach &a = town->approach;
    const bool finished_bot = a.kind == QLatin1String("bot") && !a.pending;
    const bool finished_peer = a.kind == QLatin1String("peer") && !a.pending;
    if (tab == QLatin1String("street_chat") && finished_bot) return;
    if (tab == QLatin1String("social") && finished_peer) return;
    town->approach.cancel();
}

void main::stop_speech() {
    if (voice) voice->stop();
}

// The profile takes the choice even without a voice; main_v2::start hands it to the speech player
// it creates.
void main::set_speech_enabled(bool on) {
    profile->speech_enabled = on;
    if (voice) voice->set_enabled(on);
    persist();
}

void main::set_speech_level(double level) {
    profile->speech_level = level;
    if (voice) voice->set_level(level);
    persist();
}

void main::set_speech_slow(bool on) {
    profile->speech_slow = on;
    if (voice) voice->set_slow_default(on);
    persist();
    // The listen buttons' twins change speed and caption.
    render_side();
}

void main::set_town_locked(bool locked) {
    if (town) town->locked = locked;
}
