// A noisy stand-in street picture for benchmarks that run without the built pictures.
#pragma once

#include <QImage>
#include <QRandomGenerator>

// 1600 by 900 with enough variation that nothing compresses or copies unusually fast.
inline QImage noise_street(quint32 seed, QImage::Format format = QImage::Format_RGB32) {
    QRandomGenerator rng(seed);
    QImage image(1600, 900, format);
    for (int y = 0; y < 900; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < 1600; ++x)
            line[x] = qRgba(60 + (x * 7 + y) % 90, 90 + int(rng.bounded(40)), 70 + (y / 9) % 60, 255);
    }
    return image;
}
