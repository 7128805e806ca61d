// The game as a screen reader and a keyboard meet it: every interactive element of every screen has
// a name, notices and feedback are announced as they change, the town says what is in front of the
// player, Tab walks the shown panel in reading order, and larger text is never cut off.
#include "tests/app/app_fixture.h"
#include "tests/app/screen_checks.h"

#include "content/content.h"
#include "progress/age_gate.h"
#include "town/town_v2.h"
#include "town/town_widget.h"
#include "ui/accessible.h"
#include "ui/bubble.h"
#include "ui/ui_font.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using app_test::game;

namespace {

struct heard {
    QObject *object;
    QString name;
};
QList<heard> g_events;

void expect_named(main_v2 &root, const QString &screen) {
    int seen = 0;
    const QStringList unnamed = screen_checks::unnamed(&root, screen, &seen);
    QVERIFY2(seen > 0, qPrintable(screen));
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
}

} // namespace

class test_accessibility : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        accessible::set_listener([](QWidget *w, const QString &name) { g_events.append({w, name}); });
    }
    void init() {
        g_events.clear();
        ui_font::set_scale(1);
    }

    void every_screen_names_its_controls() {
        for (const char *language : {"en", "tr"}) {
            game g;
            main_v2 &r = *g.root;
            r.profile->language = QString::fromLatin1(language);
            r.show_age_gate();
            g.frames(2);
            expect_named(r, QStringLiteral("age gate"));
            g.enter_town();
            r.show_avatar_picker(true);
            g.frames(2);
            expect_named(r, QStringLiteral("avatar picker"));
            r.close_avatar_picker();
            g.frames(2);
            expect_named(r, QStringLiteral("town"));
            for (const char *tab :
                 {"tasks", "profile", "account", "words", "notebook", "mastered", "word_game"}) {
                r.show_tab(QString::fromLatin1(tab));
                g.frames(2);
                expect_named(r, QString::fromLatin1(tab));
            }
            r.start_word_game();
            g.frames(2);
            expect_named(r, QStringLiteral("word game"));
            r._open_venue(QStringLiteral("market"));
            g.frames(2);
            expect_named(r, QStringLiteral("conversation"));
            r.open_discovery(QStringLiteral("apples"), QStringLiteral("market"));
            g.frames(2);
            expect_named(r, QStringLiteral("discovery"));
            r.show_tab(QStringLiteral("quests"));
        }
        app_test::options o;
        o.course = false;
        game missing(o);
        QVERIFY(missing.root->module_missing);
        expect_named(*missing.root, QStringLiteral("missing module"));
    }

    // Names say the words, not the arrows; the slow button and the quit button say what they do.
    void names_read_as_words() {
        game g;
        g.enter_town();
        main_v2 &r = *g.root;
        auto name_of = [](QWidget *w) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            return iface ? iface->text(QAccessible::Name) : QString();
        };
        QCOMPARE(name_of(g.button(QStringLiteral("×"))), QStringLiteral("Quit the game"));
        r.show_tab(QStringLiteral("tasks"));
        QCOMPARE(name_of(g.button(QStringLiteral("← Back to town"))), QStringLiteral("Back to town"));
        r._open_venue(QStringLiteral("market"));
        g.frames(2);
        QCOMPARE(name_of(r.listen_buttons.first().button), QStringLiteral("Listen"));
        QCOMPARE(name_of(r.listen_buttons.first().twin), QStringLiteral("Listen, slowly"));
        QVERIFY(!QAccessible::queryAccessibleInterface(r.listen_buttons.first().twin)
                     ->text(QAccessible::Description)
                     .isEmpty());
        QCOMPARE(name_of(r.npc_bubble), content::venue(QStringLiteral("market")).person);
    }

    // A notice and a reply's feedback are read out when they change, wherever the focus is.
    void changes_are_announced() {
        game g;
        g.enter_town();
        main_v2 &r = *g.root;
        g_events.clear();
        r.notify(QStringLiteral("Something happened."));
        auto alerted = [](const QString &text) {
            for (const heard &h : g_events)
                if (h.name == text) return true;
            return false;
        };
        QVERIFY(alerted(QStringLiteral("Something happened.")));

        r._open_venue(QStringLiteral("market"));
        g.frames(2);
        g_events.clear();
        r._submit(QStringLiteral("certainly not a reply"));
        QVERIFY(r.feedback);
        QVERIFY(!r.feedback->text().isEmpty());
        QVERIFY(alerted(r.feedback->text()));
    }

    // Standing at a door, the town's name says the venue and its keeper, and the change is told.
    void town_says_what_is_in_front() {
        game g;
        g.enter_town();
        main_v2 &r = *g.root;
        const content::venue_record market = content::venue(QStringLiteral("market"));
        r.town->player = {30, 30};
        g.frames(2);
        QAccessibleInterface *town = QAccessible::queryAccessibleInterface(r.canvas());
        QVERIFY(town);
        QCOMPARE(town->role(), QAccessible::Canvas);
        QCOMPARE(town->text(QAccessible::Name), QStringLiteral("Town"));
        g_events.clear();
        r.town->player = market.door;
        r.town->changed();
        const QString name = town->text(QAccessible::Name);
        QVERIFY2(name.contains(market.name) && name.contains(market.person) &&
                     name.contains(QStringLiteral("E: talk")),
                 qPrintable(name));
        bool told = false;
        for (const heard &h : g_events)
            if (h.object == r.canvas() && h.name == name) told = true;
        QVERIFY(told);
        // Told once, not every frame.
        g_events.clear();
        r.town->changed();
        QVERIFY(g_events.isEmpty());
    }

    // Tab walks the shown panel top down, then the frame, then back round; Shift+Tab goes back;
    // Up and Down walk the list; Enter and Space press; Escape goes back to the town.
    void keyboard_walks_the_panel() {
        game g;
        g.enter_town();
        main_v2 &r = *g.root;
        QApplication::setActiveWindow(g.view.get());
        g.view->setFocus();
        QCOMPARE(r.focusWidget(), r.canvas());
        r.show_tab(QStringLiteral("profile"));
        g.frames(1);
        const QList<QWidget *> chain = r.tab_chain();
        QVERIFY(chain.size() > 8);
        QCOMPARE(r.focusWidget(), chain.first());
        QCOMPARE(static_cast<QAbstractButton *>(chain.first())->text(), QStringLiteral("← Back to town"));
        // Reading order: each stop is below the last or to its right on the same row, within the panel.
        for (qsizetype i = 1; i < chain.size(); ++i) {
            if (chain[i]->property("kelvano_frame").isValid() || !r.side_panel->isAncestorOf(chain[i])) break;
            const QPoint a = chain[i - 1]->mapTo(&r, QPoint(0, 0)), b = chain[i]->mapTo(&r, QPoint(0, 0));
            QVERIFY2(b.y() > a.y() || (b.y() >= a.y() - 5 && b.x() > a.x()), qPrintable(QString::number(i)));
        }
        for (QWidget *w : chain) {
            QCOMPARE(r.focusWidget(), w);
            g.key(Qt::Key_Tab);
        }
        QCOMPARE(r.focusWidget(), chain.first()); // round
        g.key(Qt::Key_Backtab);
        QCOMPARE(r.focusWidget(), chain.last());
        g.key(Qt::Key_Down);
        QCOMPARE(r.focusWidget(), chain.last()); // not a button of the list: the key is its own
        chain.first()->setFocus();
        g.key(Qt::Key_Down);
        QCOMPARE(r.focusWidget(), chain.at(1));
        g.key(Qt::Key_Up);
        QCOMPARE(r.focusWidget(), chain.first());
        // The focus is drawn: a button, a switch and the slider look different with it.
        for (const char *kind : {"QPushButton", "QCheckBox", "QSlider"}) {
            QWidget *w = nullptr;
            for (QWidget *c : chain)
                if (c->inherits(kind) && r.side_panel->isAncestorOf(c)) w = c;
            QVERIFY2(w, kind);
            chain.last()->setFocus();
            const QImage plain = w->grab().toImage();
            w->setFocus();
            QVERIFY2(w->grab().toImage() != plain, kind);
        }

        // Enter on a switch flips it, Space on a button presses it.
        QCheckBox *slow_switch = nullptr;
        for (QCheckBox *c : r.findChildren<QCheckBox *>())
            if (c->text().contains(QStringLiteral("Slow replay"))) slow_switch = c;
        QVERIFY(slow_switch);
        slow_switch->setFocus();
        g.key(Qt::Key_Return);
        QVERIFY(r.profile->speech_slow);
        QCOMPARE(g.saved().value(QStringLiteral("speech_slow")).toBool(), true);
        g.button(QStringLiteral("← Back to town"))->setFocus();
        g.key(Qt::Key_Space, QStringLiteral(" "));
        QCOMPARE(r.active_tab, QStringLiteral("quests"));
        QCOMPARE(r.focusWidget(), r.canvas());
        r.show_tab(QStringLiteral("tasks"));
        g.key(Qt::Key_Escape);
        QCOMPARE(r.active_tab, QStringLiteral("quests"));
    }

    // In a conversation Enter presses the button in focus, and the next button only when it has
    // the focus or nothing else does.
    void enter_presses_the_focused_button() {
        game g;
        g.enter_town();
        main_v2 &r = *g.root;
        r._open_venue(QStringLiteral("market"));
        g.frames(2);
        QAbstractButton *meaning = g.button(QStringLiteral("Meaning"));
        QVERIFY(meaning);
        QVERIFY(r.translation && !r.translation->isVisible());
        meaning->setFocus();
        g.key(Qt::Key_Return);
        QVERIFY(r.translation->isVisible());
    }

    // At 150 % every label and button of the main screens has room for its text.
    void large_text_is_not_cut_off_data() {
        QTest::addColumn<int>("percent");
        QTest::addRow("100 percent") << 100;
        QTest::addRow("125 percent") << 125;
        QTest::addRow("150 percent") << 150;
    }
    void large_text_is_not_cut_off() {
        QFETCH(int, percent);
        game g;
        main_v2 &r = *g.root;
        g.frames(2);
        QStringList found;
        const QString keep = qEnvironmentVariable("KELVANO_KEEP_SCREENSHOTS");
        auto look = [&](const QString &screen) {
            g.frames(3);
            if (!keep.isEmpty())
                r.grab().save(QStringLiteral("%1/text%2-%3.png")
                                  .arg(keep)
                                  .arg(percent)
                                  .arg(QString(screen).replace(' ', '_')));
            for (const QString &c : screen_checks::clipped(r))
                found.append(screen + QStringLiteral(": ") + c);
        };
        r.set_text_size(percent);
        QCOMPARE(r.profile->text_size, percent);
        QCOMPARE(g.saved().value(QStringLiteral("text_size")).toInt(), percent);
        r.show_age_gate();
        look(QStringLiteral("age gate"));
        g.enter_town();
        r.show_avatar_picker(true);
        look(QStringLiteral("avatar picker"));
        r.close_avatar_picker();
        look(QStringLiteral("town"));
        for (const char *tab : {"tasks", "profile", "account", "words", "notebook", "word_game"}) {
            r.show_tab(QString::fromLatin1(tab));
            look(QString::fromLatin1(tab));
        }
        r._open_venue(QStringLiteral("market"));
        look(QStringLiteral("conversation"));
        r.open_discovery(QStringLiteral("apples"), QStringLiteral("market"));
        look(QStringLiteral("discovery"));
        // Its back button keeps below the grown brand panel, as the conversation's does.
        const QString back_caption = r.t(QStringLiteral("← Mahalleye dön"), QStringLiteral("← Back to town"));
        QAbstractButton *back = g.button(back_caption);
        QVERIFY(back);
        QCOMPARE(back->geometry().top(), r.back_rect(static_cast<QPushButton *>(back)).top());
        r.notify(QStringLiteral("Welcome to Çınar Meydanı. Click the ground and explore a shop."));
        look(QStringLiteral("notice"));
        for (const QString &f : found)
            qWarning().noquote() << f;
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 cut off (listed above)").arg(found.size())));
        // The size is the learner's: a new run starts with it.
        QCOMPARE(ui_font::sized(20).pixelSize(), 20 * percent / 100);
    }

    // With the service on, the online row moves below a status line and menu grown by large text.
    void online_row_keeps_clear_of_the_grown_frame() {
        app_test::options o;
        o.online.build_enabled = true;
        o.qa_run = false;
        game g(o);
        main_v2 &r = *g.root;
        r.set_text_size(150);
        g.frames(3);
        QAbstractButton *community = g.button(QStringLiteral("My account / Continue"));
        QVERIFY(community);
        const QRect row(community->mapTo(r.ui, QPoint(0, 0)), community->size());
        QVERIFY(!row.intersects(r.stats->parentWidget()->geometry()));
        for (QAbstractButton *b : r.findChildren<QAbstractButton *>())
            if (b->text() == QStringLiteral("Tasks"))
                QVERIFY(!row.intersects(QRect(b->mapTo(r.ui, QPoint(0, 0)), b->size())));
    }
};

QTEST_MAIN(test_accessibility)
#include "test_accessibility.moc"
