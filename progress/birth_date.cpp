/*
 * Works on dates as text with fixed positions: valid checks the shape before it cuts out the
 * numbers, and age relies on valid for the birth date and on today_local when no current day is
 * given.
 */
#include "progress/birth_date.h"

#include <QDate>
#include <QRegularExpression>

namespace birth_date {

int days_in_month(int year, int month) {
    if (month == 2) {
        const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
        return leap ? 29 : 28;
    }
    if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
    return 31;
}

bool valid(const QString &date) {
    static const QRegularExpression form(QStringLiteral("\\A[0-9]{4}-[0-9]{2}-[0-9]{2}\\z"));
    if (!form.match(date).hasMatch()) return false;
    const int year = date.mid(0, 4).toInt();
    const int month = date.mid(5, 2).toInt();
    const int day = date.mid(8, 2).toInt();
    return year >= 1900 && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

QString today_local() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

int age(const QString &date, const QString &today) {
    if (!valid(date)) return -1;
    const QString now = today.isEmpty() ? today_local() : today;
    const int ty = now.mid(0, 4).toInt(), tm = now.mid(5, 2).toInt(), td = now.mid(8, 2).toInt();
    const int by = date.mid(0, 4).toInt(), bm = date.mid(5, 2).toInt(), bd = date.mid(8, 2).toInt();
    int years = ty - by;
    // The difference in years counts a birthday that is still to come, so one is taken back:
    // 2010-06-15 gives 14 - 1 = 13 on 2024-06-14 and 14 a day later.
    if (tm < bm || (tm == bm && td < bd)) --years;
    return years;
}

} // namespace birth_date
