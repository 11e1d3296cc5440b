/*
 * Runs the download queue against a test HTTP peer and a fresh cache folder, and compares the
 * ordered list of reports its delegate receives. init() builds folder, cache, peer and an empty
 * recorder for each test. The queue from manager() borrows the cache and the recorder, so it is a
 * local of the test and is gone before cleanup() drops the cache. Network answers read "net" plus
 * the path's name while stored data reads "cached" or "from disk", so a report tells where its
 * bytes came from. Request counts then show how often the network was asked.
 */
#include "Storage/LQNetCacheManager.h"
#include "Transfer/KVURLFileDownloadQueueManager.h"
#include "common/KVTestHttpPeer.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Writes down every report in order.
class Recorder : public KVURLFileDownloadQueueManagerDelegate
{
public:
    void onRead(KVURLFileDownloadQueueManager *manager, const QByteArray &data, int index) override
    {
        // Index and data share one string, so a single list comparison checks order, position and
        // content: index 0 with the body "net0" becomes "read 0 net0".
        reports << QString("read %1 %2").arg(index).arg(QString::fromUtf8(data));
        if (onReport)
            onReport(manager);
    }
    void onFailed(KVURLFileDownloadQueueManager *manager, int index) override
    {
        reports << QString("failed %1").arg(index);
        if (onReport)
            onReport(manager);
    }
    // onReport is not called here, so a test's hook acts on reads and failures only.
    void onFinished(KVURLFileDownloadQueueManager *) override { reports << "finished"; }

    QStringList reports;
    std::function<void(KVURLFileDownloadQueueManager *)> onReport;
};

} // namespace

class TestURLFileDownloadQueue : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KVTestHttpPeer> m_peer;
    std::unique_ptr<LQNetCacheManager> m_cache;
    // Held by value and emptied by assignment, so the address a queue keeps as its delegate stays
    // valid when nothingFollowsAStop() resets it between its parts.
    Recorder m_recorder;

    QString url(const QByteArray &path) const { return QString::fromUtf8(m_peer->url(path)); }

    // The queue comes back unstarted, so a test can still set the group size or the recorder's
    // hook before the first report.
    std::unique_ptr<KVURLFileDownloadQueueManager> manager(const QStringList &urls)
    {
        auto queue = std::make_unique<KVURLFileDownloadQueueManager>(m_cache.get());
        queue->setDelegate(&m_recorder);
        queue->setUrls(urls);
        return queue;
    }

    // Stores the data and waits until the cache's memory answers for it.
    void cacheInMemory(const QString &url, const QByteArray &data)
    {
        m_cache->setData(data, url);
        // Only an answer given before getDataWithUrl() returns counts, since atOnce is read right
        // after the call. The lookup is repeated until that happens.
        QTRY_VERIFY([&] {
            bool atOnce = false;
            m_cache->getDataWithUrl(url,
                                    [&atOnce, &data](const QByteArray &found) { atOnce = found == data; });
            return atOnce;
        }());
    }

private slots:
    void initTestCase() { LQLocationCache::setSaveInterval(std::chrono::milliseconds(10)); }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_cache = LQNetCacheManager::initWithPath(m_dir->path());
        QVERIFY(m_cache);
        m_peer = std::make_unique<KVTestHttpPeer>();
        // Each path answers its own name.
        m_peer->setHandler([](const KVTestHttpRecord &request) {
            return KVTestHttpReply::withBody("net" + request.target.mid(1));
        });
        m_recorder = Recorder();
    }
    void cleanup()
    {
        m_peer.reset();
        // The cache goes before the next init() replaces m_dir, because replacing it deletes the
        // old folder.
        m_cache.reset();
    }

    void memoryHit()
    {
        cacheInMemory(url("/a"), "cached");
        auto queue = manager({url("/a")});
        queue->start();
        QTRY_COMPARE(m_recorder.reports, (QStringList{"read 0 cached", "finished"}));
        // With no request made, "cached" can't have come from the peer, which would have answered
        // "neta".
        QCOMPARE(m_peer->requestCount(), 0);
    }

    void downloadsAndStores()
    {
        auto queue = manager({url("/0"), url("/1")});
        queue->start();
        QTRY_COMPARE(m_recorder.reports, (QStringList{"read 0 net0", "read 1 net1", "finished"}));
        QCOMPARE(m_peer->requestCount(), 2);
        QTRY_VERIFY([&] {
            bool atOnce = false;
            m_cache->getDataWithUrl(url("/1"),
                                    [&atOnce](const QByteArray &found) { atOnce = found == "net1"; });
            return atOnce;
        }());
    }

    void aLateDiskAnswerChangesNothing()
    {
        const QString onDisk = url("/d");
        m_cache->setData("from disk", onDisk);
        QTRY_VERIFY(QFile::exists(m_dir->path() + "/data.db"));
        // The first manager is closed before a second one opens the same folder, and its memory
        // goes with it.
        m_cache.reset();
        m_cache = LQNetCacheManager::initWithPath(m_dir->path()); // the data is now on disk only
        auto queue = manager({onDisk, url("/n")});
        queue->start();
        // Index 0 reads "netd", not "from disk": the memory miss sends the queue to the network,
        // and the disk's answer adds no report of its own.
        QTRY_COMPARE(m_recorder.reports, (QStringList{"read 0 netd", "read 1 netn", "finished"}));
        QCOMPARE(m_peer->requestCount(), 2);
    }

    void anHttpErrorFailsAtOnce()
    {
        m_peer->setHandler([](const KVTestHttpRecord &) { return KVTestHttpReply::withBody("gone", 404); });
        auto queue = manager({url("/x")});
        queue->start();
        QTRY_COMPARE(m_recorder.reports, (QStringList{"failed 0", "finished"}));
        // Leaves time for a retry that must not come. An HTTP status is a final answer, unlike the
        // hang-ups in the next test.
        QTest::qWait(50);
        QCOMPARE(m_peer->requestCount(), 1);
    }

    void transportFailuresAreRetriedInPasses()
    {
        m_peer->setHandler([](const KVTestHttpRecord &) { return KVTestHttpReply::hangUp(); });
        auto queue = manager({url("/x")});
        queue->start();
        // Six failed attempts still give one "failed 0", reported after the last pass.
        QTRY_COMPARE(m_recorder.reports, (QStringList{"failed 0", "finished"}));
        QCOMPARE(m_peer->requestCount(), 6); // once, then in five retry passes
    }

    void aRetryThatSucceeds()
    {
        // The queued reply serves the first request only; later ones fall back to the handler from
        // init().
        m_peer->enqueue(KVTestHttpReply::hangUp());
        auto queue = manager({url("/0"), url("/1")});
        queue->start();
        // /0 is cut off, /1 succeeds, then the retry pass fetches /0. That makes three requests,
        // with index 1 reported before index 0.
        QTRY_COMPARE(m_recorder.reports, (QStringList{"read 1 net1", "read 0 net0", "finished"}));
        QCOMPARE(m_peer->requestCount(), 3);
    }

    void anEmptyURLFails()
    {
        // The empty entry keeps its place, so /1 is still reported as index 1.
        auto queue = manager({"", url("/1")});
        queue->start();
        QTRY_COMPARE(m_recorder.reports, (QStringList{"failed 0", "read 1 net1", "finished"}));
    }

    void largerGroups()
    {
        cacheInMemory(url("/1"), "cached");
        auto queue = manager({url("/0"), url("/1"), url("/2")});
        // The first group is {0, 1} and the second {2}. Index 1 is a memory hit, so it comes ahead
        // of index 0, which waits for the network.
        queue->setCountOfGroup(2);
        queue->start();
        QTRY_COMPARE(m_recorder.reports.size(), 4);
        QCOMPARE(m_recorder.reports.first(), QString("read 1 cached")); // reported while issuing
        QCOMPARE(m_recorder.reports.mid(1), (QStringList{"read 0 net0", "read 2 net2", "finished"}));
    }

    void nothingFollowsAStop()
    {
        auto queue = manager({url("/0"), url("/1"), url("/2")});
        // Stops the queue from inside its own report, before it can move on to index 1.
        m_recorder.onReport = [](KVURLFileDownloadQueueManager *stopped) { stopped->stop(); };
        queue->start();
        QTRY_COMPARE(m_recorder.reports, QStringList{"read 0 net0"});
        QTest::qWait(100);
        QCOMPARE(m_recorder.reports, QStringList{"read 0 net0"});
        QCOMPARE(m_peer->requestCount(), 1);
        QCOMPARE(queue->curIndex(), 0);

        // Stopped while a request is under way: its answer is dropped.
        m_recorder = Recorder();
        m_peer->setHandler([](const KVTestHttpRecord &) {
            KVTestHttpReply reply = KVTestHttpReply::withBody("late");
            reply.delayMs = 100;
            return reply;
        });
        queue->setUrls({url("/5")});
        queue->start();
        // The peer counts from the start of the test: one request for /0 and one for /5.
        QVERIFY(m_peer->waitForRequests(2));
        queue->stop();
        // Longer than the reply's 100 ms delay, so a late answer would have shown up by now.
        QTest::qWait(250);
        QCOMPARE(m_recorder.reports, QStringList());

        // A memory hit schedules the next step; a stop right after cancels it.
        cacheInMemory(url("/6"), "cached");
        queue->setUrls({url("/6"), url("/7")});
        queue->start();
        queue->stop();
        QTest::qWait(50);
        // No event loop ran between start() and stop(), so this report was made inside start(); /7
        // is never reached.
        QCOMPARE(m_recorder.reports, QStringList{"read 0 cached"});
    }

    void startingAgainAfterTheEnd()
    {
        auto queue = manager({url("/0")});
        queue->start();
        QTRY_COMPARE(m_recorder.reports, (QStringList{"read 0 net0", "finished"}));
        queue->start();
        // Compared without waiting: the second start() reports the end before it returns and asks
        // the peer for nothing.
        QCOMPARE(m_recorder.reports, (QStringList{"read 0 net0", "finished", "finished"}));
        QCOMPARE(m_peer->requestCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestURLFileDownloadQueue)
#include "tst_urlfiledownloadqueue.moc"
