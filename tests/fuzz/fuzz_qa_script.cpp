// The QA driver's script: any text parses into steps or errors that name their lines, and every
// step it accepts is bounded in time.
#include "app/probe_script.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString script = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList errors;
    const QList<probe_script::step> steps = probe_script::parse(script, &errors);
    for (const auto &s : steps) {
        if (s.verb == QLatin1String("wait") && !(s.argument.toDouble() <= probe_script::MAX_SECONDS)) std::abort();
        if (s.verb == QLatin1String("tick") && s.argument.toDouble() > probe_script::MAX_FRAMES) std::abort();
    }
    return 0;
}
