// The save file's restore: whatever bytes lie under the save's name are read or set aside, and the
// restored profile can be scored and written out again.
#include "content/module_manager.h"
#include "progress/profile.h"
#include "tests/fuzz/fuzz_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {
QTemporaryDir *g_save = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::init(argc, argv);
    if (!module_manager::mount()) std::abort();
    g_save = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = g_save->filePath(QStringLiteral("profile.json"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(fuzz_support::bytes(data, size));
    }
    profile p(path);
    p.restore();
    (void)p.points();
    (void)p.scoring_status(QStringLiteral("market"), 0);
    p.restore_chapter_two(p.snapshot_chapters(2));
    (void)p.to_json();
    if (!p.set_aside_path.isEmpty()) QFile::remove(p.set_aside_path);
    QFile::remove(path);
    return 0;
}
