// A chapter file of a pack: accepted or refused with its pack, and when accepted its quests, words
// and street lines are read by the quest rules, the preview snapshot and the street chat.
#include "content/chapter_content.h"
#include "content/module_manager.h"
#include "progress/profile.h"
#include "tests/fuzz/fuzz_support.h"
#include "town/street_chat.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_support::put(QStringLiteral("data/chapter2.json"), fuzz_support::bytes(data, size));
    fuzz_support::forget();
    if (!module_manager::mount()) return 0;
    const QStringList quests = module_manager::data().value(QStringLiteral("quests")).toObject().keys();
    for (const QString &quest : quests + chapter_content::data(2).value(QStringLiteral("quests")).toObject().keys()) {
        (void)chapter_content::quest_chapter(quest);
        (void)chapter_content::ends_with_delivery(quest);
    }
    for (int chapter : {1, 2})
        for (int walker : {4, 5})
            for (int topic : {0, 1}) {
                (void)street_chat::line(chapter, walker, topic);
                (void)street_chat::clip(chapter, walker, topic, QStringLiteral("say"), QStringLiteral("female"));
            }
    profile p;
    p.completed = {QStringLiteral("bakery")};
    p.restore_chapter_two(p.snapshot_chapters(2));
    return 0;
}
