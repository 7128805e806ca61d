// The service's certificate: files given on the command line, or one made for localhost once.
#pragma once

#include <QSslConfiguration>
#include <QString>
#include <optional>

namespace service::tls {

// Makes <data>/tls/localhost.pem and localhost.key (a self-signed certificate for localhost and
// 127.0.0.1) unless they exist; made tells whether they were written now.
bool ensure_local_certificate(const QString &data_dir, QString *cert, QString *key, bool *made, QString *error);
std::optional<QSslConfiguration> server_configuration(const QString &cert, const QString &key, QString *error);

} // namespace service::tls
