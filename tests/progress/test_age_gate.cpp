// The age gate screen: its pickers, the day picker upkeep, validation, storing and what follows.
#include "progress/age_gate.h"
#include "progress/birth_date.h"
#include "tests/support/screen_host.h"
#include "ui/grid_picker.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

namespace {

// Choices in order: (picker 0 day, 1 month, 2 year; id).
using choice_list = QList<QPair<int, int>>;

// Drives the age gate on a fake screen host, by direct calls as well as by simulated mouse and
// keys, and checks what ends up in the profile, the host's flags and its list of calls. A birth
// date goes from the pickers through submit_birth_date to the profile, or first to a scripted
// service that holds its reply until the test calls answer. Until a date is accepted, age_required
// stays set and the gate stays open. In the pickers row 0 is the caption, so in the day picker a
// row number equals its day, which is what day_enabled relies on.
bool day_enabled(const QComboBox *days, int day) {
    return qobject_cast<QStandardItemModel *>(days->model())->item(day)->isEnabled();
}

// Looks the entry up by its stored id, not its text, so it works in any language. Setting the
// index sends the same change signal as a user's choice, so the gate's upkeep of the days runs
// too.
void choose(QComboBox *box, int id) {
    const int index = box->findData(id);
    QVERIFY2(index >= 0, qPrintable(QString::number(id)));
    box->setCurrentIndex(index);
}

// Moves the years first and the days after. On 2025-03-10, shifted_today(1, -24) is 2001-03-11, a
// person whose 24th birthday is tomorrow.
QString shifted_today(int days, int years = 0) {
    return QDate::currentDate().addYears(years).addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
}

// Compared in tests that set no language, so they count on the profile's default being English.
const QString INCOMPLETE = QStringLiteral("Please choose day, month and year.");
const QString INVALID = QStringLiteral("Please choose a valid date of birth.");

} // namespace

class test_age_gate : public QObject {
    Q_OBJECT

  private slots:
    void opens_over_everything_with_its_pickers_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("january");
        QTest::addColumn<QString>("december");
        QTest::addColumn<QString>("title");
        QTest::addRow("english") << "en" << QStringList{"Day", "Month", "Year"} << "January"
                                 << "December"
                                 << "Welcome to Kelvano";
        QTest::addRow("turkish") << "tr" << QStringList{"Gün", "Ay", "Yıl"} << "Ocak"
                                 << "Aralık"
                                 << "Kelvano'e hoş geldin";
    }
    void opens_over_everything_with_its_pickers() {
        QFETCH(QString, language);
        QFETCH(QStringList, captions);
        QFETCH(QString, january);
        QFETCH(QString, december);
        QFETCH(QString, title);
        screen_host host;
        host.profile->language = language;
        age_gate *gate = age_gate::show_age_gate(host);
        // Opening the gate sets both flags at once: an age is owed, and the town behind is locked.
        QVERIFY(host.age_required);
        QVERIFY(host.town_locked);
        QCOMPARE(age_gate::open(host), gate);
        QCOMPARE(gate->parentWidget(), host.ui);
        QCOMPARE(gate->geometry(), QRect(0, 0, 1600, 900));

        // The caption plus the entries: 31 days, 12 months, and 121 years from this year back to
        // 120 years ago.
        QCOMPARE(gate->birth_day->count(), 32);
        QCOMPARE(gate->birth_month->count(), 13);
        QCOMPARE(gate->birth_year->count(), 122);
        QCOMPARE(gate->birth_day->itemText(0), captions[0]);
        QCOMPARE(gate->birth_month->itemText(0), captions[1]);
        QCOMPARE(gate->birth_year->itemText(0), captions[2]);
        for (QComboBox *box : {gate->birth_day, gate->birth_month, gate->birth_year}) {
            QCOMPARE(box->currentIndex(), 0);
            // An id of 0 is the caption's and means that nothing has been chosen yet.
            QCOMPARE(age_gate::chosen(box), 0);
            QVERIFY(box->minimumWidth() >= 170 && box->minimumHeight() >= 58);
        }
        QCOMPARE(gate->birth_day->itemData(31).toInt(), 31);
        QCOMPARE(gate->birth_month->itemText(1), january);
        QCOMPARE(gate->birth_month->itemText(12), december);
        const int year = QDate::currentDate().year();
        // Years run newest first: row r holds the current year minus (r - 1), so row 121 is 120
        // years back.
        QCOMPARE(gate->birth_year->itemData(1).toInt(), year);
        QCOMPARE(gate->birth_year->itemData(121).toInt(), year - 120);

        // The title has no member of its own, so it is searched for among the texts of the gate's
        // labels.
        QStringList texts;
        for (const QLabel *l : gate->findChildren<QLabel *>())
            texts.append(l->text());
        QVERIFY(texts.contains(title));
        QVERIFY(gate->age_feedback->text().isEmpty());

        // Opening again replaces the gate rather than stacking a second one.
        age_gate *again = age_gate::show_age_gate(host);
        QCOMPARE(age_gate::open(host), again);
        // The first gate is only hidden at this point; its object can still be asked because no
        // event loop has run since.
        QVERIFY(gate->isHidden());
    }

    // Every entry of every picker is in sight when its grid opens, inside the canvas, and a click on
    // it chooses it; disabled days are shown but cannot be chosen.
    void every_entry_is_reachable_by_mouse_data() {
        QTest::addColumn<int>("picker");
        QTest::addRow("day") << 0;
        QTest::addRow("month") << 1;
        QTest::addRow("year") << 2;
    }
    // Opens the grid afresh for each row, because choosing an entry closes it.
    void every_entry_is_reachable_by_mouse() {
        QFETCH(int, picker);
        screen_host host;
        host.profile->language = QStringLiteral("en");
        // Popups and simulated clicks need a visible window with a real layout.
        host.show();
        age_gate *gate = age_gate::show_age_gate(host);
        // The gate exposes plain combo boxes; the grid can only be reached through the derived
        // type.
        auto *box = qobject_cast<grid_picker *>(
            QList<QComboBox *>{gate->birth_day, gate->birth_month, gate->birth_year}[picker]);
        QVERIFY(box);
        // Starts at 1: row 0 is the caption, not a choice.
        for (int row = 1; row < box->count(); ++row) {
            QTest::mouseClick(box, Qt::LeftButton);
            QListView *grid = box->grid();
            QVERIFY(grid);
            const QRect on_canvas = box->grid_rect();
            QVERIFY2(QRect(0, 0, 1600, 900).contains(on_canvas), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                                .arg(on_canvas.x())
                                                                                .arg(on_canvas.y())
                                                                                .arg(on_canvas.width())
                                                                                .arg(on_canvas.height())));
            const QRect cell = grid->visualRect(box->model()->index(row, 0));
            // A cell wholly inside the viewport can be clicked without scrolling first.
            QVERIFY2(grid->viewport()->rect().contains(cell),
                     qPrintable(box->itemText(row) + QStringLiteral(" %1,%2 %3x%4 in %5x%6")
                                                         .arg(cell.x())
                                                         .arg(cell.y())
                                                         .arg(cell.width())
                                                         .arg(cell.height())
                                                         .arg(grid->viewport()->width())
                                                         .arg(grid->viewport()->height())));
            // Item views take their mouse events on the viewport, so a click sent to the grid
            // itself would miss the cell.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            // Lets pending events run before the choice and the closed grid are checked.
            QApplication::processEvents();
            QCOMPARE(box->currentIndex(), row);
            QVERIFY(!box->grid());
        }
        // A disabled day stays unchosen.
        choose(gate->birth_month, 2);
        // February 2001 has 28 days, so row 30 is disabled. Day 1 is chosen last because the month
        // and year may clear the day; it then shows whether the click changed anything.
        choose(gate->birth_year, 2001);
        choose(gate->birth_day, 1);
        QTest::mouseClick(gate->birth_day, Qt::LeftButton);
        auto *days = qobject_cast<grid_picker *>(gate->birth_day);
        const QRect thirty = days->grid()->visualRect(days->model()->index(30, 0));
        QTest::mouseClick(days->grid()->viewport(), Qt::LeftButton, {}, thirty.center());
        QCOMPARE(age_gate::chosen(gate->birth_day), 1);
    }

    // An adult's year lies a few rows down the year grid, never behind a scroll.
    void the_year_grid_shows_every_year_at_once() {
        screen_host host;
        host.show();
        age_gate *gate = age_gate::show_age_gate(host);
        auto *years = qobject_cast<grid_picker *>(gate->birth_year);
        years->showPopup();
        QListView *grid = years->grid();
        QVERIFY(grid);
        // Either there is no bar or its range is empty; both mean that the whole list fits.
        QVERIFY(!grid->verticalScrollBar()->isVisible() || grid->verticalScrollBar()->maximum() == 0);
        const int current = QDate::currentDate().year();
        const QRect newest = grid->visualRect(years->model()->index(1, 0));
        // Row 1 is this year, so row 31 is 30 years ago.
        const QRect thirty = grid->visualRect(years->model()->index(1 + 30, 0));
        // At most three grid rows for 30 entries, which needs at least ten years side by side.
        QVERIFY(thirty.top() - newest.top() <= 3 * grid->gridSize().height());
        QCOMPARE(years->itemText(1 + 30), QString::number(current - 30));
    }

    // Keys reach every entry, open or closed; letters and digits jump; Tab stays on the gate.
    void keys_reach_every_entry() {
        screen_host host;
        host.profile->language = QStringLiteral("en");
        host.show();
        // Without an active window there is no focus widget, and the focus checks below would
        // fail.
        QApplication::setActiveWindow(&host);
        age_gate *gate = age_gate::show_age_gate(host);
        QCOMPARE(QApplication::focusWidget(), gate->birth_day);
        // Closed: the arrows walk the entries.
        QTest::keyClick(gate->birth_day, Qt::Key_Down);
        QCOMPARE(age_gate::chosen(gate->birth_day), 1);
        // Only 30 steps are left from day 1 to 31, so the extra presses show that the walk stops
        // at the end instead of wrapping to the caption.
        for (int i = 0; i < 40; ++i)
            QTest::keyClick(gate->birth_day, Qt::Key_Down);
        QCOMPARE(age_gate::chosen(gate->birth_day), 31);
        // Tab goes round the gate's own controls only.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), gate->birth_month);
        // Type-ahead on months: "A" is April, "A" again August; "Au" straight to August.
        QTest::keyClick(gate->birth_month, Qt::Key_A, {}, 0);
        QCOMPARE(age_gate::chosen(gate->birth_month), 4);
        QTest::keyClicks(gate->birth_month, QStringLiteral("a"));
        QCOMPARE(age_gate::chosen(gate->birth_month), 8);
        // Typed letters collect into one search text until the input interval runs out. Without
        // this pause "de" would be added to the earlier letters and not find December.
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(gate->birth_month, QStringLiteral("de"));
        QCOMPARE(age_gate::chosen(gate->birth_month), 12);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), gate->birth_year);
        // Open: arrows move through the grid, Enter chooses, digits type a year.
        QTest::keyClick(gate->birth_year, Qt::Key_Space);
        auto *years = qobject_cast<grid_picker *>(gate->birth_year);
        QVERIFY(years->grid());
        // The open grid takes the focus, so the following keys are sent to it and not to the
        // picker.
        QCOMPARE(QApplication::focusWidget(), years->grid());
        QTest::keyClicks(years->grid(), QStringLiteral("1985"));
        // One row down is ten entries further, and the years run backwards: 1985 becomes 1975.
        QTest::keyClick(years->grid(), Qt::Key_Down); // ten years earlier
        QTest::keyClick(years->grid(), Qt::Key_Return);
        QVERIFY(!years->grid());
        QCOMPARE(age_gate::chosen(gate->birth_year), 1975);
        // Closing the grid must hand the focus back, or the next Tab would start from nowhere.
        QCOMPARE(QApplication::focusWidget(), gate->birth_year);
        // April took the 31st away (the caption again); digits type it back in December.
        QCOMPARE(age_gate::chosen(gate->birth_day), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), gate->save_button);
        // From the last control Tab goes round to the first, and Backtab further down goes the
        // other way.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), gate->birth_day);
        // The two digits arrive within one input interval and so count as 31, not as 3 followed by
        // 1.
        QTest::keyClicks(gate->birth_day, QStringLiteral("31"));
        QCOMPARE(age_gate::chosen(gate->birth_day), 31);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), gate->save_button);
        QTest::keyClick(gate->save_button, Qt::Key_Return);
        QCOMPARE(gate->age_feedback->text(), QString());
        // December has 31 days, so the day holds, and the three choices join into a year-first
        // date.
        QCOMPARE(host.profile->birth_date, QStringLiteral("1975-12-31"));
    }

    void day_picker_follows_month_and_year_data() {
        QTest::addColumn<choice_list>("choices");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("last_enabled");
        // A day that no longer exists is cleared to the caption, not moved to 30: the user has to
        // choose again.
        QTest::addRow("31 then April") << choice_list{{0, 31}, {1, 4}} << 0 << 30;
        QTest::addRow("29 then February of 2023") << choice_list{{0, 29}, {2, 2023}, {1, 2}} << 0 << 28;
        // Without a year the month might be in a leap year, so 29 has to stay available.
        QTest::addRow("February without a year keeps 29") << choice_list{{0, 29}, {1, 2}} << 29 << 29;
        QTest::addRow("29 February 2024") << choice_list{{1, 2}, {2, 2024}, {0, 29}} << 29 << 29;
        // Days disabled for 2023 must be enabled again for 2024, so the limit is worked out anew
        // on each change.
        QTest::addRow("a leap year opens 29 again") << choice_list{{1, 2}, {2, 2023}, {2, 2024}} << 0 << 29;
        // Id 0 selects the caption, which lifts April's limit of 30 days.
        QTest::addRow("month back to its caption") << choice_list{{1, 4}, {1, 0}, {0, 31}} << 31 << 31;
    }
    void day_picker_follows_month_and_year() {
        QFETCH(choice_list, choices);
        QFETCH(int, day);
        QFETCH(int, last_enabled);
        screen_host host;
        age_gate *gate = age_gate::show_age_gate(host);
        QComboBox *pickers[] = {gate->birth_day, gate->birth_month, gate->birth_year};
        // Applied strictly in the listed order, since the same choices in another order can leave
        // another day.
        for (const auto &[which, id] : choices)
            choose(pickers[which], id);
        QCOMPARE(age_gate::chosen(gate->birth_day), day);
        // Checks all 31 days, so a day wrongly left open or wrongly closed is found, not just the
        // one at the limit.
        for (int d = 1; d <= 31; ++d)
            QCOMPARE(day_enabled(gate->birth_day, d), d <= last_enabled);
    }

    void incomplete_choice_stores_nothing() {
        screen_host host;
        age_gate *gate = age_gate::show_age_gate(host);
        // Day and month are set and the year is left at its caption: one missing part is enough to
        // refuse.
        choose(gate->birth_day, 15);
        choose(gate->birth_month, 6);
        gate->save_button->click();
        QCOMPARE(gate->age_feedback->text(), INCOMPLETE);
        QVERIFY(host.age_required);
        QVERIFY(host.profile->birth_date.isEmpty());
        // The host records its calls by name, so this shows that no save was even tried.
        QVERIFY(!host.calls.contains("persist"));
    }

    void refuses_impossible_dates_data() {
        QTest::addColumn<QString>("date");
        QTest::addRow("tomorrow") << shifted_today(1);
        // This year is on offer in the picker, so the full date has to be compared with today, not
        // the year alone.
        QTest::addRow("later this year") << QStringLiteral("%1-12-31").arg(QDate::currentDate().year());
        QTest::addRow("30 February") << "2020-02-30";
        QTest::addRow("before 1900") << "1899-12-31";
        // A real day in the wrong form: the month needs two digits.
        QTest::addRow("one-digit month") << "2000-6-15";
        // The 121st birthday was yesterday, which gives an age of 121, one above the highest
        // accepted.
        QTest::addRow("older than 120") << shifted_today(-1, -121);
        QTest::addRow("empty") << "";
    }
    void refuses_impossible_dates() {
        QFETCH(QString, date);
        // On 31 December the "later this year" row is today's date, which is valid, so there is
        // nothing to refuse.
        if (date == shifted_today(0)) QSKIP("the last day of the year has no later date in it");
        screen_host host;
        // An age already stored, so that a refusal which overwrote or cleared it would be noticed.
        host.profile->declared_age = 30;
        age_gate *gate = age_gate::show_age_gate(host);
        // Handed over directly, because the pickers could not produce most of these dates.
        gate->submit_birth_date(date);
        QCOMPARE(gate->age_feedback->text(), INVALID);
        QVERIFY(host.age_required);
        QCOMPARE(age_gate::open(host), gate);
        QVERIFY(host.profile->birth_date.isEmpty());
        QCOMPARE(host.profile->declared_age, 30);
        QVERIFY(!host.calls.contains("persist"));
    }

    void accepts_a_date_and_opens_the_picker_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("age");
        QTest::addRow("born today is age 0") << shifted_today(0) << 0;
        // The age counts completed years: 24 years ago plus one day is still 23.
        QTest::addRow("birthday tomorrow") << shifted_today(1, -24) << 23;
        QTest::addRow("birthday today") << shifted_today(0, -24) << 24;
        QTest::addRow("exactly 120") << shifted_today(0, -120) << 120;
    }
    void accepts_a_date_and_opens_the_picker() {
        QFETCH(QString, date);
        QFETCH(int, age);
        screen_host host;
        age_gate::show_age_gate(host);
        // Becomes null when the gate is destroyed, which lets the end of its life be checked
        // without touching a dead object.
        QPointer<age_gate> gate = age_gate::open(host);
        gate->submit_birth_date(date);
        QCOMPARE(host.profile->declared_age, age);
        QCOMPARE(host.profile->birth_date, date);
        QVERIFY(!host.age_required);
        QVERIFY(!host.age_overlay);
        // The order matters: the lock comes from opening the gate, and the profile is saved before
        // the avatar picker appears. The picker cannot be cancelled here.
        QCOMPARE(host.calls, (QStringList{"lock", "persist", "show_avatar_picker no-cancel"}));
        QVERIFY(gate->isHidden());
        QTest::qWait(0);
        // The gate is hidden at once but destroyed later, through a deferred delete event. Sending
        // those events explicitly makes the destruction happen now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!gate);

        // The save file keeps the age but never the birth date.
        QFile file(host.profile_file());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
        // The default of -1 keeps a missing key apart from the valid age 0 of the first row.
        QCOMPARE(saved.value("declared_age").toInt(-1), age);
        // Searches the whole saved text, so the date would be found under any key.
        QVERIFY(!QString::fromUtf8(QJsonDocument(saved).toJson()).contains(date));
    }

    // Chooses the year first and the day last, in Turkish. The stored date has the same
    // zero-padded form whatever the language and order: 7 March 2001 becomes 2001-03-07.
    void save_button_submits_the_chosen_date() {
        screen_host host;
        host.profile->language = "tr";
        age_gate *gate = age_gate::show_age_gate(host);
        choose(gate->birth_year, 2001);
        choose(gate->birth_month, 3);
        choose(gate->birth_day, 7);
        gate->save_button->click();
        QCOMPARE(host.profile->birth_date, QStringLiteral("2001-03-07"));
        QCOMPARE(host.profile->declared_age, birth_date::age("2001-03-07"));
        QVERIFY(!host.age_required);
    }

    // When saving to disk fails, the date and age still hold in memory and the user is let
    // through.
    void failed_save_file_still_closes_the_gate() {
        screen_host host;
        host.save_works = false;
        age_gate *gate = age_gate::show_age_gate(host);
        gate->submit_birth_date("1990-05-05");
        QVERIFY(!host.age_required);
        QCOMPARE(host.profile->birth_date, QStringLiteral("1990-05-05"));
        QCOMPARE(host.profile->declared_age, birth_date::age("1990-05-05"));
        QVERIFY(!QFile::exists(host.profile_file()));
    }

    void closed_gate_ignores_submits() {
        screen_host host;
        age_gate *gate = age_gate::show_age_gate(host);
        // Only the flag is cleared and the gate object stays, so the submit must check the flag
        // itself.
        host.age_required = false;
        gate->submit_birth_date("1990-05-05");
        QVERIFY(host.profile->birth_date.isEmpty());
    }

    // Text entry of an age works in QA mode only. Outside it even bad text gives no message, so
    // the two outside rows expect complete silence.
    void qa_entry_points_data() {
        QTest::addColumn<bool>("qa");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("age"); // -1: nothing stored
        QTest::addRow("outside QA mode") << false << "30"
                                         << "" << -1;
        QTest::addRow("a number") << true << "30"
                                  << "" << 30;
        QTest::addRow("with spaces") << true << " 7 "
                                     << "" << 7;
        QTest::addRow("not a number") << true << "abc"
                                      << "Please enter an age from 1 to 120." << -1;
        QTest::addRow("a fraction") << true << "12.5"
                                    << "Please enter an age from 1 to 120." << -1;
        QTest::addRow("zero") << true << "0"
                              << "Please enter an age from 1 to 120." << -1;
        QTest::addRow("above 120") << true << "121"
                                   << "Please enter an age from 1 to 120." << -1;
        QTest::addRow("bad text outside QA mode") << false << "abc"
                                                  << "" << -1;
    }
    void qa_entry_points() {
        QFETCH(bool, qa);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(int, age);
        screen_host host;
        host.qa_mode = qa;
        age_gate *gate = age_gate::show_age_gate(host);
        age_gate::submit_age_text(host, text);
        // Refused rows end here: the gate must still be waiting with nothing stored.
        if (age < 0) {
            QCOMPARE(gate->age_feedback->text(), message);
            QVERIFY(host.age_required);
            QVERIFY(host.profile->birth_date.isEmpty());
            return;
        }
        // An age is stored as 1 January of the matching year. That birthday has been reached on
        // any day of the year, so the age comes out exact: 30 in 2026 gives 1996-01-01.
        const int year = QDate::currentDate().year() - age;
        QCOMPARE(host.profile->birth_date, QStringLiteral("%1-01-01").arg(year));
        QCOMPARE(host.profile->declared_age, age);
        QVERIFY(!host.age_required);
    }

    // Walks the limits in one gate: 0 and 121 change nothing and leave it open, so the 1 that
    // follows is still accepted.
    void qa_age_needs_an_open_gate_and_a_sane_age() {
        screen_host host;
        host.qa_mode = true;
        age_gate::submit_age(host, 30); // no gate
        QVERIFY(host.profile->birth_date.isEmpty());
        age_gate::show_age_gate(host);
        age_gate::submit_age(host, 0);
        age_gate::submit_age(host, 121);
        QVERIFY(host.profile->birth_date.isEmpty());
        age_gate::submit_age(host, 1);
        QCOMPARE(host.profile->declared_age, 1);
    }

    void online_save_takes_the_service_age() {
        screen_host host;
        scripted_service service;
        // A date far from the device's own, so that the year list shows which clock it used.
        service.cloud = {{"date_today", "2031-05-01"}, {"has_avatar", true}};
        age_gate *gate = age_gate::show_age_gate(host, &service);
        // The year list starts from the service's date, not the device's.
        QCOMPARE(gate->birth_year->itemData(1).toInt(), 2031);

        gate->submit_birth_date("2000-06-15");
        // Set from the sending until the answer; meanwhile nothing is stored and further submits
        // are dropped.
        QVERIFY(gate->birth_saving);
        QVERIFY(service.waiting());
        QCOMPARE(service.sent, (QList<QJsonObject>{{{"birth_date", "2000-06-15"}}}));
        gate->submit_birth_date("2001-01-01"); // ignored while the first is on its way
        QCOMPARE(service.sent.size(), 1);
        QVERIFY(host.age_required);

        // On 2031-05-01 someone born on 2000-06-15 is 30, the birthday being still to come. The 41
        // matches no calculation, so it can only come from the answer.
        const QJsonObject cloud{{"age", 41}, {"has_avatar", true}, {"birth_date", "2000-06-15"}};
        service.answer({{"ok", true}, {"profile", cloud}});
        QCOMPARE(host.profile->declared_age, 41); // not the 30 of the service's date
        QCOMPARE(host.profile->birth_date, QStringLiteral("2000-06-15"));
        // The profile in the answer replaces the service's copy whole; date_today is gone from it.
        QCOMPARE(service.cloud, cloud);
        QVERIFY(!host.age_required);
        // The profile already has an avatar, so the picker is skipped and the lobby opens.
        QCOMPARE(host.calls.last(), QStringLiteral("show_tab lobby"));
    }

    // The counterpart of the case above: has_avatar is false in the answer, so the player must
    // choose one before going on.
    void online_without_an_avatar_goes_to_the_picker() {
        screen_host host;
        scripted_service service;
        age_gate *gate = age_gate::show_age_gate(host, &service);
        gate->submit_birth_date("2000-06-15");
        service.answer({{"ok", true}, {"profile", QJsonObject{{"age", 25}, {"has_avatar", false}}}});
        QCOMPARE(host.calls.last(), QStringLiteral("show_avatar_picker no-cancel"));
    }

    // A failed answer must undo the waiting state without storing anything, or the user could
    // neither go on nor try again.
    void failed_online_save_keeps_the_gate_open() {
        screen_host host;
        scripted_service service;
        age_gate *gate = age_gate::show_age_gate(host, &service);
        gate->submit_birth_date("2000-06-15");
        service.answer({{"ok", false}, {"error", "network"}});
        QCOMPARE(gate->age_feedback->text(),
                 QStringLiteral("Date of birth could not be saved. Check your details and connection."));
        QVERIFY(!gate->birth_saving);
        QVERIFY(host.age_required);
        QVERIFY(host.profile->birth_date.isEmpty());
        // Neither the date nor an age worked out locally may stand in for the answer that failed.
        QCOMPARE(host.profile->declared_age, 0);
        QVERIFY(!host.calls.contains("persist"));

        gate->submit_birth_date("2000-06-15"); // can be tried again
        // A second request really left, which shows that the saving flag no longer blocks submits.
        QCOMPARE(service.sent.size(), 2);
        service.answer({{"ok", true}, {"profile", QJsonObject{{"age", 25}}}});
        QCOMPARE(host.profile->declared_age, 25);
    }

    // A service alone is not enough to save online: without a sign-in nothing is sent, and the age
    // is worked out from the date on the device.
    void online_but_signed_out_stores_locally() {
        screen_host host;
        scripted_service service;
        service.is_signed_in = false;
        age_gate *gate = age_gate::show_age_gate(host, &service);
        gate->submit_birth_date("2000-06-15");
        QVERIFY(service.sent.isEmpty());
        QCOMPARE(host.profile->declared_age, birth_date::age("2000-06-15"));
        QVERIFY(!host.age_required);
    }

    void late_answer_after_the_gate_is_gone_touches_nothing() {
        screen_host host;
        scripted_service service;
        age_gate *gate = age_gate::show_age_gate(host, &service);
        gate->submit_birth_date("2000-06-15");
        // Destroyed while the request is still out. The answer that follows must not reach the
        // dead gate, nor store its age in the profile.
        delete gate;
        service.answer({{"ok", true}, {"profile", QJsonObject{{"age", 25}}}});
        QVERIFY(host.profile->birth_date.isEmpty());
        QCOMPARE(host.profile->declared_age, 0);
        QVERIFY(!host.calls.contains("persist"));
    }
};

// Widgets need a full QApplication, which this macro creates before it runs the slots.
QTEST_MAIN(test_age_gate)
#include "test_age_gate.moc"
