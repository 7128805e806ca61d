#include "platform/android_bridge.h"

QVariant fake_android_bridge::call(const QString &target, const QString &method, const QVariantList &,
                                   bool *java_exception) {
    const QString key = target + QStringLiteral("::") + method;
    calls.append(key);
    const bool raised = throwing.contains(key);
    if (java_exception) *java_exception = raised;
    return raised ? QVariant() : answers.value(key);
}
