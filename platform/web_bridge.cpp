/*
 * Looks up page variables in an object tests fill, keeping absent names undefined.
 */
#include "platform/web_bridge.h"

QJsonValue fake_web_bridge::page_variable(const QString &name) const {
    return variables.contains(name) ? variables.value(name) : QJsonValue(QJsonValue::Undefined);
}
