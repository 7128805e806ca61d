#include "service/secrets.h"

#include <QCryptographicHash>
#include <sodium.h>

namespace service::secrets {

bool init() { return sodium_init() >= 0; }

QString hash_password(const QString &password) {
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Argon2id with 19 MiB and two passes (the usual recommendation for interactive sign-in): the cost
    // is memory bandwidth, so it bounds how many sign-ins a machine takes per second. The parameters
    // are part of the stored text, so hashes made with others still verify.
    if (crypto_pwhash_str_alg(out, utf8.constData(), size_t(utf8.size()), 2, 19u * 1024 * 1024,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool verify_password(const QString &hash, const QString &password) {
    const QByteArray h = hash.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(h.constData(), utf8.constData(), size_t(utf8.size())) == 0;
}

static QString random_hex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    return QString::fromLatin1(raw.toHex());
}

QString new_token() { return random_hex(32); }
QString new_id() { return random_hex(16); }

QString token_digest(const QString &token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace service::secrets
