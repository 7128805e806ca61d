// Month lengths, date validation and age.
#include "progress/birth_date.h"

#include <QtTest>

// Qt Test runs each test slot once per row of the slot with the same name plus _data. QFETCH finds
// a column by its name, so a column, its type and the local variable must be changed together.
class test_birth_date : public QObject {
    Q_OBJECT
  private slots:
    void days_in_month_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("days");
        QTest::addRow("February 2000") << 2000 << 2 << 29;
        QTest::addRow("February 2024") << 2024 << 2 << 29;
        // A century year is a leap year only if 400 divides it: 2000 has 29 days in February, 1900
        // has 28.
        QTest::addRow("February 1900") << 1900 << 2 << 28;
        QTest::addRow("February 2023") << 2023 << 2 << 28;
        QTest::addRow("April") << 2023 << 4 << 30;
        QTest::addRow("January") << 2023 << 1 << 31;
        // A month outside 1 to 12 still gets an answer, 31.
        QTest::addRow("month 0") << 2023 << 0 << 31;
    }
    void days_in_month() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, days);
        QCOMPARE(birth_date::days_in_month(year, month), days);
    }

    void valid_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("ok");
        QTest::addRow("one-digit month") << "2001-2-03" << false;
        QTest::addRow("two-digit year") << "01-02-03" << false;
        QTest::addRow("before 1900") << "1899-12-31" << false;
        QTest::addRow("29 Feb, no leap year") << "2023-02-29" << false;
        QTest::addRow("month 13") << "2001-13-01" << false;
        QTest::addRow("trailing space") << "2001-01-01 " << false;
        QTest::addRow("29 Feb of a leap year") << "2024-02-29" << true;
        QTest::addRow("1 January 1900") << "1900-01-01" << true;
    }
    void valid() {
        QFETCH(QString, date);
        QFETCH(bool, ok);
        QCOMPARE(birth_date::valid(date), ok);
    }

    void age_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("today");
        QTest::addColumn<int>("years");
        // 2024 - 2000 is 24, less one because 15 June has not come yet.
        QTest::addRow("day before the birthday") << "2000-06-15" << "2024-06-14" << 23;
        QTest::addRow("on the birthday") << "2000-06-15" << "2024-06-15" << 24;
        // In a year without 29 February the birthday counts from 1 March: 2023 - 2004 is 19, so 28
        // February still gives 18.
        QTest::addRow("leap birthday, 28 Feb") << "2004-02-29" << "2023-02-28" << 18;
        QTest::addRow("leap birthday, 1 Mar") << "2004-02-29" << "2023-03-01" << 19;
        // A birth date after today gives a negative number, here 2026 - 2030, and is not treated
        // as an error.
        QTest::addRow("in the future") << "2030-01-01" << "2026-01-01" << -4;
        QTest::addRow("not a date") << "2000-02-30" << "2026-01-01" << -1;
    }
    void age() {
        QFETCH(QString, date);
        QFETCH(QString, today);
        QFETCH(int, years);
        QCOMPARE(birth_date::age(date, today), years);
    }
};

QTEST_GUILESS_MAIN(test_birth_date)
#include "test_birth_date.moc"
