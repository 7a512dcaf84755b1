// Work on several threads taken in order, the parts of work on the kept
// threads, and the pool that reads location files ahead: every result comes
// once and in order, no more are made ahead than the window allows, a stop
// ends the work without waiting for the rest, every part runs once however
// many steps and callers come at once, and the pool runs every job before
// it says it is done.

#include "parallel/available_threads.h"
#include "parallel/ordered_work.h"
#include "parallel/range_work.h"
#include "parallel/work_pool.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class TestOrderedWork : public QObject {
    Q_OBJECT
private slots:
    void resultsComeInOrder_data();
    void resultsComeInOrder();
    void stopEndsTheWork();
    void partsRunOnceEach_data();
    void partsRunOnceEach();
    void stepsOfManyCallersRunOnceEach();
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

void TestOrderedWork::partsRunOnceEach_data()
{
    QTest::addColumn<int>("parts");
    const int processors = int(availableThreads());
    QTest::newRow("one part") << 1;
    QTest::newRow("two parts") << 2;
    QTest::newRow("a part a processor") << processors;
    // More than the kept threads: some take several.
    QTest::newRow("more parts than processors") << 3 * processors + 1;
}

void TestOrderedWork::partsRunOnceEach()
{
    QFETCH(int, parts);
    // Steps one after another, so that a thread late for one step could
    // take a part of the next.
    for (int step = 0; step < 300; ++step) {
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(parts));
        std::thread::id firstPartThread;
        runParts(std::size_t(parts), [&](std::size_t part) {
            if (part == 0)
                firstPartThread = std::this_thread::get_id();
            ++runs[part];
        });
        for (int part = 0; part < parts; ++part)
            QCOMPARE(runs[std::size_t(part)].load(), 1);
        QCOMPARE(firstPartThread, std::this_thread::get_id());
    }
}

void TestOrderedWork::stepsOfManyCallersRunOnceEach()
{
    // Callers at once, and parts that run parts of their own: the kept
    // threads serve one step at a time, the others run on threads of their own.
    constexpr int callers = 4;
    constexpr int steps = 200;
    const std::size_t parts = std::max(2u, availableThreads());
    std::atomic<long> ran{0};
    std::vector<std::thread> threads;
    for (int caller = 0; caller < callers; ++caller)
        threads.emplace_back([&] {
            for (int step = 0; step < steps; ++step)
                runParts(parts, [&](std::size_t part) {
                    ++ran;
                    if (part == 1)
                        runParts(3, [&](std::size_t) { ++ran; });
                });
        });
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(ran.load(), long(callers) * steps * long(parts + 3));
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
