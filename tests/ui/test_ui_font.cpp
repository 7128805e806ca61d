// The interface font: the symbol font from the resource tree with the platform's font behind it.
#include "tests/support/test_support.h"
#include "ui/ui_font.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <algorithm>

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

    // Every symbol in the game's own texts is drawn, not shown as an empty box, also where no emoji
    // font is installed (the browser page; the second run of this test sees only DejaVu): the
    // emoji then come from our picture font, and a colour emoji font keeps them where it is there.
    void every_symbol_the_game_shows_is_drawn() {
        const QString res = QStringLiteral(KELVANO_BUILD_DIR "/res/");
        const QString pictures = QStringLiteral("assets/ui/kelvano-pictures.ttf");
        const QString symbols = QStringLiteral("assets/ui/kelvano-symbols.ttf");
        if (!QFile::exists(res + pictures) || !QFile::exists(res + symbols)) QSKIP("the build made no fonts");
        const bool bare = qEnvironmentVariableIsSet("KELVANO_TEST_NO_EMOJI_FONT");
        const bool colour = QFontDatabase::hasFamily(QStringLiteral("Noto Color Emoji"));
        if (bare) QVERIFY2(!colour, "the bare run still sees an emoji font");

        // The symbols of the game's sources and course: everything past the Latin letters.
        QSet<uint> shown;
        const QString source = QStringLiteral(KELVANO_TEST_FIXTURES "/../../");
        for (const char *dir :
             {"app", "activities", "online", "town", "ui", "progress", "voice", "content", "course"}) {
            QDirIterator it(source + QLatin1String(dir),
                            {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.json")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                for (uint c : QString::fromUtf8(test_support::read_file(it.next())).toUcs4())
                    if (c >= 0x2000 && c != 0xFE0F && c != 0x200D) shown.insert(c);
        }
        QVERIFY(shown.contains(0x1F422)); // the slow replay's turtle, at least

        test_support::sandbox box;
        box.put(symbols, test_support::read_file(res + symbols));
        box.put(pictures, test_support::read_file(res + pictures));
        box.start();
        ui_font::reset();
        QStringList missing;
        for (uint c : shown) {
            const char32_t ch = c;
            const QString text = QString::fromUcs4(&ch, 1);
            QTextLayout layout(text, ui_font::sized(30));
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            const bool drawn =
                !runs.isEmpty() && std::all_of(runs.cbegin(), runs.cend(), [](const QGlyphRun &r) {
                    const QList<quint32> glyphs = r.glyphIndexes();
                    // A colour font's glyphs are pictures, not outlines.
                    if (r.rawFont().familyName() == QLatin1String("Noto Color Emoji"))
                        return !glyphs.contains(0);
                    return !glyphs.isEmpty() && !glyphs.contains(0) &&
                           !r.rawFont().pathForGlyph(glyphs.first()).isEmpty();
                });
            if (!drawn) missing.append(QStringLiteral("U+%1").arg(c, 4, 16, QLatin1Char('0')).toUpper());
            if (c >= 0x1F000 && drawn)
                QCOMPARE(runs.first().rawFont().familyName(),
                         colour ? QStringLiteral("Noto Color Emoji") : QStringLiteral("Kelvano Pictures"));
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
        ui_font::reset();
    }
};

QTEST_MAIN(test_ui_font)
#include "test_ui_font.moc"
