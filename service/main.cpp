// kelvano-service: the course service the online game talks to.
//   kelvano-service serve --data DIR --listen ADDR:PORT [--db URL] [--cert FILE --key FILE | --plain-http]
//                         [--pack FILE] [--content-revision N] [--room-capacity N] [--web-origin ORIGIN]...
//                         [--sync process|disk] [--db-connections N] [--http-threads N] [--web-root DIR]
//   kelvano-service add-user --data DIR [--db URL] NAME      (password on standard input)
//   kelvano-service migrate --data DIR [--db URL]
//   kelvano-service set-teacher --data DIR [--db URL] [--remove] NAME
//   kelvano-service reports --data DIR [--db URL]
//   kelvano-service publish-android --data DIR FILE.apk --version-code N --version-name TEXT [--host HOST[:PORT]]
#include "service/android_release.h"
#include "service/course_book.h"
#include "service/handlers.h"
#include "service/http_front.h"
#include "service/secrets.h"
#include "service/storage_pool.h"
#include "service/store.h"
#include "service/tls.h"
#include "service/voice_trace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHostAddress>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/resource.h>

namespace {

// Returns 2, where fail returns 1, so a script that runs the program can tell a command line that
// was not understood from work that failed.
int usage() {
    std::fprintf(stderr,
                 "usage:\n"
                 "  kelvano-service serve --data DIR --listen ADDR:PORT [--db URL] [--cert FILE --key FILE | --plain-http]\n"
                 "                        [--pack FILE] [--content-revision N] [--room-capacity N]\n"
                 "                        [--web-origin ORIGIN]...\n"
                 "                        [--sync process|disk] [--db-connections N] [--http-threads N]\n"
                 "                        [--web-root DIR]   (the web build, served under /kelvano/play/)\n"
                 "  kelvano-service add-user --data DIR [--db URL] NAME   (password on standard input)\n"
                 "  kelvano-service migrate --data DIR [--db URL]\n"
                 "  kelvano-service set-teacher --data DIR [--db URL] [--remove] NAME\n"
                 "  kelvano-service reports --data DIR [--db URL]\n"
                 "  kelvano-service publish-android --data DIR FILE.apk --version-code N --version-name TEXT\n"
                 "                                  [--host HOST[:PORT]]   (default host: localhost:8443)\n");
    return 2;
}

// Gives back main's exit status, so a command can end with "return fail(...)". The reason goes to
// standard error and leaves standard output to results such as the "listening on" line.
int fail(const QString &why) {
    std::fprintf(stderr, "kelvano-service: %s\n", qPrintable(why));
    return 1;
}

// One set of options serves every command: parse accepts "--remove" after "serve" just as well,
// and each command looks at the fields it uses. name holds the one plain argument, a user name for
// add-user and set-teacher and the package file for publish-android. version_code stays text so
// that a missing one can be told from 0.
struct options {
    QString command, data, listen, db, cert, key, pack, name, web_root;
    QString version_code, version_name, host = QStringLiteral("localhost:8443");
    bool plain_http = false, remove = false;
    // The default is also the highest value parse accepts, so a new revision has to be raised here
    // and in parse's range check together.
    int content_revision = 8;
    int room_capacity = 30;
    int connections = 4;
    // The clamp bounds the default alone: a machine with 32 cores starts 8 threads unless
    // --http-threads, which takes 1 to 64, asks for more.
    int http_threads = std::clamp(QThread::idealThreadCount(), 1, 8);
    service::store::sync sync = service::store::sync::process;
    QStringList web_origins;
    bool bad = false;
};

// Reads on after a mistake and only records it in bad; main tests that once, before any command
// runs. The first argument is taken as the command whatever it is, and an unknown one ends at
// main's last usage(). A second plain word, or an option not listed here, sets bad.
options parse(const QStringList &args) {
    options o;
    if (args.isEmpty()) {
        o.bad = true;
        return o;
    }
    o.command = args.first();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args.at(i);
        // Moves the loop's own index, so the value is not read again as an option. The next
        // argument is taken whatever it looks like: in "--db --cert" the URL becomes "--cert".
        // When nothing follows, the target keeps its old content and bad is set.
        auto value = [&](QString *into) {
            if (i + 1 >= args.size()) o.bad = true;
            else *into = args.at(++i);
        };
        // A missing value leaves n empty, toInt then fails and bad is set, so a number left out is
        // refused like one outside the range. Both ends of the range are allowed.
        auto whole = [&](int *into, int lowest, int highest) {
            QString n;
            value(&n);
            bool ok = false;
            *into = n.toInt(&ok);
            if (!ok || *into < lowest || *into > highest) o.bad = true;
        };
        if (a == QLatin1String("--data")) value(&o.data);
        else if (a == QLatin1String("--listen")) value(&o.listen);
        else if (a == QLatin1String("--db")) value(&o.db);
        else if (a == QLatin1String("--cert")) value(&o.cert);
        else if (a == QLatin1String("--key")) value(&o.key);
        else if (a == QLatin1String("--pack")) value(&o.pack);
        else if (a == QLatin1String("--version-code")) value(&o.version_code);
        else if (a == QLatin1String("--version-name")) value(&o.version_name);
        else if (a == QLatin1String("--host")) value(&o.host);
        else if (a == QLatin1String("--web-root")) value(&o.web_root);
        else if (a == QLatin1String("--web-origin")) {
            // Each --web-origin adds to the list, while the options with a single value keep the
            // last one given.
            QString origin;
            value(&origin);
            if (!service::http_front::valid_web_origin(origin)) o.bad = true;
            o.web_origins.append(origin);
        } else if (a == QLatin1String("--plain-http")) o.plain_http = true;
        else if (a == QLatin1String("--remove")) o.remove = true;
        else if (a == QLatin1String("--room-capacity"))
            whole(&o.room_capacity, 1, 10000);
        else if (a == QLatin1String("--http-threads"))
            whole(&o.http_threads, 1, 64);
        else if (a == QLatin1String("--db-connections"))
            whole(&o.connections, 1, 64);
        else if (a == QLatin1String("--sync")) {
            QString v;
            value(&v);
            if (v == QLatin1String("disk"))
                o.sync = service::store::sync::disk;
            else if (v == QLatin1String("process"))
                o.sync = service::store::sync::process;
            else
                o.bad = true;
        } else if (a == QLatin1String("--content-revision")) {
            QString n;
            value(&n);
            bool ok = false;
            o.content_revision = n.toInt(&ok);
            if (!ok || o.content_revision < 1 || o.content_revision > 8) o.bad = true;
        } else if (!a.startsWith(QLatin1String("--")) && o.name.isEmpty()) o.name = a;
        else o.bad = true;
    }
    // Required for every command, also with --db: the data folder holds more than the SQLite
    // store, such as the local certificate and the published package.
    if (o.data.isEmpty()) o.bad = true;
    return o;
}

// "127.0.0.1:8443", "[::1]:8443", "localhost:8443".
bool parse_listen(const QString &text, QHostAddress *address, quint16 *port) {
    // The last colon separates the port, because an IPv6 address has colons of its own:
    // "[::1]:8443" gives "[::1]" and "8443". A text that starts with its only colon, such as
    // ":8443", has no host and is refused.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) return false;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) host = host.mid(1, host.size() - 2);
    // setAddress takes numeric addresses and looks up no names, so this one name is translated by
    // hand and any other host name is refused.
    if (host == QLatin1String("localhost")) host = QStringLiteral("127.0.0.1");
    bool ok = false;
    // An empty port fails in toUInt. Port 0 passes and asks for any free port; the output
    // parameters count only when the function returns true.
    const uint p = text.mid(colon + 1).toUInt(&ok);
    if (!ok || p > 65535 || !address->setAddress(host)) return false;
    *port = quint16(p);
    return true;
}

// Gives a store whose schema is up to date, or null with error set. A store that opened but could
// not be migrated is closed again as db goes out of scope.
std::unique_ptr<service::store> open_store(const options &o, QString *error) {
    auto db = service::store::open(o.data, o.db, error);
    if (!db) return nullptr;
    if (db->migrate(error) < 0) return nullptr;
    return db;
}

// Checks the options first, then prepares certificate, course, store and pool, and opens the port
// last, so no learner connects to a service that cannot answer yet. Then it stays in the event
// loop until the application quits.
int serve(const options &o) {
    QHostAddress address;
    quint16 port = 0;
    if (!parse_listen(o.listen, &address, &port)) return fail(QStringLiteral("--listen takes ADDR:PORT"));
    if (o.plain_http && (!o.cert.isEmpty() || !o.key.isEmpty()))
        return fail(QStringLiteral("--plain-http and --cert/--key exclude each other"));
    // True when exactly one of the two was given. After this test an empty cert means that both
    // are missing, which is what the certificate step below relies on.
    if (o.cert.isEmpty() != o.key.isEmpty()) return fail(QStringLiteral("--cert and --key come together"));
    // Passwords and tokens travel in the clear without TLS: only on this machine.
    if (o.plain_http && !address.isLoopback()) return fail(QStringLiteral("--plain-http is allowed on a loopback address only"));

    std::optional<QSslConfiguration> tls;
    if (!o.plain_http) {
        QString cert = o.cert, key = o.key, error;
        if (cert.isEmpty()) {
            bool made = false;
            if (!service::tls::ensure_local_certificate(o.data, &cert, &key, &made, &error)) return fail(error);
            std::fprintf(stderr, "kelvano-service: %s certificate for localhost: %s\n", made ? "made a self-signed" : "using the",
                         qPrintable(cert));
        }
        tls = service::tls::server_configuration(cert, key, &error);
        if (!tls) return fail(error);
    }

    QString error;
    const QString pack = o.pack.isEmpty() ? service::course_book::default_pack(QCoreApplication::applicationDirPath()) : o.pack;
    auto course = service::course_book::load(pack, &error);
    if (!course) return fail(error);
    // Every learner keeps a connection open: a soft limit of 1024 open files would leave the ones past
    // it waiting in the listen queue, so the soft limit goes up to the hard one.
    rlimit files{};
    // Raising the limit is an attempt: if either call fails, the service starts with the limit it
    // has.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // Migrated once here; the storage threads then open connections of their own.
    if (!open_store(o, &error)) return fail(error);
    service::storage_pool::config c;
    c.data_dir = o.data;
    c.url = o.db;
    c.durability = o.sync;
    c.connections = o.connections;
    // The pool gets a plain pointer, so the course must live longer than the pool. Locals are
    // destroyed in reverse order, which gives front, pool, course; keep the declarations in this
    // order.
    c.course = course.get();
    c.rules.content_revision = o.content_revision;
    c.rules.room_capacity = o.room_capacity;
    auto pool = service::storage_pool::start(c, &error);
    if (!pool) return fail(error);
    service::voice_trace::on(); // a trace file that cannot be written is told at start, not at the first call
    service::http_front::set_web_origins(o.web_origins);
    // A folder without kelvano.html is refused at start instead of answering each visitor with a
    // missing page. The canonical path is absolute and free of links, so it does not depend on the
    // working directory later.
    if (!o.web_root.isEmpty()) {
        const QFileInfo root(o.web_root);
        if (!root.isDir() || !QFileInfo::exists(root.filePath() + QStringLiteral("/kelvano.html")))
            return fail(QStringLiteral("--web-root %1 holds no kelvano.html (build it with 'bash build.sh web')").arg(o.web_root));
        service::http_front::set_web_root(root.canonicalFilePath());
    }
    service::http_threads front;
    // bound is the port really opened. It differs from port when 0 was asked for, so the line
    // printed below must use bound.
    const quint16 bound = front.start(*pool, course->pair(), address, port, tls, o.http_threads, o.data, &error);
    if (bound == 0) return fail(error);
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                                                                             : address.toString();
    std::printf("listening on %s://%s:%u\n", tls ? "https" : "http", qPrintable(host), unsigned(bound));
    // Standard output to a pipe or file is held in a buffer, and exec does not return while the
    // service runs: without the flush, a program waiting for this line to learn the port would
    // wait on.
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// The password comes from standard input because command lines can be read in the system's process
// list. Just the first line is used; make_account decides whether name and password will do.
int add_user(const options &o) {
    if (o.name.isEmpty()) return usage();
    std::string line;
    if (!std::getline(std::cin, line)) return fail(QStringLiteral("no password on standard input"));
    QString password = QString::fromStdString(line);
    // getline strips the line feed only, so input with Windows line ends would otherwise add a
    // carriage return to the password.
    if (password.endsWith(QLatin1Char('\r'))) password.chop(1);
    QString error;
    auto db = open_store(o, &error);
    if (!db) return fail(error);
    const QJsonObject made = service::handlers::make_account(*db, o.name, password, QDateTime::currentSecsSinceEpoch());
    if (!made.value(QStringLiteral("ok")).toBool())
        return fail(QStringLiteral("cannot add %1: %2").arg(o.name, made.value(QStringLiteral("error")).toString()));
    std::printf("added %s (account %lld)\n", qPrintable(o.name),
                made.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toInteger());
    return 0;
}

// Opens the store itself instead of through open_store, since it prints the version that migrate
// returns.
int migrate(const options &o) {
    QString error;
    auto db = service::store::open(o.data, o.db, &error);
    if (!db) return fail(error);
    const int version = db->migrate(&error);
    if (version < 0) return fail(error);
    std::printf("schema version %d\n", version);
    return 0;
}

// The management's commands read a store the service made: a mistyped folder must not answer with a
// new empty store ("no reports") as if all were well.
std::unique_ptr<service::store> made_store(const options &o, QString *error) {
    // The file test fits the SQLite store in the data folder alone; with --db the store is
    // elsewhere and is opened directly.
    if (o.db.isEmpty() && !QFileInfo::exists(o.data + QStringLiteral("/kelvano.sqlite"))) {
        *error = QStringLiteral("no store in ") + o.data + QStringLiteral(" (kelvano.sqlite is missing)");
        return nullptr;
    }
    return open_store(o, error);
}

// The management marks an adult account that may enter youth rooms.
int set_teacher(const options &o) {
    if (o.name.isEmpty()) return usage();
    QString error;
    auto db = made_store(o, &error);
    if (!db) return fail(error);
    if (!service::handlers::set_teacher(*db, o.name, !o.remove)) return fail(QStringLiteral("no account named ") + o.name);
    std::printf("%s is %s\n", qPrintable(o.name), o.remove ? "no longer a teacher" : "an approved teacher");
    return 0;
}

int reports(const options &o) {
    QString error;
    auto db = made_store(o, &error);
    if (!db) return fail(error);
    std::fputs(service::handlers::list_reports(*db).toUtf8().constData(), stdout);
    return 0;
}

int publish_android(const options &o) {
    if (o.name.isEmpty() || o.version_code.isEmpty() || o.version_name.isEmpty()) return usage();
    bool ok = false;
    // Only the number's form is checked here, as 64 bits; publish gets the value as typed and can
    // still refuse it.
    const long long code = o.version_code.toLongLong(&ok);
    if (!ok) return fail(QStringLiteral("--version-code must be a whole number"));
    QString error;
    if (!service::android_release::publish(o.data, o.name, code, o.version_name, o.host, &error)) return fail(error);
    std::printf("published %s (version code %lld) as %s\n", qPrintable(o.version_name.trimmed()), code,
                qPrintable(service::android_release::package_file(o.data)));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // Qt's own event loop: with thousands of sockets glib's one spends its time in its notifier lists.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    // Constructed after the variable is set, because the application object picks its event loop
    // on construction, and before parse, which takes its arguments from it.
    QCoreApplication app(argc, argv);
    // libsodium has to be started before passwords are hashed or random tokens and ids are drawn,
    // so this comes before every command.
    if (!service::secrets::init()) return fail(QStringLiteral("libsodium cannot start"));
    const options o = parse(app.arguments().mid(1));
    if (o.bad) return usage();
    if (o.command == QLatin1String("serve")) return serve(o);
    if (o.command == QLatin1String("add-user")) return add_user(o);
    if (o.command == QLatin1String("migrate")) return migrate(o);
    if (o.command == QLatin1String("set-teacher")) return set_teacher(o);
    if (o.command == QLatin1String("reports")) return reports(o);
    if (o.command == QLatin1String("publish-android")) return publish_android(o);
    return usage();
}
