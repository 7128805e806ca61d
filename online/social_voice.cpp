// The voice call of the social client: presence starts and stops it (voice/voice_call does the
// work), and its requests go through the account client like every other.
#include "online/account_client.h"
#include "online/social_client.h"

QCoro::Task<QJsonObject> social_client::voice_request(QString action, QJsonObject body) {
    if (!account)
        co_return QJsonObject{{QStringLiteral("ok"), false},
                              {QStringLiteral("error"), QStringLiteral("connection")}};
    co_return co_await account->request(std::move(action), std::move(body));
}

void social_client::start_voice(const QString &id, bool synthetic) {
    voice.start_voice(id, synthetic);
}

void social_client::stop_voice() {
    voice.stop_voice();
}

void social_client::voice_tick(double dt) {
    voice.tick(dt, joined);
}

void social_client::set_mic_muted(bool value) {
    voice.set_mic_muted(value);
}

void social_client::set_voice_mode(int mode) {
    voice.set_voice_mode(mode);
}
