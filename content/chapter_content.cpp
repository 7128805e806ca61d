#include "content/chapter_content.h"

#include "platform/resource_tree.h"

#include <QHash>
#include <QJsonDocument>

namespace chapter_content {

namespace {
QHash<int, QJsonObject> g_cache;
}

QJsonObject data(int n) {
    auto it = g_cache.constFind(n);
    if (it != g_cache.constEnd()) return *it;
    bool ok = false;
    const QByteArray text = resource_tree::read(QStringLiteral("data/chapter%1.json").arg(n), &ok);
    const QJsonDocument doc = ok ? QJsonDocument::fromJson(text) : QJsonDocument();
    const QJsonObject value = doc.isObject() ? doc.object() : QJsonObject();
    // Before the course pack is mounted the files are not there yet; cache only what was read.
    if (ok) g_cache.insert(n, value);
    return value;
}

int quest_chapter(const QString &id) {
    for (int n = 2; n <= 8; ++n)
        if (data(n).value(QStringLiteral("quests")).toObject().contains(id)) return n;
    return 1;
}

QString quest_kind(const QString &id) {
    for (int n = 2; n <= 8; ++n) {
        const QJsonObject quests = data(n).value(QStringLiteral("quests")).toObject();
        if (quests.contains(id)) return quests.value(id).toObject().value(QStringLiteral("kind")).toString();
    }
    return {};
}

bool ends_with_delivery(const QString &id) {
    return id == QLatin1String("apples") || id == QLatin1String("park") || quest_kind(id) == QLatin1String("deliver");
}

void reset() { g_cache.clear(); }

} // namespace chapter_content
