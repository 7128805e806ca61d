// The service on the wire: the two JSON endpoints and the small web page, over HTTPS (or plain HTTP
// on loopback), on a listening socket that several service processes may share.
#pragma once

#include "service/handlers.h"
#include "service/storage_pool.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace service {

// A reply that may leave after its client hung up (its request waited for storage or a password
// hash): the server deletes a closed connection's socket, and the responder would still write to it.
// Such a reply is dropped.
struct held_reply {
    explicit held_reply(QHttpServerResponder &&r) : responder(std::move(r)), socket(responder.socket()) {}
    QHttpServerResponder responder;
    QPointer<QTcpSocket> socket;
};

// One HTTP thread's server. Several of them, each on its own SO_REUSEPORT socket of the same port,
// share the connections, so no thread polls all of them.
class http_front : public QObject {
    Q_OBJECT
  public:
    // pair: the course pair this service teaches ("en-tr").
    http_front(storage_pool &pool, QString pair, QObject *parent = nullptr);
    // Serves on a bound, listening socket; false and error when it cannot.
    bool serve(int fd, const std::optional<QSslConfiguration> &tls, QString *error);

    // Binds address:port (0: any free port) with SO_REUSEPORT and listens; the socket or -1.
    static int listening_socket(const QHostAddress &address, quint16 port, quint16 *bound, QString *error);

    static constexpr qsizetype MAX_BODY = 64 * 1024;

    // Serves the published Android build (update manifest and package) from the data folder.
    void serve_releases_from(const QString &data_dir);

    // Pages of other sites whose scripts may read the API's answers in a browser (CORS): each an
    // exact origin, "https://host[:port]", or "http://" on a loopback host. Set before serving.
    static void set_web_origins(const QStringList &origins);
    static bool valid_web_origin(const QString &origin);
    // The web build's folder, served under /kelvano/play/ (empty: none). Set before serving.
    static void set_web_root(const QString &dir);

  private:
    // What the site's page shows of the visitor.
    struct visitor {
        QString username; // signed in on the site as this, or empty
    };

    // The request's sign-in: its bearer token, else the site's cookie when the game's own script sent it.
    QString token_of(const QHttpServerRequest &request) const;
    // Checks a user name and password off the storage threads; done gets the answer of "login".
    void sign_in(const QJsonObject &body, const QString &address, std::function<void(const QJsonObject &)> done);
    void account_request(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void course_request(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void presence(const QString &token, const QJsonObject &body, QHttpServerResponder &&responder,
                  QByteArray origin = {});
    void page(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void register_form(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void site_sign_in(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void site_sign_out(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void web_file(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    // The page as it stands after this request's work, with message (good or bad) and status.
    void answer_page(std::shared_ptr<held_reply> responder, QString token, QString message,
                     bool good, QString typed_name = {}, QByteArray cookie = {},
                     QHttpServerResponder::StatusCode code = QHttpServerResponder::StatusCode::Ok);
    static QByteArray page_html(const QJsonArray &ranking, const visitor &who, const QString &message,
                                bool good, const QString &typed_name = {});

    // Runs one request's work on the storage pool; its answer leaves once the work is committed.
    // origin: the allowed page of another site that asked, named in the answer's headers.
    void handle(QHttpServerResponder &&responder, storage_pool::work work, QByteArray origin = {});
    void finish_login(std::shared_ptr<held_reply> responder,
                      std::shared_ptr<login_attempt> attempt);

    storage_pool &pool_;
    QString pair_;
    QHttpServer *server_;
    bool secure_ = false;
    // Presence polls whose halves are still on the storage threads, by number.
    std::unordered_map<quint64, held_reply> waiting_;
    quint64 polls_ = 0;
};

// The HTTP threads of a service process.
class http_threads {
  public:
    ~http_threads();
    // Starts count threads on address:port (0: any free port); the port, or 0 and error.
    quint16 start(storage_pool &pool, const QString &pair, const QHostAddress &address, quint16 port,
                  const std::optional<QSslConfiguration> &tls, int count, const QString &releases_dir,
                  QString *error);

  private:
    std::vector<std::unique_ptr<QThread>> threads_;
};

} // namespace service
