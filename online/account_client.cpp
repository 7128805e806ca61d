// The request layer, the account session and the progress event queue of the account client.
#include "online/account_client.h"

#include "content/chapter_content.h"
#include "online/reply_wait.h"
#include "platform/durable_file.h"
#include "platform/platform.h"
#include "platform/service_trust.h"
#include "town/avatar_catalog.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Sent to the service as the chapter count, and also the chapter at which required_revision starts
// its search, so raising it makes that search ask chapter_content for the new chapter as well.
constexpr int CHAPTERS = 8;

// Actions that request() may send a second time after a connection failure although they carry no
// event_id. The first attempt may have been carried out with only its answer lost, so add an
// action here only if doing it twice does no harm.
const QSet<QString> &retried_actions() {
    static const QSet<QString> list{
        QStringLiteral("me"),
        QStringLiteral("login"),
        QStringLiteral("leaderboard"),
        QStringLiteral("global_leaderboard"),
        QStringLiteral("presence"),
        QStringLiteral("voice_exchange"),
        QStringLiteral("social_request"),
        QStringLiteral("social_reply"),
        QStringLiteral("notices_ack"),
        QStringLiteral("text_exchange"),
        QStringLiteral("profile_save"),
        QStringLiteral("room_join"),
        QStringLiteral("room_leave"),
        QStringLiteral("channel_end"),
        QStringLiteral("block"),
        QStringLiteral("friend_remove"),
        QStringLiteral("social_profile"),
    };
    return list;
}

// The actions a queue entry may carry; anything else in a pending file is not ours to send.
const QSet<QString> &event_actions() {
    static const QSet<QString> list{QStringLiteral("answer"), QStringLiteral("word_answer"),
                                    QStringLiteral("word_reset"), QStringLiteral("quest_event"),
                                    QStringLiteral("begin_round")};
    return list;
}

// Has the same shape as a refusal from the service, so callers test local and remote failures
// alike through "ok" and "error".
QJsonObject failure(const QString &code) {
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), code}};
}

// A missing "ok", or one that is not a JSON boolean, counts as failure: a numeric 1 does not pass.
bool is_ok(const QJsonObject &result) {
    return result.value(QStringLiteral("ok")).toBool(false);
}

// A refusal that names no error, or names it as something other than a string, is reported as
// "connection".
QString error_of(const QJsonObject &result) {
    const QString code = result.value(QStringLiteral("error")).toString();
    return code.isEmpty() ? QStringLiteral("connection") : code;
}

// Numbers may come back from a file as floating point; they are compared as integers.
qint64 as_integer(const QJsonValue &v, qint64 fallback = 0) {
    // A number sent as a string gives the fallback, since only JSON numbers are converted. Halves
    // round away from zero, so 2.5 becomes 3.
    if (!v.isDouble()) return fallback;
    const double d = v.toDouble();
    if (!std::isfinite(d)) return fallback;
    return qint64(std::llround(d));
}

// Lets an id arrive as a number or a string and still compare as the same text: 42.0 and "42" both
// give "42". Null, arrays and objects give an empty string.
QString as_text(const QJsonValue &v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The bound lies just under 2^53, below which a double holds each whole number exactly.
        // Larger values and fractions fall through to the general format with six significant
        // digits.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d);
    }
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// An entry without a revision counts as 1, the lowest value content_revision() returns, so it can
// be sent to any account.
int entry_revision(const QJsonObject &entry) {
    return int(as_integer(entry.value(QStringLiteral("revision")), 1));
}

// Chapter data may hold its entries as an object keyed by id or as a plain array of ids; a missing
// value, or one of another type, lists nothing.
bool listed(const QJsonValue &list, const QString &key) {
    if (list.isObject()) return list.toObject().contains(key);
    if (list.isArray()) return list.toArray().contains(QJsonValue(key));
    return false;
}

// An entry that this client could have made; others are dropped from the queue unsent.
bool well_formed(const QJsonObject &entry) {
    if (!event_actions().contains(entry.value(QStringLiteral("action")).toString())) return false;
    const QJsonValue body = entry.value(QStringLiteral("body"));
    // The event_id is required because drain() uses it to find the entry again after each wait.
    return body.isObject() && !body.toObject().value(QStringLiteral("event_id")).toString().isEmpty();
}

// A request body that can be read once and never rewound.
class one_shot_body : public QIODevice {
  public:
    explicit one_shot_body(QByteArray data) : data_(std::move(data)) {
        // Unbuffered keeps QIODevice from reading ahead into a buffer of its own, which
        // bytesAvailable() below would not count.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    // With the rewind refused, the HTTP client cannot start the body over on a new connection and
    // has to report an error instead.
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return data_.size() - pos_; }

  protected:
    qint64 readData(char *out, qint64 max) override {
        // Clamped to what is left: with 10 bytes of data, 8 of them read and room for 16, it
        // copies 2 and moves the position to 10.
        const qint64 n = std::min<qint64>(max, data_.size() - pos_);
        std::memcpy(out, data_.constData() + pos_, size_t(n));
        pos_ += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

  private:
    QByteArray data_;
    qint64 pos_ = 0;
};

// Entries are looked up by id because positions shift while a request is awaited. Returns -1 once
// the entry has left the queue.
qsizetype index_of(const QJsonArray &queue, const QString &event_id) {
    for (qsizetype i = 0; i < queue.size(); ++i)
        if (queue.at(i)
                .toObject()
                .value(QStringLiteral("body"))
                .toObject()
                .value(QStringLiteral("event_id"))
                .toString() == event_id)
            return i;
    return -1;
}

void qa_print(const QString &line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed line by line, so that a process reading the output through a pipe sees each line at
    // once.
    std::fflush(stdout);
}

} // namespace

// The network manager is a child of the client, and its replies go with it. A request still
// waiting when the client is destroyed therefore loses its reply too, which is why the coroutines
// below guard both with QPointer.
account_client::account_client(QObject *parent) : QObject(parent), network_(new QNetworkAccessManager(this)) {
    const QString host = service_host;
    account_url = QStringLiteral("https://") + host + QStringLiteral("/api/index.php");
    service_url = QStringLiteral("https://") + host + QStringLiteral("/kelvano/api/index.php");
    web = ::platform::current().kind == ::platform::kind::web;
    service_ca_ = service_trust::build_certificates();
}

account_client::~account_client() = default;

void account_client::set_service_ca(const QString &pem_path) {
    // Connections made under the old trust must not be reused.
    network_->clearConnectionCache();
    service_ca_ = service_trust::read(pem_path);
}

// ---------------------------------------------------------------- request layer

QString account_client::platform() {
    // Anything that is neither web nor Android is reported as "windows", desktop systems of other
    // kinds included.
    switch (::platform::current().kind) {
    case ::platform::kind::web:
        return QStringLiteral("web");
    case ::platform::kind::android:
        return QStringLiteral("android");
    default:
        return QStringLiteral("windows");
    }
}

bool account_client::retried(const QString &action) {
    return retried_actions().contains(action);
}

// Decides whether a base address may be used at all, and runs before the session token is attached
// to a request. The slash must follow the host directly: for host "abc", a base naming "abcd" or
// "abc:81" is refused.
bool account_client::address_valid(const QString &base, bool qa_mode, bool qa_build, const QString &host) {
    if (!host.isEmpty()) {
        if (base.startsWith(QStringLiteral("https://") + host + QLatin1Char('/'))) return true;
        if (base.startsWith(QStringLiteral("https://www.") + host + QLatin1Char('/'))) return true;
    }
    // Plain http is for QA mode alone. With an empty host the checks above are skipped, so outside
    // QA mode no address is valid.
    if (!qa_mode) return false;
    // The port must end the authority: "http://127.0.0.1:80@elsewhere/" names another host.
    static const QRegularExpression loopback(QStringLiteral("\\Ahttp://127\\.0\\.0\\.1:[0-9]{1,5}(/|\\z)"));
    // The Android emulator's alias for the machine it runs on; it needs a QA build on top of QA
    // mode, whereas loopback needs the mode only.
    static const QRegularExpression emulator(QStringLiteral("\\Ahttp://10\\.0\\.2\\.2:[0-9]{1,5}(/|\\z)"));
    if (loopback.match(base).hasMatch()) return true;
    return qa_build && emulator.match(base).hasMatch();
}

// Builds "Name: value" lines, which request_once() splits at the first ": ". A new line must keep
// that separator, colon and space, to be split correctly.
QStringList account_client::headers(bool web_build, bool account) const {
    QStringList lines{
        QStringLiteral("Content-Type: application/json"),
        QStringLiteral("X-Kelvano-Avatars: %1").arg(avatar_catalog::COUNT),
        QStringLiteral("X-Kelvano-Chapters: %1").arg(CHAPTERS),
        QStringLiteral("X-DV-Client: ") + (account ? QStringLiteral("mirel") : QStringLiteral("kelvano")),
    };
    // Web builds send no token header; there accept_session() keeps the token empty and
    // request_once() leaves the cookie settings alone, so the browser carries the session.
    if (!token.isEmpty() && !web_build) {
        lines.append(QStringLiteral("Authorization: Bearer ") + token);
        lines.append(QStringLiteral("X-DV-Session: ") + token);
    }
    return lines;
}

// Four 32-bit words from the system generator give 128 bits, written as 32 hex digits. Serves as
// event_id and as nonce, where two equal values would make two events look like one.
QString account_client::random_id() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

QList<QSslCertificate> account_client::trusted_for(const QString &url_host) const {
    // Our own certificates vouch for the service host alone, never for anything else.
    const QString host = QUrl(QStringLiteral("https://") + service_host).host();
    // An empty list means no extra certificates: request_once() then leaves the request's TLS
    // settings as they are.
    if (service_ca_.isEmpty() || host.isEmpty()) return {};
    if (url_host != host && url_host != QStringLiteral("www.") + host) return {};
    return service_ca_;
}

// Makes a single attempt and gives back either the service's JSON object or a failure() object.
// The error code matters to request(), which considers a second attempt for "connection" alone.
// The arguments are taken by value because the coroutine can outlive the caller's own.
QCoro::Task<QJsonObject> account_client::request_once(QString action, QJsonObject body, bool account) {
    if (!enabled) co_return failure(QString::fromLatin1("service_not_enabled"));
    const QString base = account ? account_url : service_url;
    if (!address_valid(base, qa_mode, qa_build, service_host))
        co_return failure(QString::fromLatin1("invalid_service"));

    // The body picks the method: an empty one means GET. Logout is the exception, posted with "{}"
    // because it changes state.
    const bool post = !body.isEmpty() || action == QLatin1String("logout");
    QString address =
        base + QString::fromLatin1("?action=") + QString::fromLatin1(QUrl::toPercentEncoding(action));
    // Only the course service is told the language pair; account calls concern no particular
    // course.
    if (!account)
        address += QString::fromLatin1("&pair=") + QString::fromLatin1(QUrl::toPercentEncoding(pair));
    // Strict parsing turns a malformed address into an invalid URL instead of quietly repairing it
    // into a different one.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) co_return failure(QString::fromLatin1("connection"));

    QNetworkRequest request(url);
    request.setTransferTimeout(timeout_ms);
    // A redirect could lead past the address check, so none is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The session is the token alone; cookies would outlive a sign-out.
    if (!web) {
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }
    for (const QString &line : headers(web, account)) {
        // For "X-DV-Client: kelvano" the colon is at 11, so the name is the first 11 characters
        // and the value starts at 13. A later ": " stays part of the value.
        const qsizetype colon = line.indexOf(QString::fromLatin1(": "));
        request.setRawHeader(line.left(colon).toLatin1(), line.mid(colon + 2).toUtf8());
    }
    // The http addresses allowed for QA have no TLS to configure.
    if (url.scheme() == QLatin1String("https")) {
        const QList<QSslCertificate> extra = trusted_for(url.host());
        if (!extra.isEmpty()) service_trust::trust(request, extra);
    }

    // Either object may be destroyed during the wait below. After it, the reply is checked before
    // use, and self before any member is touched.
    QPointer<account_client> self(this);
    QPointer<QNetworkReply> reply;
    if (post) {
        const QByteArray text =
            body.isEmpty() ? QByteArrayLiteral("{}") : QJsonDocument(body).toJson(QJsonDocument::Compact);
        // The HTTP client resends a buffered body by itself when a connection drops; a body that
        // can be read only once leaves every repeat to the retry rule here.
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        // A sequential device cannot tell its size, and Qt needs the length set by hand when such
        // a body is sent unbuffered.
        request.setHeader(QNetworkRequest::ContentLengthHeader, text.size());
        auto *device = new one_shot_body(text);
        reply = network_->post(request, device);
        if (reply)
            device->setParent(reply);
        else
            delete device;
    } else {
        reply = network_->get(request);
    }
    if (!reply) co_return failure(QString::fromLatin1("connection"));

    QByteArray answer;
    bool too_large = false;
    // Collects the answer as it arrives and stops the transfer as soon as the total passes
    // ANSWER_LIMIT. This also covers answers that declare no length or a wrong one.
    auto take = [&] {
        answer += reply->readAll();
        if (answer.size() > ANSWER_LIMIT) {
            too_large = true;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::readyRead, reply, take);
    // A declared length over the limit ends the transfer at the headers, before the body is
    // collected.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > ANSWER_LIMIT) {
            too_large = true;
            reply->abort();
        }
    });

    // The transfer time-out catches a stalled answer; this bounds a trickling one as well.
    bool finished = reply->isFinished();
    if (!finished) finished = co_await reply_wait::finished_within(reply.data(), timeout_ms);
    // The reply is gone, most likely along with the client, so nothing of either may be touched
    // from here on.
    if (!reply) co_return failure(QString::fromLatin1("connection"));
    if (!finished) {
        // Disconnected first, because abort() emits signals of its own that would run the lambdas
        // above again.
        QObject::disconnect(reply, nullptr, reply, nullptr);
        reply->abort();
    } else if (!too_large && reply->bytesAvailable() > 0) {
        // Picks up bytes that were still unread when the reply finished; they count against the
        // limit too.
        take();
    }
    // The lambdas refer to locals of this coroutine, which end with it, while the reply lives on
    // until deleteLater() takes effect.
    QObject::disconnect(reply, nullptr, reply, nullptr);
    // After a time-out the reply reports the cancellation caused by abort(), so the time-out is
    // put in its place. Error and status are read before the reply is released.
    const QNetworkReply::NetworkError code = finished ? reply->error() : QNetworkReply::TimeoutError;
    const QVariant status_attribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    reply->deleteLater();
    if (!self) co_return failure(QString::fromLatin1("connection"));

    // An HTTP error status still carries the service's answer (the HTTP client reports a 400 as a
    // protocol error, a 500 as a server error); only a broken transfer is a failure.
    const bool network_error =
        code != QNetworkReply::NoError &&
        (!status_attribute.isValid() || code < QNetworkReply::ContentAccessDenied ||
         code == QNetworkReply::ProtocolUnknownError || code == QNetworkReply::ProtocolFailure);
    // A 500 with a JSON body gets past this, since Qt's code for it lies above ContentAccessDenied
    // and a status is present. A connection closed halfway through a 200 does not: its code lies
    // below, and the partial body is dropped.
    if (!finished || too_large || network_error) {
        if (qa_mode) {
            // A transfer stopped for its size is logged as cancelled, whatever code the reply
            // itself carries.
            const int result = too_large ? int(QNetworkReply::OperationCanceledError) : int(code);
            qa_print(QString::fromLatin1("QA HTTP transport retry: %1 result=%2").arg(action).arg(result));
        }
        co_return failure(QString::fromLatin1("connection"));
    }

    // Text that is not JSON gives "invalid_response", which request() hands back without a second
    // attempt.
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer, &parse);
    if (parse.error != QJsonParseError::NoError) {
        if (qa_mode) {
            qa_print(QString::fromLatin1("QA HTTP parse failure: status=%1 bytes=%2 prefix=%3")
                         .arg(status_attribute.toInt())
                         .arg(answer.size())
                         .arg(QString::fromLatin1(answer.left(8).toHex())));
        }
        co_return failure(QString::fromLatin1("invalid_response"));
    }
    // Valid JSON that is not an object is treated like a lost connection and so falls under the
    // repeat rule.
    if (!doc.isObject()) co_return failure(QString::fromLatin1("connection"));
    co_return doc.object();
}

// Makes at most two attempts. The second happens only after a "connection" error, and only when
// the payload has an event_id or the action is in the retried list.
QCoro::Task<QJsonObject> account_client::request(QString action, QJsonObject body, bool account) {
    QJsonObject payload = body;
    // The nonce is drawn once, before the first attempt, so a repeat carries the same one and can
    // be recognised as the same message. An exchange without text gets none.
    if (action == QLatin1String("text_exchange") &&
        !payload.value(QString::fromLatin1("text")).toVariant().toString().isEmpty())
        payload.insert(QString::fromLatin1("nonce"), random_id());
    const bool repeat = payload.contains(QString::fromLatin1("event_id")) || retried(action);

    QPointer<account_client> self(this);
    const QJsonObject first = co_await request_once(action, payload, account);
    if (first.value(QString::fromLatin1("error")).toString() != QLatin1String("connection")) co_return first;
    if (!self) co_return first;
    // The pause comes before the repeat check, so a caller whose action is not repeated also gets
    // its failure only after this delay.
    co_await QCoro::sleepFor(std::chrono::milliseconds(RETRY_PAUSE_MS));
    if (!self) co_return failure(QString::fromLatin1("connection"));
    if (!repeat) co_return failure(QString::fromLatin1("connection"));
    co_return co_await request_once(action, payload, account);
}

// ---------------------------------------------------------------- session

int account_client::account_id() const {
    // Gives 0 while no user is held, because the missing id falls back to 0.
    return int(as_integer(user_.value(QStringLiteral("id"))));
}

// Changes the profile inside the last "me" answer and does nothing before one has arrived. The
// next successful refresh() replaces the whole answer, this profile included.
void account_client::set_cloud_profile(const QJsonObject &profile) {
    if (cloud_.isEmpty()) return;
    cloud_.insert(QStringLiteral("profile"), profile);
    emit updated();
}

// Never below 1, even before the first refresh or with a zero from the service, so entries of
// revision 1 can go out at any time.
int account_client::content_revision() const {
    if (cloud_.isEmpty()) return 1;
    return int(std::max<qint64>(1, as_integer(cloud_.value(QStringLiteral("content_revision")), 1)));
}

// One file per account and pair: account 7 with "en-tr" gives accounts/7/pending-en-tr.json.
// Without a storage folder the path is empty, and load_queue() and save_queue() then do nothing.
QString account_client::pending_file(int account) const {
    if (storage.isEmpty()) return {};
    return QDir(storage).filePath(QStringLiteral("accounts/%1/pending-%2.json").arg(account).arg(pair));
}

QCoro::Task<QJsonObject> account_client::login(QString username, QString password) {
    clear_session();
    // Read after clear_session(), which raises the number. If it differs after a wait, the session
    // was ended or replaced meanwhile, and this login must not touch the state.
    const int gen = generation_;
    QPointer<account_client> self(this);
    QJsonObject credentials;
    credentials.insert(QString::fromLatin1("username"), username);
    credentials.insert(QString::fromLatin1("password"), password);
    const QJsonObject answer = co_await request(QString::fromLatin1("login"), credentials, true);
    if (!self) co_return failure(QString::fromLatin1("account_changed"));
    if (generation_ != gen) co_return failure(QString::fromLatin1("account_changed"));
    // A refusal goes back unchanged, so the caller sees the service's own error code.
    if (!is_ok(answer) || !answer.value(QString::fromLatin1("user")).isObject()) co_return answer;
    const QJsonObject result = co_await accept_session(answer);
    if (!self) co_return result;
    // Undoes a session that was adopted but could not load its progress. With another generation
    // the state belongs to someone else and is left alone.
    if (!is_ok(result) && generation_ == gen) clear_session();
    co_return result;
}

// clear_session() has emptied the token, so "me" can succeed only through a session the browser
// itself holds. An ok answer without a user, or with id 0, comes back unchanged; callers must not
// take "ok" alone for being signed in.
QCoro::Task<QJsonObject> account_client::resume_browser_session() {
    clear_session();
    const int gen = generation_;
    QPointer<account_client> self(this);
    const QJsonObject answer = co_await request(QString::fromLatin1("me"));
    if (!self || generation_ != gen) co_return failure(QString::fromLatin1("account_changed"));
    const QJsonValue user = answer.value(QString::fromLatin1("user"));
    if (!is_ok(answer) || !user.isObject() ||
        as_integer(user.toObject().value(QString::fromLatin1("id"))) <= 0)
        co_return answer;
    const QJsonObject result = co_await accept_session(answer);
    if (!self) co_return result;
    if (!is_ok(result) && generation_ == gen) clear_session();
    co_return result;
}

// Adopts the account, reads its pending events, loads its progress and then sends what was
// pending. The account has to be in place before refresh() and drain(), which both check their
// results against it.
QCoro::Task<QJsonObject> account_client::accept_session(QJsonObject answer) {
    const QJsonObject account = answer.value(QString::fromLatin1("user")).toObject();
    const qint64 id = as_integer(account.value(QString::fromLatin1("id")));
    // Without an account id there is no session to hold and no pending file to name.
    if (id <= 0) co_return failure(QString::fromLatin1("progress_unavailable"));
    // Another account's waits must not land in this session.
    if (signed_in() && account_id() != id) clear_session();
    user_ = account;
    token = web ? QString() : answer.value(QString::fromLatin1("token")).toString();
    // Named through account_id(), so user_ must be set before this line, and the path must be set
    // before the queue is loaded.
    pending_path_ = pending_file(account_id());
    load_queue();
    // Taken after the clear_session() above, which would otherwise make the new session look
    // outdated.
    const int gen = generation_;
    QPointer<account_client> self(this);

    // A refresh that ended the session (another account, a sign-out meanwhile) failed as well.
    QJsonObject progress = co_await refresh();
    if (!self || !is_ok(progress) || generation_ != gen)
        co_return failure(QString::fromLatin1("progress_unavailable"));
    // Sending pending events changes score and progress on the service, so they are fetched a
    // second time. A drain that stops at a connection error does not fail the sign-in; its entries
    // stay queued for tick().
    if (!queue_.isEmpty()) {
        co_await drain();
        if (!self || generation_ != gen) co_return failure(QString::fromLatin1("progress_unavailable"));
        progress = co_await refresh();
        if (!self || !is_ok(progress) || generation_ != gen)
            co_return failure(QString::fromLatin1("progress_unavailable"));
    }
    co_return answer;
}

QCoro::Task<QJsonObject> account_client::refresh() {
    // Both are noted before the wait, so an answer meant for an earlier session is discarded and
    // cannot overwrite the present one.
    const int noted = account_id();
    const int gen = generation_;
    QPointer<account_client> self(this);
    const QJsonObject answer = co_await request(QString::fromLatin1("me"));
    if (!self || generation_ != gen || account_id() != noted)
        co_return failure(QString::fromLatin1("account_changed"));
    const QJsonValue user = answer.value(QString::fromLatin1("user"));
    if (is_ok(answer) && user.isObject()) {
        // The service answered for a different account than the one held here. Keeping either half
        // would mix two accounts, so the session ends.
        if (noted > 0 && as_integer(user.toObject().value(QString::fromLatin1("id"))) != noted) {
            clear_session();
            co_return failure(QString::fromLatin1("account_changed"));
        }
        cloud_ = answer;
        user_ = user.toObject();
        // Set outright, so a refresh can lower the score; drain() can only raise it.
        score_ = int(as_integer(answer.value(QString::fromLatin1("score"))));
        const QJsonValue round = answer.value(QString::fromLatin1("round"));
        // An answer without a round keeps the round already known.
        if (round.isObject()) round_id_ = as_text(round.toObject().value(QString::fromLatin1("id")));
        emit updated();
    } else if (answer.value(QString::fromLatin1("error")).toString() == QLatin1String("login_required")) {
        // Only this refusal ends the session. After other errors the last progress stays usable
        // offline.
        clear_session();
    }
    co_return answer;
}

void account_client::clear_session() {
    // This is what waiting coroutines compare to find out that their session is over, so each path
    // that ends a session has to come through here.
    ++generation_;
    token.clear();
    user_ = {};
    round_id_.clear();
    round_start_id_.clear();
    // Emptied in memory only. Without a save_queue() here the file keeps the unsent events for the
    // account's next sign-in.
    queue_ = {};
    cloud_ = {};
    score_ = 0;
    pending_path_.clear();
    // A drain of the old session notices the new generation when it wakes and stops; the new
    // session may start its own at once.
    draining_ = false;
    emit updated();
}

// ---------------------------------------------------------------- event queue

void account_client::load_queue() {
    queue_ = {};
    if (pending_path_.isEmpty()) return;
    if (!QFileInfo::exists(pending_path_)) return;
    // Read without blocking: a FIFO or a folder under the file's name is no queue, never a hang.
    const std::optional<QByteArray> text = durable_file::read(pending_path_);
    // A file that cannot be read gives an empty document, which is no array and is therefore set
    // aside like damaged content.
    const QJsonDocument doc = text ? QJsonDocument::fromJson(*text) : QJsonDocument();
    if (doc.isArray()) {
        queue_ = doc.array();
        return;
    }
    // Not a queue: kept aside under a name that says so, never overwritten by the next save.
    QString aside = pending_path_ + QStringLiteral(".unreadable");
    // Finds the first free name: ".unreadable", then ".unreadable-2", ".unreadable-3" and so on,
    // so earlier files are kept.
    for (int i = 2; QFileInfo::exists(aside); ++i)
        aside = pending_path_ + QStringLiteral(".unreadable-%1").arg(i);
    QFile::rename(pending_path_, aside);
}

// Writes the whole queue each time, so the file matches memory after every change, and an emptied
// queue is stored as an empty array.
void account_client::save_queue() {
    if (pending_path_.isEmpty()) return;
    if (!QDir().mkpath(QFileInfo(pending_path_).absolutePath())) return;
    durable_file::write(pending_path_, QJsonDocument(queue_).toJson(QJsonDocument::Compact));
}

// Finds the content revision an account needs before the service can take this event. The search
// runs from the highest chapter down to 2 and returns the first match; whatever no chapter lists
// belongs to revision 1.
int account_client::required_revision(const QString &action, const QJsonObject &body) {
    for (int n = CHAPTERS; n >= 2; --n) {
        const QJsonObject data = chapter_content::data(n);
        if (action == QLatin1String("answer")) {
            // The lesson is the part before the first colon: "greet:3" looks up "greet", and if
            // chapter 4 lists that lesson the event needs revision 4.
            const QString question = body.value(QStringLiteral("question")).toString();
            if (listed(data.value(QStringLiteral("lessons")), question.section(QLatin1Char(':'), 0, 0)))
                return n;
        } else if (action == QLatin1String("quest_event")) {
            if (listed(data.value(QStringLiteral("quests")), body.value(QStringLiteral("quest")).toString()))
                return n;
        } else if (action == QLatin1String("word_answer")) {
            const QString word = body.value(QStringLiteral("word")).toString();
            // Each word is a row whose first item is the word itself; rows of another type are
            // skipped.
            for (const QJsonValue &entry : data.value(QStringLiteral("words")).toArray())
                if (entry.isArray() && entry.toArray().at(0).toString() == word) return n;
        } else {
            // Actions tied to no chapter content, such as begin_round and word_reset, leave on the
            // first pass.
            return 1;
        }
    }
    return 1;
}

// Preview events are those above the account's revision. drain() holds them back until a refresh
// brings a high enough revision.
bool account_client::has_preview_pending() const {
    const int revision = content_revision();
    return std::any_of(queue_.begin(), queue_.end(),
                       [&](const QJsonValue &e) { return entry_revision(e.toObject()) > revision; });
}

// An entry equal to the account's revision can already be sent; an empty queue gives false here
// and above.
bool account_client::has_sendable_pending() const {
    const int revision = content_revision();
    return std::any_of(queue_.begin(), queue_.end(),
                       [&](const QJsonValue &e) { return entry_revision(e.toObject()) <= revision; });
}

// Stores the event on disk before any attempt to send it, so it survives a lost connection or a
// closed program. The id made here stays with the entry through every repeat. Events raised while
// signed out are dropped.
void account_client::event(const QString &action, const QJsonObject &body) {
    if (!enabled || !signed_in()) return;
    QJsonObject copy = body;
    copy.insert(QStringLiteral("event_id"), random_id());
    queue_.append(QJsonObject{{QStringLiteral("owner"), account_id()},
                              {QStringLiteral("action"), action},
                              {QStringLiteral("body"), copy},
                              {QStringLiteral("revision"), required_revision(action, body)}});
    save_queue();
    schedule_drain();
}

// Goes through the queue like any other event, so it keeps its place among the answers; drain()
// takes over the new round id once the service has replied.
void account_client::begin_round() {
    event(QStringLiteral("begin_round"), QJsonObject{{QStringLiteral("course"), QStringLiteral("tr")},
                                                     {QStringLiteral("platform"), platform()}});
}

void account_client::schedule_drain() {
    // A running drain reads the queue anew on each pass and finds new entries by itself, and one
    // scheduled call is enough for many events.
    if (draining_ || drain_scheduled_) return;
    drain_scheduled_ = true;
    // At the end of the current frame, so that the events of one frame go in one drain.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before draining, so that later events can schedule another call.
            drain_scheduled_ = false;
            drain();
        },
        Qt::QueuedConnection);
}

// Sends entries one at a time, oldest sendable first, and removes each only after the service
// accepted it. An error stops the loop with the entry still queued, and tick() starts it again
// later. The draining_ flag keeps two drains from sending the same entry.
QCoro::Task<> account_client::drain() {
    if (draining_ || !signed_in()) co_return;
    draining_ = true;
    const int gen = generation_;
    QPointer<account_client> self(this);
    // When this is false the client may be gone or the state may belong to a new session. The loop
    // then returns at once instead of breaking, touching no member.
    auto current = [&] { return self && generation_ == gen; };

    while (!queue_.isEmpty() && enabled && signed_in() && generation_ == gen) {
        // Read on every pass, since a refresh during a wait can raise it. With revision 2 and
        // queued revisions 3, 1, 2, the entry at index 1 goes first and the 3 stays where it is.
        const int revision = content_revision();
        qsizetype index = -1;
        for (qsizetype i = 0; i < queue_.size(); ++i) {
            if (entry_revision(queue_.at(i).toObject()) <= revision) {
                index = i;
                break;
            }
        }
        if (index < 0) break; // only preview events are left

        QJsonObject entry = queue_.at(index).toObject();
        const qint64 owner = as_integer(entry.value(QString::fromLatin1("owner")));
        // Entries of another account or of an unknown shape are removed for good; left in place,
        // they would be picked again on every pass.
        if (owner != account_id() || !well_formed(entry)) {
            queue_.removeAt(index);
            save_queue();
            continue;
        }
        const QString action = entry.value(QString::fromLatin1("action")).toString();
        QJsonObject body = entry.value(QString::fromLatin1("body")).toObject();
        const QString event_id = body.value(QString::fromLatin1("event_id")).toString();

        // An answer is tied to a round at its first sending. The round id is saved into the queue
        // before the answer goes out, so a repeat after a restart names the same round.
        if (action == QLatin1String("answer") && !body.contains(QString::fromLatin1("round_id"))) {
            if (round_id_.isEmpty()) {
                QJsonObject start;
                start.insert(QString::fromLatin1("course"), QString::fromLatin1("tr"));
                start.insert(QString::fromLatin1("platform"), platform());
                // One id until the service has answered, so that a start lost on the way is not made twice.
                if (round_start_id_.isEmpty()) round_start_id_ = random_id();
                start.insert(QString::fromLatin1("event_id"), round_start_id_);
                const QJsonObject round = co_await request(QString::fromLatin1("begin_round"), start);
                if (!current()) co_return;
                if (!is_ok(round)) {
                    emit connection_error(error_of(round));
                    break;
                }
                round_id_ = as_text(round.value(QString::fromLatin1("round_id")));
                round_start_id_.clear();
            }
            body.insert(QString::fromLatin1("round_id"), round_id_);
            entry.insert(QString::fromLatin1("body"), body);
            // The queue may have been read again from the file meanwhile; the entry is found by its id.
            const qsizetype at = index_of(queue_, event_id);
            // The entry left the queue during the wait, so the loop goes back to choose another.
            if (at < 0) continue;
            queue_[at] = entry;
            save_queue();
        }

        const QJsonObject answer = co_await request(action, body);
        if (!current()) co_return;
        if (!signed_in() || account_id() != owner) break;
        if (!is_ok(answer)) {
            emit connection_error(error_of(answer));
            break;
        }
        if (action == QLatin1String("begin_round"))
            round_id_ = as_text(answer.value(QString::fromLatin1("round_id")));
        const QJsonValue new_score = answer.value(QString::fromLatin1("score"));
        // Keeps the higher value, so an answer with an older score does not pull the display back.
        if (new_score.isDouble()) score_ = std::max(score_, int(as_integer(new_score)));
        // Looked up again, because the index found before the wait may now point at another entry.
        const qsizetype at = index_of(queue_, event_id);
        if (at >= 0) queue_.removeAt(at);
        save_queue();
        emit updated();
    }
    // After a session change the flag may already belong to the new session's drain, so an old one
    // leaves it alone.
    if (current()) draining_ = false;
}

QCoro::Task<QJsonObject> account_client::leaderboard(bool all_pairs) {
    // Kept out of the awaited call: GCC 12 destroys a conditional's temporary there twice.
    const QString action =
        all_pairs ? QString::fromLatin1("global_leaderboard") : QString::fromLatin1("leaderboard");
    co_return co_await request(action);
}

// Called with the elapsed seconds. Once more than RETRY_SECONDS have gathered, it restarts a drain
// that stopped at an error, and the count begins again at zero.
void account_client::tick(double dt) {
    retry_time_ += dt;
    if (retry_time_ <= RETRY_SECONDS) return;
    retry_time_ = 0.0;
    if (!queue_.isEmpty() && !draining_ && signed_in()) drain();
}
