/*
 * Keeps the language tables as function-local statics, built on first call and then shared by
 * reference; both lookups scan the course table by code.
 */
#include "content/language_catalog.h"

#include "content/module_manager.h"

namespace language_catalog {

const QList<QPair<QString, QString>> &INTERFACE_NAMES() {
    static const QList<QPair<QString, QString>> names = {{QStringLiteral("tr"), QStringLiteral("Türkçe")},
                                                          {QStringLiteral("en"), QStringLiteral("English")}};
    return names;
}

const QList<course> &COURSES() {
    static const QList<course> courses = {{QStringLiteral("tr"), QStringLiteral("Türkçe"), {QStringLiteral("en")}}};
    return courses;
}

const QList<pair> &PAIRS() {
    static const QList<pair> pairs = {{QStringLiteral("en-tr"), QStringLiteral("en"), QStringLiteral("tr")}};
    return pairs;
}

// Direction matters: ("tr", "en") is true, ("en", "tr") false, since no course has code "en".
bool supports(const QString &course, const QString &meaning) {
    for (const auto &c : COURSES())
        if (c.code == course) return c.meanings.contains(meaning);
    return false;
}

// The course only gates the result; the folder follows the selected pair, as in
// modules/en-tr/speech/cafe_2_say.mp3. Whether the file exists is not checked.
QString recording(const QString &course, const QString &venue, int step, const QString &kind) {
    for (const auto &c : COURSES())
        if (c.code == course)
            return module_manager::asset(QStringLiteral("speech/%1_%2_%3.mp3").arg(venue).arg(step).arg(kind));
    return {};
}

} // namespace language_catalog
