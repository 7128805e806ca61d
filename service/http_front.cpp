/*
 * Puts the service's handlers behind HTTP: JSON endpoints for accounts and course actions, a small
 * HTML page with sign-in, registration and ranking, the game's browser files and its Android
 * package. A request is parsed on the thread of its front, its storage work is posted to the
 * storage pool, and the answer is sent from a callback, so the responder waits in a shared
 * held_reply, or in waiting_ for a presence poll. Password hashing goes to a separate worker pool
 * and returns to the front's thread by a queued call. http_threads runs several fronts, each on
 * its own thread with its own listening socket on one shared port. The web origins and the web
 * root are process-wide and read without a lock, so they have to be set before the fronts start.
 */
#include "service/http_front.h"

#include "service/android_release.h"

#include "service/secrets.h"
#include "service/site_session.h"
#include "service/voice_trace.h"
#include "service/web_root.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QThreadPool>
#include <QTimer>
#include <QUrlQuery>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <ctime>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace service {

namespace {

using status = QHttpServerResponder::StatusCode;

// Turns the handlers' error code into an HTTP status; the JSON body carries the same code. An
// answer counts as a success only when "ok" is true, so an empty object ends at the last line as
// 400. The site's sign-in page takes its status from here too.
status status_for(const QJsonObject &answer) {
    if (answer.value(QStringLiteral("ok")).toBool()) return status::Ok;
    const QString e = answer.value(QStringLiteral("error")).toString();
    if (e == QLatin1String("login_required")) return status::Unauthorized;
    if (e == QLatin1String("invalid_credentials")) return status::Unauthorized;
    if (e == QLatin1String("rate_limited")) return status::TooManyRequests;
    if (e == QLatin1String("body_too_large")) return status::PayloadTooLarge;
    if (e == QLatin1String("unknown_action")) return status::NotFound;
    if (e == QLatin1String("not_available")) return status::NotImplemented;
    if (e == QLatin1String("method_not_allowed")) return status::MethodNotAllowed;
    if (e == QLatin1String("storage")) return status::InternalServerError;
    // Well-formed requests that clash with the stored state: a full room, for example, gives
    // "room_full" and 409. The same request may succeed later, once that state has changed.
    if (e == QLatin1String("unknown_round") || e == QLatin1String("birth_date_locked") ||
        e == QLatin1String("chapter_locked") || e == QLatin1String("username_taken") ||
        e == QLatin1String("event_id_reused") || e == QLatin1String("room_full") ||
        e == QLatin1String("room_forbidden") || e == QLatin1String("not_in_room") ||
        e == QLatin1String("not_in_channel") || e == QLatin1String("channel_open") ||
        e == QLatin1String("channel_closed") || e == QLatin1String("blocked") ||
        e == QLatin1String("not_friends") || e == QLatin1String("not_your_request") ||
        e == QLatin1String("unknown_request"))
        return status::Conflict;
    // Codes not listed above, such as "invalid_json" or "unknown_pair", become 400. A new error
    // code that needs another status has to be added before this line.
    return status::BadRequest;
}

// Benches ask for the times of a poll's stages (KELVANO_PRESENCE_STAGES=1): microseconds on the
// machine's monotonic clock, which the bench's own clients read too.
bool stages_wanted() {
    // Read once per process, at the first poll; changing the variable afterwards has no effect.
    static const bool wanted = qEnvironmentVariableIntValue("KELVANO_PRESENCE_STAGES") == 1;
    return wanted;
}

// Unlike the wall clock, this one doesn't jump when the system time is set, so differences between
// two stamps hold.
qint64 monotonic_us() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    // The cast comes before the multiplication so that the product is computed in 64 bits. 12 s
    // and 345678901 ns give 12000000 + 345678 = 12345678; the part below a microsecond is cut off.
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// One list for all fronts of the process, handed out by reference so that set_web_origins can
// replace it. There is no lock, so it must not change while requests are being answered.
QStringList &web_origins() {
    static QStringList origins;
    return origins;
}

// An empty directory means that the game isn't offered in the browser: web_file answers 404 and
// page_html leaves out the link to play.
QString &web_root_dir() {
    static QString dir;
    return dir;
}

// The page's origin when it is one the service was told to answer in a browser, else empty.
QByteArray allowed_origin(const QHttpServerRequest &request) {
    // The comparison is on the whole string, so scheme, host and port all have to match an entry.
    // An empty result makes send leave out the Access-Control-Allow-Origin header, and the browser
    // then keeps the answer from the other site's script.
    const QByteArray origin = request.value("Origin");
    return !origin.isEmpty() && web_origins().contains(QString::fromLatin1(origin)) ? origin : QByteArray();
}

using header_list = QList<std::pair<QByteArray, QByteArray>>;

// One whole answer with headers only known at run time.
void reply(QHttpServerResponder &responder, status code, const header_list &headers, const QByteArray &body) {
    // The responder writes straight to the connection, so the order is fixed: status line,
    // headers, body. Content-Length counts bytes, not characters, and tells the client where the
    // body ends on a connection that stays open.
    responder.writeStatusLine(code);
    for (const auto &[name, value] : headers) responder.writeHeader(name, value);
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    responder.writeBody(body);
}

// For answers that come after the request handler has returned. If the connection is gone by then,
// the answer is dropped, but whatever the handler stored stays stored.
void reply(held_reply &held, status code, const header_list &headers, const QByteArray &body) {
    if (held.socket) reply(held.responder, code, headers, body);
}

// origin: a page of another site allowed to read the answer. No credentials are allowed for it: the
// site's session cookie counts only on the service's own pages. cookie: a Set-Cookie value to send.
// stages: the poll's stage times for a bench, or empty.
template <typename responder_type>
void send(responder_type &responder, const QJsonObject &answer, const QByteArray &origin = {},
          const QByteArray &cookie = {}, const QByteArray &stages = {}) {
    // Used with a responder still in the request handler as well as with a held_reply; the
    // matching reply overload is chosen by type. Vary goes with the allowed origin because the
    // header's value depends on who asked.
    header_list headers{{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};
    if (!origin.isEmpty()) headers.append({{"Access-Control-Allow-Origin", origin}, {"Vary", "Origin"}});
    if (!cookie.isEmpty()) headers.append({"Set-Cookie", cookie});
    if (!stages.isEmpty()) headers.append({"X-Kelvano-Stages", stages});
    reply(responder, status_for(answer), headers, QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

// A sign-in answer for a browser on the service's own page: the token goes into the session cookie,
// out of the script's reach, and leaves the answer. Returns the Set-Cookie value, or empty.
QByteArray into_cookie(QJsonObject &answer, bool secure) {
    // A refused sign-in, or an answer without a token, is left as it was and gives an empty
    // cookie. site_sign_in relies on that: an empty return is its sign of failure.
    const QString token = answer.value(QStringLiteral("token")).toString();
    if (!answer.value(QStringLiteral("ok")).toBool() || token.isEmpty()) return {};
    answer.remove(QStringLiteral("token"));
    // The cookie takes a remaining lifetime, while the answer holds a point in time in epoch
    // seconds. With expires_at 1000600 and the clock at 1000000, the cookie lasts 600 seconds.
    const qint64 left = answer.value(QStringLiteral("expires_at")).toInteger() - QDateTime::currentSecsSinceEpoch();
    return site_session::set_cookie(token, left, secure);
}

// A browser's question before a request of an allowed page with the game's own headers; true when
// it was this and has been answered. Any other page gets the usual refusal of the method.
bool answered_preflight(const QHttpServerRequest &request, QHttpServerResponder &responder) {
    // Has to run before parse_body, which refuses every method but GET and POST and would turn the
    // browser's question away.
    if (request.method() != QHttpServerRequest::Method::Options) return false;
    const QByteArray origin = allowed_origin(request);
    if (origin.isEmpty()) return false;
    // A 204 without a body. The browser sends the real request only if its method and its extra
    // headers are named here, so a new header of the game has to be added to the list. It may
    // reuse this answer for 600 seconds.
    responder.write(
        QByteArray(),
        {{"Access-Control-Allow-Origin", origin},
         {"Access-Control-Allow-Methods", "GET, POST"},
         {"Access-Control-Allow-Headers", "Content-Type, X-Kelvano-Avatars, X-Kelvano-Chapters, X-DV-Client"},
         {"Access-Control-Max-Age", "600"},
         {"Vary", "Origin"},
         {"Cache-Control", "no-store"}},
        status::NoContent);
    return true;
}

// The request's JSON body as an object ({} for none), or the refusal to send.
std::optional<QJsonObject> parse_body(const QHttpServerRequest &request, QJsonObject *body) {
    // Gives the refusal, or nullopt with *body filled. On a refusal *body is left untouched, so
    // callers test the result first. A missing or unreadable Content-Length parses as 0, and then
    // the size of the body received decides alone.
    const QByteArray length = request.value("Content-Length");
    if (request.body().size() > http_front::MAX_BODY || length.toLongLong() > http_front::MAX_BODY)
        return refusal(QStringLiteral("body_too_large"));
    // An OPTIONS request that answered_preflight did not accept ends here as 405.
    if (request.method() != QHttpServerRequest::Method::Get && request.method() != QHttpServerRequest::Method::Post)
        return refusal(QStringLiteral("method_not_allowed"));
    // No body, or one of white space alone, counts as an empty object, so a GET needs no JSON.
    if (request.body().trimmed().isEmpty()) {
        *body = {};
        return std::nullopt;
    }
    // The top level has to be an object because the handlers read their fields by name: valid JSON
    // such as [1, 2] is refused just like broken JSON.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return refusal(QStringLiteral("invalid_json"));
    *body = doc.object();
    return std::nullopt;
}

// The prefix is matched with its case and its space, and "Bearer abc" gives "abc" after the seven
// characters are cut. With any other Authorization value, or none, the X-DV-Session header is
// read. An empty result means that no token was sent in a header.
QString bearer(const QHttpServerRequest &request) {
    const QByteArray auth = request.value("Authorization");
    if (auth.startsWith("Bearer ")) return QString::fromLatin1(auth.mid(7).trimmed());
    return QString::fromLatin1(request.value("X-DV-Session").trimmed());
}

// The peer of the connection, as the key for the limits per address. An IPv4 client on an IPv6
// socket shows up in mapped form; it is turned back into plain IPv4 so that one client counts
// under one string whichever socket it reached. A real IPv6 address stays as it is.
QString address_of(const QHttpServerRequest &request) {
    QHostAddress a = request.remoteAddress();
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    if (mapped) a = QHostAddress(v4);
    return a.toString();
}

// Argon2id (sign-ins and new accounts) on threads of its own: fewer than the cores, and at a lower
// priority, so that a crowd of sign-ins hashing at once never starves the HTTP and storage threads
// that answer everything else.
void hash_off_thread(std::function<void()> work) {
    // Made by the first caller and shared by all fronts; C++ guarantees that a static is
    // initialised once even when several threads arrive together.
    static QThreadPool *pool = [] {
        // The application's child, so that its end waits for the hashes under way.
        auto *p = new QThreadPool(QCoreApplication::instance());
        // One core is left free: 8 cores give 7 workers, and a single core still gives 1. Work
        // beyond that queues in the pool.
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return p;
    }();
    pool->start([work = std::move(work)] {
        // The flag belongs to the thread, so each worker lowers itself once, at its first job.
        // Workers that the pool starts later do the same.
        thread_local bool lowered = false;
        if (!lowered) {
            lowered = true;
            setpriority(PRIO_PROCESS, id_t(gettid()), 10); // Linux: this thread alone
        }
        work();
    });
}

// Served as it stands at /style.css. The class names (lead, hint, message good and bad, n) are the
// ones page_html writes, so both change together. Browsers may keep the sheet for an hour, and a
// change shows up that much later.
const char *const STYLE = R"css(
:root { color-scheme: light; --ink: #28394a; --muted: #5b6b78; --coral: #c2553d; --paper: #fbf7f0; }
* { box-sizing: border-box; }
body { margin: 0; font: 1.05rem/1.5 "DejaVu Sans", system-ui, sans-serif; color: var(--ink); background: var(--paper); }
main { max-width: 46rem; margin: 0 auto; padding: 1.5rem 1rem 3rem; }
h1 { font-size: 1.8rem; margin: 0 0 .25rem; }
h2 { font-size: 1.3rem; margin: 2rem 0 .5rem; }
p.lead { color: var(--muted); margin-top: 0; }
form { display: grid; gap: .75rem; max-width: 24rem; }
label { display: grid; gap: .2rem; font-weight: 600; }
input { font: inherit; padding: .5rem .6rem; border: 2px solid #9aa7b1; border-radius: .4rem; background: #fff; color: var(--ink); }
input:focus-visible, button:focus-visible, a:focus-visible { outline: 3px solid var(--coral); outline-offset: 2px; }
button { font: inherit; font-weight: 700; padding: .6rem 1rem; border: 0; border-radius: .4rem; background: var(--ink); color: #fff; cursor: pointer; justify-self: start; }
.hint { font-weight: 400; color: var(--muted); font-size: .9rem; }
.message { padding: .6rem .8rem; border-radius: .4rem; border-left: 5px solid; }
.message.good { background: #e6f2e8; border-color: #2f7d46; }
.message.bad { background: #fbe9e6; border-color: #b42318; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: .4rem .5rem; border-bottom: 1px solid #d9d3c7; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
)css";

} // namespace

// Sets up the routes; nothing listens until serve is called. The routes name no method, so the
// account, course, form and file handlers each check it themselves. Handlers get the responder by
// move and may keep it past their return, but the request is valid only during the call.
http_front::http_front(storage_pool &pool, QString pair, QObject *parent)
    : QObject(parent), pool_(pool), pair_(std::move(pair)), server_(new QHttpServer(this)) {
    server_->route(
        QStringLiteral("/api/index.php"),
        [this](const QHttpServerRequest &r, QHttpServerResponder &&w) { account_request(r, std::move(w)); });
    server_->route(
        QStringLiteral("/kelvano/api/index.php"),
        [this](const QHttpServerRequest &r, QHttpServerResponder &&w) { course_request(r, std::move(w)); });
    server_->route(
        QStringLiteral("/register"),
        [this](const QHttpServerRequest &r, QHttpServerResponder &&w) { register_form(r, std::move(w)); });
    server_->route(
        QStringLiteral("/signin"),
        [this](const QHttpServerRequest &r, QHttpServerResponder &&w) { site_sign_in(r, std::move(w)); });
    server_->route(
        QStringLiteral("/signout"),
        [this](const QHttpServerRequest &r, QHttpServerResponder &&w) { site_sign_out(r, std::move(w)); });
    // Where the game's exit sends the page: the site's own page.
    server_->route(QStringLiteral("/kelvano/"),
                   [this](const QHttpServerRequest &r, QHttpServerResponder &&w) { page(r, std::move(w)); });
    // The placeholder matches the rest of the path, yet its value is ignored: web_file reads the
    // path from the request again and cuts off the length of web_root::PREFIX. This route and that
    // constant have to agree.
    server_->route(QStringLiteral("/kelvano/play/<arg>"),
                   [this](const QUrl &, const QHttpServerRequest &r, QHttpServerResponder &&w) {
                       web_file(r, std::move(w));
                   });
    server_->route(QStringLiteral("/style.css"), [](const QHttpServerRequest &, QHttpServerResponder &&w) {
        w.write(QByteArray(STYLE),
                {{"Content-Type", "text/css; charset=utf-8"}, {"Cache-Control", "max-age=3600"}});
    });
    // Shares page with /kelvano/ above; page compares the path itself and answers 404 for anything
    // but these two.
    server_->route(QStringLiteral("/"),
                   [this](const QHttpServerRequest &r, QHttpServerResponder &&w) { page(r, std::move(w)); });
}

// Adds the two release routes to a front. The directory is captured by value because the handlers
// run long after this call has returned, and android_release is asked at each request instead of
// once here.
void http_front::serve_releases_from(const QString &data_dir) {
    server_->route(QString::fromLatin1(android_release::MANIFEST_ROUTE),
                  [data_dir](const QHttpServerRequest &, QHttpServerResponder &&w) {
                      w.write(android_release::manifest(data_dir),
                              {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}});
                  });
    server_->route(QString::fromLatin1(android_release::PACKAGE_ROUTE),
                  [data_dir](const QHttpServerRequest &, QHttpServerResponder &&w) {
                      auto *file = new QFile(android_release::package_file(data_dir));
                      // The responder takes the file over only when write is called with it, so a
                      // file that can't be opened is deleted here.
                      if (!file->open(QIODevice::ReadOnly)) {
                          delete file;
                          w.write(QByteArray("Not found\n"), {{"Content-Type", "text/plain; charset=utf-8"}}, status::NotFound);
                          return;
                      }
                      // Streamed from the file; the responder owns and closes it.
                      w.write(file, {{"Content-Type", "application/vnd.android.package-archive"}, {"Cache-Control", "no-store"}});
                  });
}

// Gives a listening descriptor that the caller owns, or -1 with *error set. *bound_port is written
// only on success; port is taken by value, so a caller may pass one variable for both, as
// http_threads::start does.
int http_front::listening_socket(const QHostAddress &address, quint16 port, quint16 *bound_port,
                                 QString *error) {
    // Our own socket, so that SO_REUSEPORT lets several threads and service processes share one address.
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    // Close-on-exec keeps a program started by this process from inheriting the socket and holding
    // the port. Any address that isn't IPv6 gets an IPv4 socket.
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Both options have to be set before bind. Each socket that shares the address needs
    // SO_REUSEPORT, or the second bind fails because the address is in use.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    int bound = -1;
    if (v6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        const Q_IPV6ADDR raw = address.toIPv6Address();
        // The 16 bytes are already in network order and are copied as they are. The IPv4 address
        // below comes as a number in host order and needs htonl.
        memcpy(&a.sin6_addr, &raw, sizeof raw);
        bound = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(address.toIPv4Address());
        bound = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    // One test for all three steps: no socket, a failed bind, or a failed listen. The backlog of
    // 4096 is a wish; the kernel cuts it to its own limit.
    if (fd < 0 || bound != 0 || ::listen(fd, 4096) != 0) {
        *error = QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(QString::fromLocal8Bit(strerror(errno)));
        // Closed after the message is built, because close may change errno.
        if (fd >= 0) ::close(fd);
        return -1;
    }
    // Asks the kernel which port the socket got, which matters when port was 0. The storage type
    // is large enough for either address family.
    sockaddr_storage name{};
    socklen_t length = sizeof name;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&name), &length);
    *bound_port = ntohs(v6 ? reinterpret_cast<sockaddr_in6 *>(&name)->sin6_port
                           : reinterpret_cast<sockaddr_in *>(&name)->sin_port);
    return fd;
}

// Takes over the descriptor: on success it belongs to the TCP server, on failure it is closed
// here, so the caller must not close it in either case. Call it on the front's own thread, since
// the sockets made here belong to the thread that makes them.
bool http_front::serve(int fd, const std::optional<QSslConfiguration> &tls, QString *error) {
    QTcpServer *tcp = nullptr;
    if (tls) {
        auto *ssl = new QSslServer(this);
        ssl->setSslConfiguration(*tls);
        // In milliseconds: a client that connects and doesn't finish its TLS handshake within 10
        // seconds is dropped.
        ssl->setHandshakeTimeout(10000);
        tcp = ssl;
    } else {
        tcp = new QTcpServer(this);
    }
    // Qt's default is 30 waiting connections, which a crowd arriving at once would soon fill.
    tcp->setMaxPendingConnections(4096);
    if (!tcp->setSocketDescriptor(fd)) {
        *error = tcp->errorString();
        ::close(fd);
        return false;
    }
    server_->bind(tcp);
    // Decides what counts as the service's own origin and how its cookies are written. It is set
    // before this call returns to the event loop, thus before the first request is handled.
    secure_ = tls.has_value();
    return true;
}

// Ending a thread's loop triggers the finished signal, to which start tied the deletion of that
// thread's front. wait holds until this is done. A QThread destroyed while it still runs would end
// the process, and the storage pool has to outlive this object because the fronts use it.
http_threads::~http_threads() {
    for (auto &t : threads_) {
        t->quit();
        t->wait();
    }
}

// Starts count fronts that share one port and returns that port, or 0 with *error set. When a
// later front fails, the ones already serving stay in threads_ and end with this object.
quint16 http_threads::start(storage_pool &pool, const QString &pair, const QHostAddress &address,
                            quint16 port, const std::optional<QSslConfiguration> &tls, int count,
                            const QString &releases_dir, QString *error) {
    quint16 bound = port;
    if (bound == 0) {
        // A free port first, from a socket without SO_REUSEPORT: asked for port 0 with it, the kernel may
        // hand out a port another service process of this user already listens on, and share it.
        const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
        // The probe goes out of scope at the end of this block and frees the port before the first
        // front binds it.
        QTcpServer probe;
        // Converted to IPv4 unless the address is IPv6, so that the probe tests the same family
        // that listening_socket will use.
        if (!probe.listen(v6 ? address : QHostAddress(address.toIPv4Address()), 0)) {
            *error = probe.errorString();
            return 0;
        }
        bound = probe.serverPort();
    }
    // All rounds use the same number: with port 8080 and count 4, four sockets listen on 8080 and
    // the kernel spreads new connections among them.
    for (int i = 0; i < count; ++i) {
        const int fd = http_front::listening_socket(address, bound, &bound, error);
        if (fd < 0) return 0;
        auto thread = std::make_unique<QThread>();
        thread->setObjectName(QStringLiteral("http %1").arg(i));
        // The thread has to be running for the blocking call below: without an event loop there,
        // the call would never be carried out and this thread would wait forever.
        thread->start();
        bool served = false;
        // Made on its own thread, so that its sockets and timers belong there.
        auto *anchor = new QObject;
        // A bare object that lives on the new thread, there just to have a target for the call. It
        // deletes itself on that thread at the end of the lambda.
        anchor->moveToThread(thread.get());
        QMetaObject::invokeMethod(
            anchor,
            [&, anchor] {
                // The lambda may use this function's locals by reference because the blocking
                // connection keeps the caller waiting until it has returned. The front gets no
                // parent; the end of its thread deletes it, or the failure branch does so at once.
                auto *front = new http_front(pool, pair);
                front->serve_releases_from(releases_dir);
                served = front->serve(fd, tls, error);
                if (!served)
                    delete front;
                else
                    QObject::connect(QThread::currentThread(), &QThread::finished, front,
                                     &QObject::deleteLater);
                delete anchor;
            },
            Qt::BlockingQueuedConnection);
        // Kept even when its front did not serve: the thread is running, and the destructor has to
        // stop it and wait for it.
        threads_.push_back(std::move(thread));
        if (!served) return 0;
    }
    return bound;
}

// The usual way of a course action: store, then send. The responder can only be moved, while the
// callback has to be copyable, hence the shared pointer. Work that did not commit is answered with
// "storage" (500) whatever the handler said, because its answer speaks of changes that were not
// kept.
void http_front::handle(QHttpServerResponder &&responder, storage_pool::work work, QByteArray origin) {
    auto r = std::make_shared<held_reply>(std::move(responder));
    pool_.post(std::move(work), this, [r, origin](const QJsonObject &answer, bool committed) {
        send(*r, committed ? answer : refusal(QStringLiteral("storage")), origin);
    });
}

// A token in a header wins. The site's cookie is looked at only when site_session takes the
// request for one of the game on this service's own page. An empty result means nobody is signed
// in.
QString http_front::token_of(const QHttpServerRequest &request) const {
    const QString token = bearer(request);
    if (!token.isEmpty()) return token;
    return site_session::game_request(request, secure_) ? site_session::cookie_token(request) : QString();
}

// Goes through three stages: begin_login on storage, the password check on a worker, then
// finish_login on storage. The attempt is shared between them without a lock because each stage
// starts after the one before has ended. done is called once, or not at all when the front has
// gone in the meantime, so callers must not count on it for cleaning up.
void http_front::sign_in(const QJsonObject &body, const QString &address,
                         std::function<void(const QJsonObject &)> done) {
    auto attempt = std::make_shared<login_attempt>();
    QPointer<http_front> self(this);
    pool_.post(
        [attempt, body, address](handlers &h) {
            *attempt = h.begin_login(body, address);
            return attempt->answer ? *attempt->answer : QJsonObject{};
        },
        this,
        [self, attempt, done](const QJsonObject &, bool committed) {
            if (!committed) return done(refusal(QStringLiteral("storage")));
            // Decided without a password check, so no worker is used and finish_login isn't
            // called.
            if (attempt->answer) return done(*attempt->answer);
            // Argon2id takes tens of milliseconds: check the password on a worker, not on a storage thread.
            hash_off_thread([self, attempt, done] {
                // This is the slow step. finish_login then gets the verdict as a separate flag and
                // an attempt whose password is already empty.
                const bool ok = secrets::verify_password(attempt->hash, attempt->password);
                attempt->password.fill(QLatin1Char('\0'));
                attempt->password.clear();
                if (!self) return;
                // Back to the front's thread before its pool_ is used: the front is deleted on
                // that thread, so there it can't disappear in the middle of the call.
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, attempt, ok, done] {
                        if (!self) return;
                        self->pool_.post([attempt, ok](handlers &h) { return h.finish_login(*attempt, ok); },
                                         self.data(), [done](const QJsonObject &answer, bool committed) {
                                             done(committed ? answer : refusal(QStringLiteral("storage")));
                                         });
                    },
                    Qt::QueuedConnection);
            });
        });
}

// The account endpoint knows two actions, login and logout, named in the query string and not in
// the body. Refusals found before any storage work are sent through the responder directly, so
// these checks have to come before it is moved into a held_reply.
void http_front::account_request(const QHttpServerRequest &request, QHttpServerResponder &&responder) {
    if (answered_preflight(request, responder)) return;
    const QByteArray origin = allowed_origin(request);
    QJsonObject body;
    if (auto bad = parse_body(request, &body)) return send(responder, *bad, origin);
    const QString action = request.query().queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded);
    // The game on a page of this service: its sign-in lives in the site's cookie, not in a token.
    const bool site = site_session::game_request(request, secure_) && !request.value("Origin").isEmpty();
    if (action == QLatin1String("logout")) {
        // Taken out now, because the request is no longer valid when the storage work runs.
        const QString token = token_of(request);
        // Ended for the browser in any case, even when the session had ended already.
        const QByteArray cookie = site ? site_session::set_cookie({}, 0, secure_) : QByteArray();
        auto r = std::make_shared<held_reply>(std::move(responder));
        pool_.post([token](handlers &h) { return h.logout(token); }, this,
                   [r, origin, cookie](const QJsonObject &answer, bool committed) {
                       send(*r, committed ? answer : refusal(QStringLiteral("storage")), origin, cookie);
                   });
        return;
    }
    if (action != QLatin1String("login"))
        return send(responder, refusal(QStringLiteral("unknown_action")), origin);
    auto pending = std::make_shared<held_reply>(std::move(responder));
    // The answer comes by value because into_cookie takes the token out of it. A game on the
    // site's own page gets the token as a cookie; any other client finds it in the JSON. secure_
    // is copied so that the callback doesn't need the front.
    sign_in(body, address_of(request), [pending, origin, site, secure = secure_](QJsonObject answer) {
        const QByteArray cookie = site ? into_cookie(answer, secure) : QByteArray();
        send(*pending, answer, origin, cookie);
    });
}

// Checks the request, then picks one of three ways: presence polls to presence, voice frames to
// post_voice, and everything else to handle.
void http_front::course_request(const QHttpServerRequest &request, QHttpServerResponder &&responder) {
    // 0 when tracing is off, and the same value serves as the flag further down.
    const qint64 entered = voice_trace::on() ? voice_trace::now_ns() : 0;
    if (answered_preflight(request, responder)) return;
    const QByteArray origin = allowed_origin(request);
    QJsonObject body;
    if (auto bad = parse_body(request, &body)) return send(responder, *bad, origin);
    const QUrlQuery query = request.query();
    const QString action = query.queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded);
    const QString pair = query.queryItemValue(QStringLiteral("pair"), QUrl::FullyDecoded);
    // Each front serves one course pair; a request for another is refused before any storage work
    // is queued.
    if (pair != pair_) return send(responder, refusal(QStringLiteral("unknown_pair")), origin);
    if (action == QLatin1String("presence")) return presence(token_of(request), body, std::move(responder), origin);
    // The token is looked up in the same piece of work as the action. Without a token the lookup
    // is skipped and the account is 0, which the course takes as nobody.
    storage_pool::work work = [action, body, token = token_of(request)](handlers &h) {
        return h.course(action, token.isEmpty() ? 0 : h.account_for_token(token), body);
    };
    if (action != QLatin1String("voice_exchange")) return handle(std::move(responder), std::move(work), origin);
    auto r = std::make_shared<held_reply>(std::move(responder));
    std::shared_ptr<voice_trace::record> trace;
    if (entered) {
        trace = std::make_shared<voice_trace::record>();
        trace->at[voice_trace::routed] = entered;
        // Wraps the work to stamp the moment a storage thread picks it up. The current record is
        // set only while the work runs and cleared right after, so that the next job on the thread
        // doesn't write into this one's times.
        work = [work = std::move(work), trace](handlers &h) {
            trace->at[voice_trace::picked] = voice_trace::now_ns();
            voice_trace::current() = trace.get();
            QJsonObject answer = work(h);
            voice_trace::current() = nullptr;
            return answer;
        };
    }
    // Unlike handle, this sends the handler's answer whether or not the work was committed.
    pool_.post_voice(std::move(work), this, [r, origin, trace](const QJsonObject &answer, bool) {
        send(*r, answer, origin);
        if (!trace) return;
        trace->at[voice_trace::sent] = voice_trace::now_ns();
        voice_trace::finish(*trace);
    });
}

// Tells whether a configured origin can ever equal what a browser sends. A trailing slash counts
// as a path and is refused, as are user info, a query and a fragment. Capitals in the host fail
// the last comparison, because QUrl writes the host in lower case.
bool http_front::valid_web_origin(const QString &origin) {
    const QUrl url(origin, QUrl::StrictMode);
    if (!url.isValid() || !url.userInfo().isEmpty() || !url.path().isEmpty() || url.hasQuery() ||
        url.hasFragment() || url.host().isEmpty())
        return false;
    const bool secure = url.scheme() == QLatin1String("https");
    if (!secure && url.scheme() != QLatin1String("http")) return false;
    // Plain HTTP only for a page on this machine, as --plain-http.
    if (!secure && !QHostAddress(url.host()).isLoopback() && url.host() != QLatin1String("localhost"))
        return false;
    // Browsers send the origin in this one form; anything else would never match.
    return url.toString(QUrl::FullyEncoded) == origin;
}

// Replaces the whole list for all fronts. The entries aren't checked here; valid_web_origin is
// there for that, and an entry it would refuse may simply never match.
void http_front::set_web_origins(const QStringList &origins) {
    web_origins() = origins;
}

void http_front::set_web_root(const QString &dir) {
    web_root_dir() = dir;
}

// Answers a poll from two pieces of work that run at the same time, each looking up the token for
// itself. The client gets one answer: the view when the place was accepted, else the reason the
// place was refused.
void http_front::presence(const QString &token, const QJsonObject &body, QHttpServerResponder &&responder,
                          QByteArray origin) {
    // The place goes to the writer and the answer is read beside it, so a poll waits for the slower of
    // the two, not for both in a row. Whichever half ends last hands the poll back to this thread: one
    // wake-up of it per poll. The responder stays here, so only this thread ever touches its socket.
    struct halves {
        quint64 poll = 0;
        std::optional<QJsonObject> place, view;
        // The halves may end on different threads. Each stores its own result before counting
        // down, so the one that brings the count from 2 to 0 finds both results filled.
        std::atomic<int> left{2};
        // Slot 0 is the start, 1 and 2 enclose the work of the place, 3 is its end, 4 and 5
        // enclose the view, and 6 is the end of that. Each slot has a single writer, so the halves
        // don't disturb each other.
        std::array<qint64, 7> at{}; // stage times, when asked for
    };
    // A fresh number per poll, used as its key in waiting_. The counter and the map are touched on
    // the front's thread alone and need no lock; the work on other threads carries just the
    // number.
    const quint64 poll = ++polls_;
    waiting_.emplace(poll, std::move(responder));
    auto both = std::make_shared<halves>();
    both->poll = poll;
    const bool timed = stages_wanted();
    if (timed) both->at[0] = monotonic_us();
    QPointer<http_front> self(this);
    auto arrived = [both, self, origin, timed] {
        // The first half to end leaves here; the second goes on and queues the answer.
        if (--both->left != 0 || !self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [both, self, origin, timed] {
                if (!self) return;
                auto waiting = self->waiting_.find(both->poll);
                if (waiting == self->waiting_.end()) return;
                // Nobody signed in is told so first, as for any other action; then a refused place.
                const bool anonymous =
                    both->view->value(QStringLiteral("error")).toString() == QLatin1String("login_required");
                // With the place refused as "not_in_room" and a good view, the refusal is sent.
                // With "login_required" from the view, the view is sent, whatever became of the
                // place.
                const QJsonObject &answer = anonymous || both->place->value(QStringLiteral("ok")).toBool()
                                                ? *both->view
                                                : *both->place;
                // Eight numbers separated by commas: the seven slots, then the time just before
                // sending. The gap between the last one and the later of slots 3 and 6 is the wait
                // for this thread.
                QByteArray stamps;
                if (timed) {
                    for (const qint64 t : both->at)
                        stamps += QByteArray::number(t) + ',';
                    stamps += QByteArray::number(monotonic_us());
                }
                // Sent before the entry is erased, because the entry owns the responder.
                send(waiting->second, answer, origin, {}, stamps);
                self->waiting_.erase(waiting);
            },
            Qt::QueuedConnection);
    };
    pool_.post_direct(
        [token, body, both, timed](handlers &h) {
            if (timed) both->at[1] = monotonic_us();
            QJsonObject answer = h.presence_place_for(token, body);
            if (timed) both->at[2] = monotonic_us();
            return answer;
        },
        [both, arrived, timed](const QJsonObject &answer, bool committed) {
            if (timed) both->at[3] = monotonic_us();
            both->place = committed ? answer : refusal(QStringLiteral("storage"));
            arrived();
        },
        storage_pool::mode::own_commits);
    // The view writes nothing, so its callback has no use for the committed flag, while the place
    // above turns a failed commit into "storage".
    pool_.post_direct(
        [token, both, timed](handlers &h) {
            if (timed) both->at[4] = monotonic_us();
            QJsonObject answer = h.presence_view_for(token);
            if (timed) both->at[5] = monotonic_us();
            return answer;
        },
        [both, arrived, timed](const QJsonObject &answer, bool) {
            if (timed) both->at[6] = monotonic_us();
            both->view = answer;
            arrived();
        },
        storage_pool::mode::reads);
}

// Builds the whole page from its arguments and touches no storage. User names, the message and the
// typed name pass through toHtmlEscaped before they enter the markup; a new field with text from a
// user has to do the same.
QByteArray http_front::page_html(const QJsonArray &ranking, const visitor &who, const QString &message,
                                 bool good, const QString &typed_name) {
    QString rows;
    for (const auto &v : ranking) {
        const QJsonObject r = v.toObject();
        rows += QStringLiteral("<tr><td class=\"n\">%1</td><td>%2</td><td class=\"n\">%3</td><td class=\"n\">%4</td></tr>\n")
                    .arg(r.value(QStringLiteral("rank")).toInt())
                    .arg(r.value(QStringLiteral("username")).toString().toHtmlEscaped())
                    .arg(r.value(QStringLiteral("score")).toInteger())
                    .arg(r.value(QStringLiteral("neighbourhoods_visited")).toInt());
    }
    if (rows.isEmpty()) rows = QStringLiteral("<tr><td colspan=\"4\">Henüz kimse yok · Nobody yet</td></tr>\n");
    // The three values go in with one arg call, which fills all places at once, so a "%1" inside
    // the message isn't taken for a placeholder. The role makes a screen reader interrupt for an
    // error and wait its turn for good news.
    const QString note = message.isEmpty() ? QString()
                                           : QStringLiteral("<p class=\"message %1\" role=\"%2\">%3</p>\n")
                                                 .arg(good ? QStringLiteral("good") : QStringLiteral("bad"),
                                                      good ? QStringLiteral("status") : QStringLiteral("alert"),
                                                      message.toHtmlEscaped());
    const QString play = web_root_dir().isEmpty()
                             ? QString()
                             : QStringLiteral("<p><a href=\"%1kelvano.html\">Tarayıcıda oyna · Play in the browser</a></p>\n")
                                   .arg(QLatin1String(web_root::PREFIX));
    // A visitor with a session sees their name and the sign-out button; anybody else gets the
    // sign-in and registration forms, both filled with the name typed before. The escaping covers
    // double quotes too, which the value attributes need. The length limits in the markup help the
    // browser's user; the server checks for itself.
    const QString forms = !who.username.isEmpty() ? QStringLiteral(R"html(<section aria-labelledby="session">
<h2 id="session">Sitedeki oturumun · Your site session</h2>
<p>Sitede <strong>%1</strong> olarak oturum açtın · Signed in on the site as <strong>%1</strong>.</p>
%2<form method="post" action="/signout">
<button type="submit">Oturumu kapat · Sign out</button>
</form>
</section>
)html").arg(who.username.toHtmlEscaped(), play)
                                                  : QStringLiteral(R"html(<section aria-labelledby="signin">
<h2 id="signin">Giriş yap · Sign in</h2>
%1<form method="post" action="/signin">
<label>Kullanıcı adı · User name
<input name="username" value="%2" autocomplete="username" required maxlength="32"></label>
<label>Şifre · Password
<input name="password" type="password" autocomplete="current-password" required maxlength="1024"></label>
<button type="submit">Giriş yap · Sign in</button>
</form>
</section>
<section aria-labelledby="create">
<h2 id="create">Hesap aç · Create an account</h2>
<form method="post" action="/register">
<label>Kullanıcı adı · User name
<span class="hint" id="name-hint">3–32 harf, rakam, “_”, “-” veya “.” · 3–32 letters, digits, “_”, “-” or “.”</span>
<input name="username" value="%2" autocomplete="username" required minlength="3" maxlength="32" aria-describedby="name-hint"></label>
<label>Şifre · Password
<span class="hint" id="password-hint">en az 8 karakter · at least 8 characters</span>
<input name="password" type="password" autocomplete="new-password" required minlength="8" maxlength="1024" aria-describedby="password-hint"></label>
<label>Şifre (tekrar) · Password again
<input name="password_again" type="password" autocomplete="new-password" required minlength="8" maxlength="1024"></label>
<button type="submit">Hesap aç · Create account</button>
</form>
</section>
)html").arg(play, typed_name.toHtmlEscaped());
    // The numbers aren't in page order: %1 is the note, %3 the forms and %2 the ranking rows at
    // the bottom.
    const QString html = QStringLiteral(R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Kelvano · Dorvik account</title>
<link rel="stylesheet" href="/style.css">
</head>
<body>
<main>
<h1>Kelvano</h1>
<p class="lead">Türkçe öğren, mahallede konuş · Learn Turkish by talking in town</p>
%1%3<section aria-labelledby="ranking">
<h2 id="ranking">İngilizce → Türkçe sıralaması · English → Turkish ranking</h2>
<table>
<thead><tr><th scope="col" class="n">#</th><th scope="col">Kullanıcı · User</th><th scope="col" class="n">Puan · Score</th><th scope="col" class="n">Mahalle · Neighbourhoods</th></tr></thead>
<tbody>
%2</tbody>
</table>
</section>
</main>
</body>
</html>
)html")
                             .arg(note, rows, forms);
    return html.toUtf8();
}

void http_front::answer_page(std::shared_ptr<held_reply> r, QString token, QString message,
                             bool good, QString typed_name, QByteArray cookie, status code) {
    // Drawn with the ranking and the visitor as stored after this request's work.
    pool_.post(
        [token](handlers &h) {
            // Reads the top 50 and the visitor's name in one piece of work. If it yields neither,
            // the page still goes out with the given status, showing an empty ranking and the
            // signed-out forms.
            return QJsonObject{{QStringLiteral("rows"), h.ranking(50)},
                               {QStringLiteral("username"), token.isEmpty() ? QString() : h.username_for_token(token)}};
        },
        this,
        [r, message, good, typed_name, cookie, code](const QJsonObject &answer, bool) {
            const visitor who{answer.value(QStringLiteral("username")).toString()};
            header_list headers{{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}};
            if (!cookie.isEmpty()) headers.append({"Set-Cookie", cookie});
            reply(*r, code, headers,
                  page_html(answer.value(QStringLiteral("rows")).toArray(), who, message, good, typed_name));
        });
}

void http_front::page(const QHttpServerRequest &request, QHttpServerResponder &&responder) {
    const QString path = request.url().path();
    if (path != QLatin1String("/") && path != QLatin1String("/kelvano/")) {
        responder.write(QByteArray("Not found\n"), {{"Content-Type", "text/plain; charset=utf-8"}}, status::NotFound);
        return;
    }
    // Only shown, never acted on: the page names whom the site's cookie signs in.
    answer_page(std::make_shared<held_reply>(std::move(responder)), site_session::cookie_token(request),
                {}, true);
}

namespace {
// A form of the site's page, sent from that page: another site's form, even with the visitor's
// cookie (which SameSite keeps away anyway), gets nothing.
bool own_form(const QHttpServerRequest &request, bool secure) {
    // A form reached by GET, as when its address is typed into the browser, fails here too and
    // gets the page back with a refusal.
    return request.method() == QHttpServerRequest::Method::Post && request.body().size() <= http_front::MAX_BODY &&
           site_session::same_origin(request, secure);
}

// In a form body a space is sent as "+", and a real plus as "%2B". The replacement has to come
// before the percent decoding, which the callers ask for with FullyDecoded: "a+b%2Bc" becomes "a
// b+c". The other way round, the real plus would turn into a space.
QUrlQuery form_of(const QHttpServerRequest &request) {
    return QUrlQuery(QString::fromUtf8(request.body()).replace(QLatin1Char('+'), QLatin1Char(' ')));
}

// 303 makes the browser fetch "/" with GET, so that reloading the page doesn't send the form
// again. A cookie set here already goes along with that fetch, and the page shows the new state.
void see_page(held_reply &responder, const QByteArray &cookie) {
    header_list headers{{"Location", "/"}, {"Cache-Control", "no-store"}};
    if (!cookie.isEmpty()) headers.append({"Set-Cookie", cookie});
    reply(responder, status::SeeOther, headers, {});
}
} // namespace

void http_front::site_sign_in(const QHttpServerRequest &request, QHttpServerResponder &&responder) {
    auto r = std::make_shared<held_reply>(std::move(responder));
    if (!own_form(request, secure_))
        return answer_page(r, {}, QStringLiteral("Formu bu sayfadan yeniden gönder · Please send the form from this page again."),
                           false, {}, {}, status::Forbidden);
    const QUrlQuery form = form_of(request);
    // The name is trimmed and cut to 32 characters, the limit of the form's own field. The
    // password is passed on exactly as typed, since spaces may belong to it.
    const QString name = form.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded).trimmed().left(32);
    const QJsonObject body{{QStringLiteral("username"), name},
                           {QStringLiteral("password"), form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded)}};
    QPointer<http_front> self(this);
    sign_in(body, address_of(request), [self, r, name, secure = secure_](QJsonObject answer) {
        if (!self) return;
        const QByteArray cookie = into_cookie(answer, secure);
        // A cookie means success. On failure the form is drawn again with the typed name, and
        // apart from "rate_limited" all refusals share one message, so the page doesn't tell
        // whether the name or the password was wrong.
        if (!cookie.isEmpty()) return see_page(*r, cookie);
        const QString error = answer.value(QStringLiteral("error")).toString();
        const QString message =
            error == QLatin1String("rate_limited")
                ? QStringLiteral("Çok fazla deneme; biraz sonra dene · Too many tries; try again later.")
                : QStringLiteral("Giriş yapılamadı; bilgilerini kontrol et · Could not sign in; check your details.");
        // The page carries the status of the refusal: 401 for wrong details, 429 for too many
        // tries.
        self->answer_page(r, {}, message, false, name, {}, status_for(answer));
    });
}

void http_front::site_sign_out(const QHttpServerRequest &request, QHttpServerResponder &&responder) {
    auto r = std::make_shared<held_reply>(std::move(responder));
    if (!own_form(request, secure_))
        return answer_page(r, site_session::cookie_token(request),
                           QStringLiteral("Formu bu sayfadan yeniden gönder · Please send the form from this page again."),
                           false, {}, {}, status::Forbidden);
    const QString token = site_session::cookie_token(request);
    // The result of the logout is ignored: the browser's cookie is emptied and expired in any
    // case, so that a session already ended leaves no stale cookie behind.
    pool_.post([token](handlers &h) { return h.logout(token); }, this,
               [r, secure = secure_](const QJsonObject &, bool) {
                   see_page(*r, site_session::set_cookie({}, 0, secure));
               });
}

void http_front::web_file(const QHttpServerRequest &request, QHttpServerResponder &&responder) {
    const QString path = request.url().path(QUrl::FullyDecoded);
    // Anything but GET, and any request while no web root is set, takes the same way as a missing
    // file and gets 404. find gets the Accept-Encoding header and may choose a compressed variant,
    // which is why the answers below send Vary.
    const auto found =
        web_root_dir().isEmpty() || request.method() != QHttpServerRequest::Method::Get
            ? std::nullopt
            : web_root::find(web_root_dir(), path.mid(qsizetype(qstrlen(web_root::PREFIX))),
                             request.value("Accept-Encoding"));
    auto *file = found ? new QFile(found->path) : nullptr;
    // Also covers a file that was found but can't be opened. Deleting a null pointer does nothing,
    // so both cases share this branch.
    if (!file || !file->open(QIODevice::ReadOnly)) {
        delete file;
        responder.write(QByteArray("Not found\n"), {{"Content-Type", "text/plain; charset=utf-8"}}, status::NotFound);
        return;
    }
    // Streamed from the file; the responder owns and closes it. A page may change with every build.
    if (found->encoding.isEmpty())
        responder.write(file, {{"Content-Type", found->type}, {"Cache-Control", "no-cache"}, {"Vary", "Accept-Encoding"}});
    else
        responder.write(file, {{"Content-Type", found->type},
                               {"Content-Encoding", found->encoding},
                               {"Cache-Control", "no-cache"},
                               {"Vary", "Accept-Encoding"}});
}

void http_front::register_form(const QHttpServerRequest &request, QHttpServerResponder &&responder) {
    auto r = std::make_shared<held_reply>(std::move(responder));
    // Read while the request is still valid. The page drawn afterwards goes on showing a visitor
    // who is already signed in; registering doesn't sign anybody in.
    const QString visitor_token = site_session::cookie_token(request);
    // A refused form keeps the name typed, never the passwords.
    auto answer = [this, r, visitor_token](const QString &message, bool good, const QString &name) {
        answer_page(r, visitor_token, message, good, good ? QString() : name, {},
                    good ? status::Ok : status::BadRequest);
    };
    if (!own_form(request, secure_))
        return answer(QStringLiteral("Formu yeniden gönder · Please send the form again."), false, {});
    const QUrlQuery form(QString::fromUtf8(request.body()).replace(QLatin1Char('+'), QLatin1Char(' ')));
    const QString name =
        form.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded).trimmed().left(32);
    QString password = form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    const QString again = form.queryItemValue(QStringLiteral("password_again"), QUrl::FullyDecoded);
    // Compared before the rules for names and passwords, and before the costly hash, so a typing
    // slip is answered at once.
    if (password != again)
        return answer(QStringLiteral("Şifreler aynı değil · The two passwords differ."), false, name);
    // Turns the outcome into the page's message, from a refusal before hashing as well as from
    // storage. It draws through this front, so the queued calls below check that the front still
    // exists before they use it.
    auto told = [answer, name](const QJsonObject &made, bool committed) {
        const QString error = made.value(QStringLiteral("error")).toString();
        QString message;
        if (made.value(QStringLiteral("ok")).toBool())
            message = QStringLiteral("Hesabın hazır, giriş yapabilirsin · Your account is ready: sign "
                                     "in as %1.")
                          .arg(name);
        else if (error == QLatin1String("username_taken"))
            message = QStringLiteral("Bu kullanıcı adı alınmış · That user name is taken.");
        else if (error == QLatin1String("invalid_username"))
            message = QStringLiteral("Kullanıcı adı 3–32 harf, rakam, “_”, “-” veya “.” olmalı · A user name "
                                     "has 3–32 letters, digits, “_”, “-” or “.”.");
        else if (error == QLatin1String("weak_password"))
            message = QStringLiteral("Şifre en az 8 karakter olmalı · A password has at least 8 characters.");
        else if (error == QLatin1String("rate_limited"))
            message = QStringLiteral(
                "Çok fazla yeni hesap; biraz sonra dene · Too many new accounts from here; try again later.");
        const bool good = made.value(QStringLiteral("ok")).toBool();
        // Both are needed: an account reported as made but not committed doesn't exist, and the
        // visitor reads the general failure message instead of "ready". The same message stands in
        // for codes without a text of their own, such as "storage".
        if (good && committed) return answer(message, true, name);
        answer(committed && !message.isEmpty()
                   ? message
                   : QStringLiteral(
                         "Hesap açılamadı; yeniden dene · The account could not be created; try again."),
               false, name);
    };
    // Passed as committed although nothing was stored: with false, the visitor would get the
    // general message instead of the actual reason.
    if (auto problem = handlers::account_problem(name, password)) return told(*problem, true);
    // Argon2id on a worker; only the finished hash goes to storage.
    QPointer<http_front> self(this);
    hash_off_thread([self, told, name, password, address = address_of(request)]() mutable {
        const QString hash = secrets::hash_password(password);
        password.fill(QLatin1Char('\0'));
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, told, name, hash, address] {
                if (!self) return;
                // An empty hash means that hashing failed. It must not reach storage as an
                // account's password hash, so the visitor gets the general failure message.
                if (hash.isEmpty()) return told(refusal(QStringLiteral("storage")), false);
                // Whether the name is taken, and whether this address has made too many accounts
                // in the hour, is decided here in storage; told receives the result with the
                // commit flag.
                self->pool_.post([name, hash, address](
                                     handlers &h) { return h.create_hashed_account(name, hash, address); },
                                 self, told);
            },
            Qt::QueuedConnection);
    });
}

} // namespace service
