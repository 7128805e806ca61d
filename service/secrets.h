// Password hashes (Argon2id), session tokens and their stored digests.
#pragma once

#include <QByteArray>
#include <QString>

namespace service::secrets {

bool init();
// "$argon2id$…" text, or "" when hashing failed (out of memory).
QString hash_password(const QString &password);
bool verify_password(const QString &hash, const QString &password);
// 32 random bytes as 64 lower-case hex characters.
QString new_token();
// 16 random bytes as 32 lower-case hex characters (round ids).
QString new_id();
// What the store keeps of a token: its SHA-256 in hex.
QString token_digest(const QString &token);

} // namespace service::secrets
