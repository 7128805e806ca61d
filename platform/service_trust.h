// Trust for our own course service: the system's certificates plus those of the build's
// KELVANO_SERVICE_CA file, given only to requests for the service host.
#pragma once

#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QString>

namespace service_trust {

// The certificates of a PEM file; none for an empty path or a file without any.
QList<QSslCertificate> read(const QString &pem_path);
// Those of the build's KELVANO_SERVICE_CA, read once.
const QList<QSslCertificate> &build_certificates();
// Gives the request the system's trust with the extra certificates added. In the browser the page
// does TLS itself and trusts what the browser trusts, so nothing is added there.
void trust(QNetworkRequest &request, const QList<QSslCertificate> &extra);

} // namespace service_trust
