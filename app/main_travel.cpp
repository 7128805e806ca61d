// Travel flows of the root: walking up to people, small talk with the street walkers, the
// destinations page and bus journeys between neighbourhoods, and the garden gate.
#include "app/main_v2.h"

#include "activities/speech.h"
#include "content/content.h"
#include "town/avatar_catalog.h"
#include "town/town_painter.h"
#include "town/town_v2.h"
#include "town/travel_overlays.h"
#include "ui/interface_layer.h"
#include "ui/ui_font.h"
#include "ui/wrap_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct destination {
    int chapter;
    const char *tr;
    const char *en;
};

// The rows set the order of the destinations page and, through bus_line_chapter, which chapters a
// bus may reach. Chapter 4 has no row because the garden is entered by its gate. A new row also
// needs a correct answer from required_chapter.
const destination DESTINATIONS[] = {
    {1, "Kısa istekler ve günlük kelimeler.", "Short requests and everyday words."},
    {2, "Miktarlar, yönler ve saatler.", "Quantities, directions and times."},
    {3, "İzin isteme, teslimat ve buluşma planları.", "Permission, delivery and meeting plans."},
    {5, "Liman, lokanta ve giyim mağazası. Gelecek planları, hava durumu, bedenler ve gecikme hesabı.",
     "Harbour, restaurant and clothes shop. Future plans, weather, sizes and calculating delays."},
    {6, "Otel, kütüphane ve tamir dükkânı. Geçmiş olaylar, kibar sorular ve zaman planlama.",
     "Hotel, library and repair shop. Past events, polite questions and planning your time."},
    {7,
     "Porsuk Kıyısı: kitap pazarı, danışma ofisi ve tiyatro. Gerekçeler, koşullar, bütçe ve zaman "
     "planlama.",
     "Porsuk Kıyısı: book market, visitor information and theatre. Reasons, conditions, budgets and "
     "time planning."},
    {8,
     "Tarihî Çarşı: çikolatacı, terzi, antikacı ve kayıp eşya. Nesneleri tarif et, ipuçlarını birleştir "
     "ve paketi sahibine ulaştır.",
     "Tarihî Çarşı: chocolatier, tailor, antiques and lost property. Describe objects, combine clues and "
     "return a missing parcel."},
};

bool bus_line_chapter(int n) {
    for (const destination &d : DESTINATIONS)
        if (d.chapter == n) return true;
    return false;
}

// The chapter whose four venues open a destination: the garden is not on the way to chapter 5.
int required_chapter(int n) {
    // Chapter 5 asks for 3, while 7 asks for 6 by the general rule. The result only chooses which
    // tasks the page lists; the lock itself is profile->chapter_unlocked, so the two have to
    // agree.
    if (n == 5) return 3;
    if (n == 6) return 5;
    return n - 1;
}

// "lily_pond" → "Lily Pond".
QString venue_title(const QString &id) {
    // Skipping empty parts guarantees that each word has a first letter for w[0]: "lily__pond"
    // still gives "Lily Pond" instead of indexing an empty string.
    QStringList words = id.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    for (QString &w : words)
        w[0] = w[0].toUpper();
    return words.join(QLatin1Char(' '));
}

// The end of a crossing to another chapter, journey or gate alike: the chapter, the town and the
// root's state of the visit.
void place_in_chapter(main &root, int target, QPointF at) {
    // The chapter is switched before configure_chapter, which is given no chapter of its own. The
    // old route and destination are then dropped, since they belong to the other map, and the
    // player is placed last so that the arrival point stands.
    content::set_chapter(target);
    root.profile->chapter = target;
    if (root.town) {
        root.town->configure_chapter();
        root.town->route.clear();
        root.town->destination.clear();
        root.town->player = at;
    }
    root.current_venue.clear();
    // -1 is no walker: the street chat functions accept only 4 and 5, so they draw nothing until
    // the next meeting.
    root.street_walker = -1;
    // After a gate crossing this frees the learner while the cover is still fading. The bus sets
    // the flag again because its overlay stays up for more frames.
    root.chapter_travelling = false;
    root.active_tab = QStringLiteral("quests");
}

// The widget disappears at once but is deleted later from the event loop, so code still running on
// it can finish. The caller clears its own pointer.
void remove_widget(QWidget *w) {
    if (!w) return;
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

} // namespace

// ---- walking up to people ----

void main::connect_travel() {
    // Needs the town to exist and should run once per town: the lambdas are not unique
    // connections, so a second call would handle each selection and arrival twice.
    if (!town) return;
    connect(town, &town_v2::peer_selected, this, [this](int uid) { approach_peer(uid); });
    connect(town, &town_v2::walker_selected, this, [this](int index) { open_street_chat(index); });
    connect(town, &town_v2::actor_arrived, this,
            [this](const QString &kind, int id) { actor_arrived(kind, id); });
}

void main::approach_peer(int uid) {
    if (!town || chapter_travelling || choosing_avatar || age_required || login_required) return;
    // The town tab comes before the approach starts, because actor_arrived cancels any approach
    // that ends while another tab is open. If begin succeeds, the rest happens in actor_arrived
    // when the walk is over.
    show_tab(QStringLiteral("quests"));
    current_venue.clear();
    if (!town->approach.begin(QStringLiteral("peer"), uid))
        notify(t(QStringLiteral("Oyuncu uzaklaşmış olabilir. Tekrar deneyebilirsin."),
                 QStringLiteral("The player may have moved away. Try again.")));
}

void main::open_street_chat(int index) {
    // 4 and 5 are the street walkers' places in town->npc_positions. Their avatars sit in a list
    // of their own, so street_clip subtracts 4.
    if (index != 4 && index != 5) return;
    if (!town || chapter_travelling || choosing_avatar || age_required || login_required) return;
    show_tab(QStringLiteral("quests"));
    current_venue.clear();
    if (!town->approach.begin(QStringLiteral("bot"), index))
        notify(t(QStringLiteral("Botun yanına şu anda ulaşılamıyor."),
                 QStringLiteral("Cannot reach that neighbour right now.")));
}

void main::actor_arrived(const QString &kind, int id) {
    if (!town) return;
    // The learner may have opened another page during the walk; arriving must not pull them out of
    // it.
    if (active_tab != QLatin1String("quests")) {
        town->approach.cancel();
        return;
    }
    // A met player opens the community panel on them; the pair keeps facing each other.
    if (kind == QLatin1String("peer")) {
        peer_met(id);
        return;
    }
    if (kind != QLatin1String("bot")) return;

    const int chapter = content::chapter();
    // A chapter file without this walker's lines would open two empty bubbles: say so instead.
    if (street_chat::line(chapter, id, 0).empty() && street_chat::line(chapter, id, 1).empty()) {
        town->approach.cancel();
        notify(t(QStringLiteral("Bu komşunun şu anda söyleyecek bir şeyi yok."),
                 QStringLiteral("This neighbour has nothing to say right now.")));
        return;
    }
    // The walker, the topic and the reply flag are set before the tab opens, because
    // render_street_chat and street_clip both read them. A stale flag would open the new chat with
    // its answer already given.
    street_walker = id;
    street_topic = street_chat::next_topic(street_visits, chapter, id);
    street_replied = false;
    // Any walk left over would carry the learner away from the walker during the chat.
    town->route.clear();
    town->destination.clear();
    current_venue.clear();
    show_tab(QStringLiteral("street_chat"));
    if (voice) voice->play_lines({street_clip(QStringLiteral("say"))});
}

// Nothing follows a meeting in the base root; the approach simply ends there.
void main::peer_met(int) {}

// ---- street chat ----

street_chat::street_line main::street_line() const {
    return street_chat::line(content::chapter(), street_walker, street_topic);
}

QString main::street_clip(const QString &kind) const {
    // The learner's reply is in the learner's voice, the walker's lines in the walker's.
    const int speaker = kind == QLatin1String("answer") || !town || (street_walker != 4 && street_walker != 5)
                            ? (profile ? profile->avatar : 0)
                            : town->walker_avatars[size_t(street_walker - 4)];
    return street_chat::clip(content::chapter(), street_walker, street_topic, kind,
                             avatar_catalog::sex(speaker));
}

void main::render_street_chat() {
    // Draws both states of the chat from street_replied: first the walker's line with one answer
    // to click, then the walker's reply with the answer as text. A click sets the flag and renders
    // again, so neither bubble is edited in place.
    if (!town || (street_walker != 4 && street_walker != 5)) return;
    const street_chat::street_line line = street_line();
    const QPointF walker = town->npc_positions[size_t(street_walker)];

    // The walker's bubble.
    {
        // A provisional corner, worked out before the bubble's height is known.
        // layout_street_bubbles moves it once the content has been fitted.
        const QPointF corner = street_chat::first_walker_corner(walker);
        auto [b, list] =
            make_bubble(corner, street_chat::WALKER_WIDTH, street_chat::walker_head(walker), false);
        npc_bubble = b;
        list->addWidget(label(t(QStringLiteral("Mahalle sakini · BOT"), QStringLiteral("Neighbour · BOT")),
                              20, QColor(0x5d, 0x6b, 0x58)));
        QLabel *said = paragraph(street_replied ? line.reply : line.say, 23);
        speech_label = said;
        list->addWidget(said);
        QLabel *meaning = paragraph(street_replied ? line.reply_tr : line.tr, 18, MUTED);
        meaning->hide();
        translation = meaning;
        list->addWidget(meaning);
        auto *row = new QWidget;
        auto *row_box = new QHBoxLayout(row);
        row_box->setContentsMargins(0, 0, 0, 0);
        row_box->setSpacing(8);
        // The button may be clicked after its label has gone in a rebuild; the guarded pointer
        // turns that click into nothing.
        QPointer<QLabel> shown_meaning(meaning);
        row_box->addWidget(
            button(t(QStringLiteral("İngilizcesi"), QStringLiteral("Meaning")), [shown_meaning] {
                if (shown_meaning) shown_meaning->setVisible(!shown_meaning->isVisible());
            }));
        // The clip follows the same flag as the text above it, so the button speaks the line that
        // is shown.
        row_box->addWidget(
            listen_button(street_clip(street_replied ? QStringLiteral("reply") : QStringLiteral("say"))));
        row_box->addStretch();
        list->addWidget(row);
        b->limit_height(street_chat::WALKER_LIMIT);
    }

    // The learner's bubble.
    {
        const QPointF corner = street_chat::first_player_corner(town->player);
        auto [b, list] = make_bubble(corner, street_chat::PLAYER_WIDTH, town->player_head(), true);
        player_bubble = b;
        list->addWidget(label(t(QStringLiteral("Gündelik sohbet · Puansız pratik"),
                                QStringLiteral("Small talk · Practice without points")),
                              15, MUTED));
        if (!street_replied) {
            auto *reply = new wrap_button(line.answer);
            reply->setCursor(Qt::PointingHandCursor);
            reply->setMinimumHeight(53);
            reply->caption_label()->setFont(ui_font::sized(19));
            set_primary(reply, true);
            connect(reply, &QPushButton::clicked, this, [this] {
                // A second click, or one that arrives after the chat was left, must not answer
                // again or start the clips over.
                if (street_replied || active_tab != QLatin1String("street_chat")) return;
                // Set before render_side, which reads it to choose between the two states. The
                // rebuild replaces the clicked button, so the code after it uses only the root's
                // members.
                street_replied = true;
                render_side();
                if (voice)
                    voice->play_lines(
                        {street_clip(QStringLiteral("answer")), street_clip(QStringLiteral("reply"))});
            });
            answer_buttons.append(reply);
            list->addWidget(reply);
        } else {
            list->addWidget(paragraph(line.answer, 21));
            list->addWidget(
                listen_button(street_clip(QStringLiteral("answer")),
                              t(QStringLiteral("Cevabımı dinle"), QStringLiteral("Hear my reply"))),
                0, Qt::AlignLeft);
            // As next_button it is also enabled by the line_finished handler that main_v2::start
            // connects to the voice.
            QPushButton *bye = button(
                t(QStringLiteral("Görüşürüz · Mahalleye dön"), QStringLiteral("See you · Back to town")),
                [this] { show_tab(QStringLiteral("quests")); }, true);
            next_button = bye;
            list->addWidget(bye);
        }
        // Added outside the branch above, so the meaning can be looked up before answering as well
        // as after.
        QLabel *answer_meaning = paragraph(line.answer_tr, 18, MUTED);
        answer_meaning->hide();
        QPointer<QLabel> shown(answer_meaning);
        list->addWidget(
            button(t(QStringLiteral("Cevabın İngilizcesi"), QStringLiteral("Reply meaning")), [shown] {
                if (shown) shown->setVisible(!shown->isVisible());
            }));
        list->addWidget(answer_meaning);
        b->limit_height(street_chat::PLAYER_LIMIT);
    }

    npc_bubble->show();
    player_bubble->show();
    // Heights are settled before the placing, because the walker's corner depends on its bubble's
    // height and the learner's corner on where that bubble ends.
    npc_bubble->fit_content();
    player_bubble->fit_content();
    layout_street_bubbles();

    auto *back = button(t(QStringLiteral("← Mahalleye dön"), QStringLiteral("← Back to town")),
                        [this] { show_tab(QStringLiteral("quests")); });
    conversation_back = back;
    place_back(back);
}

void main::layout_street_bubbles() {
    // Runs from tick_travel every frame, whatever is open, so it must return quietly for other
    // tabs and for bubbles that do not exist yet.
    if (active_tab != QLatin1String("street_chat") || !npc_bubble || !player_bubble || !town) return;
    if (street_walker != 4 && street_walker != 5) return;
    // Showing or hiding a meaning changes the height a bubble needs, so both are fitted again
    // before they are placed.
    npc_bubble->fit_content();
    player_bubble->fit_content();
    const QPointF walker = town->npc_positions[size_t(street_walker)];
    const QPointF head = street_chat::walker_head(walker);
    const QPointF walker_corner = street_chat::walker_corner(walker, npc_bubble->height());
    npc_bubble->move(walker_corner.toPoint());
    // The tip is in the bubble's own coordinates. A head at (700, 400) and a corner at (600, 150)
    // give (100, 250).
    npc_bubble->tip = head - walker_corner;

    const QPointF player_head = town->player_head();
    // The last argument is the bottom edge of the walker's bubble, 320 for a corner at y 120 and a
    // height of 200. The walker's bubble therefore has to be placed first.
    const QPointF corner =
        street_chat::player_corner(walker, town->player, player_head, player_bubble->width(),
                                   player_bubble->height(), walker_corner.y() + npc_bubble->height());
    player_bubble->move(corner.toPoint());
    player_bubble->tip = street_chat::player_tail(corner, town->player, player_head) - corner;
}

// ---- the garden's conversations ----

void main::layout_garden_bubbles() {
    // Only the garden, chapter 4, places its conversation bubbles here; in other chapters this
    // leaves them where they are.
    if (active_tab != QLatin1String("conversation") || content::chapter() != 4) return;
    if (!npc_bubble || !player_bubble) return;
    const auto [keeper, learner] = garden_gate::garden_bubble_positions(current_venue);
    npc_bubble->move(keeper.toPoint());
    player_bubble->move(learner.toPoint());
    // The tail is worked out on the stage from the head and the middle of the bubble, for example
    // x 200 and width 500 give 450. Subtracting the corner turns it into the bubble's coordinates.
    npc_bubble->tip =
        garden_gate::keeper_tail(town_keeper_head(current_venue), keeper.x() + npc_bubble->width() / 2.0) -
        keeper;
    player_bubble->tip =
        garden_gate::learner_tail(town_learner_head(), learner.x() + player_bubble->width() / 2.0) - learner;
}

// ---- destinations and bus journeys ----

void main::add_travel_button(QVBoxLayout *list) {
    if (!content::stop(current_venue)) return;
    list->addWidget(button(
        t(QStringLiteral("Otobüsle mahalle değiştir →"), QStringLiteral("Travel to another neighbourhood →")),
        [this] { show_tab(QStringLiteral("destinations")); }));
}

void main::render_destinations() {
    heading(t(QStringLiteral("Otobüsle mahalleler arası yolculuk"),
              QStringLiteral("Bus journeys between neighbourhoods")));
    if (!content::outdoor(current_venue)) {
        side->addWidget(paragraph(t(QStringLiteral("Yolculuk için durak görevlisine git."),
                                    QStringLiteral("Visit the bus stop assistant to travel."))));
        return;
    }
    // Comes before the list is built, since chapter_unlocked is asked for each row and should
    // already see the result.
    profile->unlock_chapter_two();
    persist();
    for (const destination &d : DESTINATIONS) {
        const int n = d.chapter;
        const QString name = content::name_for(n);
        side->addWidget(label(content::shown_number(n, language()) + QStringLiteral(" · ") + name, 23));
        side->addWidget(paragraph(t(QString::fromUtf8(d.tr), QString::fromUtf8(d.en)), 18));
        // Each row ends in one of three ways: a locked chapter lists the tasks still needed, an
        // open one offers the bus, and the current one only says so. With chapter 5 locked, the
        // ticks and circles are those of chapter 3.
        if (!profile->chapter_unlocked(n)) {
            const int required = required_chapter(n);
            const QString required_name = content::name_for(required);
            side->addWidget(paragraph(
                t(QStringLiteral(
                      "Önce %1 mahallesindeki dört normal görevi tamamla. Kelime, keşif ve botanik park "
                      "görevleri zorunlu değildir."),
                  QStringLiteral(
                      "Complete all four normal tasks in %1 first. Words, discoveries and the botanical "
                      "garden are optional."))
                    .arg(required_name)));
            for (const QString &id : content::chapter_ids(required))
                side->addWidget(
                    label((profile->completed.contains(id) ? QStringLiteral("✓ ") : QStringLiteral("○ ")) +
                              required_name + QStringLiteral(" · ") + venue_title(id),
                          17));
        } else if (n != content::chapter()) {
            // The chapter number is copied into the handler, because the click comes long after
            // the loop has ended.
            side->addWidget(button(
                name + t(QStringLiteral(" · Otobüse bin →"), QStringLiteral(" · Board bus →")),
                [this, n] { start_chapter_trip(n); }, true));
        } else {
            side->addWidget(
                label(t(QStringLiteral("Şu an buradasın"), QStringLiteral("You are here")), 17, MUTED));
        }
    }
    side->addWidget(
        paragraph(t(QStringLiteral("İlerlemen hesabına kaydedilir. Aynı bölüm ve mahalle numarasını seçen "
                                   "oyuncular tüm cihazlarda buluşabilir."),
                    QStringLiteral("Progress is saved to your account. Players on all devices can meet in "
                                   "the same chapter and neighbourhood number.")),
                  16, MUTED));
}

void main::start_chapter_trip(int target) {
    if (chapter_travelling || choosing_avatar || age_required) return;
    // The page's own conditions are checked again, so a trip cannot start from a call made after
    // the learner has left the stop or the page.
    if (!content::outdoor(current_venue) || active_tab != QLatin1String("destinations")) return;
    profile->unlock_chapter_two();
    persist();
    // Chapter 4 is refused here even when unlocked, as it has no row in the table, and so is a
    // ride to the chapter the learner is already in.
    if (!bus_line_chapter(target) || !profile->chapter_unlocked(target) || target == content::chapter())
        return;

    // Raised before anything else: it keeps out a second trip, the garden gate and new approaches
    // until the ride ends.
    chapter_travelling = true;
    stop_speech();
    // Out of the room before the ride; the service is told while the bus runs.
    leave_room();
    if (town) {
        town->set_online_players({});
        town->route.clear();
        town->destination.clear();
        town->locked = true;
    }
    // The ride lasts seconds: long enough to decode the destination's pictures before arrival.
    if (painter) painter->prefetch_chapter(target);
    arrival_people = town ? town->plan_people(target) : std::vector<int>();
    // The answer is not used yet; arrive_by_bus asks again before it changes the chapter.
    arrival_ready();
    // Zero means still on the way, which works because no chapter on the line is numbered 0. The
    // step and the waiting time are reset too, as gate_held is shared with the garden gate and
    // could carry over an earlier wait.
    bus_arrived = 0;
    arrival_step = 0;
    gate_held = 0;
    // Over the root itself, so the interface can be rebuilt under it before it goes.
    auto *overlay = new journey_overlay(target, profile->language, ui_font::get_font(), this);
    // Only records the arrival. tick_travel acts on it after journey->tick has returned, so the
    // chapter is never rebuilt from inside the journey's own signal.
    connect(&overlay->journey, &bus_journey::arrived, this, [this](int chapter) { bus_arrived = chapter; });
    journey = overlay;
    // The overlay is in no layout, so it is given the root's fixed size by hand.
    overlay->setGeometry(0, 0, 1600, 900);
    overlay->show();
    overlay->raise();
}

void main::arrive_by_bus(double dt) {
    // A piece a frame, under the cabin's last view: the new chapter once its people are made (the
    // frames wait on that view a moment, not on a decode), then its interface, then the town shows.
    if (arrival_step == 0) {
        // Adds up the seconds spent waiting. At GATE_MOST_HELD the trip goes on even if the people
        // are not ready, so a picture that never comes cannot trap the learner in the cabin.
        gate_held += dt;
        if (!arrival_ready() && gate_held < GATE_MOST_HELD) return;
        gate_held = 0;
    }
    // The first frame takes the step from 0 to 1, the next from 1 to 2, and the third finishes.
    // The chapter, the interface and the uncovered town so fall in separate frames.
    if (arrival_step < 2)
        arrival_piece(bus_arrived);
    else
        finish_chapter_trip(bus_arrived);
}

void main::arrival_piece(int target) {
    if (arrival_step == 0) {
        // Only the bus line's chapters can be reached; anything else ends the ride where it began.
        if (!bus_line_chapter(target)) target = content::chapter();
        place_in_chapter(*this, target, content::spawn_for(target));
        chapter_travelling = true; // until the overlay goes
        forget_discovery_walk();
        persist();
    } else {
        // Made from the frame's tick, so no widget of the old frame is handling an event: it goes at once.
        if (ui) static_cast<interface_layer *>(ui)->clear_now();
        build_ui();
        // The ride's lock has to hold after the rebuild as well, until finish_chapter_trip
        // releases it.
        if (town) town->locked = true;
    }
    ++arrival_step;
}

QCoro::Task<> main::finish_chapter_trip(int target) {
    // The flag is cleared below before the first wait, so a repeated call for the same trip ends
    // here.
    if (!chapter_travelling) co_return;
    // Makes up any piece that has not run yet, so the overlay never lifts from a half-built
    // chapter.
    while (arrival_step < 2)
        arrival_piece(target);
    // Read back because arrival_piece may have replaced a chapter that is not on the line with the
    // current one.
    target = content::chapter();
    bus_arrived = arrival_step = 0;
    // Everything that gives the town back to the learner is done before the save is awaited, so a
    // slow connection does not keep the overlay up.
    chapter_travelling = false;
    if (town) town->locked = false;
    remove_widget(journey);
    journey = nullptr;
    town_frames_ = 0; // the town shows from this frame on, its first frames whole
    QPointer<main> self(this);
    // Online the service learns the new chapter here (its answer changes nothing), and the lobby
    // opens for a room of the new chapter.
    if ((co_await save_chapter_online(target)).has_value()) {
        if (!self) co_return;
        show_tab(QStringLiteral("lobby"));
    }
    notify(t(QStringLiteral("Yeni durak: "), QStringLiteral("New stop: ")) + content::name_for(target));
}

// No value means that no account is involved, which is different from false, a crossing that was
// refused. enter_garden_gate stops only on false.
QCoro::Task<std::optional<bool>> main::save_chapter_online(int) {
    co_return std::nullopt;
}

QCoro::Task<> main::leave_room() {
    co_return;
}

// The base root has no discovery walk to drop; main_v2 clears its quest state here.
void main::forget_discovery_walk() {}

// ---- the garden gate ----

QCoro::Task<> main::enter_garden_gate() {
    if (!town || chapter_travelling || choosing_avatar || age_required || login_required) co_return;
    const int chapter = content::chapter();
    const int target = garden_gate::target(chapter);
    // Zero means that this chapter has no gate.
    if (target == 0) co_return;
    profile->unlock_chapter_two();
    persist();
    // Only the way into the garden can be locked. From chapter 4 the gate opens without this
    // check, so nobody is shut in.
    if (chapter == 3 && !profile->chapter_unlocked(4)) {
        notify(t(
            QStringLiteral("Bahçe kapısı kapalı. Önce üç mahalledeki tüm normal görevleri tamamla. Kelime ve "
                           "keşif görevleri zorunlu değil."),
            QStringLiteral("The garden gate is locked. Complete the normal tasks in all three neighbourhoods "
                           "first. Words and discoveries are optional.")));
        co_return;
    }
    // Raised before the first wait: frames keep running while this coroutine is suspended, and a
    // second use of the gate would otherwise start another crossing.
    chapter_travelling = true;
    stop_speech();
    QPointer<main> self(this);
    co_await leave_room();
    // The root may be destroyed during a wait, so self is tested after each one before any member
    // is touched.
    if (!self) co_return;
    town->set_online_players({});
    town->peer_motion.clear();
    town->route.clear();
    town->destination.clear();
    town->locked = true;

    // An account saves the crossing before it happens; offline it never fails.
    const std::optional<bool> saved = co_await save_chapter_online(target);
    if (!self) co_return;
    // No value (offline) and true both go on. Only false turns back, and since place_in_chapter
    // has not run, clearing the flag and the lock leaves the learner in the old chapter.
    if (saved && !*saved) {
        chapter_travelling = false;
        if (town) town->locked = false;
        notify(t(
            QStringLiteral("Kapı geçişi doğrulanamadı. Bağlantını kontrol edip yeniden dene."),
            QStringLiteral("The gate crossing could not be verified. Check your connection and try again.")));
        co_return;
    }

    // The fade lasts long enough to decode the other side's pictures before it is shown.
    if (painter) painter->prefetch_chapter(target);
    arrival_people = town->plan_people(target);
    arrival_ready();
    // Over the root itself, so the rebuild of the interface in the middle of the fade keeps it.
    auto *cover = new gate_overlay(
        t(QStringLiteral("Bahçe kapısından geçiliyor…"), QStringLiteral("Walking through the garden gate…")),
        ui_font::get_font(), this);
    cover->setGeometry(0, 0, 1600, 900);
    cover->show();
    cover->raise();
    gate_cover = cover;
    gate_fade.start_out();
}

bool main::arrival_ready() const {
    // With no painter there is nothing to wait for, so the answer is yes.
    return !painter || painter->people_ready(arrival_people);
}

void main::tick_travel(double dt) {
    if (journey) journey->tick(dt);
    if (bus_arrived != 0) {
        if (chapter_travelling)
            arrive_by_bus(dt);
        else
            bus_arrived = arrival_step = 0;
    }

    const bool faded = gate_cover && gate_fade.tick(dt);
    // Tested before the plain covered case below. After the crossing target() is asked about the
    // new chapter, so running that branch again would send the learner back through the gate.
    if (gate_cover && gate_fade.state() == garden_gate::fade::phase::covered && gate_crossed) {
        // The frame of the crossing rebuilt the interface, and the cover hid the other side; its
        // street is planned now and first drawn with the fade's next frame, so no frame does both.
        gate_crossed = false;
        gate_fade.start_in();
    } else if (gate_cover && gate_fade.state() == garden_gate::fade::phase::covered) {
        // Taken before place_in_chapter changes the current chapter, on which the answer depends.
        const int target = garden_gate::target(content::chapter());
        // Behind the cover the other side's street may still be decoding: the cover stays a moment
        // longer rather than have a frame wait for it.
        if (!faded) gate_held += dt;
        // The street and its people must both be ready, unless there is no painter or the wait has
        // reached its limit. With frames of 16 ms, ten waiting frames add 0.16 seconds.
        const bool ready =
            !painter || (painter->background_ready(target) && arrival_ready()) || gate_held >= GATE_MOST_HELD;
        if (ready) {
            gate_held = 0;
            // Behind the cover: the other side of the gate.
            place_in_chapter(*this, target, garden_gate::arrival_point(target));
            town->facing = QPointF(1, 0);
            forget_discovery_walk();
            persist();
            build_ui();
            // The rebuilt interface must stay under the cover, or it would show before the fade
            // opens.
            gate_cover->raise();
            gate_crossed = true;
        }
    } else if (faded) {
        remove_widget(gate_cover);
        gate_cover = nullptr;
        notify(
            content::chapter() == 4
                ? t(QStringLiteral("Botanik bahçesi: rehber, sera, gölet ve piknik alanını keşfet."),
                    QStringLiteral("Botanical garden: explore the guide, glasshouse, pond and picnic lawn."))
                : t(QStringLiteral("Bahçe kapısından Çamlık’a döndün."),
                    QStringLiteral("You returned to Çamlık through the garden gate.")));
    }
    // Set after the branches, so the opacity belongs to the phase chosen in this frame; a cover
    // removed above is null and skipped.
    if (gate_cover) gate_cover->set_opacity(gate_fade.opacity());

    layout_street_bubbles();
    layout_garden_bubbles();
}

void main_v2::forget_discovery_walk() {
    // Both go together, since a discovery still being walked to belongs to the chapter just left.
    quest.pending_discovery.clear();
    quest.discovery_trip = false;
}
