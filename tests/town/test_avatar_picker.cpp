// The avatar picker: its band and groups, the carousel, keys, drags and swipes, and applying a choice.
#include "town/avatar_picker.h"

#include "content/content.h"
#include "tests/support/screen_host.h"
#include "town/avatar_catalog.h"
#include "town/town_v2.h"

#include <QFile>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

// A root whose picker operations run the real ones, shown so that input reaches the picker.
struct picker_root {
    screen_host host;
    // Read at the moment an avatar is chosen, so a test may set it after the root is built. Left
    // null, the choice is made without a service.
    scripted_service *service = nullptr;

    // Age and avatar are set before a test opens the picker, because opening picks the first
    // candidate from them. The callbacks keep a pointer to this object, so it has to stay where it
    // was built.
    explicit picker_root(int age = 30, int avatar = 0) {
        host.profile->declared_age = age;
        host.profile->avatar = avatar;
        host.on_close_picker = [this] { avatar_picker::close_avatar_picker(host); };
        host.on_choose_avatar = [this](int id) { avatar_picker::choose_avatar(host, id, service); };
        host.show();
    }
    // Forgets the earlier calls, so a test sees just what opening the picker and the steps after
    // it have caused.
    avatar_picker *open(bool can_cancel = false) {
        host.calls.clear();
        return avatar_picker::show_avatar_picker(host, can_cancel);
    }
};

// Averages the fully opaque pixels of the button's icon, which keeps the transparent surroundings
// and soft edges out of the result. Without any such pixel it returns 0; a real average cannot be
// 0, even for black, because qRgb sets the alpha to 255.
QRgb mean_colour(const QPushButton *button) {
    const QImage image =
        button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
    double r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) < 255) continue;
            r += qRed(p), g += qGreen(p), b += qBlue(p), n += 1;
        }
    return n == 0 ? 0 : qRgb(int(r / n), int(g / n), int(b / n));
}

} // namespace

class test_avatar_picker : public QObject {
    Q_OBJECT

  private slots:
    // Each row gives the learner's age and stored avatar, then what the picker should show. For
    // age 17 and avatar 5 the candidate is 25, the same place among the youths; it is the third of
    // its group, between 23 and 27.
    void opens_in_the_learners_band_data() {
        QTest::addColumn<int>("age");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("candidate");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QList<int>>("shown");
        QTest::addRow("17 with adult 5")
            << 17 << 5 << 25 << "3 / 10   ·   Eren · "
            << QStringList{"Girls · 10 avatars", "Boys · 10 avatars"} << QList<int>{23, 25, 27};
        QTest::addRow("30 with youth 24")
            << 30 << 24 << 4 << "3 / 10   ·   Clara · "
            << QStringList{"Women · 10 avatars", "Men · 10 avatars"} << QList<int>{2, 4, 6};
        // The first of the group has the last one, 38, as its left neighbour, so the row of
        // portraits is a ring.
        QTest::addRow("no age yet counts as youth")
            << 0 << 0 << 20 << "1 / 10   ·   Elif · Age 10 · "
            << QStringList{"Girls · 10 avatars", "Boys · 10 avatars"} << QList<int>{38, 20, 22};
        // The ring closes on the other side too: 19 is tenth and has 1 to its right.
        QTest::addRow("18 with the last adult")
            << 18 << 39 << 19 << "10 / 10   ·   Paul · "
            << QStringList{"Women · 10 avatars", "Men · 10 avatars"} << QList<int>{17, 19, 1};
    }
    void opens_in_the_learners_band() {
        QFETCH(int, age);
        QFETCH(int, stored);
        QFETCH(int, candidate);
        QFETCH(QString, detail);
        QFETCH(QStringList, groups);
        QFETCH(QList<int>, shown);
        picker_root root(age, stored);
        avatar_picker *picker = root.open();
        QCOMPARE(picker->candidate, candidate);
        QVERIFY2(picker->detail->text().startsWith(detail), qPrintable(picker->detail->text()));
        QCOMPARE(picker->group_buttons[0]->text(), groups[0]);
        QCOMPARE(picker->group_buttons[1]->text(), groups[1]);
        // Even candidates belong to the first group and odd ones to the second, so the remainder
        // tells which button is highlighted.
        QCOMPARE(picker->group_buttons[candidate % 2]->property("primary").toBool(), true);
        QCOMPARE(picker->group_buttons[1 - candidate % 2]->property("primary").toBool(), false);
        // The ids run left, middle, right, and the middle one is the candidate.
        QCOMPARE(QList<int>(picker->portrait_ids.begin(), picker->portrait_ids.end()), shown);
        QCOMPARE(root.host.profile->avatar, stored); // browsing changes nothing yet
    }

    void turkish_texts() {
        picker_root root(12, 3);
        // The language has to be set before the picker is opened, since the texts are read right
        // after opening. Avatar 3 at age 12 becomes 23, which is Arda.
        root.host.profile->language = "tr";
        avatar_picker *picker = root.open(true);
        QCOMPARE(picker->group_buttons[0]->text(), QStringLiteral("Kız · 10 avatar"));
        QCOMPARE(picker->group_buttons[1]->text(), QStringLiteral("Erkek çocuk · 10 avatar"));
        QCOMPARE(picker->confirm_button->text(), QStringLiteral("Bu avatarla mahalleye gir →"));
        QCOMPARE(picker->cancel_button->text(), QStringLiteral("Vazgeç"));
        QVERIFY(picker->detail->text().contains(QStringLiteral("Arda · 11 yaş · ")));
    }

    void showing_blocks_the_game_and_stops_speech() {
        picker_root root;
        // A widget covering the whole canvas, shown before the picker, so the hit test below fails
        // if the picker opens underneath it.
        QWidget *behind = new QWidget(root.host.ui);
        behind->setGeometry(0, 0, 1600, 900);
        behind->show();
        avatar_picker *picker = root.open();
        QVERIFY(root.host.choosing_avatar);
        QVERIFY(root.host.town_locked);
        QVERIFY(root.host.calls.contains("stop_speech"));
        QCOMPARE(avatar_picker::open(root.host), picker);
        QCOMPARE(picker->parentWidget(), root.host.ui);
        QCOMPARE(picker->geometry(), QRect(0, 0, 1600, 900));
        // Above everything shown so far, edge to edge.
        for (const QPoint p : {QPoint(800, 450), QPoint(5, 5), QPoint(1595, 895)}) {
            // childAt returns the topmost visible widget at the point, which may be the picker
            // itself or something inside it.
            QWidget *hit = root.host.ui->childAt(p);
            QVERIFY(hit == picker || picker->isAncestorOf(hit));
        }
        // Opened without permission to cancel, the picker has no such button at all, so the
        // pointer has to be checked before use.
        QVERIFY(!picker->cancel_button);
    }

    void cancel_closes_and_relocks_by_tab_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<bool>("locked");
        QTest::addRow("from the settings") << "profile" << true;
        QTest::addRow("over the town view") << "quests" << false;
    }
    // Cancelling leaves the town locked when the settings tab is behind the picker and unlocks it
    // otherwise.
    void cancel_closes_and_relocks_by_tab() {
        QFETCH(QString, tab);
        QFETCH(bool, locked);
        picker_root root(30, 4);
        root.host.active_tab = tab;
        // A guarded pointer, which turns null once the picker is really deleted; the last check
        // relies on that.
        QPointer<avatar_picker> picker = root.open(true);
        QSignalSpy dismissed(picker.data(), &avatar_picker::dismissed);
        // Moves the candidate off 4 first, so the later check on the profile shows that cancelling
        // drops the browsed avatar.
        picker->shift(+1);
        picker->cancel_button->click();
        QCOMPARE(dismissed.size(), 1);
        QVERIFY(!root.host.choosing_avatar);
        QVERIFY(!root.host.avatar_overlay);
        QCOMPARE(root.host.town_locked, locked);
        QCOMPARE(root.host.profile->avatar, 4);
        QVERIFY(!root.host.calls.contains("persist"));
        // Closing only schedules the deletion. No event loop runs here, so the deferred deletions
        // are delivered by hand before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!picker);
    }

    // Stepping moves by two numbers, which keeps the sex and the age band: 38 forward wraps to 20
    // and adult 19 wraps to 1. Changing the group keeps the place, so 24 becomes 25, and choosing
    // the group already shown changes nothing.
    void carousel_moves_within_the_group_data() {
        QTest::addColumn<int>("age");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::addRow("38 forward wraps to 20") << 12 << 38 << "shift +1" << 20;
        QTest::addRow("38 back") << 12 << 38 << "shift -1" << 36;
        QTest::addRow("20 back wraps to 38") << 12 << 20 << "shift -1" << 38;
        QTest::addRow("adult 19 forward wraps to 1") << 30 << 19 << "shift +1" << 1;
        QTest::addRow("group 1 on 24") << 12 << 24 << "group 1" << 25;
        QTest::addRow("group 0 on 25") << 12 << 25 << "group 0" << 24;
        QTest::addRow("group 0 on 24 stays") << 12 << 24 << "group 0" << 24;
        QTest::addRow("previous button") << 30 << 6 << "previous" << 4;
        QTest::addRow("next button") << 30 << 6 << "next" << 8;
        QTest::addRow("men button") << 30 << 6 << "men" << 7;
        QTest::addRow("left portrait") << 30 << 6 << "left portrait" << 4;
        QTest::addRow("right portrait") << 30 << 6 << "right portrait" << 8;
    }
    void carousel_moves_within_the_group() {
        QFETCH(int, age);
        QFETCH(int, start);
        QFETCH(QString, action);
        QFETCH(int, result);
        picker_root root(age, start);
        avatar_picker *picker = root.open();
        // The start avatars all fit their ages, so opening must not move them; otherwise the
        // action would be measured from the wrong place.
        QCOMPARE(picker->candidate, start);
        // The action text selects one of these lines. A text that matches none of them leaves the
        // candidate at the start.
        if (action == "shift +1") picker->shift(+1);
        if (action == "shift -1") picker->shift(-1);
        if (action == "group 1") picker->set_group(1);
        if (action == "group 0") picker->set_group(0);
        if (action == "previous") QTest::mouseClick(picker->previous_button, Qt::LeftButton);
        if (action == "next") QTest::mouseClick(picker->next_button, Qt::LeftButton);
        if (action == "men") QTest::mouseClick(picker->group_buttons[1], Qt::LeftButton);
        if (action == "left portrait") QTest::mouseClick(picker->portrait_buttons[0], Qt::LeftButton);
        if (action == "right portrait") QTest::mouseClick(picker->portrait_buttons[2], Qt::LeftButton);
        QCOMPARE(picker->candidate, result);
        QCOMPARE(picker->portrait_ids[1], result);
        // Works out the place in the group from the number: 38 % 20 is 18, half of that is 9, and
        // plus one gives 10. For 25 it is 5 / 2 + 1, which is 3.
        QVERIFY(picker->detail->text().startsWith(QStringLiteral("%1 / 10").arg(result % 20 / 2 + 1)));
    }

    // Starting from 6, the arrows step to 4 or 8, and either enter key confirms. A repeat sent by
    // a held key does not step, and escape does nothing when the picker was opened without cancel.
    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<int>("candidate");
        QTest::addColumn<bool>("confirmed");
        QTest::addRow("left") << int(Qt::Key_Left) << false << 4 << false;
        QTest::addRow("right") << int(Qt::Key_Right) << false << 8 << false;
        QTest::addRow("held left repeats nothing") << int(Qt::Key_Left) << true << 6 << false;
        QTest::addRow("enter") << int(Qt::Key_Return) << false << 6 << true;
        QTest::addRow("keypad enter") << int(Qt::Key_Enter) << false << 6 << true;
        QTest::addRow("escape without cancel") << int(Qt::Key_Escape) << false << 6 << false;
        QTest::addRow("a letter") << int(Qt::Key_A) << false << 6 << false;
    }
    void keys() {
        QFETCH(int, key);
        QFETCH(bool, repeat);
        QFETCH(int, candidate);
        QFETCH(bool, confirmed);
        picker_root root(30, 6);
        avatar_picker *picker = root.open();
        QSignalSpy selected(picker, &avatar_picker::selected);
        QSignalSpy dismissed(picker, &avatar_picker::dismissed);
        // Sent to a control inside the picker, as when one of its buttons has the focus.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(picker->confirm_button, &press);
        QCOMPARE(picker->candidate, candidate);
        // Exactly one signal, so a key that reaches both the button and the picker must not
        // confirm twice.
        QCOMPARE(selected.size(), confirmed ? 1 : 0);
        QCOMPARE(dismissed.size(), 0);
        if (!confirmed) QVERIFY(root.host.choosing_avatar);
    }

    void enter_confirms_like_the_button() {
        // A new root for each way of confirming, since the first choice closes the picker and
        // changes the profile.
        for (const bool by_key : {true, false}) {
            picker_root root(30, 6);
            avatar_picker *picker = root.open();
            picker->shift(+1);
            if (by_key)
                QTest::keyClick(picker, Qt::Key_Return);
            else
                picker->confirm_button->click();
            // One step forward from 6 gives 8. The stored avatar, the closed overlay and the
            // recorded call are checked together, so both ways have to run the same complete path.
            QCOMPARE(root.host.profile->avatar, 8);
            QVERIFY(!root.host.choosing_avatar);
            QVERIFY(!root.host.avatar_overlay);
            QVERIFY(root.host.calls.contains("choose_avatar 8"));
        }
    }

    // Dragging right brings the previous avatar and dragging left the next one. The move has to be
    // longer than 75: 76 counts and 75 does not. A mouse drag that goes further down than sideways
    // is ignored, while a touch with the same path, 100 right and 120 down, still counts.
    void drags_and_swipes_data() {
        QTest::addColumn<bool>("touch");
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<int>("candidate");
        QTest::addRow("mouse 76 right, 10 down") << false << QPoint(76, 10) << 4;
        QTest::addRow("mouse 75 right") << false << QPoint(75, 0) << 6;
        QTest::addRow("mouse 76 left") << false << QPoint(-76, 0) << 8;
        QTest::addRow("mouse 100 right, 120 down") << false << QPoint(100, 120) << 6;
        QTest::addRow("touch 100 right, 120 down") << true << QPoint(100, 120) << 4;
        QTest::addRow("touch 75 left") << true << QPoint(-75, 0) << 6;
        QTest::addRow("touch 90 left") << true << QPoint(-90, -10) << 8;
    }
    void drags_and_swipes() {
        QFETCH(bool, touch);
        QFETCH(QPoint, move);
        QFETCH(int, candidate);
        picker_root root(30, 6);
        avatar_picker *picker = root.open();
        // The touch events are sent to the native window, so it has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&root.host));
        const QPoint from(700, 420);
        if (touch) {
            // Static, so that one touch device serves all the rows and not a new one for each.
            static QPointingDevice *screen = QTest::createTouchDevice();
            // The temporary sequence sends its event when it is destroyed at the end of the
            // statement, so press and release arrive as two separate events.
            QTest::touchEvent(root.host.windowHandle(), screen).press(0, from);
            QTest::touchEvent(root.host.windowHandle(), screen).release(0, from + move);
        } else {
            QTest::mousePress(picker, Qt::LeftButton, {}, from);
            QTest::mouseRelease(picker, Qt::LeftButton, {}, from + move);
        }
        QCOMPARE(picker->candidate, candidate);
        // Holds for drags that were too short as well; a flag left set would carry over into the
        // next press.
        QVERIFY(!picker->dragging);
    }

    // A touch that moves by 3 and 2 is far below the swipe distance, so it has to reach the button
    // under it. The right portrait next to 6 is 8.
    void a_tap_still_presses_a_portrait() {
        picker_root root(30, 6);
        avatar_picker *picker = root.open();
        QVERIFY(QTest::qWaitForWindowExposed(&root.host));
        QPushButton *right = picker->portrait_buttons[2];
        // Touch positions are given in the window's coordinates, so the centre of the button is
        // mapped to the host.
        const QPoint at = right->mapTo(&root.host, right->rect().center());
        static QPointingDevice *screen = QTest::createTouchDevice();
        QTest::touchEvent(root.host.windowHandle(), screen).press(0, at);
        QTest::touchEvent(root.host.windowHandle(), screen).release(0, at + QPoint(3, 2));
        QCOMPARE(picker->candidate, 8);
    }

    void swipes_are_measured_on_the_canvas_of_a_scaled_stage_data() {
        QTest::addColumn<bool>("touch");
        QTest::addRow("mouse") << false;
        QTest::addRow("touch") << true;
    }
    // 40 window pixels are below the limit of 75, but 80 canvas units are above it. The avatar
    // therefore changes only if the distance is measured on the canvas.
    void swipes_are_measured_on_the_canvas_of_a_scaled_stage() {
        QFETCH(bool, touch);
        // The canvas shown at half size: 40 window pixels are 80 canvas units.
        picker_root root(30, 6);
        // The constructor has already shown the root as a window of its own; it is hidden before
        // the scene takes it over.
        root.host.hide();
        QGraphicsScene scene;
        // The proxy owns the embedded widget and would delete it along with the scene. The guard
        // is declared after the scene, so it runs first and takes back the root, which lives on
        // the stack.
        QGraphicsProxyWidget *proxy = scene.addWidget(&root.host);
        // The root stays the test's own, even when a check below fails.
        const auto hand_back = qScopeGuard([proxy] { proxy->setWidget(nullptr); });
        root.host.show();
        QGraphicsView view(&scene);
        // Without scroll bars and frame the whole 800 by 450 is left for the canvas, which gives a
        // scale close to one half.
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(800, 450);
        view.show();
        // Has to follow the resize and the show, because the scale is worked out from the size the
        // viewport has now.
        view.fitInView(proxy, Qt::KeepAspectRatio);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        avatar_picker *picker = root.open();
        // Turns a canvas point into viewport pixels, so the press lands at the intended place
        // whatever the exact scale and margins are.
        const QPoint from = view.mapFromScene(QPointF(700, 250));
        const QPoint to = from + QPoint(40, 0);
        if (touch) {
            static QPointingDevice *screen = QTest::createTouchDevice();
            QTest::touchEvent(view.windowHandle(), screen).press(0, from);
            QTest::touchEvent(view.windowHandle(), screen).release(0, to);
        } else {
            QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
            QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
        }
        // Both ways move right, which brings the avatar before 6.
        QCOMPARE(picker->candidate, 4);
    }

    // Press and release both go to the middle portrait, as Qt delivers them while a button holds
    // the mouse. The move of 90 has to count as a drag and step back to 4, without confirming or
    // picking the portrait.
    void drag_that_starts_on_a_portrait_does_not_pick_it() {
        picker_root root(30, 6);
        avatar_picker *picker = root.open();
        QPushButton *middle = picker->portrait_buttons[1];
        const QPoint centre = middle->rect().center();
        QTest::mousePress(middle, Qt::LeftButton, {}, centre);
        QTest::mouseRelease(middle, Qt::LeftButton, {}, centre + QPoint(90, 0));
        // Carries out pending deletions, so the check also holds once any widget replaced by the
        // step is gone. The middle button is not used after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(picker->candidate, 4);
    }

    void side_portraits_are_dimmed() {
        picker_root root(30, 6);
        avatar_picker *picker = root.open();
        // Measured while avatar 6 is in the middle. One step later the same avatar stands on the
        // left, so the two averages differ by the dimming and not by the drawing.
        const QRgb middle = mean_colour(picker->portrait_buttons[1]);
        picker->shift(+1); // avatar 6 is now on the left
        QCOMPARE(picker->portrait_ids[0], 6);
        const QRgb side = mean_colour(picker->portrait_buttons[0]);
        // 0 would mean an icon without opaque pixels, and the ratios below would then say nothing.
        QVERIFY(middle != 0 && side != 0);
        // The expected share of red, green and blue that is left on a side portrait, each accepted
        // within 0.04.
        const double factors[] = {0.75, 0.79, 0.8};
        const int channels[2][3] = {{qRed(middle), qGreen(middle), qBlue(middle)},
                                    {qRed(side), qGreen(side), qBlue(side)}};
        for (int c = 0; c < 3; ++c) {
            // The averages are whole numbers. At a value of 20, being off by one already moves the
            // ratio by 0.05, more than the tolerance.
            if (channels[0][c] < 40) continue; // too dark to compare
            const double ratio = double(channels[1][c]) / channels[0][c];
            QVERIFY2(std::abs(ratio - factors[c]) < 0.04, qPrintable(QString::number(ratio)));
        }
        QVERIFY(picker->portrait_buttons[1]->minimumWidth() >= 250 &&
                picker->portrait_buttons[1]->minimumHeight() >= 300);
        QVERIFY(picker->portrait_buttons[0]->minimumWidth() >= 190 &&
                picker->portrait_buttons[0]->minimumHeight() >= 260);
    }

    // Each row has one reason to refuse. In the first, avatar 7 suits age 30, so only the open age
    // gate can be the cause.
    void choice_is_refused_data() {
        QTest::addColumn<bool>("gate_open");
        QTest::addColumn<int>("age");
        QTest::addColumn<int>("id");
        QTest::addRow("age gate open") << true << 30 << 7;
        QTest::addRow("adult avatar for a child") << false << 12 << 7;
        QTest::addRow("youth avatar for an adult") << false << 30 << 27;
        QTest::addRow("no such avatar") << false << 30 << 40;
        QTest::addRow("negative id") << false << 30 << -2;
    }
    void choice_is_refused() {
        QFETCH(bool, gate_open);
        QFETCH(int, age);
        QFETCH(int, id);
        // Starts with an avatar that fits the age, 20 for a child and 0 for an adult, so any
        // change seen later comes from the refused choice.
        picker_root root(age, age < 18 ? 20 : 0);
        avatar_picker *picker = root.open();
        // Set after opening, so it is the choice itself that has to look at the gate.
        root.host.age_required = gate_open;
        // Called directly, because the picker's own buttons offer just the avatars of the
        // learner's band.
        avatar_picker::choose_avatar(root.host, id);
        QCOMPARE(root.host.profile->avatar, age < 18 ? 20 : 0);
        QVERIFY(!root.host.calls.contains("persist"));
        QCOMPARE(avatar_picker::open(root.host), picker); // stays open
        QVERIFY(root.host.choosing_avatar);
    }

    void choice_is_applied_and_saved() {
        picker_root root(30, 0);
        town_v2 town;
        root.host.town = &town;
        root.open();
        // Cleared once more after opening, since the complete list of calls is compared below.
        root.host.calls.clear();
        avatar_picker::choose_avatar(root.host, 7);
        QCOMPARE(root.host.profile->avatar, 7);
        QCOMPARE(town.avatar(), 7);
        // The order is part of the check: the profile is saved first, then the picker closes, and
        // then the town is unlocked.
        QCOMPARE(root.host.calls, (QStringList{"persist", "close_avatar_picker", "unlock"}));
        QVERIFY(!root.host.choosing_avatar);
        // Reads the saved file back, which shows that the new avatar was in the profile before it
        // was written.
        QFile file(root.host.profile_file());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value("avatar").toInt(), 7);
    }

    void choice_follow_ups_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<bool>("chapter_done");
        QTest::addColumn<bool>("redrawn");
        QTest::addRow("settings tab is redrawn") << "profile" << false << true;
        QTest::addRow("town view is not") << "quests" << false << false;
        QTest::addRow("finished chapter gets the round notice") << "quests" << true << false;
    }
    // After a choice the side panel is drawn again only when the settings tab is open. A finished
    // chapter adds a notice about the round.
    void choice_follow_ups() {
        QFETCH(QString, tab);
        QFETCH(bool, chapter_done);
        QFETCH(bool, redrawn);
        picker_root root(30, 0);
        root.host.active_tab = tab;
        // Marks every entry of the current chapter as done, which is what makes the round count as
        // complete.
        if (chapter_done) root.host.profile->completed = content::chapter_ids(content::chapter());
        root.open();
        avatar_picker::choose_avatar(root.host, 9);
        QCOMPARE(root.host.calls.contains("render_side"), redrawn);
        const QStringList notices = chapter_done
                                        ? QStringList{"Your previous round is complete. Open Tasks → New "
                                                      "practice round to score again, or try discoveries "
                                                      "and word practice."}
                                        : QStringList{};
        // Compares the full list, so an extra notice in the other rows fails as well.
        QCOMPARE(root.host.notices, notices);
    }

    // Whether the lobby opens depends on the room and not on the result: without a room it opens
    // even after a failed save. The notice depends only on the result.
    void online_choice_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("in_room");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<bool>("lobby");
        const QStringList failed{"Your avatar could not be saved. Try selecting it again in Settings."};
        QTest::addRow("saved, no room yet") << true << false << QStringList{} << true;
        QTest::addRow("saved, in a room") << true << true << QStringList{} << false;
        QTest::addRow("failed, no room yet") << false << false << failed << true;
        QTest::addRow("failed, in a room") << false << true << failed << false;
    }
    void online_choice() {
        QFETCH(bool, ok);
        QFETCH(bool, in_room);
        QFETCH(QStringList, notices);
        QFETCH(bool, lobby);
        picker_root root(30, 0);
        scripted_service service;
        service.joined_room = in_room;
        // The service starts with the old avatar 0, so a copy changed too early or after a failure
        // can be told apart.
        service.cloud = {{"avatar", 0}};
        // Set after the root was built; the callback picks it up when the button is clicked.
        root.service = &service;
        avatar_picker *picker = root.open();
        picker->shift(+1);
        picker->confirm_button->click();
        // Stored and closed before the service answers; the game runs on meanwhile.
        QCOMPARE(root.host.profile->avatar, 2);
        QVERIFY(!root.host.choosing_avatar);
        // One request, holding nothing but the new avatar.
        QCOMPARE(service.sent, (QList<QJsonObject>{{{"avatar", 2}}}));
        QVERIFY(!root.host.calls.contains("show_tab lobby"));

        const QJsonObject cloud{{"avatar", 2}, {"has_avatar", true}};
        // The reply is given by hand, which lets the checks above look at the time before it and
        // those below at the time after.
        service.answer(ok ? QJsonObject{{"ok", true}, {"profile", cloud}}
                          : QJsonObject{{"ok", false}, {"error", "x"}});
        const QJsonObject before{{"avatar", 0}};
        // The service's copy takes over the profile from a good reply and stays at avatar 0 after
        // a failed one.
        QCOMPARE(service.cloud, ok ? cloud : before);
        QCOMPARE(root.host.profile->avatar, 2); // the local choice stays either way
        QCOMPARE(root.host.notices, notices);
        QCOMPARE(root.host.calls.contains("show_tab lobby"), lobby);
    }

    // A service is passed in but nobody is signed in, so the avatar is stored locally, no request
    // is sent and the lobby stays closed, although no room was joined.
    void signed_out_choice_stays_local() {
        picker_root root(30, 0);
        scripted_service service;
        service.is_signed_in = false;
        root.service = &service;
        root.open();
        avatar_picker::choose_avatar(root.host, 3, &service);
        QCOMPARE(root.host.profile->avatar, 3);
        QVERIFY(service.sent.isEmpty());
        QVERIFY(!root.host.calls.contains("show_tab lobby"));
    }
};

// The picker is made of widgets, so this test needs the main that creates a QApplication.
QTEST_MAIN(test_avatar_picker)
#include "test_avatar_picker.moc"
