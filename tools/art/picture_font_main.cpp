// Writes the picture font: kelvano_picture_font FILE.ttf
#include "tools/art/picture_font.h"

#include <QGuiApplication>
#include <QSaveFile>
#include <cstdio>

// Builds the picture font in memory and saves it to the one path given, returning 1 when writing
// fails and 2 on wrong usage.
int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: kelvano_picture_font FILE.ttf\n", stderr);
        return 2;
    }
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    const QByteArray font = art::truetype_font(QStringLiteral("Kelvano Pictures"), art::picture_glyphs());
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(font) != font.size() || !file.commit()) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
