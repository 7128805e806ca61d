// Bubble tails: which edge the tail leaves from, clamping of its base, and when there is none.
#include "ui/bubble.h"

#include <QLabel>
#include <QLineF>
#include <QTest>
#include <QVBoxLayout>

// Tests tail() as pure geometry, from a tip and a size, and the height limit on real widgets,
// where content goes in before limit_height() and fit_content() follows show().
class test_bubble : public QObject {
    Q_OBJECT
  private slots:
    void tail_data() {
        QTest::addColumn<QPointF>("tip");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<QPointF>("base");
        // A 400 by 200 bubble.
        QTest::addRow("100 below the bottom, base clamped off the corner")
            << QPointF(10, 300) << true << QPointF(22, 199);
        QTest::addRow("150 below the bottom: too far") << QPointF(200, 350) << false << QPointF();
        // The base centre stays 22 away from the corners: 400 - 22 = 378 here, and 22 for the tip
        // at x 10. Half of the 24-wide base then still leaves 10 to the corner.
        QTest::addRow("below, right corner clamp") << QPointF(395, 260) << true << QPointF(378, 199);
        QTest::addRow("left of the bubble") << QPointF(-60, 100) << true << QPointF(1, 100);
        // This tip is both left of and above the bubble, and the left edge wins. On the sides the
        // base keeps 25 from the corners, so y ends at 200 - 25 = 175 in the next row.
        QTest::addRow("left, high tip clamped 25 down") << QPointF(-30, -40) << true << QPointF(1, 25);
        QTest::addRow("right of the bubble") << QPointF(470, 190) << true << QPointF(399, 175);
        QTest::addRow("above the bubble") << QPointF(200, -80) << true << QPointF(200, 0);
        QTest::addRow("inside the height band") << QPointF(200, 120) << false << QPointF();
        QTest::addRow("on the bottom edge line counts as inside") << QPointF(200, 200) << false << QPointF();
    }
    void tail() {
        QFETCH(QPointF, tip);
        QFETCH(bool, drawn);
        QFETCH(QPointF, base);
        const auto polygon = bubble::tail(tip, QSizeF(400, 200));
        QCOMPARE(polygon.has_value(), drawn);
        if (!drawn) return;
        QCOMPARE(polygon->size(), 3);
        QCOMPARE(polygon->at(1), tip);
        // The base is the middle of the two outer corners, 24 apart.
        QCOMPARE((polygon->at(0) + polygon->at(2)) / 2, base);
        // Midpoint and length leave the order of the outer corners open; only the tip's place at
        // index 1 is fixed.
        QCOMPARE(QLineF(polygon->at(0), polygon->at(2)).length(), 24.0);
    }

    void height_limit_scrolls_long_content() {
        bubble b(make_style(Qt::white, 17));
        b.resize(480, 60);
        // Each fourth x becomes a space, giving 500 three-letter words; word wrap would find no
        // break in one run of 2000 letters.
        auto *l =
            new QLabel(QString(2000, QLatin1Char('x')).replace(QLatin1String("xxxx"), QLatin1String("xxx ")));
        l->setWordWrap(true);
        b.content()->addWidget(l);
        b.limit_height(330);
        b.show();
        b.fit_content();
        QCOMPARE(b.height(), 330);
        QCOMPARE(b.body_limit, 330.0);
        // A second limit changes nothing.
        b.limit_height(100);
        QCOMPARE(b.body_limit, 330.0);
    }

    void short_content_keeps_its_height() {
        bubble b(make_style(Qt::white, 17));
        b.resize(480, 60);
        b.content()->addWidget(new QLabel(QStringLiteral("Merhaba")));
        b.limit_height(330);
        b.show();
        b.fit_content();
        // The limit of 330 is a ceiling, not a fixed height: one short line stays far below it.
        QVERIFY(b.height() < 100);
    }

    void empty_bubble_takes_no_limit() {
        bubble b(make_style(Qt::white, 17));
        // Nothing was added to content(), so the limit stays at 0; widgets have to go in before
        // this call.
        b.limit_height(300);
        QCOMPARE(b.body_limit, 0.0);
    }
};

QTEST_MAIN(test_bubble)
#include "test_bubble.moc"
