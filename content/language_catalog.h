// The fixed interface languages, courses and pairs, and the names of venue lesson recordings.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace language_catalog {

struct course {
    QString code;
    QString name;
    QStringList meanings;
};

struct pair {
    QString id;
    QString native;
    QString learning;
};

// "tr" → "Türkçe", "en" → "English", in that order.
const QList<QPair<QString, QString>> &INTERFACE_NAMES();
const QList<course> &COURSES();
const QList<pair> &PAIRS();

bool supports(const QString &course, const QString &meaning);
// Module asset path of a venue lesson line ("say", "reply", "answer_female", "answer_male"), or ""
// when the course is unknown.
QString recording(const QString &course, const QString &venue, int step, const QString &kind);

} // namespace language_catalog
