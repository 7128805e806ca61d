// What is waiting for the learner, and the chime for what is new.
#include "online/request_notifications.h"

#include <QJsonObject>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Turns each poll's requests and notices into a waiting count, a "something new" answer and a
// synthesised chime. Ids become text keys first, so the number 7 and the text "7" are one item.
// Keys missing from `seen` are new; they are added to it and trigger the sound if it is enabled.
QString id_text(const QJsonValue &v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(qint64(v.toDouble()));
    return QString();
}

} // namespace

request_notifications::request_notifications(QObject *parent) : QObject(parent) {}

const QByteArray &request_notifications::chime() const {
    if (chime_.isEmpty()) chime_ = make_chime();
    return chime_;
}

void request_notifications::stop_chime() {
    if (player) player->stop();
}

bool request_notifications::sync(const QJsonArray &requests, int account_id, bool connected,
                                 const QJsonArray &notices) {
    accepted_fresh = QJsonArray();
    // Another account's ids say nothing about this one, so what was seen is forgotten and its
    // chime is cut.
    if (account_id != owner_uid) {
        owner_uid = account_id;
        seen.clear();
        stop_chime();
    }

    QStringList keys;
    // Offline or signed out, the count drops to 0 but `seen` is kept, so the same items do not
    // chime again after a reconnection.
    if (connected && account_id > 0) {
        for (const QJsonValue &v : requests) {
            if (!v.isObject()) continue;
            const QJsonObject r = v.toObject();
            const QString id = id_text(r.value(QLatin1String("id")));
            const QString kind = r.value(QLatin1String("kind")).toString();
            if (id.isEmpty()) continue;
            if (kind != QLatin1String("friend") && kind != QLatin1String("text") &&
                kind != QLatin1String("voice"))
                continue;
            if (!keys.contains(id)) keys.append(id);
        }
        for (const QJsonValue &v : notices) {
            if (!v.isObject()) continue;
            const QJsonObject n = v.toObject();
            const QString id = id_text(n.value(QLatin1String("id")));
            if (n.value(QLatin1String("kind")).toString() != QLatin1String("friend_accepted") || id.isEmpty())
                continue;
            // The prefix keeps notice 5 apart from request 5 in the shared key set.
            const QString key = QStringLiteral("accepted:") + id;
            if (keys.contains(key)) continue;
            keys.append(key);
            // Has to be tested before the loop below adds the key to `seen`.
            if (!seen.contains(key)) accepted_fresh.append(n);
        }
    }

    bool fresh = false;
    for (const QString &key : std::as_const(keys)) {
        if (seen.contains(key)) continue;
        seen.insert(key);
        fresh = true;
    }
    pending_count = int(keys.size());
    emit changed(pending_count);

    if (!connected) stop_chime();
    // A chime still sounding is not restarted. The counter rises even without a player.
    if (fresh && sound_enabled && !(player && player->playing())) {
        if (player) player->play(chime(), CHIME_RATE, CHIME_GAIN_DB);
        ++chime_count;
    }
    return fresh;
}

QByteArray request_notifications::make_chime() {
    const int count = int(CHIME_RATE * 0.7);
    struct note {
        double start, frequency;
    };
    static constexpr note NOTES[] = {{0.0, 880.0}, {0.18, 1174.66}};
    QByteArray out(count * 2, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / CHIME_RATE;
        double sum = 0;
        for (const note &n : NOTES) {
            const double a = t - n.start;
            if (a < 0) continue;
            // An 8 ms linear rise avoids a click at the start, then the note decays: after 0.5 s
            // it is at exp(-4), about 2 %.
            const double envelope = std::min(a / 0.008, 1.0) * std::exp(-8.0 * a);
            const double f = n.frequency;
            sum += envelope *
                   (std::sin(2 * std::numbers::pi * f * a) +
                    0.24 * std::sin(2 * std::numbers::pi * 2.76 * f * a)) *
                   0.22;
        }
        // Two notes reach at most 2 × 1.24 × 0.22 = 0.546, so the clamp starts to matter only with
        // more notes or gain.
        const auto sample = qint16(std::clamp(sum, -0.7, 0.7) * 32767);
        qToLittleEndian(sample, out.data() + 2 * i);
    }
    return out;
}
