// Request bodies as the service reads them: the first line names the course action, the rest is
// the body. Every action answers an object for a signed-in account and for nobody, on SQLite.
#include "service/course_book.h"
#include "service/handlers.h"
#include "service/secrets.h"
#include "service/store.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/packlib/zip_writer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cstdlib>

namespace {
// Kept for the whole run and never destroyed: the store must not outlive the statics it uses.
QTemporaryDir *g_dir = nullptr;
service::course_book *g_course = nullptr;
service::store *g_db = nullptr;
service::handlers *g_handlers = nullptr;

QByteArray read(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) std::abort();
    return f.readAll();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::init(argc, argv);
    if (!service::secrets::init()) std::abort();
    g_dir = new QTemporaryDir;
    const QString fixtures = QStringLiteral(KELVANO_TEST_FIXTURES "/course/");
    zip_writer zip;
    zip.add(QStringLiteral("modules/en-tr/course.json"), read(fixtures + QStringLiteral("course.json")));
    for (const QString &file : QDir(fixtures + QStringLiteral("data")).entryList({QStringLiteral("*.json")}))
        zip.add(QStringLiteral("data/") + file, read(fixtures + QStringLiteral("data/") + file));
    const QString pack = g_dir->filePath(QStringLiteral("en-tr.pck"));
    QString error;
    if (!zip.write(pack)) std::abort();
    g_course = service::course_book::load(pack, &error).release();
    QDir().mkpath(g_dir->filePath(QStringLiteral("data")));
    g_db = service::store::open(g_dir->filePath(QStringLiteral("data")), {}, &error).release();
    if (!g_course || !g_db || g_db->migrate(&error) < 0) std::abort();
    const qint64 now = 1800000000;
    service::handlers::make_account(*g_db, QStringLiteral("fuzzer"), QStringLiteral("fuzzer-password"), now);
    g_handlers = new service::handlers(*g_db, *g_course);
    g_handlers->clock = [] { return qint64(1800000000); };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input = fuzz_support::bytes(data, size);
    const qsizetype newline = input.indexOf('\n');
    const QString action = QString::fromUtf8(newline < 0 ? input : input.left(newline));
    const QByteArray text = newline < 0 ? QByteArray() : input.mid(newline + 1);
    // As the front reads a body: nothing is {}, anything else must be a JSON object.
    QJsonObject body;
    if (!text.trimmed().isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        if (!doc.isObject()) return 0;
        body = doc.object();
    }
    for (qint64 account : {qint64(1), qint64(0)}) {
        const QJsonObject answer = g_handlers->course(action, account, body);
        if (!answer.contains(QStringLiteral("ok"))) std::abort();
    }
    (void)g_handlers->account_for_token(body.value(QStringLiteral("token")).toString());
    return 0;
}
