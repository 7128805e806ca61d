// The service on the wire: the two JSON endpoints and the small web page, over HTTPS (or plain HTTP
// on loopback), on a listening socket that several service processes may share.
#pragma once

#include "service/handlers.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QObject>
#include <QSslConfiguration>
#include <functional>
#include <memory>
#include <vector>
#include <optional>

namespace service {

class http_front : public QObject {
    Q_OBJECT
  public:
    http_front(handlers &h, store &db, QObject *parent = nullptr);
    // Binds address:port (0: any free port) with SO_REUSEPORT; returns the port or 0.
    quint16 listen(const QHostAddress &address, quint16 port, const std::optional<QSslConfiguration> &tls, QString *error);

    static constexpr qsizetype MAX_BODY = 64 * 1024;

    // Serves the published Android build (update manifest and package) from the data folder.
    void serve_releases_from(const QString &data_dir);

  private:
    void account_request(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void course_request(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void page(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void register_form(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    QByteArray page_html(const QString &message, bool good, const QString &typed_name = {});

    // Runs one request's work as a savepoint of the open batch; its answer waits for the batch's commit.
    void handle(QHttpServerResponder &&responder, const std::function<QJsonObject()> &work);
    void answer_after_commit(std::shared_ptr<QHttpServerResponder> responder, QJsonObject answer);
    void page_after_commit(QHttpServerResponder &&responder, std::function<void(QHttpServerResponder &, bool)> write);
    void schedule_commit();
    void commit();

    struct waiting {
        std::shared_ptr<QHttpServerResponder> responder;
        QJsonObject answer;
        std::function<void(QHttpServerResponder &, bool)> page;
    };

    handlers &handlers_;
    store &db_;
    QHttpServer server_;
    std::vector<waiting> waiting_;
    bool commit_scheduled_ = false;
};

} // namespace service
