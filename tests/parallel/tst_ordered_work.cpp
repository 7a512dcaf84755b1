// Work on several threads taken in order, and the pool that reads location
// files ahead: every result comes once and in order, no more are made ahead
// than the window allows, a stop ends the work without waiting for the
// rest, and the pool runs every job before it says it is done.

#include "parallel/ordered_work.h"
#include "parallel/work_pool.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <vector>

class TestOrderedWork : public QObject {
    Q_OBJECT
private slots:
    void resultsComeInOrder_data();
    void resultsComeInOrder();
    void stopEndsTheWork();
    void poolRunsEveryJob();
};

void TestOrderedWork::resultsComeInOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<unsigned>("threads");
    QTest::addColumn<int>("window");
    QTest::newRow("on the caller") << 100 << 1u << 4;
    QTest::newRow("no items") << 0 << 8u << 4;
    QTest::newRow("one item") << 1 << 8u << 4;
    QTest::newRow("more threads than items") << 3 << 16u << 32;
    QTest::newRow("a window as small as the threads") << 5000 << 8u << 8;
    QTest::newRow("a wide window") << 5000 << 4u << 64;
}

void TestOrderedWork::resultsComeInOrder()
{
    QFETCH(int, count);
    QFETCH(unsigned, threads);
    QFETCH(int, window);
    std::atomic<int> made{0};
    std::atomic<int> taken{0};
    std::atomic<int> mostAhead{0};
    std::vector<int> results;
    const bool done = doInOrder<int>(
        std::size_t(count), threads, std::size_t(window),
        [&](std::size_t item) {
            const int ahead = ++made - taken.load();
            for (int most = mostAhead.load(); ahead > most && !mostAhead.compare_exchange_weak(most, ahead);) {
            }
            // Uneven work, so that later items are often done first.
            if (item % 7 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            return int(item) * 3;
        },
        [&](std::size_t item, int result) {
            ++taken;
            results.push_back(result);
            return result == int(item) * 3;
        });
    QVERIFY(done);
    QCOMPARE(int(results.size()), count);
    for (int item = 0; item < count; ++item)
        QCOMPARE(results[std::size_t(item)], item * 3);
    // A maker starts only while its slot is free: at most a window ahead of
    // what was taken, plus the one being taken.
    QVERIFY2(mostAhead.load() <= std::max(window, int(threads)) + 1, qPrintable(QString::number(mostAhead.load())));
}

void TestOrderedWork::stopEndsTheWork()
{
    std::atomic<int> made{0};
    int taken = 0;
    const bool done = doInOrder<int>(
        100000, 8, 16,
        [&](std::size_t item) {
            ++made;
            return int(item);
        },
        [&](std::size_t item, int) {
            ++taken;
            return item < 10;
        });
    QVERIFY(!done);
    QCOMPARE(taken, 11);
    QVERIFY2(made.load() < 100, qPrintable(QString::number(made.load())));
}

void TestOrderedWork::poolRunsEveryJob()
{
    std::atomic<int> ran{0};
    std::atomic<int> sum{0};
    {
        WorkPool pool(6, 3);
        for (int job = 1; job <= 2000; ++job)
            pool.submit([&, job] {
                sum += job;
                ++ran;
            });
        pool.wait();
        QCOMPARE(ran.load(), 2000);
        QCOMPARE(sum.load(), 2000 * 2001 / 2);
        pool.submit([&] { ++ran; });
    }
    // The pool's end waits for what was still submitted.
    QCOMPARE(ran.load(), 2001);
}

QTEST_APPLESS_MAIN(TestOrderedWork)
#include "tst_ordered_work.moc"
