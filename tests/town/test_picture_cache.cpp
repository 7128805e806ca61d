// Decoded pictures kept between starts: a second decode maps the first one's pixels; an entry that is
// damaged, cut short or made from other bytes is never shown but decoded again and rewritten.
#include "town/picture_cache.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

int g_decodes = 0;

QImage counting_decode(const QByteArray &file) {
    ++g_decodes;
    return QImage::fromData(file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QByteArray png(QColor colour, QSize size = QSize(37, 23)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(QRect(3, 2, size.width() - 9, size.height() - 5), colour);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Entries are written beside the caller; the next decode finds one once it is written.
QImage decoded_and_written(const QByteArray &file, picture_cache::decoder decode, const char *recipe) {
    QImage image = picture_cache::decoded(file, decode, recipe);
    picture_cache::finish_writing();
    return image;
}

QStringList entries(const QString &folder) {
    picture_cache::finish_writing();
    return QDir(folder).entryList(QDir::Files);
}

} // namespace

class test_picture_cache : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        QVERIFY(dir_.isValid());
        QDir(dir_.path() + QStringLiteral("/pictures")).removeRecursively();
        picture_cache::set_folder(dir_.path() + QStringLiteral("/pictures"));
        g_decodes = 0;
    }

    void a_second_decode_maps_the_pixels_of_the_first() {
        const QByteArray red = png(Qt::red);
        const QImage first = decoded_and_written(red, counting_decode, "test");
        const QImage again = decoded_and_written(red, counting_decode, "test");
        QCOMPARE(g_decodes, 1);
        QCOMPARE(again, counting_decode(red));
        QCOMPARE(again.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(entries(picture_cache::folder()).size(), 1);

        // Other bytes, or the same bytes by another recipe, are other pictures.
        g_decodes = 0;
        QCOMPARE(decoded_and_written(png(Qt::blue), counting_decode, "test"), counting_decode(png(Qt::blue)));
        QCOMPARE(decoded_and_written(red, counting_decode, "other recipe"), first);
        QCOMPARE(g_decodes, 3);
        QCOMPARE(entries(picture_cache::folder()).size(), 3);
    }

    void drawing_on_a_mapped_picture_changes_neither_the_entry_nor_the_next_start() {
        const QByteArray red = png(Qt::red);
        decoded_and_written(red, counting_decode, "test");
        QImage mapped = decoded_and_written(red, counting_decode, "test");
        QPainter(&mapped).fillRect(mapped.rect(), Qt::green);
        QCOMPARE(mapped.pixelColor(10, 10), QColor(Qt::green));
        QCOMPARE(decoded_and_written(red, counting_decode, "test"), counting_decode(red));
        QCOMPARE(g_decodes, 2); // the first decode and the reference above
    }

    void a_bad_entry_is_decoded_again_and_rewritten_data() {
        QTest::addColumn<int>("damage");
        // Damages, by number: a pixel, the header's width, the last bytes cut, an empty file, an entry of
        // another picture under this one's name.
        QTest::newRow("a pixel byte changed") << 0;
        QTest::newRow("the header's width changed") << 1;
        QTest::newRow("cut short") << 2;
        QTest::newRow("empty") << 3;
        QTest::newRow("another picture's entry") << 4;
    }
    void a_bad_entry_is_decoded_again_and_rewritten() {
        QFETCH(int, damage);
        const QByteArray red = png(Qt::red), blue = png(Qt::blue);
        const QImage want = counting_decode(red);
        decoded_and_written(red, counting_decode, "test");
        const QString path =
            picture_cache::folder() + QLatin1Char('/') + entries(picture_cache::folder()).value(0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        switch (damage) {
        case 0:
            bytes[bytes.size() - 100] = char(bytes[bytes.size() - 100] ^ 0x40);
            break;
        case 1:
            bytes[32] = char(bytes[32] + 1);
            break;
        case 2:
            bytes.chop(4);
            break;
        case 3:
            bytes.clear();
            break;
        case 4: {
            QDir(picture_cache::folder()).removeRecursively();
            decoded_and_written(blue, counting_decode, "test");
            QFile other(picture_cache::folder() + QLatin1Char('/') +
                        entries(picture_cache::folder()).value(0));
            QVERIFY(other.open(QIODevice::ReadOnly));
            bytes = other.readAll();
            other.close();
            other.remove();
            break;
        }
        }
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();

        g_decodes = 0;
        QCOMPARE(decoded_and_written(red, counting_decode, "test"), want);
        QCOMPARE(g_decodes, 1);
        QCOMPARE(decoded_and_written(red, counting_decode, "test"), want);
        QCOMPARE(g_decodes, 1);                               // rewritten whole
        QCOMPARE(entries(picture_cache::folder()).size(), 1); // no leftover of the rewrite
    }

    void without_a_usable_folder_every_decode_still_gives_the_picture() {
        const QByteArray red = png(Qt::red);
        const QImage want = counting_decode(red);
        // A file where the folder should be: nothing can be stored under it.
        QFile blocker(dir_.path() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        for (const QString &folder : {QString(), blocker.fileName() + QStringLiteral("/pictures")}) {
            picture_cache::set_folder(folder);
            g_decodes = 0;
            QCOMPARE(decoded_and_written(red, counting_decode, "test"), want);
            QCOMPARE(decoded_and_written(red, counting_decode, "test"), want);
            QCOMPARE(g_decodes, 2);
        }
        // Bytes that are no picture give no picture, and leave nothing behind.
        picture_cache::set_folder(dir_.path() + QStringLiteral("/pictures"));
        QVERIFY(decoded_and_written(QByteArray("not a picture"), counting_decode, "test").isNull());
        QVERIFY(entries(picture_cache::folder()).isEmpty());
    }

  private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(test_picture_cache)
#include "test_picture_cache.moc"
