// The interface font: the symbol font from the resource tree with the platform's font behind it.
#include "tests/support/test_support.h"
#include "ui/ui_font.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTest>

class test_ui_font : public QObject {
    Q_OBJECT
  private slots:
    void without_the_file_the_default_font_serves() {
        test_support::sandbox box;
        ui_font::reset();
        const QFont &font = ui_font::get_font();
        QCOMPARE(font.families().first(), QGuiApplication::font().family());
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
        QCOMPARE(families.last(), QGuiApplication::font().family());
        // Letters the symbol font may lack still take room on the line: they come from the fallback.
        const QFontMetricsF metrics(ui_font::sized(20));
        for (const QString &text : {QStringLiteral("✓"), QStringLiteral("Çınar"), QStringLiteral("→")})
            QVERIFY2(metrics.horizontalAdvance(text) > 5, qPrintable(text));
        ui_font::reset();
    }
};

QTEST_MAIN(test_ui_font)
#include "test_ui_font.moc"
