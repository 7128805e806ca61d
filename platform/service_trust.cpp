/*
 * Reads PEM certificates from a file and adds them to one request's TLS configuration, leaving the
 * process-wide default unchanged.
 */
#include "platform/service_trust.h"

#include "kelvano_config.h"

#include <QtNetwork/qtnetwork-config.h>
#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#endif

namespace service_trust {

QList<QSslCertificate> read(const QString &pem_path) {
    if (pem_path.isEmpty()) return {};
    // FixedString takes the path literally, so a * in it is no wildcard.
    return QSslCertificate::fromPath(pem_path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

const QList<QSslCertificate> &build_certificates() {
    static const QList<QSslCertificate> certificates = read(QString::fromUtf8(kelvano_config::service_ca));
    return certificates;
}

void trust(QNetworkRequest &request, const QList<QSslCertificate> &extra) {
#if QT_CONFIG(ssl)
    // Built from the defaults, so TLS settings made on the request before this call are replaced.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(extra);
    request.setSslConfiguration(tls);
#else
    Q_UNUSED(request);
    Q_UNUSED(extra);
#endif
}

} // namespace service_trust
