// Tokenising course texts and asking hunspell about them in two batches.
#include "tools/validate/spelling.h"

#include <QFile>
#include <QProcess>

namespace {

// Splits texts into words and finds those that neither hunspell nor an allowed list accepts.
// check_spelling sends the distinct parts of all texts to hunspell in one run, sends rejected
// suffixes joined to their stems in a second, then walks the texts again to place each
// misspelling. The program thus starts at most twice, however many texts there are. Failures
// travel through the QString pointer, which must be empty on entry because check_spelling takes
// any text in it for a failed run.
QChar apostrophe_of(QChar c) {
    return c == QChar(0x2019) ? QChar(u'\'') : c;
}

// Words hunspell -l reports for the given lines, one word a line.
QSet<QString> unknown_words(const QStringList &words, const QString &hunspell, QString *failure) {
    QSet<QString> out;
    // An empty batch returns before the process starts, so a missing hunspell is reported only
    // when there is a word to check.
    if (words.isEmpty()) return out;
    QProcess p;
    p.start(hunspell, {QStringLiteral("-d"), QStringLiteral("tr_TR"), QStringLiteral("-i"),
                       QStringLiteral("UTF-8"), QStringLiteral("-l")});
    if (!p.waitForStarted(10000)) {
        *failure = QStringLiteral("could not start \"%1\": %2").arg(hunspell, p.errorString());
        return out;
    }
    p.write(words.join(QLatin1Char('\n')).toUtf8());
    p.write("\n");
    // Closing the channel gives hunspell its end of input; without it the program would keep
    // reading and the wait below would run into its two-minute limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *failure = QStringLiteral("\"%1\" failed: %2")
                       .arg(hunspell, QString::fromUtf8(p.readAllStandardError()).trimmed());
        return out;
    }
    for (const QString &w :
         QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out.insert(w.trimmed());
    return out;
}

} // namespace

QStringList spelling_tokens(const QString &raw) {
    QString text = raw;
    // Both apostrophe forms become one first, so later comparisons and splits need to know only
    // the plain one.
    for (QChar &c : text)
        c = apostrophe_of(c);
    QStringList out;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        if (!text[i].isLetter()) {
            ++i;
            continue;
        }
        const int start = i;
        // An apostrophe counts only between letters: "Ali'nin" stays one token, while the closing
        // quote of 'ev' ends it. Marks keep decomposed letters whole.
        while (i < n && (text[i].isLetter() || text[i].isMark() ||
                         (text[i] == u'\'' && i + 1 < n && text[i + 1].isLetter() && i > start)))
            ++i;
        // In "13:00'te" the token starts at index 6, with the apostrophe at 5 and a digit at 4, so
        // it is dropped.
        const bool after_number = start >= 2 && text[start - 1] == u'\'' && text[start - 2].isDigit();
        if (!after_number) out.append(text.mid(start, i - start));
    }
    return out;
}

QSet<QString> read_allowed(const QString &path, QString *error) {
    QSet<QString> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return out;
    }
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString word = line.section(QLatin1Char('#'), 0, 0).trimmed();
        // check_spelling lowers its tokens with the same call, so the two must change together.
        if (!word.isEmpty()) out.insert(word.toLower());
    }
    return out;
}

QList<misspelling> check_spelling(const QList<spelling_text> &texts, const QSet<QString> &allowed,
                                  const QString &hunspell, QString *failure) {
    QList<misspelling> out;
    QSet<QString> parts;
    for (const spelling_text &t : texts)
        for (const QString &token : spelling_tokens(t.text))
            for (const QString &part : token.split(QLatin1Char('\'')))
                parts.insert(part);
    QStringList sorted(parts.begin(), parts.end());
    sorted.sort();
    const QSet<QString> unknown = unknown_words(sorted, hunspell, failure);
    if (!failure->isEmpty()) return {};

    // Suffix parts the dictionary rejects alone get a second chance as one word with their stem.
    QSet<QString> joined;
    for (const spelling_text &t : texts)
        for (const QString &token : spelling_tokens(t.text)) {
            const QStringList p = token.split(QLatin1Char('\''));
            // Part 0 has no stem before it, so the loop starts at 1. If "na" is unknown in
            // "Meydanı'na", "Meydanına" joins the second batch.
            for (int i = 1; i < p.size(); ++i)
                if (unknown.contains(p[i])) joined.insert(p[i - 1] + p[i]);
        }
    QStringList joined_sorted(joined.begin(), joined.end());
    joined_sorted.sort();
    const QSet<QString> joined_unknown = unknown_words(joined_sorted, hunspell, failure);
    if (!failure->isEmpty()) return {};

    for (const spelling_text &t : texts) {
        // Kept per text: a word repeated in one text is listed once, but again for another text.
        QSet<QString> reported;
        for (const QString &token : spelling_tokens(t.text)) {
            if (allowed.contains(token.toLower())) continue;
            const QStringList p = token.split(QLatin1Char('\''));
            for (int i = 0; i < p.size(); ++i) {
                if (!unknown.contains(p[i]) || allowed.contains(p[i].toLower())) continue;
                if (i > 0 && !joined_unknown.contains(p[i - 1] + p[i])) continue;
                // After a name the dictionary lacks there is nothing to check the suffix against.
                if (i > 0 && allowed.contains(p[i - 1].toLower())) continue;
                if (!reported.contains(token)) out.append({t, token});
                reported.insert(token);
            }
        }
    }
    return out;
}
