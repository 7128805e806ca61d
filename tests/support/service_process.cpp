/*
 * Starts the service executable as a child process, learns its port from the line it prints, and
 * builds the URLs from that port. Construction already starts it, and a failure shows only through
 * running() and error(). The options are kept for the object's lifetime, so a restart uses the
 * same data folder, database and arguments. Stopping asks the process to terminate first and falls
 * back to killing it.
 */
#include "tests/support/service_process.h"

#include "tests/support/child_files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>

namespace test_support {

QString service_process::executable() { return QStringLiteral(KELVANO_BUILD_DIR "/kelvano-service"); }

service_process::service_process() : service_process(options{}) {}

service_process::service_process(options o) : options_(std::move(o)) {
    if (options_.data_dir.isEmpty()) {
        temp_ = std::make_unique<QTemporaryDir>();
        // The folder's path is written back into the options, so restart() and add_user() work on
        // the same data. temp_ outlives the stop() in the destructor, so the folder is removed
        // after the process has ended.
        options_.data_dir = temp_->path();
    }
    start(options_.port);
}

service_process::~service_process() { stop(); }

QString service_process::data_dir() const { return options_.data_dir; }

QString service_process::certificate() const { return QDir(options_.data_dir).absoluteFilePath(QStringLiteral("tls/localhost.pem")); }

QString service_process::base() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(options_.tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port_);
}
QString service_process::account_url() const { return base() + QStringLiteral("/api/index.php"); }
QString service_process::service_url() const { return base() + QStringLiteral("/kelvano/api/index.php"); }

qint64 service_process::pid() const {
    return process_ ? process_->processId() : 0;
}

bool service_process::running() const {
    return process_ && process_->state() == QProcess::Running && port_ != 0;
}

// Shared by serve and add-user, so that both open the same data folder and database.
QStringList service_process::common_args() const {
    QStringList a{QStringLiteral("--data"), options_.data_dir};
    if (!options_.db.isEmpty()) a << QStringLiteral("--db") << options_.db;
    return a;
}

bool service_process::start(quint16 port) {
    // Cleared first, so a failed start leaves running() false instead of showing the earlier port.
    port_ = 0;
    error_.clear();
    process_ = std::make_unique<QProcess>();
    QStringList args{QStringLiteral("serve")};
    args << common_args() << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:%1").arg(port);
    if (!options_.tls) args << QStringLiteral("--plain-http");
    if (!options_.pack.isEmpty()) args << QStringLiteral("--pack") << options_.pack;
    if (options_.content_revision > 0) args << QStringLiteral("--content-revision") << QString::number(options_.content_revision);
    args << options_.extra;
    no_inherited_files(*process_);
    process_->start(executable(), args);
    if (!process_->waitForStarted(10000)) {
        error_ = QStringLiteral("cannot start ") + executable();
        return false;
    }
    static const QRegularExpression line(QStringLiteral("^listening on https?://127\\.0\\.0\\.1:(\\d+)$"));
    QByteArray out;
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && process_->state() == QProcess::Running) {
        // Waits in slices of 100 ms so that the deadline and the process state are checked again.
        // canReadLine() holds back a partly received line, whose port number might be cut short.
        if (!process_->canReadLine()) process_->waitForReadyRead(100);
        while (process_->canReadLine()) {
            const QString text = QString::fromUtf8(process_->readLine()).trimmed();
            const auto m = line.match(text);
            if (m.hasMatch()) {
                port_ = quint16(m.captured(1).toUInt());
                return true;
            }
        }
    }
    // Read before kill(), which destroys the process object and its buffered output.
    error_ = QString::fromUtf8(process_->readAllStandardError());
    if (error_.isEmpty()) error_ = QStringLiteral("kelvano-service printed no listening line");
    kill();
    return false;
}

bool service_process::add_user(const QString &name, const QString &password) const {
    QProcess p;
    p.start(executable(), QStringList{QStringLiteral("add-user")} << common_args() << name);
    if (!p.waitForStarted(10000)) return false;
    // The password goes through standard input, which keeps it out of the argument list; closing
    // the channel then tells the child that no more input follows.
    p.write(password.toUtf8() + '\n');
    p.closeWriteChannel();
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void service_process::kill() {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(10000);
    }
    process_.reset();
}

bool service_process::stop() {
    if (!process_) return true;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        // kill() may already have reset process_; resetting it again below does nothing.
        if (!process_->waitForFinished(10000)) kill();
    }
    process_.reset();
    return true;
}

bool service_process::restart(bool keep_port) {
    // Saved because start() sets port_ to 0. After a failed start it is already 0, so even
    // keep_port then asks for a free port.
    const quint16 old = port_;
    stop();
    return start(keep_port ? old : 0);
}

} // namespace test_support
