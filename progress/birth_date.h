// Birth dates as "YYYY-MM-DD" text: validation, month lengths and age in whole years.
#pragma once

#include <QString>

namespace birth_date {

int days_in_month(int year, int month);
bool valid(const QString &date);
// Age on today ("" means the device's local date); -1 when date is not valid.
int age(const QString &date, const QString &today = QString());
// The device's local date in the same form.
QString today_local();

} // namespace birth_date
