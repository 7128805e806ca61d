// The interface font: the symbol font from the resource tree with the platform's font behind it.
#include "tests/support/test_support.h"
#include "ui/ui_font.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

class test_ui_font : public QObject {
    Q_OBJECT
  private slots:
    void without_the_file_the_default_font_serves() {
        test_support::sandbox box;
        ui_font::reset();
        const QFont &font = ui_font::get_font();
        QCOMPARE(font.families().first(), QGuiApplication::font().family());
        if (QFontDatabase::hasFamily(QStringLiteral("Noto Color Emoji")))
            QCOMPARE(font.families().last(), QStringLiteral("Noto Color Emoji"));
        // The same object every time.
        QCOMPARE(&ui_font::get_font(), &font);
        QCOMPARE(ui_font::sized(23).pixelSize(), 23);
    }

    void symbols_first_then_the_default_font() {
        const QString built = QStringLiteral(KELVANO_BUILD_DIR "/res/assets/ui/kelvano-symbols.ttf");
        if (!QFile::exists(built)) QSKIP("the build made no interface font");
        test_support::sandbox box;
        box.put(QStringLiteral("assets/ui/kelvano-symbols.ttf"), test_support::read_file(built));
        box.start();
        ui_font::reset();
        const QFont font = ui_font::get_font();
        const QStringList families = font.families();
        QVERIFY(families.size() >= 2);
        QVERIFY(families.first() != QGuiApplication::font().family());
        QVERIFY(families.indexOf(QGuiApplication::font().family()) > 0);
        // Letters the symbol font may lack still take room on the line: they come from the fallback.
        const QFontMetricsF metrics(ui_font::sized(20));
        for (const QString &text : {QStringLiteral("✓"), QStringLiteral("Çınar"), QStringLiteral("→")})
            QVERIFY2(metrics.horizontalAdvance(text) > 5, qPrintable(text));
        ui_font::reset();
    }

    // An emoji typed into the reply field is drawn in colour, not as an empty box.
    void emoji_come_from_the_colour_font() {
        if (!QFontDatabase::hasFamily(QStringLiteral("Noto Color Emoji")))
            QSKIP("fonts-noto-color-emoji is not installed");
        test_support::sandbox box;
        ui_font::reset();
        QVERIFY(ui_font::get_font().families().contains(QStringLiteral("Noto Color Emoji")));
        QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            p.setFont(ui_font::sized(40));
            p.setPen(Qt::black);
            p.drawText(image.rect(), Qt::AlignCenter, QString::fromUtf8("\xF0\x9F\x8D\x8E")); // red apple
        }
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.hsvSaturation() > 120 && c.value() > 80) ++coloured;
            }
        QVERIFY2(coloured > 100, qPrintable(QString::number(coloured)));
        ui_font::reset();
    }
};

QTEST_MAIN(test_ui_font)
#include "test_ui_font.moc"
