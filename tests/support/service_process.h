// The built kelvano-service as a child process on loopback, for tests of the service and of the
// game against it. It starts in the constructor and stops in the destructor.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace test_support {

class service_process {
  public:
    struct options {
        QString data_dir;         // empty: a fresh temporary folder, removed at the end
        bool tls = false;         // false: --plain-http; true: the self-signed localhost certificate
        QString db;               // --db URL; empty: SQLite in the data folder
        QString pack;             // --pack FILE; empty: the service's default (the build's course pack)
        int content_revision = 0; // 0: the service's default
        quint16 port = 0;         // 0: a free port
        QStringList extra;        // further arguments for serve
    };

    service_process();
    explicit service_process(options o);
    ~service_process();
    service_process(const service_process &) = delete;
    service_process &operator=(const service_process &) = delete;

    bool running() const;
    // Why starting failed (the service's standard error), for QVERIFY2.
    QString error() const { return error_; }

    QString base() const;        // "http://127.0.0.1:PORT" (https:// with tls)
    QString account_url() const; // base() + "/api/index.php"
    QString service_url() const; // base() + "/kelvano/api/index.php"
    quint16 port() const { return port_; }
    qint64 pid() const;
    QString data_dir() const;
    // With tls: the certificate to trust (a PEM file in the data folder).
    QString certificate() const;

    // Runs "add-user" on the same data folder and database; true on exit status 0.
    bool add_user(const QString &name, const QString &password) const;

    void kill();                          // SIGKILL, no clean-up by the service
    bool stop();                          // SIGTERM and wait
    bool restart(bool keep_port = false); // the same data folder; a new port unless keep_port

    static QString executable();

  private:
    bool start(quint16 port);
    QStringList common_args() const;

    options options_;
    std::unique_ptr<QTemporaryDir> temp_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
    QString error_;
};

} // namespace test_support
