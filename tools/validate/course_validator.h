// Checks the en-tr course, from its sources or as built into the pack (or both, and that they agree),
// and lists every problem with its place instead of stopping at the first.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

// Trying typed answers without the game: each line "venue<TAB>step<TAB>text" of the file is judged
// against that step of the course (the sources when given, else the pack) and gives one line,
// "accepted" or "refused", then a tab and the note or hint when there is one (and the ground, when
// asked). A line that names no step gives "error", a tab and why.
struct try_options {
    QString language = QStringLiteral("en"); // interface language of the notes
    int attempt = 1;
    bool grounds = false;
};
struct try_result {
    QStringList lines;                  // one per non-blank input line
    QList<validation_problem> problems; // the course or the file could not be read
    int errors = 0;                     // input lines that name no step
};
try_result try_answers(const validation_options &course, const QString &file, const try_options &options);
