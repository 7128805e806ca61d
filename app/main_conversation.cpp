// The venue conversation: two bubbles over the town, the keeper's line with its glossary, the
// suggested or typed reply, judging and scoring, and the end of a visit.
#include "app/main.h"

#include "activities/discovery.h"
#include "activities/speech.h"
#include "content/answer_judge.h"
#include "content/content.h"
#include "content/language_catalog.h"
#include "town/avatar_catalog.h"
#include "town/town_v2.h"
#include "ui/accessible.h"
#include "ui/focus.h"
#include "ui/ui_font.h"
#include "ui/wrap_button.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>
#include <utility>

namespace {

// Two places use this list: the placement functions, to give these stops their own bubble
// positions, and _next, to finish the visit after the third step.
const QStringList LATER_STOPS = {QStringLiteral("harbour_stop"), QStringLiteral("hillcrest_stop"),
                                 QStringLiteral("southbank_stop"), QStringLiteral("shambles_stop")};
// Stops whose third step ends the visit at once (the chapter-1 bus has its ride first).
const QStringList FINISHING_STOPS = {QStringLiteral("station"), QStringLiteral("garden_stop")};

// glossary_html puts this in front of each linked word, and the keeper's label acts only on links
// that start with it, so both sides must use the same constant.
const QString WORD_LINK = QStringLiteral("word:");

// Top-left corner and width of a bubble. Height is left out because fit_content settles it once
// the text is in.
struct placement {
    QPointF position;
    double width = 0;
};

// The order of the tests matters: chapter 4 wins over the venue, and the later stops are tested
// before the general outdoor case, so a stop that also counts as outdoor still gets its own place.
placement keeper_placement(const QString &venue, int chapter) {
    // garden_bubble_positions gives a pair: first is the keeper's corner, second the learner's,
    // which learner_placement takes.
    if (chapter == 4) return {garden_gate::garden_bubble_positions(venue).first, 520};
    if (LATER_STOPS.contains(venue)) return {{1040, 150}, 480};
    if (content::outdoor(venue)) return {{20, 170}, 480};
    return {{1050, 155}, 500};
}

// Mirrors the order of tests in keeper_placement, so both bubbles of a venue come from the same
// case. Only the indoor case splits further, by room.
placement learner_placement(const QString &venue, int chapter) {
    if (chapter == 4) return {garden_gate::garden_bubble_positions(venue).second, 540};
    if (LATER_STOPS.contains(venue)) return {{650, 500}, 460};
    if (content::outdoor(venue)) return {{550, 345}, 460};
    static const QList<int> deep_rooms = {3, 5, 6, 7, 8};
    // The bakery gets the deep-room position in whichever chapter it appears; other indoor venues
    // get it by chapter number. Chapter 4 is not in the list because it has already returned
    // above.
    if (venue == QLatin1String("bakery") || deep_rooms.contains(chapter)) return {{350, 350}, 460};
    return {{125, 350}, 460};
}

// Height limits of the two bubbles; 0 for none.
std::pair<double, double> height_limits(const QString &venue, int chapter) {
    // The first number limits the keeper's bubble, the second the learner's. In chapter 4 the
    // garden_guide venue gives {250, 350} and other venues {300, 350}.
    if (chapter == 4) return {venue == QLatin1String("garden_guide") ? 250 : 300, 350};
    // For example, chapter 6 gives {330, 440} in a shop but {330, 340} at one of the later stops,
    // where the learner's bubble starts lower, at y 500.
    if (chapter >= 5 && chapter <= 8) return {330, LATER_STOPS.contains(venue) ? 340 : 440};
    return {0, 0};
}

} // namespace

// Looks the step up afresh from the lessons of the learning language. Without a profile, a venue
// or a valid stage the result is an empty object, whose fields then read as empty strings and
// arrays.
QJsonObject main::current_step() const {
    if (!profile || current_venue.isEmpty()) return {};
    const QJsonArray steps = content::lessons_for(profile->learning_language).value(current_venue).toArray();
    return stage >= 0 && stage < steps.size() ? steps.at(stage).toObject() : QJsonObject();
}

// Stages count from 0, so 2 is the last of the three steps and the only one that gets a closing
// caption.
QString main::next_caption() const {
    if (stage < 2) return t(QStringLiteral("Devam et →"), QStringLiteral("Continue →"));
    if (current_venue == QLatin1String("bus"))
        return t(QStringLiteral("Otobüse bin →"), QStringLiteral("Board bus →"));
    return t(QStringLiteral("Görevi tamamla →"), QStringLiteral("Complete task →"));
}

// Checks that may refuse the visit come first, then the recording is prepared, then the visit
// state is set, and only then is the side drawn, because drawing reads that state.
void main::_open_venue(const QString &id) {
    if (chapter_travelling) return;
    // The gate is no conversation, so it leaves before the checks on avatar, age and ride; only
    // chapter travel holds it back.
    if (id == QLatin1String("garden_gate")) {
        enter_garden_gate();
        return;
    }
    if (choosing_avatar || age_required || town_ride_running()) return;
    // Only the neighbourhood the learner stands in can be visited; another chapter's venue has no
    // keeper here.
    if (content::venue(id).empty()) return;
    // A true result means the visit has been taken over, so nothing below may run. The version
    // defined in this file returns false and lets the visit go on.
    if (take_pending_discovery(id)) return;
    if (content::outdoor(id)) town_face_keeper(id);

    // The line decodes on another core while the screen is built, and plays as that screen shows.
    const QString line = voice ? opening_line(id) : QString();
    // opening_line works from the id alone, so it can be asked before current_venue and stage are
    // changed. An empty line means there is nothing to prepare or play.
    if (!line.isEmpty()) voice->prepare(line);
    current_venue = id;
    // Resumes where the profile left off: a stored 1 opens the second step unanswered, a stored 3
    // opens the third step already answered.
    std::tie(stage, answered) = visit_step(id);
    typed_mode = false;
    typed_attempts = 0;
    answer_note.clear();
    // Must be set before drawing, and _submit takes answers only while this tab is active.
    active_tab = QStringLiteral("conversation");
    render_side();

    if (!line.isEmpty()) voice->play_lines({line});
}

// Picks the recording that matches what the bubble will show first: the keeper's reply if the step
// is already answered, otherwise the question. Returns an empty string without a profile, a voice
// or a known venue.
QString main::opening_line(const QString &id) const {
    if (!profile || !voice || content::venue(id).empty()) return {};
    const auto [step, step_answered] = visit_step(id);
    return language_catalog::recording(voice->learning_language, id, step,
                                       step_answered ? QStringLiteral("reply") : QStringLiteral("say"));
}

// Turns the stored progress into a stage and an answered flag. _submit stores stage + 1 after a
// right answer, so the stored number is how many steps are done. Reads the profile without a
// check, so one must be loaded.
std::pair<int, bool> main::visit_step(const QString &id) const {
    // A venue finished this round is practised from its first step.
    const int stored = profile->completed.contains(id) ? 0 : profile->steps.value(id, 0);
    // Stored 0, 1 and 2 give that stage unanswered; stored 3 gives (2, true), since there is no
    // fourth step to go to.
    return {std::clamp(stored, 0, 2), stored >= 3};
}

// Makes an empty bubble and hands back its layout for the caller to fill. It relies on active_tab
// and current_venue for the speaker's name, so these must be right before the call.
std::pair<bubble *, QVBoxLayout *> main::make_bubble(QPointF position, double width, QPointF target,
                                                     bool learner) {
    const QColor fill = learner ? QColor(0xe7, 0xee, 0xe4) : QColor(0xf9, 0xf6, 0xed);
    const QColor edge(0xba, 0xad, 0x8b);
    auto *b = new bubble(make_style(fill, 17, edge));
    // A reader meets the bubble by its speaker.
    QString speaker = t(QStringLiteral("Sen"), QStringLiteral("You"));
    if (!learner)
        speaker = active_tab == QLatin1String("street_chat")
                      ? t(QStringLiteral("Mahalle sakini"), QStringLiteral("Neighbour"))
                      : content::venue(current_venue).person;
    accessible::name(
        b, speaker.isEmpty() ? t(QStringLiteral("Konuşma"), QStringLiteral("Conversation")) : speaker,
        t(QStringLiteral("Konuşma balonu"), QStringLiteral("Speech bubble")));
    b->color = fill;
    b->edge = edge;
    b->content()->setSpacing(10);
    // Leaves 32 pixels of the bubble's width outside the content: a 500 wide bubble gets content
    // at least 468 wide.
    b->content()->parentWidget()->setMinimumWidth(int(width) - 32);
    // The tip is stored relative to the bubble's own corner. A target at (700, 400) with the
    // bubble at (1050, 155) gives (-350, 245), that is, left of and below the corner.
    b->tip = target - position;
    fixed(b, position, {width, 60});
    b->setFixedWidth(int(width));
    // Bubbles may be built while the town is still on screen, so they stay hidden until
    // render_conversation shows them.
    b->hide();
    return {b, b->content()};
}

// Splits the line at spaces and turns each word found in the vocabulary into a link. The link
// carries the normalized key, while the reader sees the piece as written, with its capitals and
// punctuation.
QString main::glossary_html(const QString &line) const {
    const QMap<QString, QString> vocabulary = content::vocabulary(profile->learning_language);
    QString html;
    for (const QString &piece : line.split(QLatin1Char(' '))) {
        const QString key = content::normalize(piece);
        // Two spaces in a row, or a piece that normalizes to nothing, give an empty key and are
        // passed on as plain text. The arguments go to one arg call, which fills all places in a
        // single pass; in chained calls the percent signs of an encoded key, such as %C4%9F for ğ,
        // could be taken for place markers.
        if (!key.isEmpty() && vocabulary.contains(key))
            html += QStringLiteral("<a href=\"%1%2\" style=\"color:%3; text-decoration:underline;\">%4</a>")
                        .arg(WORD_LINK, QString::fromLatin1(QUrl::toPercentEncoding(key)), INK.name(),
                             piece.toHtmlEscaped());
        else
            html += piece.toHtmlEscaped();
        html += QLatin1Char(' ');
    }
    return html;
}

// Shows the conversation in one of two ways: by taking over bubbles already built for this exact
// state, or by building both now. Either way the bubbles are then shown, fitted and given a back
// button.
void main::render_conversation() {
    const int chapter = content::chapter();
    const placement keeper = keeper_placement(current_venue, chapter);
    const placement learner = learner_placement(current_venue, chapter);
    // Built ahead for this very step: finish what is left of it, then show it.
    const bool ahead = !typed_mode && answer_note.isEmpty() && ahead_.venue == current_venue &&
                       visit_step(current_venue) == std::pair(stage, answered) &&
                       ahead_.key == conversation_key(current_venue, stage, answered) && ahead_.intact();
    // Bubbles are built ahead with suggested replies and no note, so typed mode or a pending note
    // rules them out. The key check catches changes in the profile, language or text size since
    // they were built.
    if (ahead) {
        // Each call adds one piece, so a set stopped halfway is completed here at once instead of
        // being thrown away.
        while (ahead_.pieces < AHEAD_PIECES)
            build_ahead_piece(current_venue);
        // put_conversation copies the bubble pointers, so ahead_ must be emptied right after.
        // Otherwise a later discard would delete the bubbles now on screen.
        put_conversation(std::move(ahead_));
        ahead_ = {};
        // The keeper and the learner may have moved since.
        npc_bubble->tip = town_keeper_head(current_venue) - keeper.position;
        player_bubble->tip = town_learner_head() - learner.position;
        // Play counts are not part of the key, so a recording heard since the build would still
        // carry the unheard mark without this.
        refresh_listen_buttons();
    } else {
        ahead_.discard(); // built for another venue or an older state
        const QJsonObject step = current_step();
        render_keeper_bubble(step, keeper.position, keeper.width);
        render_learner_bubble(step, learner.position, learner.width);
        const auto [keeper_limit, learner_limit] = height_limits(current_venue, chapter);
        // The limit goes on before fit_content measures the bubble, and 0 leaves the height free.
        if (keeper_limit > 0) npc_bubble->limit_height(keeper_limit);
        if (learner_limit > 0) player_bubble->limit_height(learner_limit);
    }
    npc_bubble->show();
    player_bubble->show();
    npc_bubble->fit_content();
    player_bubble->fit_content();
    // The learner's bubble makes this button only for an answered step; focus there lets the
    // keyboard carry on at once.
    if (next_button) focus::take_focus(next_button);

    auto *back = button(t(QStringLiteral("← Mahalleye dön"), QStringLiteral("← Back to town")),
                        [this] { show_tab(QStringLiteral("quests")); });
    conversation_back = back;
    place_back(back);
}

// Joins the state the finished bubbles depend on, so that equal keys mean a prebuilt set can be
// shown as it is. The scoring line, the voice of the learner's answer, the slow button and the
// font size each have their part. Anything new that changes a bubble's look must be added, or
// outdated bubbles would be shown.
QString main::conversation_key(const QString &venue, int step, bool step_answered) const {
    if (!profile) return {};
    const QStringList parts = {venue,
                               QString::number(content::chapter()),
                               QString::number(step),
                               step_answered ? QStringLiteral("answered") : QString(),
                               profile->scoring_status(venue, step),
                               discovery::offered_at(*profile, venue).join(u','),
                               QString::number(profile->avatar),
                               profile->speech_slow ? QStringLiteral("slow") : QString(),
                               language(),
                               profile->learning_language,
                               QString::number(ui_font::scale()),
                               QString::number(brand_bottom_)};
    return parts.join(u'|');
}

// A bubble can be destroyed from outside while it waits. The keeper's must exist once one piece is
// built and the learner's once two are; an empty set counts as intact.
bool main::conversation_widgets::intact() const {
    return (pieces < 1 || keeper) && (pieces < 2 || learner);
}

// Deletion waits for the event loop, but the record is cleared at once, so pieces is back to 0 and
// the next build starts afresh.
void main::conversation_widgets::discard() {
    for (bubble *b : {keeper.data(), learner.data()})
        if (b) b->deleteLater();
    *this = {};
}

// Moves the current widgets out and leaves the members null or empty, so another set can be built
// through the same render functions. It does not fill venue, key or pieces; build_ahead_piece does
// that. The typed input is left out because bubbles are built ahead only with suggested replies.
main::conversation_widgets main::take_conversation() {
    conversation_widgets out;
    out.keeper = std::exchange(npc_bubble, nullptr);
    out.learner = std::exchange(player_bubble, nullptr);
    out.speech_label = std::exchange(speech_label, nullptr);
    out.translation = std::exchange(translation, nullptr);
    out.glossary_hint = std::exchange(glossary_hint, nullptr);
    out.feedback = std::exchange(feedback, nullptr);
    out.answer_buttons = std::exchange(answer_buttons, {});
    out.next_button = std::exchange(next_button, nullptr);
    out.listen = std::exchange(listen_buttons, {});
    return out;
}

// The counterpart of take_conversation. It overwrites the members without deleting what they
// pointed to, so a set still wanted must be taken out first.
void main::put_conversation(conversation_widgets &&widgets) {
    npc_bubble = widgets.keeper;
    player_bubble = widgets.learner;
    speech_label = widgets.speech_label;
    translation = widgets.translation;
    glossary_hint = widgets.glossary_hint;
    feedback = widgets.feedback;
    answer_buttons = std::move(widgets.answer_buttons);
    next_button = widgets.next_button;
    listen_buttons = std::move(widgets.listen);
}

// Names the venue whose bubbles are fully built and still match the profile's state, or gives an
// empty string. The key is worked out again on each call, so a changed setting makes the set not
// ready.
QString main::conversation_ready() const {
    if (ahead_.pieces < AHEAD_PIECES || !ahead_.intact()) return {};
    const auto [step, step_answered] = visit_step(ahead_.venue);
    return ahead_.key == conversation_key(ahead_.venue, step, step_answered) ? ahead_.venue : QString();
}

// Does one piece of work per call, to spread the cost of a conversation over the time spent
// walking. It runs only on the quests tab with the town free to move in, since it borrows the
// members a visible conversation uses.
void main::build_conversation_ahead() {
    if (!ui || !town || !profile || active_tab != QLatin1String("quests") || chapter_travelling ||
        choosing_avatar || age_required || town_ride_running() || town->locked)
        return;
    // The door walked to, or else the one E would open.
    const QString venue = town->destination.isEmpty() ? town->talk_venue() : town->destination;
    // The gate opens no conversation, and a venue without a record has no keeper to build for.
    if (venue.isEmpty() || venue == QLatin1String("garden_gate") || content::venue(venue).empty()) return;
    build_ahead_piece(venue);
}

// Builds the next piece by briefly pretending that the venue is open: it swaps out the shown
// widgets and visit state, runs the normal render functions, then puts everything back. There must
// be no early return between the swap and the restore, or the screen would be left with the wrong
// state.
void main::build_ahead_piece(const QString &venue) {
    const auto [step, step_answered] = visit_step(venue);
    const QString key = conversation_key(venue, step, step_answered);
    // Another venue, a changed key or a lost bubble makes the pieces so far useless, so counting
    // starts again at 0.
    if (ahead_.venue != venue || ahead_.key != key || !ahead_.intact()) {
        ahead_.discard();
        ahead_.venue = venue;
        ahead_.key = key;
    }
    const int piece = ahead_.pieces;
    if (piece >= AHEAD_PIECES) return;

    // Built with the state opening the venue would give it; whatever the screen shows stays as it is.
    conversation_widgets shown = take_conversation();
    // A tuple of references: assigning to it writes all seven members at once, both to set the
    // pretended visit and to restore the real one.
    auto visit =
        std::tie(current_venue, stage, answered, typed_mode, typed_attempts, answer_note, active_tab);
    // This tuple holds copies, unlike the one above. With references it would change along with
    // the members and there would be nothing to restore.
    const auto was =
        std::tuple(current_venue, stage, answered, typed_mode, typed_attempts, answer_note, active_tab);
    // The same values _open_venue sets: suggested replies, no attempts and no note. active_tab is
    // included because make_bubble picks the speaker by it.
    visit = std::tuple(venue, step, step_answered, false, 0, QString(), QStringLiteral("conversation"));
    // Puts the half-built set into the members, so that this piece continues the work of the
    // earlier ones.
    put_conversation(std::move(ahead_));

    const int chapter = content::chapter();
    const auto [keeper_limit, learner_limit] = height_limits(venue, chapter);
    if (piece == 0) {
        const placement keeper = keeper_placement(venue, chapter);
        render_keeper_bubble(current_step(), keeper.position, keeper.width);
    } else if (piece == 1) {
        const placement learner = learner_placement(venue, chapter);
        render_learner_bubble(current_step(), learner.position, learner.width);
    } else {
        // Limited, styled and measured while hidden, so showing it restyles nothing: the keeper's
        // bubble, then the learner's, a step a frame.
        const bool keeper = piece < 5;
        bubble *b = keeper ? npc_bubble.data() : player_bubble.data();
        const double limit = keeper ? keeper_limit : learner_limit;
        // Pieces 2, 3 and 4 limit, polish and fit the keeper's bubble; 5, 6 and 7 do the same for
        // the learner's. Piece 6, for example, gives (6 - 2) % 3 = 1, the polish step.
        switch ((piece - 2) % 3) {
        case 0:
            if (limit > 0) b->limit_height(limit);
            break;
        // Style sheets and fonts affect the measured size, so they are applied before the next
        // piece fits the content.
        case 1:
            b->ensurePolished();
            break;
        default:
            b->fit_content();
        }
    }

    // The new widgets must be taken out before the shown ones go back, since put_conversation
    // would overwrite the only pointers to them. The venue, key and count are set again because
    // the taken set comes without them.
    ahead_ = take_conversation();
    ahead_.venue = venue;
    ahead_.key = key;
    ahead_.pieces = piece + 1;
    visit = was;
    put_conversation(std::move(shown));
}

// The fixed rectangle is the normal placement; the geometry set after it adapts that to larger
// text and the brand panel.
void main::place_back(QPushButton *back) {
    fixed(back, {24, 115}, {230, 45});
    back->setGeometry(back_rect(back));
}

QRect main::back_rect(QPushButton *back, int x) const {
    // Larger text: as wide as its caption, and below the grown brand panel.
    const QSize size = ui_font::scale() > 1
                           ? (back->ensurePolished(), back->sizeHint().expandedTo(QSize(230, 45)))
                           : QSize(230, 45);
    // Keeps 12 pixels below the brand panel but never goes above 115: a panel ending at 90 gives
    // 115, one ending at 140 gives 152.
    return QRect(x, std::max(115, brand_bottom_ + 12), size.width(), size.height());
}

// Fills the keeper's bubble from the step and from the members current_venue, stage and answered.
// Once the step is answered the main line becomes the keeper's reply, and the question moves below
// it in a smaller size.
void main::render_keeper_bubble(const QJsonObject &step, QPointF position, double width) {
    const int chapter = content::chapter();
    const content::venue_record v = content::venue(current_venue);
    auto [b, list] = make_bubble(position, width, town_keeper_head(current_venue), false);
    npc_bubble = b;
    if (chapter == 4) list->setSpacing(6);
    // A field the step lacks reads as an empty string, so no check is needed at each use.
    auto text = [&](const char *key) { return step.value(QLatin1String(key)).toString(); };
    const QString s = text("say");

    list->addWidget(label(v.person + QStringLiteral(" · BOT"), 20, QColor(0x5d, 0x6b, 0x58)));
    list->addWidget(
        label(v.role(language()) + QStringLiteral(" · ") + QString::number(stage + 1) + QStringLiteral("/3"),
              14, MUTED));

    auto *line = new QLabel(glossary_html(answered ? text("reply") : s));
    line->setTextFormat(Qt::RichText);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->setFont(ui_font::sized(chapter == 4 ? 23 : 25));
    line->setMinimumHeight(chapter == 4 ? 50 : 66);
    line->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(INK.name()));
    // Tab reaches the underlined words too, and Enter opens the one in focus.
    line->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Keeps Qt from handing the link to a browser; linkActivated fires instead and passes the word
    // to learn.
    line->setOpenExternalLinks(false);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(line, &QLabel::linkActivated, this, [this](const QString &href) {
        if (href.startsWith(WORD_LINK))
            learn(QUrl::fromPercentEncoding(href.mid(WORD_LINK.size()).toLatin1()));
    });
    // The plain words, without the links' markup.
    line->setAccessibleName(answered ? text("reply") : s);
    speech_label = line;
    list->addWidget(line);

    // The meaning starts hidden so the learner meets the line first; the button below switches it
    // on and off.
    QLabel *meaning = paragraph(answered ? text("reply_tr") : text("tr"), 18, QColor(0x6e, 0x77, 0x5f));
    meaning->hide();
    translation = meaning;
    list->addWidget(meaning);

    const QString shown_kind = answered ? QStringLiteral("reply") : QStringLiteral("say");
    auto *meaning_button = button(t(QStringLiteral("İngilizcesi"), QStringLiteral("Meaning")), [this] {
        // The label is reached through the member and tested, because a redraw may have replaced
        // or removed it.
        if (translation) translation->setVisible(!translation->isVisible());
    });
    QWidget *listen = listen_button(
        language_catalog::recording(profile->learning_language, current_venue, stage, shown_kind));
    auto *row = new QWidget;
    auto *row_box = new QHBoxLayout(row);
    row_box->setContentsMargins(0, 0, 0, 0);
    row_box->setSpacing(8);
    row_box->addWidget(meaning_button);
    row_box->addWidget(listen);
    row_box->addStretch();
    list->addWidget(row);

    if (answered) {
        list->addWidget(paragraph(s, 18, MUTED));
        list->addWidget(listen_button(language_catalog::recording(profile->learning_language, current_venue,
                                                                  stage, QStringLiteral("say")),
                                      t(QStringLiteral("Soruyu dinle"), QStringLiteral("Hear question"))),
                        0, Qt::AlignLeft);
    }

    // learn writes the meaning of a tapped word into this label while it is visible. In chapter 4
    // it is hidden, so the meaning appears only as a notice.
    QLabel *hint = paragraph(t(QStringLiteral("Altı çizili kelimeye dokun: anlamını öğren."),
                               QStringLiteral("Tap an underlined word to discover its meaning.")),
                             14, MUTED);
    glossary_hint = hint;
    if (chapter == 4) hint->hide();
    list->addWidget(hint);

    add_keeper_buttons(list);
    add_travel_button(list);
}

// Adds nothing in this version; render_keeper_bubble calls it after the hint and before the travel
// button.
void main::add_keeper_buttons(QVBoxLayout *) {}

// Has two forms. An answered step shows the recorded answer, its recording and the next button; an
// open step shows the goal, then either the suggested replies or the input field, and an empty
// feedback line.
void main::render_learner_bubble(const QJsonObject &step, QPointF position, double width) {
    const int chapter = content::chapter();
    auto [b, list] = make_bubble(position, width, town_learner_head(), true);
    player_bubble = b;
    if (chapter == 4) list->setSpacing(6);
    auto text = [&](const char *key) { return step.value(QLatin1String(key)).toString(); };

    list->addWidget(label(t(QStringLiteral("SEN"), QStringLiteral("YOU")), 15, QColor(0x56, 0x73, 0x5a)));
    QString scoring;
    if (answered) {
        scoring = t(QStringLiteral("✓ Doğru cevabın kaydedildi"),
                    QStringLiteral("✓ Your correct answer was recorded"));
    } else {
        // Tells the learner before answering whether points are still to be had: "first" can earn
        // them, "practice" is a finished question, and any other status is a retry.
        const QString status = profile->scoring_status(current_venue, stage);
        if (status == QLatin1String("first"))
            scoring = t(QStringLiteral("İlk denemede doğru: +10 puan"),
                        QStringLiteral("Correct on the first attempt: +10 points"));
        else if (status == QLatin1String("practice"))
            scoring = t(QStringLiteral("Bu soru tamamlanmış: puansız tekrar"),
                        QStringLiteral("Already completed: practice without points"));
        else
            scoring = t(QStringLiteral("Tekrar deneme: bu soruda puan yok"),
                        QStringLiteral("Retry: no points for this question"));
    }
    list->addWidget(paragraph(scoring, 15, MUTED));

    const QJsonArray choices = step.value(QStringLiteral("choices")).toArray();
    if (answered) {
        // An index into choices, counted from 0. A missing field reads as 0, the first choice.
        const int correct = step.value(QStringLiteral("correct")).toInt();
        list->addWidget(paragraph(choices.at(correct).toString(), 25));
        // The answer is recorded in voices chosen by the avatar, so the kind ends in the avatar's
        // sex. This is why the avatar is part of conversation_key.
        const QString kind = QStringLiteral("answer_") + avatar_catalog::sex(profile->avatar);
        list->addWidget(
            listen_button(language_catalog::recording(profile->learning_language, current_venue, stage, kind),
                          t(QStringLiteral("Cevabımı dinle"), QStringLiteral("Hear my reply"))),
            0, Qt::AlignLeft);
        QPushButton *next = button(
            next_caption(), [this] { _next(); }, true);
        next_button = next;
        list->addWidget(next);
        if (!answer_note.isEmpty()) {
            QLabel *note = paragraph(answer_note, 17, QColor(0x56, 0x73, 0x5a));
            feedback = note;
            list->addWidget(note);
        }
        return;
    }

    list->addWidget(paragraph(language() == QLatin1String("en") ? text("goal_en") : text("goal"), 19));
    if (!typed_mode) {
        for (int i = 0; i < choices.size(); ++i) {
            const QString reply = choices.at(i).toString();
            // The number is only for the eye; the click submits the reply text alone, so the judge
            // never sees it.
            auto *choice = new wrap_button(QString::number(i + 1) + QStringLiteral("   ") + reply);
            choice->setCursor(Qt::PointingHandCursor);
            choice->setMinimumHeight(chapter == 4 ? 47 : 53);
            choice->caption_label()->setFont(ui_font::sized(19));
            connect(choice, &QPushButton::clicked, this, [this, reply] { _submit(reply); });
            answer_buttons.append(choice);
            list->addWidget(choice);
        }
        list->addWidget(
            button(t(QStringLiteral("Kendim yazacağım…"), QStringLiteral("Write my own reply…")), [this] {
                // The mode must change before the redraw, and the focus can be set only after it,
                // since the redraw creates the input field.
                typed_mode = true;
                render_side();
                if (answer_input) answer_input->setFocus();
            }));
    } else {
        auto *input = new QLineEdit;
        accessible::name(input, t(QStringLiteral("Türkçe cevabın"), QStringLiteral("Your Turkish reply")),
                         t(QStringLiteral("Enter gönderir"), QStringLiteral("Enter sends it")));
        input->setMinimumHeight(50);
        input->setMaxLength(180);
        input->setPlaceholderText(
            t(QStringLiteral("Türkçe cevabın…"), QStringLiteral("Your Turkish reply…")));
        connect(input, &QLineEdit::returnPressed, this, [this] {
            if (answer_input) _submit(answer_input->text());
        });
        answer_input = input;
        list->addWidget(input);
        list->addWidget(button(
            t(QStringLiteral("Cevabı gönder"), QStringLiteral("Send reply")),
            [this] {
                if (answer_input) _submit(answer_input->text());
            },
            true));
        list->addWidget(
            button(t(QStringLiteral("Seçeneklere dön"), QStringLiteral("Suggested replies")), [this] {
                // typed_attempts is kept, so a learner who returns to typing on this step goes on
                // with the next attempt number.
                typed_mode = false;
                render_side();
            }));
    }
    // Starts empty and is filled by set_feedback after a blank or wrong answer.
    QLabel *line = paragraph(QString(), 17, QColor(0x8f, 0x62, 0x42));
    feedback = line;
    list->addWidget(line);
}

// Does nothing when no feedback label exists. The text is set before the announcement so that a
// screen reader gets the new words.
void main::set_feedback(const QString &text, const QColor &colour) {
    if (!feedback) return;
    feedback->setText(text);
    accessible::announce(feedback);
    feedback->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css_colour(colour)));
}

// Handles both a clicked choice and a typed reply. The first part judges and records the attempt;
// the second shows the outcome. A wrong answer leaves the step open with a hint, a right one
// stores the progress and redraws.
void main::_submit(const QString &answer) {
    const bool was_answered = answered;
    const bool in_conversation = active_tab == QLatin1String("conversation");
    const bool blank = answer.trimmed().isEmpty();
    const QJsonObject step = current_step();
    bool right = false;
    // A suggested reply is the choice as it stands; a typed one is judged as a teacher would.
    const bool typed = typed_mode;
    content::judgement judged;
    // A blank answer skips all of this, so it costs neither an attempt nor the chance of first-try
    // points.
    if (!answered && in_conversation && !blank) {
        queue_answer_event(profile::step_key(current_venue, stage), answer);
        if (typed) {
            // The judge gets the number of this attempt, counted from 1: with no earlier mistakes
            // it is 0 + 1. Only wrong typed replies raise the count.
            judged = content::judge(step, answer, language(), typed_attempts + 1);
            right = judged.accepted();
            if (!right) ++typed_attempts;
        } else {
            right = content::accepts(step, answer);
        }
        // Wrong answers are reported too, since a miss affects whether a later right answer still
        // earns points. The result is true only when this attempt earned them.
        const bool earned = profile->answer_attempt(current_venue, stage, right);
        persist();
        refresh_stats();
        if (earned)
            notify(t(QStringLiteral("İlk denemede doğru! +10 puan"),
                     QStringLiteral("Correct on the first attempt! +10 points")));
        else if (right)
            notify(
                t(QStringLiteral("Doğru! Bu soru için puan hakkı kullanılmış. Yeni tur için Görevler'i aç."),
                  QStringLiteral(
                      "Correct! This question's scoring chance was used. Open Tasks for a new round.")));
    }
    // The block above was skipped in these cases, so right is still false and must not lead to a
    // "try again" message.
    if (answered || !in_conversation) return;
    if (blank) {
        set_feedback(t(QStringLiteral("Bir seçenek seç veya kısa bir cevap yaz."),
                       QStringLiteral("Choose a reply or write a short answer.")),
                     ANSWER_ERROR);
        return;
    }
    if (!right) {
        const QString goal =
            step.value(language() == QLatin1String("en") ? QStringLiteral("goal_en") : QStringLiteral("goal"))
                .toString();
        // A hint that teaches takes the place of the general advice.
        if (!judged.note.isEmpty()) {
            set_feedback(t(QStringLiteral("Bir daha deneyelim. "), QStringLiteral("Let's try again. ")) +
                             judged.note + QLatin1Char(' ') + goal,
                         ANSWER_ERROR);
            return;
        }
        set_feedback(
            t(QStringLiteral("Bir daha deneyelim. "), QStringLiteral("Let's try again. ")) + goal +
                t(QStringLiteral(
                      " Yazdığın farklı bir doğru ifade de olabilir; bu bot sınırlı kalıpları tanır. "
                      "Seçeneklerden yardım alabilirsin."),
                  QStringLiteral(
                      " Another valid wording may be possible; this bot understands a limited set of "
                      "phrases. Try a suggested reply.")),
            ANSWER_ERROR);
        return;
    }
    answered = true;
    // An accepted typed reply may still carry a remark; the redraw shows it under the next button.
    answer_note = judged.note;
    // Stored as the number of steps done: answering stage 2 stores 3, which visit_step later reads
    // as the last step, answered.
    profile->steps.insert(current_venue, stage + 1);
    // Saved again because the first save came before the step count changed.
    persist();
    // Redrawn after the button that submitted has finished its signal.
    render_side();
    if (!was_answered && voice) voice->correct_exchange(current_venue, stage, profile->avatar);
}

// Moves on from an answered step: to the next stage, into the bus ride, or to the end of the
// visit. The venue is copied first so that the calls below keep the same id whatever happens to
// current_venue.
void main::_next() {
    const QString venue = current_venue;
    if (FINISHING_STOPS.contains(venue) || LATER_STOPS.contains(venue)) {
        if (stage == 2 && answered) {
            stop_speech();
            finish_venue(venue);
            show_tab(QStringLiteral("quests"));
            return;
        }
    }
    stop_speech();
    // Speech has already stopped by now, but an unanswered step goes no further.
    if (!answered) return;
    // Nothing needs saving: _submit has already stored stage + 1, so leaving now and coming back
    // opens this same next step.
    if (stage < 2) {
        ++stage;
        answered = false;
        typed_attempts = 0;
        answer_note.clear();
        render_side();
        if (active_tab == QLatin1String("conversation") && voice) voice->prompt_line(venue, stage);
        return;
    }
    // The visit is not finished at this point, so the ride starts without marking the venue as
    // completed.
    if (venue == QLatin1String("bus") && content::chapter() == 1) {
        show_tab(QStringLiteral("quests"));
        town_start_ride();
        notify(t(QStringLiteral("Parka gidiyoruz! Otobüs yolculuğunun tadını çıkar."),
                 QStringLiteral("Off to the park! Enjoy the bus ride.")));
        return;
    }
    finish_venue(venue);
    show_tab(QStringLiteral("quests"));
}

// Takes a picture of the chapter and its unlocks before the profile changes, then compares, so
// that the notice names only what this finish brought about.
void main::finish_venue(const QString &id) {
    const int chapter = content::chapter();
    const bool chapter_was_done = content::chapter_completed(profile->completed, chapter);
    // Indexed by chapter number, 1 to 8, so slot 0 stays unused.
    bool open_before[9] = {};
    for (int n = 1; n <= 8; ++n)
        open_before[n] = profile->chapter_unlocked(n);
    profile->finish(id);
    persist();
    refresh_stats();
    // True only for the finish that completes the chapter. Repeating a venue in a completed
    // chapter falls through to the ordinary notices.
    if (!chapter_was_done && content::chapter_completed(profile->completed, chapter)) {
        QStringList opened;
        for (int n = 1; n <= 8; ++n)
            if (!open_before[n] && profile->chapter_unlocked(n))
                opened.append(content::name_for(n) +
                              (n == 4 ? t(QStringLiteral(" (bahçe kapısından)"),
                                          QStringLiteral(" (through the garden gate)"))
                                      : t(QStringLiteral(" (otobüsle)"), QStringLiteral(" (by bus)"))));
        notify(chapter_finished_notice(content::name_for(chapter), profile->points(), opened));
        return;
    }
    if (id == QLatin1String("bus") && chapter == 1) {
        // The in-town ride went to the park and brought the learner back to the square.
        notify(t(QStringLiteral("Çınar Parkı'na gidip döndün. Otobüs durağı görevi tamamlandı!"),
                 QStringLiteral("You rode to Çınar Parkı and back. Bus stop task completed!")));
        return;
    }
    notify(t(QStringLiteral("Görev tamamlandı! Yeni bir dükkânı keşfet."),
             QStringLiteral("Task completed! Explore another shop.")));
}

// Builds the text only; the caller shows it. With no newly opened chapters the second sentence is
// left out.
QString main::chapter_finished_notice(const QString &chapter_name, int points,
                                      const QStringList &opened) const {
    QString text = t(QStringLiteral("★ Bölüm tamam: %1! 4/4 sohbet · %2 puan."),
                     QStringLiteral("★ Chapter complete: %1! 4/4 conversations · %2 points."))
                       .arg(chapter_name)
                       .arg(points);
    if (!opened.isEmpty())
        text += t(QStringLiteral(" Artık açık: %1. Otobüs durağındaki görevliyle konuş."),
                  QStringLiteral(" Now open: %1. Talk to the bus stop assistant."))
                    .arg(opened.join(QStringLiteral(", ")));
    return text;
}

// Expects the normalized key that glossary_html put into the link. A word outside the vocabulary
// is ignored before anything is saved.
void main::learn(const QString &word) {
    const QMap<QString, QString> vocabulary = content::vocabulary(profile->learning_language);
    if (!vocabulary.contains(word)) return;
    profile->remember(word);
    persist();
    refresh_stats();
    const QString text = word + QStringLiteral("  →  ") + vocabulary.value(word);
    if (glossary_hint && glossary_hint->isVisible()) glossary_hint->setText(text);
    notify(text);
}

// Makes a pair of buttons for one recording: the main one plays at the learner's usual speed, the
// twin at the other speed. Returns both in one row for the caller to place.
QWidget *main::listen_button(const QString &path, const QString &title) {
    const QString caption = title.isEmpty() ? t(QStringLiteral("Dinle"), QStringLiteral("Listen")) : title;
    QPushButton *b = button(caption, [this, path] {
        if (voice) voice->replay(path);
    });
    b->setAccessibleName(caption);
    const bool slow_default = profile && profile->speech_slow;
    // A short caption, so the row still fits a bubble at large text; the name says it in words.
    QPushButton *twin = button(slow_default ? QStringLiteral("1×") : QStringLiteral("🐢"), [this, path] {
        // The speed is worked out at the click from the voice's current default, whereas the
        // twin's caption was fixed when it was built.
        if (voice) voice->replay_at(path, !voice->slow_default());
    });
    twin->setToolTip(slow_default
                         ? t(QStringLiteral("Normal hızda dinle"), QStringLiteral("Listen at normal speed"))
                         : t(QStringLiteral("Yavaş dinle"), QStringLiteral("Listen slowly")));
    if (slow_default) {
        b->setAccessibleDescription(
            t(QStringLiteral("Kaydı yavaş çalar"), QStringLiteral("Plays the recording slowly")));
        twin->setAccessibleName(caption +
                                t(QStringLiteral(", normal hızda"), QStringLiteral(", at normal speed")));
    } else {
        twin->setAccessibleName(caption + t(QStringLiteral(", yavaş"), QStringLiteral(", slowly")));
        twin->setAccessibleDescription(
            t(QStringLiteral("Aynı kaydı %70 hızda, aynı ses perdesinde çalar"),
              QStringLiteral("Plays the same recording at 70% speed, same pitch")));
    }
    // Kept in a list so that later plays can change the caption; the refresh that follows also
    // gives this new button its first mark.
    listen_buttons.append({b, twin, path, caption});
    refresh_listen_buttons();
    return row({b, twin}, 6);
}

// Marks recordings that have been played with a repeat sign and the others with a play sign. Each
// caption is rebuilt from the stored title, so marks do not pile up over repeated calls.
void main::refresh_listen_buttons() {
    for (const auto &entry : listen_buttons) {
        // An entry can stay in the list after its button is gone, so it is skipped.
        if (!entry.button) continue;
        const bool heard = voice && voice->play_count(entry.path) > 0;
        entry.button->setText(
            literal_caption((heard ? QStringLiteral("↻ ") : QStringLiteral("▶ ")) + entry.title));
    }
}

// Claims no visit, so _open_venue goes on to the conversation.
bool main::take_pending_discovery(const QString &) {
    return false;
}

// Does nothing with the answer; _submit calls it before judging, for typed and suggested replies
// alike.
void main::queue_answer_event(const QString &, const QString &) {}
