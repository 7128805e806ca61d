// Checks the en-tr course, from its sources or as built into the pack (or both, and that they agree),
// and lists every problem with its place instead of stopping at the first.
#pragma once

#include <QList>
#include <QString>

struct validation_problem {
    QString file;  // source file, or the path inside the pack
    QString place; // venue and step, quest, word or street line; "" for the whole file
    QString field; // key within the place; "" for the whole place
    QString message;

    QString text() const;
};

struct validation_options {
    QString sources; // course source folder (venues.json, lessons/, quests.json, …); "" for none
    QString pack;    // the built pack, or a folder laid out like it; "" for none
    QString allowed; // spelling allowed list; "" means spelling_allowed.txt in the sources
    bool spelling = true;
    QString hunspell = QStringLiteral("hunspell");
};

QList<validation_problem> validate_course(const validation_options &options);
