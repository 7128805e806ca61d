// The course file of a pack: accepted or refused as a whole, and when accepted every reader of it
// (lesson order, vocabulary, venue texts, answer matching) copes with what it holds.
#include "content/content.h"
#include "content/module_manager.h"
#include "tests/fuzz/fuzz_support.h"

#include <QJsonArray>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_support::put(QStringLiteral("modules/en-tr/course.json"), fuzz_support::bytes(data, size));
    fuzz_support::forget();
    if (!module_manager::mount()) return 0;
    (void)module_manager::key_order(QStringLiteral("quests"));
    (void)module_manager::key_order(QStringLiteral("venues"));
    (void)content::vocabulary(QStringLiteral("tr"));
    for (int n = 1; n <= 8; ++n) (void)content::chapter_venues(n);
    const QJsonObject lessons = content::lessons_for(QStringLiteral("tr"));
    for (const QString &venue : module_manager::lesson_order())
        for (const auto &step : lessons.value(venue).toArray())
            (void)content::accepts(step.toObject(), QStringLiteral("Evet, lütfen."));
    return 0;
}
