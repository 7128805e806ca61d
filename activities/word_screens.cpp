// Word practice screens, built into the side panel of the frame.
#include "activities/word_screens.h"

#include "progress/profile.h"
#include "ui/app_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace word_screens {

namespace {

const QColor MEANING{0x56, 0x73, 0x5a};

} // namespace

// Both pointers are dereferenced below, so without a side panel or a profile nothing is drawn. The
// counts are read once while the page is built; a later change in progress shows only when the
// page is rendered again. The buttons keep a reference to app, which therefore has to outlive
// them.
void render_words(app_host &app) {
    if (!app.side || !app.profile) return;
    app.heading(app.t(u"Kelime oyunları ve defterin"_s, u"Word practice and your notebook"_s));
    app.side->addWidget(app.paragraph(
        app.t(
            u"Yazılışı gör, Türkçe telaffuzunu dinle ve İngilizce karşılığını bul. Üç doğru cevapla kelime öğrenilenlere geçer."_s,
            u"Read the word, hear its Turkish pronunciation and find its English meaning. Three correct answers master a word."_s),
        20));
    app.side->addWidget(app.button(
        app.t(u"▶ Kelime oyununa başla"_s, u"▶ Start word practice"_s), [&app] { app.start_word_game(); },
        true));
    // The language is chosen first and the numbers are filled in afterwards, so both texts need
    // both markers. The second number is the length of the whole list, locked levels included: 12
    // mastered out of 60 reads "12 / 60" even if only 30 are open.
    app.side->addWidget(app.button(app.t(u"Öğrendiğim kelimeler · %1 / %2"_s, u"Mastered words · %1 / %2"_s)
                                       .arg(word_game::mastered(*app.profile).size())
                                       .arg(word_game::words().size()),
                                   [&app] { app.show_tab(u"mastered"_s); }));
    // The notebook counts the profile's learned words, a separate store from the practice progress
    // behind the mastered count above.
    app.side->addWidget(
        app.button(app.t(u"Kelime defterim · %1"_s, u"My notebook · %1"_s).arg(app.profile->learned.size()),
                   [&app] { app.show_tab(u"notebook"_s); }));
    app.side->addWidget(app.paragraph(
        app.t(
            u"Her kelimenin ilk yardımsız doğru cevabı +5 puan. Tekrar doğrular öğrenmene sayılır, ek puan vermez. Anlamını açtığın soru ölçüme sayılmaz."_s,
            u"The first correct answer without a hint earns +5 points per word. Later correct answers build mastery without more points. Revealing the meaning makes that question unscored."_s),
        17, MUTED));
    add_word_reset(app);
}

// Shared by the words tab, the question screen and the mastered list. It needs no profile, because
// the reset itself is left to app. The row is created without a parent and passes to the panel
// when it is added to the side layout at the end.
void add_word_reset(app_host &app) {
    if (!app.side) return;
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    // A layout's default margins would indent this row against the panel's other widgets.
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    box->addWidget(
        app.button(app.t(u"Pratiği Sıfırla"_s, u"Reset Practice"_s), [&app] { app.reset_word_practice(); }));
    // Captured by value below: the click comes long after this function has returned, when a
    // reference to the local would dangle.
    const QString notice = app.t(
        u"Pratiği sıfırlarsanız, daha önce öğrendiğiniz kelimeler kelime oyununda yeniden karşınıza çıkacaktır. Kazanılan puanlar korunur; aynı kelimeler yeniden puan vermez."_s,
        u"Resetting practice brings mastered words back into the word game. Earned points are kept; the same words do not award points again."_s);
    QPushButton *why = app.button(u"?"_s, [&app, notice] { app.notify(notice); });
    // A bare "?" tells a screen reader nothing, so the button gets a spoken name.
    why->setAccessibleName(app.t(u"Sıfırlama ne yapar?"_s, u"What does resetting do?"_s));
    why->setToolTip(app.t(
        u"Pratiği sıfırlarsanız, daha önce öğrendiğiniz kelimeler kelime oyununda yeniden karşınıza çıkacaktır. Puanlar korunur, aynı kelime yeniden puan kazandırmaz."_s,
        u"Resetting practice brings previously mastered words back into the word game. Points are kept; the same word cannot earn points again."_s));
    box->addWidget(why);
    // Takes up the spare width, so that the two buttons stay together at the left.
    box->addStretch();
    app.side->addWidget(row);
}

// Draws one of three states from f: the end of the set when current_word is empty, an open
// question with its choices, or an answered question with the button to the next word. The hint
// button keeps a reference to f, so f must outlive the panel's widgets.
void render_word_game(app_host &app, fields &f) {
    if (!app.side || !app.profile) return;
    // Cleared first because the end-of-set branch returns without making new labels. A QPointer
    // turns null only once its label is destroyed, so until then it would still lead to the
    // previous screen's label.
    f.word_meaning = nullptr;
    f.word_feedback = nullptr;
    const word_game::word_entry w = f.current_word;
    if (w.empty()) {
        // There is no default case, so a compiler that checks enum switches can point here when a
        // new ending is added; unhandled, it would show no heading.
        switch (word_game::ending(*app.profile)) {
        case word_game::set_end::chapter_three_locked:
            app.heading(
                app.t(u"Açık olan kelime setini tamamladın!"_s, u"You completed the unlocked word set!"_s));
            // The 18 is part of the sentence and is not counted from the word list, so a change to
            // those words means editing both languages.
            app.side->addWidget(app.paragraph(
                app.t(
                    u"18 yeni kelime için Dere Mahallesi’ndeki dört normal görevi bitir. Çamlık Bahçesi açıldığında kelime oyununda yeni seviyeler de açılır."_s,
                    u"Finish the four normal Dere Mahallesi tasks to unlock 18 new words. New word levels open with Çamlık Bahçesi."_s),
                20));
            break;
        case word_game::set_end::chapter_four_locked:
            app.heading(app.t(u"Yeni doğa kelimeleri seni bekliyor!"_s, u"New nature words await!"_s));
            app.side->addWidget(app.paragraph(
                app.t(
                    u"Çamlık’taki dört normal görevi bitir ve soldaki bahçe kapısından parka gir. Kelime ve keşifler kapıyı açmak için zorunlu değil."_s,
                    u"Finish the four normal Çamlık tasks and enter through the garden gate on the left. Vocabulary and discoveries are optional."_s),
                20));
            break;
        case word_game::set_end::all_mastered:
            app.heading(app.t(u"Harika! Bu setteki tüm kelimeleri öğrendin."_s,
                              u"Well done! You mastered every word in this set."_s));
            break;
        }
        add_word_reset(app);
        app.side->addWidget(app.button(app.t(u"Öğrendiğim kelimeler"_s, u"Mastered words"_s),
                                       [&app] { app.show_tab(u"mastered"_s); }));
        return;
    }

    app.heading(app.t(u"Kelime oyunu · Seviye %1"_s, u"Word practice · Level %1"_s).arg(w.level));
    app.side->addWidget(app.label(w.id, 38));
    // With the left alignment the button keeps its own width instead of filling the panel's.
    app.side->addWidget(
        app.listen_button(word_game::clip(w.id), app.t(u"Telaffuzu dinle"_s, u"Hear pronunciation"_s)), 0,
        Qt::AlignLeft);
    // Built even while hidden, so that the hint only has to show it. Visibility follows word_hint,
    // which keeps a revealed meaning in view when the screen is rendered again.
    QLabel *meaning = app.paragraph(w.meaning, 24, MEANING);
    meaning->setVisible(f.word_hint);
    f.word_meaning = meaning;
    app.side->addWidget(meaning);
    // Only reveals the meaning: the screen is not rebuilt, so the choices stay where they are.
    app.side->addWidget(
        app.button(app.t(u"İngilizce anlamını göster · Yardım"_s, u"Show English meaning · Hint"_s), [&f] {
            // The flag lives in f and so outlasts the label, which may already be gone; hence the
            // check on the next line.
            f.word_hint = true;
            if (f.word_meaning) f.word_meaning->show();
        }));
    // value() gives a default entry for a word without progress and, unlike operator[], adds
    // nothing to the profile.
    const int correct = app.profile->word_progress.value(w.id).correct;
    // The 3 is written into both texts and matches word_game::MASTERED; the two have to change
    // together.
    app.side->addWidget(
        app.label(app.t(u"Öğrenme ilerlemesi: %1 / 3"_s, u"Mastery progress: %1 / 3"_s).arg(correct), 18));
    // Once answered, the choices are no longer built, so this screen cannot send a second answer.
    // choices() picks at random, so rendering an open question again can change the order and the
    // wrong meanings.
    if (!f.word_answered) {
        for (const word_game::word_entry &c : word_game::choices(w)) {
            // Copied for the click handler, since c belongs to a temporary list that ends with the
            // loop. The button shows the meaning but hands over the id.
            const QString id = c.id;
            app.side->addWidget(app.button(c.meaning, [&app, id] { app.answer_word(id); }));
        }
    } else {
        app.side->addWidget(app.button(
            app.t(u"Sonraki kelime →"_s, u"Next word →"_s), [&app] { app.start_word_game(); }, true));
    }
    // Every render of a question makes this label anew and empty, so feedback has to be set
    // through f.word_feedback after the render; text set before it is lost.
    QLabel *feedback = app.paragraph(QString(), 18);
    f.word_feedback = feedback;
    app.side->addWidget(feedback);
}

void render_mastered(app_host &app) {
    if (!app.side || !app.profile) return;
    // Fetched once, so that the count in the heading and the rows below come from the same list.
    const QList<word_game::word_entry> done = word_game::mastered(*app.profile);
    app.heading(app.t(u"Öğrendiğim kelimeler · %1"_s, u"Mastered words · %1"_s).arg(done.size()));
    app.side->addWidget(
        app.paragraph(app.t(u"Her biri en az üç kez yardımsız doğru cevaplandı."_s,
                            u"Each word was answered correctly at least three times without a hint."_s),
                      17, MUTED));
    // With nothing mastered this line stands in for the list; the loop adds no rows, and the
    // buttons below still follow.
    if (done.isEmpty())
        app.side->addWidget(app.paragraph(app.t(u"Üç kez doğru bildiğin kelimeler burada görünecek."_s,
                                                u"Words you answer correctly three times appear here."_s),
                                          20));
    for (const word_game::word_entry &w : done) {
        app.side->addWidget(app.paragraph(w.id + u" · "_s + w.meaning, 22));
        app.side->addWidget(app.listen_button(word_game::clip(w.id)), 0, Qt::AlignLeft);
    }
    app.side->addWidget(app.button(app.t(u"Kelime oyununa dön →"_s, u"Back to word practice →"_s),
                                   [&app] { app.start_word_game(); }));
    add_word_reset(app);
}

} // namespace word_screens
