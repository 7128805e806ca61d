// The root's word practice: the Words tab, the question and its answers, the mastered list, the
// reset, and the notebook of tapped words.
#include "app/main_v2.h"

#include "app/main_social.h"

#include "activities/speech.h"
#include "activities/word_game.h"
#include "activities/word_screens.h"
#include "content/content.h"
#include "online/account_screen.h"
#include "ui/accessible.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Tabs of quests and word practice; the rest are the frame's.
const QStringList QUEST_TABS = {u"discovery"_s, u"words"_s, u"word_game"_s, u"mastered"_s, u"notebook"_s};
// The account page exists in every build: offline it says why there is no account yet.
const QString ACCOUNT_TAB = u"account"_s;
const QString LOBBY_TAB = u"lobby"_s;
const QString SOCIAL_TAB = u"social"_s;

} // namespace

// The base class is asked last, so the tabs added here need no entry there. The lobby and
// community tabs need both the social client and a running service, and can therefore come and go
// during a run.
bool main_v2::tab_available(const QString &tab) const {
    // The lobby and the community panel exist while the service is on.
    const bool community = (tab == LOBBY_TAB || tab == SOCIAL_TAB) && social && online && online->online();
    return community || QUEST_TABS.contains(tab) || tab == ACCOUNT_TAB || main::tab_available(tab);
}

// A tab whose component is missing, such as the account page before `online` exists, falls through
// to the base class. "notebook" names main::render_words() explicitly, because the unqualified
// name is the word practice screen of this class.
void main_v2::render_tab_content(const QString &tab) {
    if (tab == QLatin1String("words"))
        render_words();
    else if (tab == QLatin1String("word_game"))
        render_word_game();
    else if (tab == QLatin1String("mastered"))
        render_mastered();
    else if (tab == QLatin1String("notebook"))
        main::render_words();
    else if (tab == ACCOUNT_TAB && online)
        account_screen::render_account(*this, account(), *online);
    else if (tab == LOBBY_TAB && social)
        social->render_lobby();
    else if (tab == SOCIAL_TAB && social)
        social->render_social();
    else
        main::render_tab_content(tab);
}

void main_v2::render_words() {
    word_screens::render_words(*this);
}

void main_v2::render_word_game() {
    word_screens::render_word_game(*this, word);
}

void main_v2::render_mastered() {
    word_screens::render_mastered(*this);
}

void main_v2::add_word_reset() {
    word_screens::add_word_reset(*this);
}

// Picks the question and clears the answered and hint flags before show_tab(), so that the tab is
// drawn from the new state.
void main_v2::start_word_game() {
    word.current_word = word_game::next_word(*profile);
    word.word_answered = false;
    word.word_hint = false;
    show_tab(u"word_game"_s);
    // The tab may not have opened; the word is then not spoken over another screen.
    if (active_tab != QLatin1String("word_game")) return;
    if (!word.current_word.empty() && voice) voice->play_lines({word_game::clip(word.current_word.id)});
}

// Takes one answer per question: a second tap, a tap from another tab or an empty question is
// ignored. An answer the game finds invalid changes nothing here, so the question stays open.
void main_v2::answer_word(const QString &choice) {
    if (active_tab != QLatin1String("word_game") || word.word_answered || word.current_word.empty()) return;
    // A copy, so the feedback below still speaks of the word that was asked whatever the redraws
    // do to `word`.
    const word_game::word_entry asked = word.current_word;
    const word_game::answer_result r = word_game::answer(*profile, asked.id, choice, word.word_hint);
    if (!r.valid) return;
    // Reports the same hint flag that word_game::answer() was given, so the event and the local
    // result describe the same attempt.
    send_event(u"word_answer"_s, {{u"word"_s, asked.id}, {u"choice"_s, choice}, {u"hint"_s, word.word_hint}});
    word.word_answered = true;
    persist();
    refresh_stats();
    render_side();
    if (word.word_meaning) word.word_meaning->show();
    if (word.word_feedback) {
        // The result is already stored and sent at this point; without a label only the display
        // and the announcement are skipped.
        word.word_feedback->setText(word_game::feedback(r, asked.meaning, language()));
        word.word_feedback->setStyleSheet(
            u"color: %1; background: transparent;"_s.arg(css_colour(r.correct ? INK : ANSWER_ERROR)));
        accessible::announce(word.word_feedback);
    }
}

// The profile is cleared and saved before start_word_game(), because the next question is chosen
// from it. The notice comes last, once the new question is up.
void main_v2::reset_word_practice() {
    word_game::reset(*profile);
    send_event(u"word_reset"_s, QJsonObject());
    persist();
    start_word_game();
    notify(t(u"Kelime pratiği sıfırlandı. Öğrenilenler tekrar sorulacak; puanlar korundu."_s,
             u"Word practice reset. Mastered words will return; your points are kept."_s));
}

// The notebook of tapped words, reached from the "notebook" tab. Without a side panel or a profile
// it draws nothing.
void main::render_words() {
    if (!side || !profile) return;
    heading(t(u"Kelime defterin"_s, u"Your word notebook"_s),
            t(u"Konuşmalardaki altı çizili kelimelere dokunarak buraya ekle."_s,
              u"Tap underlined words in conversations to save them here."_s));
    if (profile->learned.isEmpty())
        side->addWidget(paragraph(t(u"Defterin henüz boş. Bir dükkâna uğrayıp ilk kelimeni keşfet."_s,
                                    u"Your notebook is empty. Visit a shop and discover a word."_s)));
    // Meanings are looked up in the current learning language. A saved word that is not in that
    // vocabulary gets an empty meaning but keeps its button.
    const QMap<QString, QString> vocabulary = content::vocabulary(profile->learning_language);
    for (const QString &w : profile->learned) {
        const QString meaning = vocabulary.value(w);
        // The word and its meaning are captured by value, since the click comes long after this
        // loop has ended.
        QPushButton *b = button(w, [this, w, meaning] { notify(w + u"  →  "_s + meaning); });
        b->setToolTip(meaning);
        side->addWidget(b);
    }
    side->addWidget(button(
        t(u"Mahalleye dön"_s, u"Back to town"_s), [this] { show_tab(u"quests"_s); }, true));
}
