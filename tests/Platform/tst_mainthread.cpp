/*
 * Checks the helpers that bring work to the main thread: posting, posting with a wait, and delayed
 * calls bound to a context object. The lambdas write to locals of the test by reference, so each
 * test must see its calls run or die before it returns. Two tests post from a std::thread while
 * the main thread turns its event loop, and the third deletes a context before its call is due.
 */
#include "Platform/Core/KVMainThread.h"

#include <QtTest>
#include <thread>

class TestMainThread : public QObject
{
    Q_OBJECT
private slots:
    void postsFromAWorkerRunInOrderOnTheMainThread()
    {
        QList<int> seen;
        bool allOnMain = true;
        std::thread worker([&] {
            for (int i = 0; i < 100; ++i)
                runOnMain([&, i] {
                    allOnMain = allOnMain && isMainThread();
                    seen << i;
                });
        });
        // Joining before the event loop turns works only because runOnMain does not wait for its
        // work.
        worker.join();
        QTRY_COMPARE(seen.size(), 100);
        QVERIFY(allOnMain);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(seen.at(i), i);
    }

    void waitingReturnsOnlyAfterTheWorkRan()
    {
        int value = 0;
        bool ranOnMain = false;
        std::thread worker([&] {
            runOnMainAndWait([&] {
                ranOnMain = isMainThread();
                value = 42;
            });
            QCOMPARE(value, 42); // written on the main thread, read here after the wait
        });
        // The loop must turn before the join: the worker waits for the main thread, and joining
        // first would deadlock.
        QTRY_VERIFY(ranOnMain);
        worker.join();
        // From the main thread itself it runs at once.
        runOnMainAndWait([&] { value = 7; });
        QCOMPARE(value, 7);
    }

    void aDelayedCallDiesWithItsContext()
    {
        bool kept = false;
        bool dropped = false;
        QObject keeper;
        auto *doomed = new QObject;
        afterDelay(10, &keeper, [&] { kept = true; });
        afterDelay(10, doomed, [&] { dropped = true; });
        delete doomed;
        QTRY_VERIFY(kept);
        // Both calls were due at 10 ms, so the extra wait gives a late dropped call time to show
        // itself.
        QTest::qWait(20);
        QVERIFY(!dropped);
    }
};

QTEST_GUILESS_MAIN(TestMainThread)
#include "tst_mainthread.moc"
