/*
 * Checks how a file size becomes a list of transfer blocks, and how the server's replies fill
 * download and upload tasks. Most replies are built as ready-made trees by the helpers below,
 * while one goes through the XML reader first, so both ways into the fill functions are covered.
 * The fill functions return false for a reply they cannot use and leave the task as it was.
 * Expected values follow from blocks of 262144 bytes, the last one holding the remainder. The host
 * settings live in the shared configuration, so slots that depend on them set them first.
 */
#include "Kit/Function.h"
#include "Model/KVNetworkTask.h"
#include "Platform/Core/KVConfig.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Protocol/jXMLToDictionaryReader.h"

#include <QtTest>

#include <limits>

namespace {

// Builds the tree of an element that holds only text, with the text under the key "text".
QVariantMap element(const QString &text)
{
    return {{QStringLiteral("text"), text}};
}

// A get-task reply tree as the reply reader gives it.
QVariantMap taskReply(const QString &root, const QVariantMap &children)
{
    QVariantMap task = children;
    task.insert(QStringLiteral("text"), QString());
    // The status sits beside the task under the root element, and the root's name tells a download
    // reply from an upload reply.
    return {{root,
             QVariantMap{{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("task"), task}}}};
}

// The size is passed as text, as in a reply, so that callers can also give values that are no
// valid number.
QVariantMap downloadReply(const QString &size, const QString &url = QStringLiteral("http://h/t"))
{
    return taskReply(QStringLiteral("qorta_api_file_download_task_id"),
                     {{QStringLiteral("tid"), element(QStringLiteral("T1"))},
                      {QStringLiteral("task_no"), element(QStringLiteral("N1"))},
                      {QStringLiteral("transfer_url"), element(url)},
                      {QStringLiteral("size"), element(size)}});
}

} // namespace

class TestNetworkTask : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives a byte count, the number of blocks it makes, and the start and size of the
    // last block. The rows sit on both sides of a block boundary: 262144 bytes fill one block, and
    // one byte more starts a second block of size 1 at 262144.
    void split_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("lastStart");
        QTest::addColumn<qint64>("lastSize");
        QTest::newRow("0") << 0LL << 0LL << 0LL << 0LL;
        QTest::newRow("negative") << -5LL << 0LL << 0LL << 0LL;
        QTest::newRow("1") << 1LL << 1LL << 0LL << 1LL;
        QTest::newRow("262144") << 262144LL << 1LL << 0LL << 262144LL;
        QTest::newRow("262145") << 262145LL << 2LL << 262144LL << 1LL;
        QTest::newRow("524288") << 524288LL << 2LL << 262144LL << 262144LL;
        // Beyond 2^31 the offsets need 64 bits: 2^31 + 5 bytes is 8192 full blocks and 5 bytes.
        QTest::newRow("past 2^31") << 2147483653LL << 8193LL << 2147483648LL << 5LL;
    }
    void split()
    {
        QFETCH(qint64, bytes);
        QFETCH(qint64, count);
        QFETCH(qint64, lastStart);
        QFETCH(qint64, lastSize);
        const KVNetworkTaskBlockList blocks = Function::sharedFunction().getBlock(bytes);
        QCOMPARE(blocks.size(), count);
        // Carries the end of the previous block, which must be the start of the next. Together
        // with the final comparison to the byte count, this shows that the blocks cover the file
        // without gap or overlap.
        qint64 next = 0;
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            const KVNetworkTaskBlock &block = *blocks[i];
            QCOMPARE(block.ID(), qint32(i));
            QCOMPARE(block.start(), next);
            // The end is exclusive: the first full block runs from 0 to 262144, and the second
            // starts at 262144.
            QCOMPARE(block.end(), block.start() + block.byteSize());
            QCOMPARE(block.index(), 0);
            QVERIFY(!block.isFinished());
            next = block.end();
        }
        if (count > 0) {
            QCOMPARE(blocks.last()->start(), lastStart);
            QCOMPARE(blocks.last()->byteSize(), lastSize);
            QCOMPARE(next, bytes);
        }
    }

    void downloadReplyFillsTheTaskAndRewritesTheHost()
    {
        KVConfig::shared().setValue(QStringLiteral("transfer_host"),
                                    QStringLiteral("transfer.korvel.invalid"));
        KVConfig::shared().setValue(QStringLiteral("transfer_host_address"), QStringLiteral("127.0.0.1"));
        KVDownloadTask task;
        QVERIFY(KorvelWebServiceHelper::fillFromDownloadTaskReply(task, 
            downloadReply(QStringLiteral("262145"),
                          QStringLiteral("http://transfer.korvel.invalid:81/x?h=transfer.korvel.invalid"))));
        QCOMPARE(task.ID(), QStringLiteral("T1"));
        QCOMPARE(task.task_no(), QStringLiteral("N1"));
        // The host name is replaced by the address in both places it occurs, the host part and the
        // query, while the port stays.
        QCOMPARE(task.transferURL(), QStringLiteral("http://127.0.0.1:81/x?h=127.0.0.1"));
        QVERIFY(task.file_exist().isNull());
        QCOMPARE(task.blocks().size(), 2);
        QCOMPARE(task.blocks()[1]->start(), 262144);
        QCOMPARE(task.blocks()[1]->end(), 262145);
    }

    void readsTheServersReplyDocument()
    {
        KVConfig::shared().setValue(QStringLiteral("transfer_host"),
                                    QStringLiteral("transfer.korvel.invalid"));
        KVConfig::shared().setValue(QStringLiteral("transfer_host_address"), QStringLiteral("127.0.0.1"));
        const KorvelServiceReply reply = jXMLToDictionaryReader::dictionaryForXMLString(
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<qorta_api_file_download_task_id status=\"ok\">\n"
                           "  <task>\n"
                           "    <tid> 17 </tid>\n"
                           "    <task_no>20261219-0001</task_no>\n"
                           "    <transfer_url>http://transfer.korvel.invalid:8089/transfer</transfer_url>\n"
                           "    <size>2147483649</size>\n"
                           "  </task>\n"
                           "</qorta_api_file_download_task_id>\n"));
        KVDownloadTask task;
        QVERIFY(KorvelWebServiceHelper::fillFromDownloadTaskReply(task, reply));
        // The reply has spaces around the number, and the reader or the fill function must drop
        // them.
        QCOMPARE(task.ID(), QStringLiteral("17"));
        QCOMPARE(task.task_no(), QStringLiteral("20261219-0001"));
        QCOMPARE(task.transferURL(), QStringLiteral("http://127.0.0.1:8089/transfer"));
        // 2147483649 is 2^31 + 1, which makes 8192 full blocks and one block of a single byte.
        QCOMPARE(task.blocks().size(), 8193);
        QCOMPARE(task.blocks().last()->start(), 2147483648LL);
        QCOMPARE(task.blocks().last()->end(), 2147483649LL);
    }

    void emptyFileGivesATaskWithoutBlocks()
    {
        KVDownloadTask task;
        // A size of 0 is a usable reply: the call succeeds and the task simply has nothing to
        // transfer.
        QVERIFY(KorvelWebServiceHelper::fillFromDownloadTaskReply(task, downloadReply(QStringLiteral("0"))));
        QVERIFY(task.blocks().isEmpty());
        // A size without digits reads as 0.
        QVERIFY(KorvelWebServiceHelper::fillFromDownloadTaskReply(task, downloadReply(QString())));
        QVERIFY(task.blocks().isEmpty());
    }

    void sizeIsReadAsItsLeadingInteger()
    {
        KVDownloadTask task;
        QVERIFY(KorvelWebServiceHelper::fillFromDownloadTaskReply(task, downloadReply(QStringLiteral("5000000000 bytes"))));
        QCOMPARE(task.blocks().size(), 19074); // ceil(5e9 / 262144)
        // The text after the digits is ignored. 19073 full blocks cover 4999872512 bytes, and the
        // last block holds the remaining 127488.
        QCOMPARE(task.blocks().last()->end(), 5000000000LL);
    }

    // The largest size a reply can carry: 2^31 - 1 blocks, made only as they are asked for.
    void largestSizeCostsOnlyTheBlocksHeld()
    {
        KVDownloadTask task;
        QVERIFY(KorvelWebServiceHelper::fillFromDownloadTaskReply(task, downloadReply(QString::number(KVNetworkTaskMaxByteCount))));
        const KVNetworkTaskBlockList blocks = task.blocks();
        // Block numbers are 32-bit, so the count stops at 2^31 - 1. As IDs start at 0, the last
        // one is 2^31 - 2.
        QCOMPARE(blocks.size(), qsizetype(std::numeric_limits<qint32>::max()));
        QCOMPARE(blocks.byteCount(), KVNetworkTaskMaxByteCount);
        QCOMPARE(blocks.last()->ID(), std::numeric_limits<qint32>::max() - 1);
        QCOMPARE(blocks.last()->end(), KVNetworkTaskMaxByteCount);
        QCOMPARE(blocks.last()->byteSize(), KVNetworkTaskBlockSize);
        QCOMPARE(blocks[1000000]->start(), 1000000 * KVNetworkTaskBlockSize);
        // value() gives null for an index outside the list, on either side.
        QVERIFY(!blocks.value(blocks.size()));
        QVERIFY(!blocks.value(-1));
        // A block held (as by a request in flight) is the same record; one let go is not kept.
        const KVNetworkTaskBlockPtr held = blocks[5];
        QCOMPARE(blocks[5], held);
        // A second list taken from the same task hands out the same record, so state kept in a
        // block is seen through both lists.
        QCOMPARE(task.blocks()[5], held);
        // The shared pointer returned here is a temporary that dies at the end of the statement.
        // The weak pointer is expired at once unless the list kept the block.
        std::weak_ptr<KVNetworkTaskBlock> dropped = blocks[6];
        QVERIFY(dropped.expired());
        for (qint32 i = 0; i < 100000; ++i)
            QCOMPARE(blocks[i]->ID(), i);
        // The loop made and dropped many other blocks, block 5 among those asked for, and the held
        // record must still be the one found.
        QCOMPARE(blocks[5], held);
        // One byte more than the blocks can number: refused, the task left as it was.
        QVERIFY(!KorvelWebServiceHelper::fillFromDownloadTaskReply(task, downloadReply(QString::number(KVNetworkTaskMaxByteCount + 1))));
        QCOMPARE(task.blocks().size(), blocks.size());
    }

    void unusableRepliesLeaveTheTaskAlone_data()
    {
        QTest::addColumn<QVariantMap>("reply");
        QTest::newRow("no task") << QVariantMap{
            {QStringLiteral("qorta_api_file_download_task_id"),
             QVariantMap{{QStringLiteral("status"), QStringLiteral("ok")}}}};
        QTest::newRow("upload root") << taskReply(QStringLiteral("qorta_api_file_upload_task_id"),
                                                  {{QStringLiteral("size"), element(QStringLiteral("1"))}});
        QTest::newRow("negative size") << downloadReply(QStringLiteral("-1"));
        // The largest signed 64-bit value is 9223372036854775807, so this size cannot be held and
        // must not wrap or be cut to a smaller one.
        QTest::newRow("size past 64 bits") << downloadReply(QStringLiteral("99999999999999999999"));
        // This is 2^49 bytes, or 2^31 blocks of 2^18 bytes: one block more than the largest count.
        QTest::newRow("more blocks than numbers") << downloadReply(QStringLiteral("562949953421312"));
    }
    void unusableRepliesLeaveTheTaskAlone()
    {
        QFETCH(QVariantMap, reply);
        KVDownloadTask task;
        // The task is first filled from a good reply with one block, so that a bad reply that
        // cleared or partly changed it would show.
        QVERIFY(KorvelWebServiceHelper::fillFromDownloadTaskReply(task, downloadReply(QStringLiteral("1"))));
        QVERIFY(!KorvelWebServiceHelper::fillFromDownloadTaskReply(task, reply));
        QCOMPARE(task.ID(), QStringLiteral("T1"));
        QCOMPARE(task.blocks().size(), 1);
    }

    void uploadReplyKeepsTheAddressAndSkipsHeldFiles()
    {
        // The configured host is the one in the reply's address, so a rewrite like the one made
        // for downloads would show in the URL.
        KVConfig::shared().setValue(QStringLiteral("transfer_host"),
                                    QStringLiteral("transfer.korvel.invalid"));
        const auto reply = [](const QString &exists) {
            return taskReply(QStringLiteral("qorta_api_file_upload_task_id"),
                             {{QStringLiteral("tid"), element(QStringLiteral("U1"))},
                              {QStringLiteral("task_no"), element(QStringLiteral("UN"))},
                              {QStringLiteral("transfer_url"),
                               element(QStringLiteral("http://transfer.korvel.invalid/u"))},
                              {QStringLiteral("file_exist"), element(exists)},
                              {QStringLiteral("size"), element(QStringLiteral("524288"))}});
        };
        KVUploadTask task;
        QVERIFY(KorvelWebServiceHelper::fillFromUploadTaskReply(task, reply(QStringLiteral("false")), QStringLiteral("/tmp/a.jpg")));
        QCOMPARE(task.transferURL(), QStringLiteral("http://transfer.korvel.invalid/u"));
        QCOMPARE(task.file_exist(), QStringLiteral("false"));
        QCOMPARE(task.cachedDataFilePath(), QStringLiteral("/tmp/a.jpg"));
        QCOMPARE(task.blocks().size(), 2);

        KVUploadTask held;
        QVERIFY(KorvelWebServiceHelper::fillFromUploadTaskReply(held, reply(QStringLiteral("true")), QStringLiteral("/tmp/a.jpg")));
        QCOMPARE(held.file_exist(), QStringLiteral("true"));
        // The reply still gives a size of 524288, which is two blocks for the first task. With
        // file_exist "true" there is nothing to send, so no blocks are made.
        QVERIFY(held.blocks().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNetworkTask)
#include "tst_networktask.moc"
