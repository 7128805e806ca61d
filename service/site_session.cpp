/*
 * Reads and writes the site's session cookie and decides whether a request may count as sent from
 * a page of this service. The checks build on each other: game_request wants a non-empty
 * X-DV-Client header and then same_origin, which compares Origin with what own_origin derives from
 * Host. No state is kept between calls; the caller says through secure whether the service runs
 * over TLS.
 */
#include "service/site_session.h"

#include <QHttpServerRequest>
#include <QRegularExpression>

namespace service::site_session {

QString cookie_token(const QHttpServerRequest &request) {
    static const QRegularExpression token(QStringLiteral("\\A[0-9a-f]{64}\\z"));
    for (const auto &[name, value] : request.headers()) {
        if (name.compare("Cookie", Qt::CaseInsensitive) != 0) continue;
        for (const QByteArray &part : value.split(';')) {
            const QByteArray pair = part.trimmed();
            const qsizetype eq = pair.indexOf('=');
            if (eq < 0 || pair.left(eq) != COOKIE) continue;
            const QString id = QString::fromLatin1(pair.mid(eq + 1));
            // A value of the wrong shape does not end the search, so a later cookie of the same
            // name can still supply the token.
            if (token.match(id).hasMatch()) return id;
        }
    }
    return {};
}

QByteArray own_origin(const QHttpServerRequest &request, bool secure) {
    const QByteArray host = request.value("Host").trimmed();
    if (host.isEmpty()) return {};
    return (secure ? QByteArrayLiteral("https://") : QByteArrayLiteral("http://")) + host.toLower();
}

bool same_origin(const QHttpServerRequest &request, bool secure) {
    const QByteArray site = request.value("Sec-Fetch-Site");
    if (!site.isEmpty() && site != "same-origin") return false;
    const QByteArray origin = request.value("Origin");
    // "null" (a sandboxed or file page) is another origin too.
    return origin.isEmpty() || origin.toLower() == own_origin(request, secure);
}

bool game_request(const QHttpServerRequest &request, bool secure) {
    return !request.value("X-DV-Client").isEmpty() && same_origin(request, secure);
}

QByteArray set_cookie(const QString &token, qint64 max_age, bool secure) {
    QByteArray c = QByteArray(COOKIE) + '=' + token.toLatin1() + "; Path=/; HttpOnly; SameSite=Strict";
    // An empty token gives Max-Age=0, which makes the browser delete the cookie.
    c += "; Max-Age=" + QByteArray::number(token.isEmpty() ? 0 : std::max<qint64>(max_age, 0));
    if (secure) c += "; Secure";
    return c;
}

} // namespace service::site_session
