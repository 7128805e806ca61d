// The discovery scene, drawn over the town (or the venue's interior) while the tab is "discovery".
#include "activities/discovery_ui.h"

#include "activities/speech.h"
#include "content/content.h"
#include "town/garden_gate.h"
#include "ui/accessible.h"
#include "ui/app_host.h"
#include "ui/ui_font.h"
#include "ui/wrap_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace discovery_ui {

namespace {

// Light text for the dark status panel; TRANSLATION is the muted tone that sets the meaning apart
// from the keeper's own words in the bubble.
const QColor FEEDBACK{0xf9, 0xf6, 0xed};
const QColor TRANSLATION{0x6e, 0x77, 0x5f};

// A button without text over a thing painted in the interior: gold outline over a faint glow that
// brightens while pointed at or pressed.
QPushButton *object_button(app_host &app, const discovery::inspect_object &o) {
    // Created without a parent: the caller must give it one, which then owns it, and must place
    // and show it.
    auto *b = new QPushButton;
    b->setObjectName(u"object_"_s + o.id);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(app.t(u"İncele"_s, u"Inspect"_s));
    // With no caption, this name is what a screen reader has to announce the object by.
    accessible::name(b, app.language() == u"en"_s ? o.name_en : o.name_tr, app.t(u"İncele"_s, u"Inspect"_s));
    b->setFlat(true);
    b->setStyleSheet(
        u"QPushButton { border: 2px solid #e8bc62; border-radius: 0px; padding: 0px; "
        "min-height: 0px; min-width: 0px; background-color: rgba(255, 209, 89, 0.05); }\n"
        "QPushButton:hover, QPushButton:pressed { background-color: rgba(255, 209, 89, 0.23); }"_s);
    // Together with the zero minimums in the style sheet, this lets the button shrink to its
    // object; the cream cake, for one, is only 58 by 35.
    b->setMinimumSize(0, 0);
    // Copied because o refers to an element of a list that is gone by the time the button is
    // clicked. The host is captured by reference and must outlive the button.
    const QString id = o.id;
    QObject::connect(b, &QPushButton::clicked, b, [&app, id] { app.inspect_discovery(id); });
    return b;
}

} // namespace

// The position comes first, then the width. render() replaces both in chapter 4.
placement bubble_placement(const QString &venue) {
    if (content::outdoor(venue)) return {{1090, 150}, 480};
    return {{1050, 135}, 500};
}

QList<discovery::inspect_object> objects_for(const QString &venue) {
    return discovery::objects_for(venue);
}

// Without a profile nothing counts as done, so callers need no check of their own.
bool done_state(const app_host &app, const QString &id) {
    return app.profile && discovery::state(*app.profile, id) == 3;
}

// Takes the whole scene down. The feedback label sits inside the layer and is destroyed with it,
// so its pointer has to be dropped at the same time.
void clear(fields &f) {
    if (f.discovery_layer) {
        // Deletion waits for the event loop, so hiding makes the old scene vanish at once instead
        // of lying under the new one. Deleting directly would be dangerous when a click on one of
        // the layer's buttons led here, as that button would still be running its handler.
        f.discovery_layer->hide();
        f.discovery_layer->deleteLater();
    }
    f.discovery_layer = nullptr;
    f.discovery_feedback = nullptr;
}

// Adds a full-width answer or action button under the text already in the column. The layout gives
// the button its parent, so the returned pointer is not for the caller to delete.
QPushButton *add_action(app_host &, QVBoxLayout *box, const QString &key, const QString &text,
                        std::function<void()> action) {
    auto *b = new wrap_button(text);
    b->setObjectName(key);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    app_host::set_primary(b, true);
    // The caption is a label of its own inside the button, so font and colour are set on that
    // label.
    b->caption_label()->setFont(ui_font::sized(18));
    b->caption_label()->setStyleSheet(
        u"color: #fff9ec; background: transparent; border: none; padding: 0px;"_s);
    // The button is the connection's context object, so the stored action is released along with
    // the button.
    QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] { action(); });
    box->addWidget(b);
    return b;
}

// Rebuilds the scene from nothing each time, from the quest id in the fields, the profile's state
// and the current venue. A change to one of these shows up only after another call.
void render(app_host &app, fields &f) {
    clear(f);
    // Tested after clear(), so a lost profile or an unknown quest leaves no stale scene on screen.
    if (!app.profile || !app.ui) return;
    const QString id = f.discovery_id;
    const discovery::quest_record q = discovery::find(id);
    if (q.empty()) return;
    const QString v = app.current_venue;
    const profile &p = *app.profile;
    const int s = discovery::state(p, id);
    const int chapter = content::chapter();

    // 1. The layer: a plain widget takes no presses, so the town still hears clicks where it is empty.
    auto *layer = new QWidget;
    layer->setAttribute(Qt::WA_TranslucentBackground);
    // The layer starts at the canvas origin and covers all of it, so object rectangles and panel
    // positions given in canvas pixels can be used on it without an offset.
    app.fixed(layer, {0, 0}, {1600, 900});
    f.discovery_layer = layer;

    // 2-3. The keeper's bubble.
    const bool done = s == 3;
    const bool speaking = v == discovery::speaking_venue(p, id);
    placement where = bubble_placement(v);
    double limit = 0;
    // Chapter 4 takes its bubble position from garden_gate and passes a limit of 340; the others
    // keep the position chosen above and pass 0.
    if (chapter == 4) {
        where = {garden_gate::garden_bubble_positions(v).first, 520};
        limit = 340;
    }
    // The callback captures local variables by reference, so it has to run before render()
    // returns.
    app.keeper_bubble(where.position, where.width, speaking, limit, [&](QVBoxLayout *list) {
        list->addWidget(app.label(u"★ "_s + q.title(app.language()), 20));
        list->addWidget(app.paragraph(done ? q.reply : q.offer, 22));
        QLabel *meaning = app.paragraph(done ? q.reply_tr : q.tr, 17, TRANSLATION);
        // Hidden at first, so the learner reads the English line before asking for its meaning.
        meaning->hide();
        list->addWidget(meaning);
        auto *row = new QWidget;
        auto *row_box = new QHBoxLayout(row);
        row_box->setContentsMargins(0, 0, 0, 0);
        row_box->setSpacing(8);
        // The button's handler runs long after this function has ended. QPointer turns null if the
        // label is destroyed first, which the handler tests.
        QPointer<QLabel> shown(meaning);
        row_box->addWidget(app.button(app.t(u"Türkçesi"_s, u"Meaning"_s), [shown] {
            if (shown) shown->setVisible(!shown->isVisible());
        }));
        row_box->addWidget(app.listen_button(discovery::clip(id, done ? u"reply"_s : u"offer"_s)));
        row_box->addStretch();
        list->addWidget(row);
        list->addWidget(app.label(
            app.t(u"Keşif ödülü: +%1 puan"_s, u"Discovery reward: +%1 points"_s).arg(q.points), 17));
    });

    // 4. Back to town.
    QPushButton *back =
        app.button(app.t(u"← Mahalleye dön"_s, u"← Back to town"_s), [&app] { app.show_tab(u"quests"_s); });
    // setParent() leaves a widget hidden, hence the show() once it has been placed.
    back->setParent(layer);
    back->setGeometry(app.back_rect(back, chapter == 8 ? 350 : 24));
    back->show();

    // 5. The status panel.
    panel *status = app.dark_panel();
    auto *column = new QVBoxLayout(status);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Created empty and filled by the switch below. The pointer kept in the fields lets the text
    // be changed later without rebuilding the scene.
    QLabel *feedback = app.paragraph(QString(), 19, FEEDBACK);
    feedback->setMinimumWidth(480);
    f.discovery_feedback = feedback;
    column->addWidget(feedback);

    // 6. Feedback and actions, first rule that matches.
    QList<QPushButton *> objects;
    switch (discovery::scene(p, id, v)) {
    case discovery::scene_rule::completed:
        feedback->setText(app.t(u"✓ Keşif tamamlandı. Ödül bir kez kazanılır."_s,
                                u"✓ Discovery complete. Each reward is earned once."_s));
        add_action(app, column, u"more"_s, app.t(u"Diğer keşif görevleri →"_s, u"More discoveries →"_s),
                   [&app] { app.show_tab(u"tasks"_s); });
        break;
    case discovery::scene_rule::offer:
        feedback->setText(app.t(u"Yeni bir mahalle görevi!"_s, u"A new town quest!"_s));
        add_action(app, column, u"accept"_s,
                   app.t(u"Yes, I can help. · Görevi kabul et"_s, u"Yes, I can help. · Accept quest"_s),
                   [&app] { app.accept_discovery(); });
        break;
    case discovery::scene_rule::deliver:
    case discovery::scene_rule::return_to_giver:
        feedback->setText(
            app.t(u"İstenen nesne çantanda. Görevi verene geri götür."_s,
                  u"The requested item is in your bag. Bring it back to the person who asked."_s));
        // Both rules share the text above and differ only in the button. Nothing has changed since
        // the switch was entered, so asking scene() again gives the same rule.
        if (discovery::scene(p, id, v) == discovery::scene_rule::deliver)
            add_action(app, column, u"deliver"_s,
                       app.t(u"İstenenleri teslim et"_s, u"Deliver the requested items"_s),
                       [&app, id] { app.finish_discovery(id); });
        else
            add_action(app, column, u"return"_s,
                       app.t(u"Görevi verene götür →"_s, u"Return to the quest giver →"_s),
                       [&app, id] { app.walk_discovery(id); });
        break;
    case discovery::scene_rule::walk_to_target:
        feedback->setText(app.t(u"Görev kabul edildi. Şimdi diğer durağa git."_s,
                                u"Quest accepted. Now visit the next stop."_s));
        add_action(app, column, u"walk"_s, app.t(u"Hedefe yürü →"_s, u"Walk to the destination →"_s),
                   [&app, id] { app.walk_discovery(id); });
        break;
    case discovery::scene_rule::routes:
        feedback->setText(app.t(u"Tavsiyeyi hatırla. Hangi hat parka gidiyor?"_s,
                                u"Remember the recommendation. Which route goes to the park?"_s));
        for (const auto &r : discovery::ROUTES) {
            const QString rid = r.id;
            // The route's name and clue share one caption on two lines. The button sends the route
            // id to the same inspect call as a clicked object.
            add_action(app, column, rid, r.name + u'\n' + r.clue,
                       [&app, rid] { app.inspect_discovery(rid); });
        }
        break;
    case discovery::scene_rule::board: {
        const discovery::board b = discovery::board_for(id);
        feedback->setText(b.prompt(app.language()));
        for (const auto &o : b.options) {
            // The board is a local copy that ends with this case, so the handler keeps its own
            // copy of the option id.
            const QString oid = o.id;
            add_action(app, column, oid, o.text, [&app, oid] { app.inspect_discovery(oid); });
        }
        break;
    }
    case discovery::scene_rule::objects:
        feedback->setText(app.t(
            u"Vitrindeki / raftaki nesnelere tıkla. Altın çerçeveler incelenebilir alanları gösterir."_s,
            u"Click objects on the display or shelves. Gold outlines mark objects you can inspect."_s));
        for (const auto &o : objects_for(v)) {
            QPushButton *b = object_button(app, o);
            b->setParent(layer);
            b->setGeometry(o.rect);
            b->show();
            // Remembered for the end of the function: the panel joins the layer after these
            // buttons and would otherwise cover them and take their clicks.
            objects.append(b);
        }
        break;
    }

    // The panel takes the height its column needs at 510 wide.
    status->setFixedWidth(510);
    // Measured after the switch, once the feedback text and all buttons are in the column, since
    // wrapped text makes the height depend on the width. heightForWidth() gives no positive value
    // when the layout has no such dependence, and the size hint is used then.
    const int height =
        status->heightForWidth(510) > 0 ? status->heightForWidth(510) : status->sizeHint().height();
    // The panel hangs on the layer like everything else here, so clear() removes it without a
    // pointer of its own.
    status->setParent(layer);
    status->setGeometry(QRect(discovery::panel_position(id), QSize(510, height)));
    status->show();
    // Object buttons stay above the panel where they meet it.
    for (QPushButton *b : objects)
        b->raise();
}

} // namespace discovery_ui
