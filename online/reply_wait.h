// Waiting for a network answer for a bounded time. The coroutine library's own timed wait can
// crash when an answer and its time-out meet (its timer is stopped after it is gone), so the
// bound here is a timer of the reply's own that aborts it.
#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace reply_wait {

// True when the reply finished within `ms`; otherwise it has been aborted and false comes back.
inline QCoro::Task<bool> finished_within(QNetworkReply *reply, int ms) {
    if (!reply) co_return false;
    if (reply->isFinished()) co_return true;
    QPointer<QNetworkReply> watched(reply);
    auto timed_out = std::make_shared<bool>(false);
    auto *bound = new QTimer(reply); // goes with the reply
    bound->setSingleShot(true);
    QObject::connect(bound, &QTimer::timeout, reply, [watched, timed_out] {
        *timed_out = true;
        if (watched) watched->abort();
    });
    bound->start(ms);
    co_await qCoro(reply, &QNetworkReply::finished);
    if (watched) bound->stop();
    co_return !*timed_out;
}

} // namespace reply_wait
