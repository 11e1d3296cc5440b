#include "Kit/CustomString.h"
#include "Storage/KVPropertyList.h"
#include "Storage/LQNetCacheManager.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One plain colour compresses to a small PNG, while the decoded picture can be large. That
// separates the size counted by pixels from the length of the bytes.
QByteArray picture(int width, int height, QRgb colour = 0xff336699)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

LQNetCacheElementPtr element(const QString &url, const QByteArray &data)
{
    auto e = std::make_shared<LQNetCacheElement>(url);
    e->setData(data);
    return e;
}

// One lookup: whether the block ran during the call, and what it was given.
struct Lookup
{
    // True when the answer came before getDataWithUrl() returned, which is how the cases tell
    // memory and known misses from a read of the disk.
    bool atOnce = false;
    // Needed beside data, because null data is also a valid answer and would look like no answer
    // yet.
    bool done = false;
    QByteArray data;
};

// The result may still be empty on return and fill in later, so callers either check atOnce or
// wait for done. Both values are shared pointers because the block can outlive this call.
std::shared_ptr<Lookup> lookup(LQNetCacheManager &cache, const QString &url)
{
    auto result = std::make_shared<Lookup>();
    auto inCall = std::make_shared<bool>(true);
    cache.getDataWithUrl(url, [result, inCall](const QByteArray &data) {
        result->atOnce = *inCall;
        result->done = true;
        result->data = data;
    });
    *inCall = false;
    return result;
}

// Reads the index from disk, past any running manager. Sorting makes the comparison independent of
// the stored order. A missing or unreadable index gives an empty list, just as an empty one does.
QStringList indexedUrls(const QString &folder)
{
    QFile file(folder + "/data.db");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList urls;
    for (const LQNetCacheElementPtr &e : LQLocationCache::decodeIndex(file.readAll()))
        urls << e->urlString();
    urls.sort();
    return urls;
}

} // namespace

class TestNetCache : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

    QString folder() const { return m_dir->path(); }

    // Stores and waits until memory answers for the URL.
    void store(LQNetCacheManager &cache, const QString &url, const QByteArray &data)
    {
        cache.setData(data, url);
        QTRY_VERIFY([&] {
            // Being answered at once is not enough, since an unknown URL also gets its null answer
            // during the call; the bytes have to match too.
            const auto found = lookup(cache, url);
            return found->atOnce && found->data == data; // from memory
        }());
    }

private slots:
    // The interval is static and holds for every manager in the process. A short one lets the
    // index reach the disk well within the time the QTRY macros wait.
    void initTestCase() { LQLocationCache::setSaveInterval(std::chrono::milliseconds(10)); }
    // Runs before each case and each data row. Replacing the pointer also deletes the folder of
    // the one before.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void propertyListRoundTrip()
    {
        const QVariantMap settings{{"LQNetCacheAutoClean", true},
                                   {"LQNetCacheAutoCleanTime", 1.5},
                                   {"count", 3},
                                   {"name", QString::fromUtf8("缓存 <&>")},
                                   {"list", QVariantList{false, 2.0}},
                                   {"nested", QVariantMap{{"k", QString("v")}}}};
        const QString path = folder() + "/info.conf";
        QVERIFY(KVPropertyList::writeDictionary(path, settings));
        const auto read = KVPropertyList::readDictionary(path);
        QVERIFY(read);
        QCOMPARE(read->value("LQNetCacheAutoClean").typeId(), QMetaType::Bool);
        QCOMPARE(read->value("LQNetCacheAutoCleanTime").toDouble(), 1.5);
        QCOMPARE(read->value("count").toLongLong(), 3);
        QCOMPARE(read->value("name").toString(), QString::fromUtf8("缓存 <&>"));
        QCOMPARE(read->value("list").toList(), (QVariantList{false, 2.0}));
        QCOMPARE(read->value("nested").toMap().value("k").toString(), QString("v"));
        QVERIFY(!KVPropertyList::readDictionary(folder() + "/missing.conf"));
        // Line ends of every kind in keys and texts come back as they were, and a second writing
        // is the same text.
        const QVariantMap lines{{"a\rb", QString("1\r2\r\n3\n\r")}, {"\r", QString("\r")}, {"e", QString()}};
        const QByteArray written = KVPropertyList::serializeDictionary(lines);
        const auto again = KVPropertyList::parseDictionary(written);
        QVERIFY(again);
        QCOMPARE(*again, lines);
        QCOMPARE(KVPropertyList::serializeDictionary(*again), written);
    }

    void propertyListRefusesBadInput_data()
    {
        QTest::addColumn<QByteArray>("xml");
        // The length is given because the literal starts with a zero byte, at which a plain C
        // string would end.
        QTest::newRow("not xml") << QByteArray("\x00\x01garbage", 9);
        QTest::newRow("other root") << QByteArray("<html><dict/></html>");
        QTest::newRow("array at the top") << QByteArray("<plist><array/></plist>");
        QTest::newRow("key without value") << QByteArray("<plist><dict><key>a</key></dict></plist>");
        QTest::newRow("value without key") << QByteArray("<plist><dict><true/></dict></plist>");
        QTest::newRow("bad real") << QByteArray("<plist><dict><key>a</key><real>x</real></dict></plist>");
        QTest::newRow("unknown element") << QByteArray("<plist><dict><key>a</key><blob/></dict></plist>");
        QTest::newRow("cut short") << QByteArray("<plist><dict><key>a</key><true/>");
        // This one is well-formed; it is refused for its 200 nested arrays alone.
        QTest::newRow("too deep") << "<plist><dict><key>a</key>" + QByteArray("<array>").repeated(200) +
                                         QByteArray("</array>").repeated(200) + "</dict></plist>";
    }
    void propertyListRefusesBadInput()
    {
        QFETCH(QByteArray, xml);
        QVERIFY(!KVPropertyList::parseDictionary(xml));
    }

    // Pictures count as width x height x 4 bytes, so each shot is 1000 x 750 x 4 = 3,000,000. Two
    // shots fit, and a third would make 9,000,000, so the entry unused for longest is dropped.
    void memoryEvictsLeastRecentlyUsed()
    {
        LQMenoryCache memory;
        const QByteArray shot = picture(1000, 750);
        QCOMPARE(LQMenoryCache::countedBytes(shot), quint64(3000000));
        QCOMPARE(LQMenoryCache::countedBytes("plain text"), quint64(0));

        const auto a = element("a", shot), b = element("b", shot), c = element("c", shot);
        memory.addFile(a);
        memory.addFile(b);
        // This lookup is part of the set-up: without it a would be the oldest entry and be evicted
        // instead of b.
        QVERIFY(memory.fileForUrl("a")); // a becomes the most recently used
        memory.addFile(c);
        QCOMPARE(memory.size(), quint64(6000000));
        QVERIFY(!memory.fileForUrl("b"));
        // The test still holds b, so it can see that eviction clears the element itself and does
        // not merely drop a pointer.
        QVERIFY(b->data().isNull()); // its bytes are let go
        QVERIFY(memory.fileForUrl("a") && memory.fileForUrl("c"));

        memory.addFile(element("text", QByteArray(9000000, 'x'))); // not a picture: not counted
        QCOMPARE(memory.size(), quint64(6000000));
        QVERIFY(memory.fileForUrl("text"));

        memory.addFile(element("c", picture(10, 10))); // replacing counts the new entry only
        // The old c gives back its 3,000,000 bytes and the new one adds 10 x 10 x 4 = 400, on top
        // of a's 3,000,000.
        QCOMPARE(memory.size(), quint64(3000000 + 400));

        LQMenoryCache single;
        // Counts as 2000 x 1001 x 4 = 8,008,000 bytes in a single entry.
        single.addFile(element("huge", picture(2000, 1001)));
        QVERIFY(single.fileForUrl("huge")); // the one entry added last stays
    }

    void storeAndFind()
    {
        auto cache = LQNetCacheManager::initWithPath(folder());
        QVERIFY(cache);
        QCOMPARE(cache->cachePath(), folder());
        // A URL that the index does not know needs no disk access, so its null answer comes within
        // the call.
        const auto missing = lookup(*cache, "http://h/none");
        QVERIFY(missing->atOnce && missing->data.isNull());

        store(*cache, "http://h/a", "first");
        QCOMPARE(lookup(*cache, "http://h/a")->data, QByteArray("first"));
        // The file is named by the MD5 of its URL and holds the bytes exactly as given.
        QFile file(folder() + '/' + CustomString::md5("http://h/a"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("first"));

        cache->setData("second", "http://h/a"); // the disk index has it: the first stays
        // That nothing changed cannot be polled for, so the queue gets a moment in which a wrong
        // overwrite would show.
        QTest::qWait(20);
        QCOMPARE(lookup(*cache, "http://h/a")->data, QByteArray("first"));
    }

    void diskIndexAcrossRestarts()
    {
        {
            auto cache = LQNetCacheManager::initWithPath(folder());
            store(*cache, "http://h/1", "one");
            store(*cache, "http://h/2", "two");
            // The next manager knows only what the index on disk lists, so both URLs must be there
            // before this one is destroyed.
            QTRY_COMPARE(indexedUrls(folder()), (QStringList{"http://h/1", "http://h/2"}));
        }
        auto cache = LQNetCacheManager::initWithPath(folder());
        const auto fromDisk = lookup(*cache, "http://h/1");
        // The index lists the URL but memory is empty after the restart, so the bytes are read
        // from the file and the answer comes later.
        QVERIFY(!fromDisk->atOnce);
        QTRY_VERIFY(fromDisk->done);
        QCOMPARE(fromDisk->data, QByteArray("one"));
        QVERIFY(lookup(*cache, "http://h/1")->atOnce); // now in memory

        // The index still lists this URL, so the first lookup goes to the disk, finds no file and
        // answers null. That also drops the entry: the second lookup misses at once and the saved
        // index shrinks to one URL.
        QVERIFY(QFile::remove(folder() + '/' + CustomString::md5("http://h/2")));
        const auto gone = lookup(*cache, "http://h/2");
        QTRY_VERIFY(gone->done);
        QVERIFY(gone->data.isNull());
        const auto forgotten = lookup(*cache, "http://h/2");
        QVERIFY(forgotten->atOnce && forgotten->data.isNull());
        QTRY_COMPARE(indexedUrls(folder()), QStringList{"http://h/1"});
    }

    void damagedIndexStartsEmpty_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good =
            LQLocationCache::encodeIndex({element("http://h/1", {}), element("http://h/2", {})});
        QTest::newRow("cut short") << good.left(good.size() - 3);
        QTest::newRow("other magic") << "XXXX" + good.mid(4);
        // Only the four bytes at offset 8 change, so the index claims far more entries than it has
        // bytes for. Decoding must refuse that before it trusts the number.
        QTest::newRow("huge count") << good.left(8) + QByteArray("\x7f\xff\xff\xff", 4) + good.mid(12);
        QTest::newRow("garbage") << QByteArray(64, '\xee');
        QTest::newRow("empty") << QByteArray();
    }
    void damagedIndexStartsEmpty()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(LQLocationCache::decodeIndex(bytes).isEmpty());
        QFile index(folder() + "/data.db");
        QVERIFY(index.open(QIODevice::WriteOnly) && index.write(bytes) == bytes.size());
        // Closing flushes the bytes, so that the manager finds the damaged index on disk.
        index.close();
        auto cache = LQNetCacheManager::initWithPath(folder());
        QVERIFY(cache);
        store(*cache, "http://h/new", "new"); // works on, and writes a sound index
        QTRY_COMPARE(indexedUrls(folder()), QStringList{"http://h/new"});
    }

    void startsCleanEntriesOfEarlierRuns()
    {
        {
            auto cache = LQNetCacheManager::initWithPath(folder());
            store(*cache, "http://h/old", "old");
            QTRY_COMPARE(indexedUrls(folder()), QStringList{"http://h/old"});
        }
        // The first run has written its default settings; the test changes them between two runs.
        const auto settings = KVPropertyList::readDictionary(folder() + "/info.conf");
        QVERIFY(settings);
        QCOMPARE(settings->value("LQNetCacheAutoClean"), QVariant(true));
        QCOMPARE(settings->value("LQNetCacheAutoCleanTime").toDouble(), 1.0);

        // As if more than the clean time had passed since that run.
        QVERIFY(KVPropertyList::writeDictionary(
            folder() + "/info.conf", {{"LQNetCacheAutoClean", true}, {"LQNetCacheAutoCleanTime", 0.0}}));
        // With a clean time of zero an entry has to be at least a little old; the wait makes sure
        // that some time has passed.
        QTest::qWait(5);
        auto cache = LQNetCacheManager::initWithPath(folder());
        const auto old = lookup(*cache, "http://h/old");
        // The entry is out of the index by the first lookup, while the file and the saved index
        // follow later and are polled for.
        QVERIFY(old->atOnce && old->data.isNull());
        QTRY_VERIFY(!QFile::exists(folder() + '/' + CustomString::md5("http://h/old")));
        QTRY_COMPARE(indexedUrls(folder()), QStringList());
        // The new run puts its own clean time of 1.0 back in place of the 0.0.
        QTRY_COMPARE(
            KVPropertyList::readDictionary(folder() + "/info.conf")->value("LQNetCacheAutoCleanTime"),
            QVariant(1.0));
    }

    void queueGoesOnWhileTheMainThreadIsBusy()
    {
        auto cache = LQNetCacheManager::initWithPath(folder());
        cache->setData("x", "http://h/x");
        cache->setData("y", "http://h/y");
        // Blocked as in a synchronous request: no event runs, yet both files get written.
        QDeadlineTimer deadline(5000);
        // Sleeps with msleep() and not qWait(), because qWait() would run events and hide a queue
        // that depends on them. Waiting for both files shows that the second write starts without
        // the main thread.
        while (!deadline.hasExpired() && !(QFile::exists(folder() + '/' + CustomString::md5("http://h/x")) &&
                                           QFile::exists(folder() + '/' + CustomString::md5("http://h/y"))))
            QThread::msleep(2);
        QVERIFY(!deadline.hasExpired());
        // Here events run again, so the stored data can become visible to lookups.
        QTRY_COMPARE(lookup(*cache, "http://h/y")->data, QByteArray("y"));
    }

    void noFolderNoCache()
    {
        // A plain file stands where a parent folder would be needed, so the cache folder cannot be
        // made and the result is null.
        QFile blocker(folder() + "/file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!LQNetCacheManager::initWithPath(folder() + "/file/sub"));
    }
};

QTEST_GUILESS_MAIN(TestNetCache)
#include "tst_netcache.moc"
