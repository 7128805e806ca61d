// Street-chat lines for tests: every text names its street, walker, topic and key, so a test can
// tell which line is shown.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace test_support {

inline QJsonObject exchange(const QString &tag) {
    QJsonObject o;
    for (const char *key : {"say", "tr", "answer", "answer_tr", "reply", "reply_tr"})
        o.insert(QLatin1String(key), tag + QLatin1Char(' ') + QLatin1String(key));
    return o;
}

// Two walkers of two topics under a street key: "<street> <walker> <topic> <key>".
inline QJsonArray walkers(const QString &street) {
    QJsonArray list;
    for (int w = 0; w < 2; ++w)
        list.append(QJsonArray{exchange(QStringLiteral("%1 %2 0").arg(street).arg(w)),
                               exchange(QStringLiteral("%1 %2 1").arg(street).arg(w))});
    return list;
}

} // namespace test_support
