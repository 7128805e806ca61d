// The site's own sign-in in a browser: a session cookie that only the service sees (HttpOnly), and
// the rules for when a request may use it. The id in the cookie is a sign-in token like the game's;
// the store keeps only its digest.
#pragma once

#include <QByteArray>
#include <QString>

class QHttpServerRequest;

namespace service::site_session {

inline constexpr const char *COOKIE = "kelvano_session";

// The token in the request's session cookie, or empty (a value of any other shape counts as none).
QString cookie_token(const QHttpServerRequest &request);

// "scheme://host[:port]" of this service as the browser that sent the request sees it.
QByteArray own_origin(const QHttpServerRequest &request, bool secure);

// True when a browser sent the request from a page of this service itself (or no browser sent it):
// no Origin or this service's own, and no fetch metadata naming another site.
bool same_origin(const QHttpServerRequest &request, bool secure);

// True when the request is the game's own script on a page of this service: its own header, which no
// plain form, link or image of another site can carry, and same_origin. Only then does the cookie
// stand for a sign-in.
bool game_request(const QHttpServerRequest &request, bool secure);

// The Set-Cookie value that opens a session for token for max_age seconds, or that ends it (empty token).
QByteArray set_cookie(const QString &token, qint64 max_age, bool secure);

} // namespace service::site_session
