// kelvano_validate: checks the course sources and/or the built pack and lists every problem found.
#include "tools/validate/course_validator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

// Parses the command line and runs one of two modes: judging typed answers from a file when --try
// is set, otherwise checking the course. Both modes fill a validation_options, call the validator
// and print what comes back. The exit status carries the result: 2 for unusable arguments, 1 for
// problems and 0 for success. When judging, verdict lines go to stdout and problems to stderr, so
// the verdicts can be piped on their own; when checking, the problems are the output and go to
// stdout.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvano_validate"));
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral(
        "Checks the en-tr course: its sources, the built pack (a .pck file or a folder laid out like one), "
        "or both and that they agree. Prints every problem with its place; exit status 0 only when there is "
        "none."));
    cli.addHelpOption();
    const QCommandLineOption sources({QStringLiteral("sources")}, QStringLiteral("Course source folder."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption pack({QStringLiteral("pack")},
                                  QStringLiteral("Built pack, or a folder laid out like it."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption allowed(
        {QStringLiteral("allowed")},
        QStringLiteral("Spelling allowed list (default: SOURCES/spelling_allowed.txt)."),
        QStringLiteral("FILE"));
    const QCommandLineOption no_spelling({QStringLiteral("no-spelling")},
                                         QStringLiteral("Skip the spelling check."));
    const QCommandLineOption hunspell({QStringLiteral("hunspell")}, QStringLiteral("The hunspell program."),
                                      QStringLiteral("PROGRAM"), QStringLiteral("hunspell"));
    const QCommandLineOption try_file(
        {QStringLiteral("try")},
        QStringLiteral(
            "Judge typed answers instead of checking: lines venue<TAB>step<TAB>text (step 0 to 2); "
            "prints accepted or refused for each, with the note or hint."),
        QStringLiteral("FILE"));
    const QCommandLineOption language({QStringLiteral("language")},
                                      QStringLiteral("Interface language of the notes with --try: en or tr."),
                                      QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    const QCommandLineOption attempt({QStringLiteral("attempt")},
                                     QStringLiteral("The attempt judged with --try (1 for the first)."),
                                     QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption grounds(
        {QStringLiteral("grounds")},
        QStringLiteral("With --try, add the ground of each verdict as a last field."));
    cli.addOptions({sources, pack, allowed, no_spelling, hunspell, try_file, language, attempt, grounds});
    // process() ends the program itself on --help or an unknown option, so the code below runs
    // only with options the parser accepted.
    cli.process(app);
    // This holds for --try as well, since answers are judged against a course.
    if (!cli.isSet(sources) && !cli.isSet(pack)) {
        std::fprintf(stderr, "kelvano_validate: give --sources, --pack or both (see --help)\n");
        return 2;
    }

    if (cli.isSet(try_file)) {
        // The spelling options are not copied here, so --allowed, --no-spelling and --hunspell
        // have no effect together with --try.
        validation_options o;
        o.sources = cli.value(sources);
        o.pack = cli.value(pack);
        try_options t;
        t.language = cli.value(language);
        // toInt clears ok for text that is not a whole number, so "two" and "1.5" are refused
        // along with 0 and -3.
        bool ok = false;
        t.attempt = cli.value(attempt).toInt(&ok);
        if (!ok || t.attempt < 1 ||
            (t.language != QLatin1String("en") && t.language != QLatin1String("tr"))) {
            std::fprintf(stderr,
                         "kelvano_validate: --attempt takes a whole number from 1, --language en or tr\n");
            return 2;
        }
        t.grounds = cli.isSet(grounds);
        // Two problems and five judged lines still end with status 0 if errors is 0; two problems
        // and no lines end with 1.
        const try_result r = try_answers(o, cli.value(try_file), t);
        for (const validation_problem &p : r.problems)
            std::fprintf(stderr, "%s\n", qPrintable(p.text()));
        // Written as UTF-8 whatever the locale, while qPrintable above follows the local 8-bit
        // encoding.
        for (const QString &line : r.lines)
            std::printf("%s\n", line.toUtf8().constData());
        // Problems elsewhere in the course do not stop the judging of what could be read.
        return r.errors == 0 && (r.problems.isEmpty() || !r.lines.isEmpty()) ? 0 : 1;
    }

    validation_options o;
    o.sources = cli.value(sources);
    o.pack = cli.value(pack);
    // Empty when the option is absent; the default path named in the help text is not filled in
    // here.
    o.allowed = cli.value(allowed);
    o.spelling = !cli.isSet(no_spelling);
    o.hunspell = cli.value(hunspell);
    const QList<validation_problem> problems = validate_course(o);
    for (const validation_problem &p : problems)
        std::printf("%s\n", qPrintable(p.text()));
    // The width of qsizetype depends on the platform, so the count is cast to match %lld.
    if (problems.isEmpty())
        std::printf("kelvano_validate: the course has no problems\n");
    else
        std::printf("kelvano_validate: %lld problem%s\n", qlonglong(problems.size()),
                    problems.size() == 1 ? "" : "s");
    return problems.isEmpty() ? 0 : 1;
}
