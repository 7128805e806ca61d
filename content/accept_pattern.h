// Accept patterns: an accepted answer written with alternatives "[a/b]" and optional parts "(text)",
// so that an author lists what a teacher accepts without writing out every string.
#pragma once

#include <QString>
#include <QStringList>

namespace content {

struct pattern_error {
    int position = -1; // 1-based character of the entry where the problem is; -1 for none
    QString message;

    bool ok() const { return position < 0; }
};

// Whether the text uses pattern syntax at all ("[", "]", "(", ")" or "/").
bool is_pattern(const QString &entry);

// Checks the syntax of an entry; ok() when it parses.
pattern_error check_pattern(const QString &entry);

// Every text the entry stands for, in the order written (first alternative first), without repeats;
// empty when it does not parse or stands for more than `limit` texts (the error says which).
QStringList expand_pattern(const QString &entry, int limit = 4096, pattern_error *error = nullptr);

} // namespace content
