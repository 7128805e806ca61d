// The region tables of the character sheets: any table is read, and every figure it describes is cut
// from its sheet and drawn at two scales without reaching outside the sheet.
#include "tests/fuzz/fuzz_support.h"
#include "town/town_painter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {
QByteArray png(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::init(argc, argv, true);
    for (int id : {0, 3, 20}) fuzz_support::put(town_painter::avatar_path(id), png(40, 100, Qt::red));
    for (const char *sheet : {"people", "men", "idle"})
        fuzz_support::put(QStringLiteral("assets/characters/%1.png").arg(QLatin1String(sheet)), png(120, 100, Qt::blue));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the table; the rest is its text.
    const QString table = data[0] % 2 ? QStringLiteral("assets/characters/regions.json")
                                      : QStringLiteral("assets/avatars/regions.json");
    fuzz_support::put(table, fuzz_support::bytes(data + 1, size - 1));
    town_painter painter;
    painter.load();
    QImage canvas(160, 120, QImage::Format_ARGB32_Premultiplied);
    for (double scale : {1.0, 0.5}) {
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        p.scale(scale, scale);
        for (int identity : {0, 3, 20})
            for (const QPointF direction : {QPointF(0, 1), QPointF(0, -1), QPointF(-1, 0), QPointF(1, 0)})
                for (double phase : {0.0, 1.0})
                    for (bool avatar : {false, true})
                        painter.person(p, QPointF(80, 110), identity, direction, phase, avatar, 104, avatar);
    }
    for (int id : {0, 3, 20, 39}) (void)painter.avatar_portrait(id);
    fuzz_support::put(table, QByteArray());
    return 0;
}
