/*
 * Builds a database cluster with initdb, starts it through pg_ctl and hands out URLs for reaching
 * it over TCP or the Unix socket. All the work happens in the constructor, which returns early at
 * the first failure and leaves the reason in error_, so running() has to be checked before a URL
 * is used. The folder and port chosen there feed both the server options and the URLs.
 */
#include "tests/support/postgres_cluster.h"

#include "tests/support/child_files.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <pwd.h>
#include <unistd.h>

namespace test_support {

QString postgres_cluster::bin_dir() { return QStringLiteral("/usr/lib/postgresql/15/bin"); }

bool postgres_cluster::run(const QString &program, const QStringList &args, int timeout_ms) {
    QProcess p;
    no_inherited_files(p);
    // PostgreSQL refuses to run as root: hand the work to its own user.
    if (geteuid() == 0) p.start(QStringLiteral("runuser"), QStringList{"-u", "postgres", "--", program} + args);
    else p.start(program, args);
    if (!p.waitForFinished(timeout_ms) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error_ = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput());
        return false;
    }
    return true;
}

postgres_cluster::postgres_cluster() : dir_(QDir::tempPath() + QStringLiteral("/kelvano-pg-XXXXXX")) {
    if (!QFileInfo::exists(bin_dir() + QStringLiteral("/initdb"))) {
        error_ = QStringLiteral("PostgreSQL 15 is not installed (Debian package postgresql)");
        return;
    }
    // The temporary folder belongs to root and is closed to others, so initdb under the postgres
    // user could not create data in it without this chown.
    if (geteuid() == 0) {
        const passwd *pw = getpwnam("postgres");
        if (!pw || chown(QFile::encodeName(dir_.path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            error_ = QStringLiteral("cannot give the cluster folder to the postgres user");
            return;
        }
    }
    {
        // Port 0 lets the kernel pick a free port; the probe closes at the end of this block so
        // the server can bind the number.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port_ = probe.serverPort();
    }
    const QString data = dir_.path() + QStringLiteral("/data");
    if (!run(bin_dir() + QStringLiteral("/initdb"), {"-D", data, "-A", "trust", "-U", "kelvano", "--no-sync"}, 120000)) return;
    const QString options = QStringLiteral("-k %1 -p %2 -c listen_addresses=127.0.0.1 -c max_connections=200").arg(dir_.path()).arg(port_);
    // pg_ctl gives up after 60 seconds, before the 90 of run(), so its own message reaches error_.
    running_ = run(bin_dir() + QStringLiteral("/pg_ctl"),
                   {"-D", data, "-o", options, "-l", dir_.path() + QStringLiteral("/log"), "-w", "-t", "60", "start"}, 90000);
}

postgres_cluster::~postgres_cluster() {
    if (running_) run(bin_dir() + QStringLiteral("/pg_ctl"), {"-D", dir_.path() + QStringLiteral("/data"), "-m", "fast", "-w", "stop"}, 60000);
}

QString postgres_cluster::url() const { return QStringLiteral("postgresql://kelvano@127.0.0.1:%1/postgres").arg(port_); }

QString postgres_cluster::socket_url() const {
    return QStringLiteral("postgresql://kelvano@/postgres?host=%1&port=%2").arg(dir_.path()).arg(port_);
}

} // namespace test_support
