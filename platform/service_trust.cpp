#include "platform/service_trust.h"

#include "kelvano_config.h"

namespace service_trust {

QList<QSslCertificate> read(const QString &pem_path) {
    if (pem_path.isEmpty()) return {};
    return QSslCertificate::fromPath(pem_path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

const QList<QSslCertificate> &build_certificates() {
    static const QList<QSslCertificate> certificates = read(QString::fromUtf8(kelvano_config::service_ca));
    return certificates;
}

QSslConfiguration configuration(const QList<QSslCertificate> &extra) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(extra);
    return tls;
}

} // namespace service_trust
