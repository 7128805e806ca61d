// Blocking JSON calls to the service under test, over the real network stack.
#pragma once

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

// Sends an HTTP request and blocks until the reply is in, so a test can treat the exchange as a
// plain function call. call does the work and copies the reply into an http_answer; post and get
// build on it, add the bearer token when one is given and hand back just the JSON object.
struct http_answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    // A body that is not a JSON object gives an empty object, so a missing key and a broken body
    // look alike here.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    // The answer's header of that name, or null when it sent none.
    QByteArray header(const QByteArray &name) const {
        for (const auto &[k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
        return {};
    }
};

class http_client {
  public:
    QNetworkAccessManager manager;
    // Left empty, requests use Qt's default TLS configuration.
    std::optional<QSslConfiguration> tls;

    http_answer call(const QString &url, const QByteArray &method, const QByteArray &body = {},
                     const QList<std::pair<QByteArray, QByteArray>> &headers = {}) {
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        for (const auto &[k, v] : headers) request.setRawHeader(k, v);
        if (tls) request.setSslConfiguration(*tls);
        QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
        // The reply arrives through events, so a local loop has to run until finished fires.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Ends the wait after 20 seconds; status stays 0 if no HTTP status has arrived by then.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        http_answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.error = reply->error();
        a.body = reply->readAll();
        a.headers = reply->rawHeaderPairs();
        // Everything needed has been copied out by now, so the reply can go.
        reply->deleteLater();
        return a;
    }
    QJsonObject post(const QString &url, const QJsonObject &body, const QString &token = {}) {
        QList<std::pair<QByteArray, QByteArray>> h;
        if (!token.isEmpty()) h.append({"Authorization", "Bearer " + token.toLatin1()});
        return call(url, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact), h).json();
    }
    QJsonObject get(const QString &url, const QString &token = {}) {
        QList<std::pair<QByteArray, QByteArray>> h;
        if (!token.isEmpty()) h.append({"Authorization", "Bearer " + token.toLatin1()});
        return call(url, "GET", {}, h).json();
    }
};
