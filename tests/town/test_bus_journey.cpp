// The journey overlay: one arrival at the end, the window's texture mapping, the texts, the
// drawing with and without its pictures, and the overlay's wait for them over the screen it covers.
#include "content/content.h"
#include "tests/support/test_support.h"
#include "town/bus_journey.h"
#include "town/travel_overlays.h"

#include <QBuffer>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

QByteArray png(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Left half red, right half blue, so the slide shows in the window.
QImage halves() {
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter p(&image);
    p.fillRect(200, 0, 200, 200, Qt::blue);
    return image;
}

// Chapter 2's scenery in halves, and a cabin white on its left half and clear on its right.
void put_half_white_cabin(test_support::sandbox &box) {
    box.put(QStringLiteral("assets/environments/") + content::background_for(2) + QStringLiteral(".png"),
            png(halves()));
    QImage cabin(1600, 900, QImage::Format_ARGB32);
    cabin.fill(Qt::transparent);
    QPainter(&cabin).fillRect(0, 0, 800, 900, Qt::white);
    box.put(QStringLiteral("assets/environments/bus-interior.png"), png(cabin));
}

QImage frame(bus_journey &journey) {
    QImage canvas(1600, 900, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    journey.paint(p);
    return canvas;
}

} // namespace

class test_bus_journey : public QObject {
    Q_OBJECT

  private slots:
    void arrives_once_on_the_first_frame_past_seven_seconds() {
        bus_journey journey(3);
        QSignalSpy arrived(&journey, &bus_journey::arrived);
        for (int i = 0; i < 69; ++i)
            journey.tick(0.1);
        QCOMPARE(arrived.size(), 0);
        QVERIFY(journey.progress() < 1);
        journey.tick(0.2);
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived.at(0).at(0).toInt(), 3);
        QCOMPARE(journey.progress(), 1.0);
        journey.tick(1);
        journey.tick(1);
        QCOMPARE(arrived.size(), 1);
    }

    void window_corners_map_into_the_picture_data() {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<QPointF>("corner");
        QTest::addColumn<QPointF>("expected");
        QTest::addRow("top left at the start") << 0.0 << QPointF(570, 145) << QPointF(0, 0.18);
        QTest::addRow("top right at the start") << 0.0 << QPointF(1320, 145) << QPointF(0.48, 0.18);
        QTest::addRow("bottom left at the start") << 0.0 << QPointF(600, 455) << QPointF(0.0192, 0.68);
        QTest::addRow("top left at the end") << 7.0 << QPointF(570, 145) << QPointF(0.315, 0.18);
        QTest::addRow("the slide wraps past 0.4") << 10.0 << QPointF(570, 145) << QPointF(0.05, 0.18);
    }
    void window_corners_map_into_the_picture() {
        QFETCH(double, elapsed);
        QFETCH(QPointF, corner);
        QFETCH(QPointF, expected);
        bus_journey journey;
        journey.elapsed = elapsed;
        const QPointF p = journey.picture_position(corner);
        QVERIFY2(std::abs(p.x() - expected.x()) < 1e-9 && std::abs(p.y() - expected.y()) < 1e-9,
                 qPrintable(QStringLiteral("%1, %2").arg(p.x()).arg(p.y())));
    }

    void texts_follow_the_interface_language() {
        bus_journey turkish(5, QStringLiteral("tr"));
        QCOMPARE(turkish.next_stop_text(), QStringLiteral("Sonraki durak: ") + content::name_for(5));
        QCOMPARE(turkish.travelling_text(), QStringLiteral("Otobüsle yeni mahalleye gidiyoruz…"));
        bus_journey english(5, QStringLiteral("en"));
        QCOMPARE(english.next_stop_text(), QStringLiteral("Next stop: ") + content::name_for(5));
        QCOMPARE(english.travelling_text(), QStringLiteral("Travelling to the next neighbourhood…"));
    }

    void draws_the_scenery_sliding_in_the_window() {
        test_support::sandbox box;
        box.put(QStringLiteral("assets/environments/") + content::background_for(2) + QStringLiteral(".png"),
                png(halves()));
        box.start();
        bus_journey journey(2);
        journey.load();
        QVERIFY(!journey.scenery.isNull());
        QVERIFY(journey.cabin.isNull());

        // At the start the window's left shows the picture's left (red); after 6 s the left edge of
        // the window has slid to 27 % of the picture, and 30 % into the window lies past its middle.
        QImage start = frame(journey);
        QCOMPARE(QColor(start.pixel(700, 300)), QColor(Qt::red));
        QCOMPARE(QColor(start.pixel(1000, 300)), QColor(Qt::red));
        QCOMPARE(QColor(start.pixel(300, 300)), QColor(0x10, 0x24, 0x2b)); // dark fill outside
        journey.elapsed = 6;
        QImage later = frame(journey);
        QCOMPARE(QColor(later.pixel(1000, 300)), QColor(Qt::blue));

        // The band, the bar's track and its fill.
        QVERIFY(qBlue(later.pixel(1500, 20)) < 40);
        QCOMPARE(QColor(later.pixel(1500, 840)), QColor(0x37, 0x51, 0x5a));
        QCOMPARE(QColor(later.pixel(100, 840)), QColor(0xe5, 0xc1, 0x83));
        journey.elapsed = 7;
        QCOMPARE(QColor(frame(journey).pixel(1500, 840)), QColor(0xe5, 0xc1, 0x83));
    }

    // The cabin lies over the dark fill and under the band; the scenery shows in the window over it.
    void the_cabin_lies_between_the_fill_and_the_band() {
        test_support::sandbox box;
        put_half_white_cabin(box);
        box.start();
        for (const bool background : {false, true}) {
            bus_journey journey(2);
            if (background) {
                journey.load_in_background();
                frame(journey);
                journey.finish_pictures();
            } else {
                journey.load();
            }
            const QImage shown = frame(journey);
            QCOMPARE(QColor(shown.pixel(300, 600)), QColor(Qt::white));
            QCOMPARE(QColor(shown.pixel(1500, 600)), QColor(0x10, 0x24, 0x2b));
            QCOMPARE(QColor(shown.pixel(700, 300)), QColor(Qt::red));
            const QColor band_over_cabin(shown.pixel(300, 20)), band_over_fill(shown.pixel(1500, 20));
            QVERIFY(band_over_cabin.blue() < 40 && band_over_cabin.red() > band_over_fill.red());
            QVERIFY(band_over_fill.blue() < 40);
        }
    }

    // Shown larger than the canvas (a 1920x1080 window), the widget's painter scales by more than its
    // own transform says: the cabin and the window still fill the screen as they fill the canvas.
    void the_cabin_and_the_window_keep_their_places_at_any_size() {
        test_support::sandbox box;
        put_half_white_cabin(box);
        box.start();
        journey_overlay overlay(2, QStringLiteral("en"), QFont());
        overlay.resize(1600, 900);
        QImage screen(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        const auto show = [&] {
            screen.fill(Qt::black);
            QPainter p(&screen);
            p.scale(1.2, 1.2);
            overlay.render(&p);
        };
        show();
        overlay.journey.finish_pictures();
        overlay.tick(0.05);
        show();
        const auto at = [&](double x, double y) { return QColor(screen.pixel(int(x * 1.2), int(y * 1.2))); };
        QCOMPARE(at(780, 600), QColor(Qt::white));
        QCOMPARE(at(830, 600), QColor(0x10, 0x24, 0x2b));
        QCOMPARE(at(1590, 890), QColor(0x10, 0x24, 0x2b));
        QCOMPARE(at(700, 300), QColor(Qt::red));
        QCOMPARE(at(1330, 200), QColor(0x10, 0x24, 0x2b)); // right of the window's top corner
    }

    void pictures_made_in_the_background_show_once_done() {
        test_support::sandbox box;
        box.put(QStringLiteral("assets/environments/") + content::background_for(2) + QStringLiteral(".png"),
                png(halves()));
        box.start();
        bus_journey journey(2);
        journey.load_in_background();
        // The first frame never waits for them: the dark fill shows, then the scenery.
        QCOMPARE(QColor(frame(journey).pixel(700, 300)), QColor(0x10, 0x24, 0x2b));
        journey.finish_pictures();
        QCOMPARE(QColor(frame(journey).pixel(700, 300)), QColor(Qt::red));
    }

    // Until its pictures are made for the size it is drawn at, the overlay draws nothing over the
    // screen it was opened on and the ride's clock stands; then the cabin's fill and the scenery show.
    // Pictures that take too long are not waited for.
    void the_ride_waits_for_its_pictures_over_the_screen_it_covers() {
        test_support::sandbox box;
        box.put(QStringLiteral("assets/environments/") + content::background_for(2) + QStringLiteral(".png"),
                png(halves()));
        box.start();
        QWidget page;
        page.resize(1600, 900);
        page.setAutoFillBackground(true);
        QPalette green = page.palette();
        green.setColor(QPalette::Window, Qt::green);
        page.setPalette(green);
        auto *overlay = new journey_overlay(2, QStringLiteral("en"), QFont(), &page);
        overlay->setGeometry(0, 0, 1600, 900);
        const auto shown = [&](QPoint p) { return QColor(page.grab().toImage().pixel(p)); };

        overlay->tick(0.05); // not drawn yet: nothing to wait for but time
        QVERIFY(overlay->held());
        QCOMPARE(shown({700, 300}), QColor(Qt::green)); // the first paint starts the pictures
        overlay->journey.finish_pictures();
        QCOMPARE(overlay->journey.elapsed, 0.0);
        overlay->tick(0.05);
        QVERIFY(!overlay->held());
        QCOMPARE(overlay->journey.elapsed, 0.05);
        QCOMPARE(shown({700, 300}), QColor(Qt::red));
        QCOMPARE(shown({100, 600}), QColor(0x10, 0x24, 0x2b));

        journey_overlay slow(2, QStringLiteral("en"), QFont());
        for (int i = 0; i < 20 && slow.held(); ++i)
            slow.tick(0.05);
        QVERIFY(!slow.held());
        QVERIFY(slow.journey.elapsed > 0);
        QVERIFY(slow.journey.elapsed < 0.1);
    }

    void without_pictures_the_window_stays_empty() {
        test_support::sandbox box;
        box.start();
        bus_journey journey(6);
        journey.load();
        QVERIFY(journey.scenery.isNull());
        const QImage image = frame(journey);
        QCOMPARE(QColor(image.pixel(900, 300)), QColor(0x10, 0x24, 0x2b));
    }
};

QTEST_MAIN(test_bus_journey)
#include "test_bus_journey.moc"
