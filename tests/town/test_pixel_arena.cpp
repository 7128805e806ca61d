// Figures kept in large pages: the same pixels as made, and memory that goes back as figures go.
#include "town/pixel_arena.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <deque>

namespace {
QImage noise(int w, int h, quint32 seed) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = int(rng.bounded(256));
            line[x] =
                qPremultiply(qRgba(int(rng.bounded(256)), int(rng.bounded(256)), int(rng.bounded(256)), a));
        }
    }
    return image;
}
} // namespace

class test_pixel_arena : public QObject {
    Q_OBJECT
  private slots:
    // Small figures share pages, a whole street gets its own; odd widths keep their row padding.
    void held_pictures_read_back_as_made() {
        const qint64 before = pixel_arena::used_bytes();
        std::vector<QImage> made, held;
        for (const QSize size : {QSize(1, 1), QSize(37, 151), QSize(61, 180), QSize(1920, 1080)}) {
            made.push_back(noise(size.width(), size.height(), quint32(size.width())));
            made.back().setDevicePixelRatio(1.5);
            held.push_back(pixel_arena::hold(made.back()));
        }
        for (size_t i = 0; i < made.size(); ++i) {
            QCOMPARE(held[i], made[i]);
            QCOMPARE(held[i].devicePixelRatio(), 1.5);
            QCOMPARE(held[i].format(), QImage::Format_ARGB32_Premultiplied);
        }
        // Drawing from one reads the same pixels.
        QImage to(64, 200, QImage::Format_ARGB32_Premultiplied), expected = to;
        to.fill(Qt::darkGreen);
        expected.fill(Qt::darkGreen);
        QPainter(&to).drawImage(0, 0, held[2]);
        QPainter(&expected).drawImage(0, 0, made[2]);
        QCOMPARE(to, expected);
        QVERIFY(pixel_arena::used_bytes() > before);
        held.clear();
        QCOMPARE(pixel_arena::used_bytes(), before);
        QVERIFY(pixel_arena::hold(QImage()).isNull());
    }

    // A cache that keeps the last hundred of a stream of figures: what the arena takes stays bounded
    // by what is kept, and a figure kept from the start still reads back whole.
    void memory_follows_what_is_kept() {
        const QImage first_made = noise(50, 150, 7);
        const QImage first = pixel_arena::hold(first_made);
        const QImage sample = noise(50, 150, 8);
        std::deque<QImage> kept;
        qint64 most = 0;
        for (int i = 0; i < 3000; ++i) {
            kept.push_back(pixel_arena::hold(sample));
            if (kept.size() > 100) kept.pop_front();
            most = std::max(most, pixel_arena::reserved_bytes());
        }
        // A hundred figures of 30 KB, and a block or two held by the oldest and the one filling.
        QVERIFY2(most <= (16ll << 20), qPrintable(QString::number(most)));
        QCOMPARE(first, first_made);
        QCOMPARE(kept.back(), sample);
    }

    // Figures kept for good, one in every forty made, would each hold a block of their own once the
    // rest of it has gone; held again when stranded, they move in together.
    void stranded_figures_move_in_together() {
        const QImage sample = noise(50, 150, 9);
        std::vector<QImage> lasting;
        std::deque<QImage> recent;
        qint64 most = 0;
        for (int i = 0; i < 4000; ++i) {
            recent.push_back(pixel_arena::hold(sample));
            if (i % 40 == 0) lasting.push_back(recent.back());
            if (recent.size() > 100) recent.pop_front();
            if (i % 16 == 0)
                for (QImage &f : lasting)
                    if (pixel_arena::stranded(f)) f = pixel_arena::hold(f);
            most = std::max(most, pixel_arena::reserved_bytes());
        }
        // 100 lasting and 100 recent figures of 30 KB: about 6 MB, with the emptying blocks not yet back.
        QVERIFY2(most <= (24ll << 20), qPrintable(QString::number(most)));
        for (const QImage &f : lasting)
            QCOMPARE(f, sample);
        QVERIFY(!pixel_arena::stranded(recent.back()));
    }
};

QTEST_MAIN(test_pixel_arena)
#include "test_pixel_arena.moc"
