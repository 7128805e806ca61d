// The module catalog: any catalog text, with a shipped pack, a native pack and a per-user folder in
// place, mounts the pack only when the catalog names it, and never lets the course be half there.
#include "content/module_manager.h"
#include "platform/platform.h"
#include "platform/resource_tree.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/packlib/zip_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::init(argc, argv);
    // The course lives only in the packs here, so the catalog decides.
    QFile::remove(fuzz_support::res() + QStringLiteral("/modules/en-tr/course.json"));
    QFile course(QStringLiteral(KELVANO_TEST_FIXTURES "/course/course.json"));
    if (!course.open(QIODevice::ReadOnly)) std::abort();
    zip_writer zip;
    zip.add(QStringLiteral("modules/en-tr/course.json"), course.readAll());
    const QByteArray pack = zip.archive();
    const QString native = module_manager::native_path(QStringLiteral("en-tr"));
    QDir().mkpath(QFileInfo(native).absolutePath());
    if (!zip.write(native)) std::abort();
    fuzz_support::put(module_manager::shipped_path(QStringLiteral("en-tr")), pack);
    // Seeds that name the pack start from this digest.
    std::printf("fuzz_catalog: pack digest %s, %lld bytes\n",
                QCryptographicHash::hash(pack, QCryptographicHash::Sha256).toHex().constData(),
                static_cast<long long>(pack.size()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_support::put(QStringLiteral("module_catalog.json"), fuzz_support::bytes(data, size));
    fuzz_support::forget();
    resource_tree::init(fuzz_support::res());
    (void)module_manager::catalog();
    const bool mounted = module_manager::mount();
    // Mounted means the course is there and accepted; refused means no pack stays in the tree.
    if (mounted != module_manager::course_loaded()) std::abort();
    if (!mounted && !resource_tree::mounted_packs().isEmpty()) std::abort();
    return 0;
}
