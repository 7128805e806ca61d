// Spelling of the course's Turkish texts through hunspell and its Turkish dictionary, with a short
// reviewed list of words the dictionary lacks.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct spelling_text {
    QString file, place, field, text;
};

struct misspelling {
    spelling_text where;
    QString word;
};

// The words of a text as hunspell gets them: runs of letters that may hold apostrophes ("Meydanı'na").
// A suffix written after a number ("13:00'te") is left out: there is no word to check it against.
QStringList spelling_tokens(const QString &text);

// The allowed list: one word a line, "#" starts a comment; words are compared ignoring case.
QSet<QString> read_allowed(const QString &path, QString *error);

// Every word of the texts that neither hunspell nor the allowed list accepts. A token with an
// apostrophe is checked part by part; a suffix part the dictionary does not know on its own is
// right when the word written without the apostrophe is ("Meydanı'na" → "Meydanına"), or when it
// follows an allowed name ("Emily'nin").
// On failure to run hunspell, *failure tells why and the result is empty.
QList<misspelling> check_spelling(const QList<spelling_text> &texts, const QSet<QString> &allowed,
                                  const QString &hunspell, QString *failure);
