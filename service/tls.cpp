/*
 * Makes a self-signed localhost certificate with a P-256 key on disk unless both files are there,
 * and loads a certificate and key from PEM files into a Qt server configuration. The two functions
 * share no state: the first hands back the paths it uses, and the second reads whatever paths it
 * is given, so it also takes an RSA key. Both describe a failure in the error string, which they
 * leave untouched on success.
 */
#include "service/tls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>
#include <memory>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace service::tls {

namespace {

// The free function is a template argument, so the pointer stores nothing extra and each early
// return releases what it holds. BIO_free_all fits because it returns void, while BIO_free returns
// an int.
template <typename T, void (*F)(T *)> struct deleter {
    void operator()(T *p) const { F(p); }
};
using key_ptr = std::unique_ptr<EVP_PKEY, deleter<EVP_PKEY, EVP_PKEY_free>>;
using cert_ptr = std::unique_ptr<X509, deleter<X509, X509_free>>;
using bio_ptr = std::unique_ptr<BIO, deleter<BIO, BIO_free_all>>;

// Parses value in OpenSSL's configuration syntax. The certificate is passed as both issuer and
// subject because it signs itself, and "hash" reads its public key, so the key must be set first.
bool add_extension(X509 *cert, int nid, const char *value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    // X509_add_ext stores a copy, so ext is freed here whether or not the call succeeded; -1
    // appends it at the end.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// Runs a PEM writer, which must return 1 for success, against a memory BIO. The bytes belong to
// the BIO, so they are copied before it is freed; a failure gives an empty array.
QByteArray pem_of(const std::function<int(BIO *)> &write) {
    bio_ptr bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1) return {};
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(n));
}

} // namespace

// The paths are filled in before any check, so the caller has them on every return.
bool ensure_local_certificate(const QString &data_dir, QString *cert_path, QString *key_path, bool *made, QString *error) {
    const QDir dir(QDir(data_dir).absoluteFilePath(QStringLiteral("tls")));
    *cert_path = dir.absoluteFilePath(QStringLiteral("localhost.pem"));
    *key_path = dir.absoluteFilePath(QStringLiteral("localhost.key"));
    *made = false;
    if (QFileInfo::exists(*cert_path) && QFileInfo::exists(*key_path)) return true;
    if (!QDir().mkpath(dir.path())) {
        *error = QStringLiteral("cannot create ") + dir.path();
        return false;
    }
    // P-256 keeps handshakes cheap; ten years, since nobody rotates a machine's own test certificate.
    key_ptr key(EVP_EC_gen("P-256"));
    cert_ptr cert(X509_new());
    if (!key || !cert) {
        *error = QStringLiteral("cannot make a key");
        return false;
    }
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the serial number positive: a first byte of 0xff becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    // Starting an hour back lets a client whose clock is slightly behind accept the certificate at
    // once.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("localhost"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("kelvano-service"), -1, -1, 0);
    // Issuer equals subject in a self-signed certificate. The name is copied here, so its entries
    // must already be complete.
    X509_set_issuer_name(cert.get(), name);
    // Clients match the host against the alternative names, so both loopback addresses are listed
    // there. The signature covers the extensions, so they all come before X509_sign.
    const bool ext_ok = add_extension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1") &&
                        add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
                        add_extension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") &&
                        add_extension(cert.get(), NID_ext_key_usage, "serverAuth") &&
                        add_extension(cert.get(), NID_subject_key_identifier, "hash");
    if (!ext_ok || X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
        *error = QStringLiteral("cannot sign the certificate");
        return false;
    }
    const QByteArray cert_pem = pem_of([&](BIO *b) { return PEM_write_bio_X509(b, cert.get()); });
    const QByteArray key_pem =
        pem_of([&](BIO *b) { return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    QFile k(*key_path), c(*cert_path);
    // The key is readable by its owner only, from its first byte on.
    if (!k.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !k.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || k.write(key_pem) != key_pem.size() ||
        !k.flush() || !c.open(QIODevice::WriteOnly) || c.write(cert_pem) != cert_pem.size()) {
        *error = QStringLiteral("cannot write the certificate into ") + dir.path();
        return false;
    }
    *made = true;
    return true;
}

std::optional<QSslConfiguration> server_configuration(const QString &cert_path, const QString &key_path, QString *error) {
    QFile c(cert_path), k(key_path);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the certificate or its key");
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(c.readAll(), QSsl::Pem);
    const QByteArray key_pem = k.readAll();
    // QSslKey has to be told the algorithm and is null when it does not fit, so EC is tried first
    // and RSA second.
    QSslKey key(key_pem, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) key = QSslKey(key_pem, QSsl::Rsa, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        *error = QStringLiteral("the certificate or its key is not PEM");
        return std::nullopt;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificateChain(chain);
    conf.setPrivateKey(key);
    // Clients are not asked for a certificate of their own.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    return conf;
}

} // namespace service::tls
