// A throw-away PostgreSQL cluster on loopback for tests and benchmarks: made in a temporary folder,
// started on a free port, stopped and removed at the end. As root it runs as the postgres user.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace test_support {

class postgres_cluster {
  public:
    postgres_cluster();
    ~postgres_cluster();
    postgres_cluster(const postgres_cluster &) = delete;
    postgres_cluster &operator=(const postgres_cluster &) = delete;

    bool running() const { return running_; }
    QString error() const { return error_; }
    // postgresql://kelvano@127.0.0.1:PORT/postgres
    QString url() const;
    // The same cluster through its Unix socket: postgresql://kelvano@/postgres?host=FOLDER&port=PORT
    QString socket_url() const;
    static QString bin_dir();

  private:
    bool run(const QString &program, const QStringList &args, int timeout_ms);

    QTemporaryDir dir_;
    quint16 port_ = 0;
    bool running_ = false;
    QString error_;
};

} // namespace test_support
