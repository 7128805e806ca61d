// Parsing QA scripts.
#include "app/probe_script.h"

#include <cmath>
#include <optional>

namespace probe_script {

namespace {

// Turns the text of a QA script into a list of steps, checking verbs and arguments before anything
// is played. Each line is trimmed, split into a verb and its argument, and taken through one chain
// of checks; it ends up either as a step or as an error with its line number. The player indexes
// the words of an argument without checking, so a new verb needs its entry in this list and a
// check in parse for the words it uses.
const QStringList VERBS = {
    QStringLiteral("click"),          QStringLiteral("click_text"), QStringLiteral("key"),
    QStringLiteral("hold"),           QStringLiteral("type"),       QStringLiteral("wait"),
    QStringLiteral("tick"),           QStringLiteral("screenshot"), QStringLiteral("expect_text"),
    QStringLiteral("expect_profile"), QStringLiteral("age"),        QStringLiteral("quit"),
    QStringLiteral("click_walker"),   QStringLiteral("sign_in"),    QStringLiteral("wait_signed_in"),
    QStringLiteral("wait_synced"),    QStringLiteral("wait_text"),  QStringLiteral("wait_peer"),
    QStringLiteral("click_peer"),     QStringLiteral("focus"),      QStringLiteral("set_value"),
    QStringLiteral("click_named"),    QStringLiteral("tab_to"),     QStringLiteral("press"),
    QStringLiteral("release"),        QStringLiteral("save_voice"), QStringLiteral("wait_heard")};

// "1.5" and "2" as numbers; nothing for anything else, infinities and NaN included.
std::optional<double> number(const QString &text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

bool seconds(const QString &text) {
    // Both ends are allowed, so 0 and MAX_SECONDS pass. Text that is no number is refused before
    // *v is read.
    const auto v = number(text);
    return v && *v >= 0 && *v <= MAX_SECONDS;
}

} // namespace

// Bad lines are left out of the result and the rest is still returned, so a caller that must not
// play half a script has to look at errors. With errors null they are dropped silently.
QList<step> parse(const QString &script, QStringList *errors) {
    QList<step> out;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also removes the carriage return of files with Windows line ends.
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        // Lines are counted from 1 with blanks and comments included, to match a text editor.
        // "hold E 1.5" gives the verb "hold" and the argument "E 1.5"; "quit" has no space and
        // gets an empty argument.
        step s{i + 1, space < 0 ? line : line.left(space), space < 0 ? QString() : line.mid(space + 1).trimmed()};
        QString problem;
        const QStringList words = s.argument.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The first check that fails names the problem, and the order counts. The range check for
        // tick reads *number, which holds a value only because an earlier branch has caught
        // arguments that are no number; likewise words are counted before they are indexed. Just
        // quit and type may come without an argument.
        if (!VERBS.contains(s.verb))
            problem = QStringLiteral("unknown step \"%1\"").arg(s.verb);
        else if (s.verb == QLatin1String("click") && (words.size() != 2 || !number(words[0]) || !number(words[1])))
            problem = QStringLiteral("click needs X and Y");
        else if ((s.verb == QLatin1String("wait") || s.verb == QLatin1String("tick") ||
                  s.verb == QLatin1String("age")) &&
                 !number(s.argument))
            problem = QStringLiteral("%1 needs a number").arg(s.verb);
        else if ((s.verb == QLatin1String("wait") || s.verb == QLatin1String("wait_signed_in") ||
                  s.verb == QLatin1String("wait_synced") || s.verb == QLatin1String("wait_heard")) &&
                 !seconds(s.argument))
            problem = QStringLiteral("%1 needs 0 to %2 seconds").arg(s.verb).arg(MAX_SECONDS);
        else if ((s.verb == QLatin1String("wait_text") || s.verb == QLatin1String("wait_peer")) &&
                 (words.size() < 2 || !seconds(words[0])))
            problem = QStringLiteral("%1 needs 0 to %2 seconds and a text").arg(s.verb).arg(MAX_SECONDS);
        else if (s.verb == QLatin1String("set_value") && (words.size() != 2 || !number(words[1])))
            problem = QStringLiteral("set_value needs a widget name and a number");
        else if (s.verb == QLatin1String("sign_in") && words.size() < 2)
            problem = QStringLiteral("sign_in needs a user name and a password");
        else if (s.verb == QLatin1String("tick") && (*number(s.argument) < 0 || *number(s.argument) > MAX_FRAMES))
            problem = QStringLiteral("tick needs 0 to %1 frames").arg(MAX_FRAMES);
        else if (s.verb == QLatin1String("click_walker") && s.argument != QLatin1String("4") &&
                 s.argument != QLatin1String("5"))
            problem = QStringLiteral("click_walker needs 4 or 5");
        else if (s.verb == QLatin1String("hold") && (words.size() != 2 || !seconds(words[1])))
            problem = QStringLiteral("hold needs a key and 0 to %1 seconds").arg(MAX_SECONDS);
        else if (s.verb == QLatin1String("expect_profile") && words.size() < 2)
            problem = QStringLiteral("expect_profile needs a path and a JSON value");
        else if (s.verb != QLatin1String("quit") && s.verb != QLatin1String("type") && s.argument.isEmpty())
            problem = QStringLiteral("%1 needs an argument").arg(s.verb);
        if (!problem.isEmpty()) {
            if (errors) errors->append(QStringLiteral("line %1: %2").arg(s.line).arg(problem));
            continue;
        }
        out.append(s);
    }
    return out;
}

} // namespace probe_script
