#include "content/chapter_content.h"

#include "platform/resource_tree.h"

#include <QHash>

namespace chapter_content {

namespace {
struct chapter_file {
    QJsonObject object;
    bool broken = false; // present but too large or not a JSON object
};
QHash<int, chapter_file> g_cache;

const chapter_file &load(int n) {
    static const chapter_file none;
    auto it = g_cache.constFind(n);
    if (it != g_cache.constEnd()) return *it;
    const resource_tree::json_file file = resource_tree::read_json_object(QStringLiteral("data/chapter%1.json").arg(n));
    // Before the course pack is mounted the files are not there yet; a missing file is looked for again.
    if (file.status == resource_tree::read_status::missing) return none;
    // A file that cannot be used is remembered too, so it is read once, not on every lookup.
    return *g_cache.insert(n, chapter_file{file.object, !file.parsed});
}
} // namespace

QJsonObject data(int n) { return load(n).object; }

bool readable(int n) { return !load(n).broken; }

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
