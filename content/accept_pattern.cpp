// Parsing and expanding accept patterns. A pattern is small (an accepted answer), so it is expanded
// into its texts; the judge keeps the expansions of a step for as long as the step is asked.
#include "content/accept_pattern.h"

#include <QList>
#include <QSet>

namespace content {

namespace {

// One element of a sequence: plain text, or a choice between sequences.
struct element;
using sequence = QList<element>;
// An element is either text or a choice. The parser stores at least one alternative in each choice
// it keeps, so an empty list reliably means plain text, and expand() tells the two apart by that
// alone.
struct element {
    QString text;
    QList<sequence> alternatives; // empty for plain text
};

// A recursive descent over one string: all nesting levels share the cursor i_, and parse_sequence
// calls itself for whatever stands inside a bracket. The string is held by reference, so it must
// outlive the parser.
class parser {
  public:
    // Binds s_ to the caller's string without copying it; the callers below use the parser within
    // a single expression.
    explicit parser(const QString &s) : s_(s) {}

    sequence parse(pattern_error &error) {
        sequence out = parse_sequence(0, error);
        if (error.ok() && i_ < s_.size()) fail(error, i_, unexpected(s_[i_]));
        return out;
    }

  private:
    // Indices into this string are 0-based; fail() turns them into the 1-based positions shown to
    // the author.
    const QString &s_;
    qsizetype i_ = 0;

    static QString unexpected(QChar c) {
        if (c == QLatin1Char('/')) return QStringLiteral("\"/\" outside brackets");
        return QStringLiteral("\"%1\" without its opening bracket").arg(c);
    }
    // Keeps the first error only, because the levels above may report again while they unwind. In
    // "a/b" the slash is at index 1, so the position becomes 2.
    void fail(pattern_error &error, qsizetype at, const QString &message) {
        if (!error.ok()) return;
        error.position = int(at) + 1;
        error.message = message;
    }

    // Reads until a character that closes or separates what `closer` opened (0 for the top level).
    sequence parse_sequence(char16_t closer, pattern_error &error) {
        sequence out;
        QString text;
        // Ends the current run of plain text. Empty runs are skipped, so a bracket with nothing in
        // it yields an empty sequence, which is how "()" is recognised below.
        auto flush = [&] {
            if (!text.isEmpty()) out.append({text, {}});
            text.clear();
        };
        while (i_ < s_.size() && error.ok()) {
            const QChar c = s_[i_];
            if (c == QLatin1Char('[') || c == QLatin1Char('(')) {
                flush();
                // The opening bracket's index is kept so that an unclosed or faulty group is
                // reported where it starts, not where the text ran out.
                const qsizetype open = i_++;
                const bool brackets = c == QLatin1Char('[');
                element e;
                for (;;) {
                    // Each round reads one alternative. The nested call stops on the separator or
                    // closer without consuming it, so the character is still there for this level
                    // to read.
                    e.alternatives.append(parse_sequence(brackets ? u']' : u')', error));
                    if (!error.ok()) return out;
                    if (i_ >= s_.size()) {
                        fail(error, open,
                             brackets ? QStringLiteral("\"[\" is never closed by \"]\"")
                                      : QStringLiteral("\"(\" is never closed by \")\""));
                        return out;
                    }
                    const QChar d = s_[i_++];
                    if (d == QLatin1Char('/')) {
                        if (!brackets) {
                            fail(error, i_ - 1,
                                 QStringLiteral("\"/\" inside \"( )\": alternatives go in \"[ ]\""));
                            return out;
                        }
                        continue;
                    }
                    break; // the closer
                }
                // "(b)" becomes a choice between "b" and nothing, in that order, so the text with
                // the optional part comes out first.
                if (!brackets)
                    e.alternatives.append(sequence{}); // optional: the part, or nothing
                else if (e.alternatives.size() == 1) {
                    fail(error, open,
                         QStringLiteral("\"[ ]\" needs at least two alternatives separated by \"/\""));
                    return out;
                }
                if (!brackets && e.alternatives.first().isEmpty()) {
                    fail(error, open, QStringLiteral("\"( )\" is empty"));
                    return out;
                }
                out.append(e);
                continue;
            }
            if (c == QLatin1Char('/')) {
                // Left unconsumed: the caller that opened the bracket steps over it and starts the
                // next alternative.
                if (closer == u']') break;
                fail(error, i_,
                     closer ? QStringLiteral("\"/\" inside \"( )\": alternatives go in \"[ ]\"")
                            : unexpected(c));
                return out;
            }
            if (c == QLatin1Char(']') || c == QLatin1Char(')')) {
                if (c.unicode() == closer) break;
                fail(error, i_,
                     closer ? QStringLiteral("\"%1\" closes \"%2\"")
                                  .arg(c)
                                  .arg(closer == u']' ? QLatin1Char('[') : QLatin1Char('('))
                            : unexpected(c));
                return out;
            }
            text.append(c);
            ++i_;
        }
        flush();
        return out;
    }
};

// Appends every text of `seq` (from element `at` on) after `prefix`; false once past the limit.
bool expand(const sequence &seq, qsizetype at, const QString &prefix, QStringList &out, QSet<QString> &seen,
            int limit) {
    // The whole sequence is used up, so prefix is a finished text. A repeat is dropped before the
    // limit is looked at, so duplicates do not count towards it.
    if (at == seq.size()) {
        if (!seen.contains(prefix)) {
            if (out.size() >= limit) return false;
            seen.insert(prefix);
            out.append(prefix);
        }
        return true;
    }
    const element &e = seq[at];
    if (e.alternatives.isEmpty()) return expand(seq, at + 1, prefix + e.text, out, seen, limit);
    for (const sequence &alt : e.alternatives) {
        // The alternative's own texts, then the rest after each of them.
        QStringList heads;
        // Repeated heads are dropped here too, so the rest of the sequence is expanded once for
        // each distinct head. "[a/b](c)" gives the heads "a" and "b", then "ac", "a", "bc", "b".
        QSet<QString> head_seen;
        if (!expand(alt, 0, prefix, heads, head_seen, limit)) return false;
        for (const QString &head : heads)
            if (!expand(seq, at + 1, head, out, seen, limit)) return false;
    }
    return true;
}

} // namespace

// One such character is enough, balanced or not, so a stray "]" goes to the parser and is reported
// instead of being taken as plain text.
bool is_pattern(const QString &entry) {
    for (QChar c : entry)
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('(') ||
            c == QLatin1Char(')') || c == QLatin1Char('/'))
            return true;
    return false;
}

// Looks at syntax alone. An entry that parses but stands for too many texts passes here and fails
// only in expand_pattern.
pattern_error check_pattern(const QString &entry) {
    pattern_error error;
    parser(entry).parse(error);
    return error;
}

// A plain entry is returned as it is, without parsing. If error is given it is written on both the
// plain and the parsed path, so a reused object does not keep an older message.
QStringList expand_pattern(const QString &entry, int limit, pattern_error *error) {
    pattern_error e;
    if (!is_pattern(entry)) {
        if (error) *error = e;
        return {entry};
    }
    const sequence seq = parser(entry).parse(e);
    QStringList out;
    if (e.ok()) {
        QSet<QString> seen;
        // expand() leaves the texts it had already made in out. They are cleared, so the caller
        // gets the full list or none; the position is 1 because no single character is at fault.
        if (!expand(seq, 0, QString(), out, seen, limit)) {
            out.clear();
            e.position = 1;
            e.message =
                QStringLiteral("stands for more than %1 texts; split it into several entries").arg(limit);
        }
    }
    if (error) *error = e;
    return out;
}

} // namespace content
