#include "platform/android_bridge.h"

QVariant fake_android_bridge::call(const QString &target, const QString &method, const QVariantList &args,
                                   bool *java_exception) {
    const QString key = target + QStringLiteral("::") + method;
    calls.append(key);
    arguments.append(args);
    const bool raised = throwing.contains(key);
    if (java_exception) *java_exception = raised;
    if (raised) return {};
    auto next = queued.find(key);
    if (next != queued.end() && !next->isEmpty()) return next->takeFirst();
    return answers.value(key);
}
