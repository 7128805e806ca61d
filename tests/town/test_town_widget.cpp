/*
 * Drives town_widget with synthetic mouse, key and focus events and reads the effect off the
 * town_v2 it was given. The widget turns its own points into points of a 1600 by 900 town; town_v2
 * holds the route, destination and player, and tick() moves its time on. Each test calls start()
 * on its town before sending events.
 */
#include "content/content.h"
#include "town/town_painter.h"
#include "town/town_v2.h"
#include "town/town_widget.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QTest>

namespace {

// Stands in for the stage under the town: records the presses the town lets through.
class parent_widget : public QWidget {
  public:
    int presses = 0;

  protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

} // namespace

class test_town_widget : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this before each test function; the chapter is set through content, not on the
    // town object.
    void init() { content::set_chapter(1); }

    void clicks_are_town_points_at_any_widget_size() {
        parent_widget stage;
        town_v2 town;
        town.start();
        town_painter painter;
        auto *view = new town_widget(town, painter, &stage);
        view->resize(800, 450); // half size: widget points are doubled
        stage.resize(800, 450);

        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(150, 350));
        QVERIFY(!town.route.isEmpty());
        // (150, 350) doubles to (300, 700), which lies in the 20-unit cell from (300, 700) to
        // (320, 720); the route ends at that cell's centre.
        QCOMPARE(town.route.last(), QPointF(310, 710));
        QCOMPARE(stage.presses, 1); // plain ground is not consumed

        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(400, 150)); // the cafe
        QCOMPARE(town.destination, QStringLiteral("cafe"));
        QCOMPARE(stage.presses, 1);

        QMouseEvent move(QEvent::MouseMove, QPointF(150, 150), view->mapToGlobal(QPointF(150, 150)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        town.tick(0.01);
        QCOMPARE(town.hover_venue, QStringLiteral("market"));
    }

    void keys_walk_until_released_or_focus_is_lost() {
        town_v2 town;
        town.start();
        town_painter painter;
        town_widget view(town, painter);
        QTest::keyPress(&view, Qt::Key_D);
        town.tick(0.2);
        QCOMPARE(town.player, QPointF(575, 710));
        // D is still held here, so only the lost focus can keep the second tick from moving the
        // player on.
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(&view, &out);
        town.tick(0.2);
        QCOMPARE(town.player, QPointF(575, 710));
    }

    void paints_without_pictures() {
        town_v2 town;
        town.start();
        town_painter painter;
        painter.load();
        town_widget view(town, painter);
        view.resize(640, 360);
        const QImage image = view.grab().toImage();
        QCOMPARE(image.size(), QSize(640, 360));
        // 640 by 360 is 0.4 of the town, so the second sample is pixel (220, 272); a picture of
        // one flat colour fails here.
        QVERIFY(image.pixelColor(2, 2) != image.pixelColor(int(550 * 0.4), int(680 * 0.4)));
    }
};

QTEST_MAIN(test_town_widget)
#include "test_town_widget.moc"
