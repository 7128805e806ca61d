// The painter's cache: what a frame draws stays however large the crowd, the rest goes oldest first.
#include "town/lru_cache.h"

#include <QTest>

class test_lru_cache : public QObject {
    Q_OBJECT
  private slots:
    void a_frame_keeps_what_it_drew_over_the_budget() {
        lru_cache<int, int> cache(100);
        for (int k = 0; k < 30; ++k)
            cache.insert(k, k, 10); // 300 bytes in one frame, three times the budget
        QCOMPARE(cache.size(), qsizetype(30));
        cache.end_frame();
        // Nothing is forgotten that the frame used, so the next frame of the same crowd misses nothing.
        QCOMPARE(cache.size(), qsizetype(30));
        for (int k = 0; k < 30; ++k)
            QVERIFY(cache.find(k));
        cache.end_frame();
        QCOMPARE(cache.size(), qsizetype(30));
    }

    void between_frames_the_least_recent_go_first() {
        lru_cache<int, int> cache(30);
        for (int k = 0; k < 5; ++k)
            cache.insert(k, k, 10);
        cache.end_frame();
        // The next frame uses 1 and 3 and adds 5: the budget keeps three, the two just used among them.
        QVERIFY(cache.find(1));
        QVERIFY(cache.find(3));
        cache.insert(5, 5, 10);
        cache.end_frame();
        QCOMPARE(cache.bytes(), qint64(30));
        QVERIFY(cache.find(1) && cache.find(3) && cache.find(5));
        QVERIFY(!cache.find(0) && !cache.find(2) && !cache.find(4));
    }

    void a_holder_that_never_ends_a_frame_stays_bounded() {
        lru_cache<int, int> cache(10);
        for (int k = 0; k < 100; ++k)
            cache.insert(k, k, 1);
        QCOMPARE(cache.bytes(), qint64(40));
        QVERIFY(cache.find(99));
        QVERIFY(!cache.find(0));
    }

    void replacing_a_key_counts_it_once() {
        lru_cache<QString, int> cache(100);
        cache.insert(QStringLiteral("a"), 1, 10);
        cache.insert(QStringLiteral("a"), 2, 20);
        QCOMPARE(cache.size(), qsizetype(1));
        QCOMPARE(cache.bytes(), qint64(20));
        QCOMPARE(*cache.find(QStringLiteral("a")), 2);
    }
};

QTEST_GUILESS_MAIN(test_lru_cache)
#include "test_lru_cache.moc"
