// Reads typed fields of a request body; the first problem becomes the answer.
#pragma once

#include "service/handlers.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <cmath>
#include <optional>

namespace service {

// Takes typed values out of a JSON request body and keeps a refusal for the first one that is
// missing or wrong. A handler reads the fields it needs and then tests problem before using them,
// because a failed read returns an empty, false or zero value that looks like a real one. The body
// is held by reference and must outlive the reader.
class fields {
  public:
    explicit fields(const QJsonObject &body) : body_(body) {}
    std::optional<QJsonObject> problem;

    bool has(const QString &key) const { return body_.contains(key); }
    // The length is counted in UTF-16 units. An empty string passes, so a caller that needs
    // content must check for it; a JSON null is invalid_field, not missing_field.
    QString text(const QString &key, int max_length) {
        const QJsonValue v = body_.value(key);
        if (v.isUndefined()) return fail(QStringLiteral("missing_field"), key), QString();
        if (!v.isString() || v.toString().size() > max_length) return fail(QStringLiteral("invalid_field"), key), QString();
        return v.toString();
    }
    bool flag(const QString &key) {
        const QJsonValue v = body_.value(key);
        if (v.isUndefined()) return fail(QStringLiteral("missing_field"), key), false;
        if (!v.isBool()) return fail(QStringLiteral("invalid_field"), key), false;
        return v.toBool();
    }
    double number(const QString &key, double low, double high) {
        const QJsonValue v = body_.value(key);
        if (v.isUndefined()) return fail(QStringLiteral("missing_field"), key), 0.0;
        const double d = v.toDouble(NAN);
        if (!v.isDouble() || !std::isfinite(d) || d < low || d > high) return fail(QStringLiteral("invalid_field"), key), 0.0;
        return d;
    }
    qint64 id(const QString &key) {
        const QJsonValue v = body_.value(key);
        if (v.isUndefined()) return fail(QStringLiteral("missing_field"), key), 0;
        const double d = v.toDouble(NAN);
        // The upper bound is 2^53 - 1. Beyond it a double cannot tell neighbouring whole numbers
        // apart, so two ids could be read as the same one.
        if (!v.isDouble() || std::floor(d) != d || d < 0 || d > 9007199254740991.0) return fail(QStringLiteral("invalid_field"), key), 0;
        return qint64(d);
    }
    int integer(const QString &key, int low, int high) {
        const QJsonValue v = body_.value(key);
        if (v.isUndefined()) return fail(QStringLiteral("missing_field"), key), 0;
        const double d = v.toDouble(NAN);
        if (!v.isDouble() || std::floor(d) != d || d < low || d > high) return fail(QStringLiteral("invalid_field"), key), 0;
        return int(d);
    }

  private:
    void fail(const QString &code, const QString &key) {
        // Later problems are dropped, so the order in which a handler reads its fields decides
        // which one is reported.
        if (!problem) problem = refusal(code, key);
    }
    const QJsonObject &body_;
};

// Event ids are made by the game as 32 hex characters; anything short and plain is taken.
inline bool plain_id(const QString &id) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return re.match(id).hasMatch();
}

// User names are unique without regard to case.
inline QString name_key(const QString &name) { return name.normalized(QString::NormalizationForm_C).toCaseFolded(); }

} // namespace service
