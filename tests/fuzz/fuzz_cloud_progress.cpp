// The service's progress document as the client overlays it after sign-in (apply_cloud), on a
// profile that already holds progress.
#include "content/module_manager.h"
#include "progress/profile.h"
#include "tests/fuzz/fuzz_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::init(argc, argv);
    if (!module_manager::mount()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QJsonDocument doc = QJsonDocument::fromJson(fuzz_support::bytes(data, size));
    if (!doc.isObject()) return 0;
    profile p;
    p.chapter = 5;
    p.completed = {QStringLiteral("market"), QStringLiteral("bakery")};
    p.rewarded = {QStringLiteral("market:0")};
    p.discovery_rewards = {QStringLiteral("apples")};
    p.word_progress.insert(QStringLiteral("elma"), {2, 7});
    p.apply_cloud(doc.object());
    (void)p.points();
    (void)p.to_json();
    return 0;
}
