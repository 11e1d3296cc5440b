/*
 * Checks how service replies in XML become typed records for file listings, TV recordings and TV
 * tasks. Each fixture is parsed by jXMLToDictionaryReader into a KorvelServiceReply, which
 * KorvelWebServiceHelper turns into a list of records whose getters are then compared. The cases
 * also fix what happens to absent or odd input: missing elements leave null strings, null dates
 * and zero numbers, oversized numbers saturate, and dates in another form become null. Dates are
 * read as local time, so one test switches the process time zone and must put it back.
 */
#include "Protocol/KorvelWebServiceHelper.h"
#include "Protocol/jXMLToDictionaryReader.h"

#include <QTimeZone>
#include <QtTest>

#include <ctime>

namespace {

KorvelServiceReply read(const QByteArray &xml)
{
    // An unreadable fixture stops the program here. Without this a typo in the XML would look like
    // an empty listing, and the tests that expect an empty result would pass for the wrong reason.
    KorvelServiceReply reply = jXMLToDictionaryReader::dictionaryForXMLData(xml);
    if (reply.isEmpty())
        qFatal("fixture does not parse: %s", xml.constData());
    return reply;
}

QByteArray entry(const QByteArray &name)
{
    return "<entry><name>" + name + "</name><b_directory>false</b_directory></entry>";
}

// The first item of a one-entry listing.
KVFileListItemDescPtr itemOf(const QByteArray &children)
{
    const auto items = KorvelWebServiceHelper::parseGetFileListResult(
        read("<qorta_api_file_list_id status=\"ok\"><entries><entry>" + children +
             "</entry></entries></qorta_api_file_list_id>"));
    // value(0) yields a null pointer when the listing came out empty, where items[0] would read
    // out of range.
    return items.value(0);
}

QStringList names(const QList<KVFileListItemDescPtr> &items)
{
    QStringList out;
    for (const auto &item : items)
        out << item->itemName();
    return out;
}

} // namespace

class TestConverters : public QObject
{
    Q_OBJECT
private slots:
    void listingShapes_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("one entry") << "<qorta_api_file_list_id><entries>" + entry("a") +
                                          "</entries></qorta_api_file_list_id>"
                                   << QStringList{"a"};
        QTest::newRow("three entries, in order")
            << "<qorta_api_file_list_id>\n <entries>\n  " + entry("a") + entry("b") + entry("c") +
                   "\n </entries>\n</qorta_api_file_list_id>"
            << QStringList{"a", "b", "c"};
        // An empty container element is a valid listing without items, not an error.
        QTest::newRow("entries without entry")
            << QByteArray("<qorta_api_file_list_id><entries/></qorta_api_file_list_id>") << QStringList{};
        // Search replies have no entries element: the entry elements sit directly under the root,
        // and so does the one of a single-file reply.
        QTest::newRow("search: entry under the root")
            << "<qorta_api_file_search>" + entry("s") + entry("t") + "</qorta_api_file_search>"
            << QStringList{"s", "t"};
        QTest::newRow("single file") << "<qorta_api_kvfile_get_id>" + entry("f") +
                                            "</qorta_api_kvfile_get_id>"
                                     << QStringList{"f"};
        QTest::newRow("other search")
            << "<qorta_api_search><entries>" + entry("x") + "</entries></qorta_api_search>"
            << QStringList{"x"};
        // The root element's name decides whether a reply is a listing. This one does hold an
        // entry, yet yields nothing because its root is not one of the known names.
        QTest::newRow("another method")
            << "<qorta_api_disk_info>" + entry("x") + "</qorta_api_disk_info>" << QStringList{};
        // The attribute shares its name with the child elements. Counting it would add a second,
        // nameless item in front of "a".
        QTest::newRow("an attribute is no entry") << "<qorta_api_file_list_id><entries entry=\"1\">" +
                                                         entry("a") + "</entries></qorta_api_file_list_id>"
                                                  << QStringList{"a"};
    }
    void listingShapes()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, names);
        // The fetched variable hides the helper of the same name, so the helper is reached through
        // the global scope.
        QCOMPARE(::names(KorvelWebServiceHelper::parseGetFileListResult(read(xml))), names);
    }

    // Records converted ahead (on the decoding thread) go to the first caller only; a second one
    // gets records of its own, never the same objects.
    void preparedRecordsAreTakenOnce()
    {
        KorvelServiceReply reply = read("<qorta_api_file_list_id><entries>" + entry("a") + entry("b") +
                                        "</entries></qorta_api_file_list_id>");
        KorvelWebServiceHelper::prepareFileList(reply);
        // The copy is made after preparing, and the two parses go through different objects, so
        // the records must be handed out once across copies of the reply and not once per copy.
        const KorvelServiceReply copy = reply;
        const auto first = KorvelWebServiceHelper::parseGetFileListResult(copy);
        const auto second = KorvelWebServiceHelper::parseGetFileListResult(reply);
        QCOMPARE(names(first), (QStringList{"a", "b"}));
        QCOMPARE(names(second), (QStringList{"a", "b"}));
        // This compares pointers, not contents: both lists carry the same names, but a change made
        // to a record of one caller must not show up in the other's.
        QVERIFY(first[0] != second[0]);
        // Preparing a reply without content has to be harmless, and parsing it afterwards gives an
        // empty list.
        KorvelServiceReply broken;
        KorvelWebServiceHelper::prepareFileList(broken);
        QVERIFY(KorvelWebServiceHelper::parseGetFileListResult(broken).isEmpty());
    }

    void nullReplyAndNullEntry()
    {
        QVERIFY(KorvelWebServiceHelper::parseGetFileListResult(KorvelServiceReply()).isEmpty());
        // The single-record converters answer a null node with a null pointer, so callers have to
        // test the result before using it.
        QVERIFY(!KorvelWebServiceHelper::convertFileListItem2Desc(KorvelReplyNode()));
        QVERIFY(!KorvelWebServiceHelper::convertTVListItem2Desc(KorvelReplyNode()));
        QVERIFY(!KorvelWebServiceHelper::convertTVTaskItem2Desc(KorvelReplyNode()));
        // Here the entry is itself the document root: the converter needs just the node and does
        // not depend on a surrounding listing.
        const auto single = KorvelWebServiceHelper::convertFileListItem2Desc(
            KorvelReplyNode::root(read("<entry><name>n</name><b_directory>false</b_directory></entry>")));
        QVERIFY(single);
        QCOMPARE(single->itemName(), QStringLiteral("n"));
    }

    void fileEntryFields()
    {
        const auto item =
            itemOf("<b_directory>false</b_directory><name>照片.jpg</name><size>5000000000</size>"
                   "<id>f-1</id><thumb_path>http://t/1</thumb_path><full_path>/我的/照片.jpg</full_path>"
                   "<disk_id>d9</disk_id><create_time>2024-03-05 14:07:09</create_time>"
                   "<last_modified>2023-12-31 23:59:59</last_modified><md5>abc</md5>"
                   "<rights>111111</rights><b_image>true</b_image>");
        QVERIFY(item);
        QCOMPARE(item->type(), KVFileListItemTypeFile);
        QCOMPARE(item->itemName(), QStringLiteral("照片.jpg"));
        // 5,000,000,000 lies above 2^32 = 4,294,967,296, so a size squeezed through 32 bits would
        // come out as 705,032,704.
        QCOMPARE(item->size(), 5'000'000'000LL);
        // The id element lands in dirID for files too, not just for folders.
        QCOMPARE(item->dirID(), QStringLiteral("f-1"));
        QCOMPARE(item->thumbURL(), QStringLiteral("http://t/1"));
        QCOMPARE(item->fullPath(), QStringLiteral("/我的/照片.jpg"));
        QCOMPARE(item->diskID(), QStringLiteral("d9"));
        QCOMPARE(item->creationDate(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        // QDateTime equality compares moments in time, so the line above would also accept the
        // same moment expressed in another zone. The zone therefore gets a check of its own.
        QCOMPARE(item->creationDate().timeZone(), QTimeZone::systemTimeZone()); // local time
        QCOMPARE(item->modifedDate(), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)));
        QCOMPARE(item->md5(), QStringLiteral("abc"));
        QCOMPARE(item->rights(), QStringLiteral("111111"));
        QVERIFY(item->isImage());
        // These have no counterpart among the elements of the entry and must keep their defaults
        // after conversion.
        QVERIFY(item->uri().isNull() && !item->isRoot() && !item->isLocal());
    }

    void missingChildrenLeaveDefaults()
    {
        // An entry without children still gives a record, so the checks below can use the pointer.
        const auto item = itemOf("");
        QCOMPARE(item->type(), KVFileListItemTypeFolder); // no b_directory: a folder
        QVERIFY(item->itemName().isNull());
        QVERIFY(item->rights().isNull()); // null rights grant every action
        QCOMPARE(item->size(), 0);
        QVERIFY(item->creationDate().isNull());
        QVERIFY(!item->isImage());
        QCOMPARE(itemOf("<b_directory>true</b_directory>")->type(), KVFileListItemTypeFolder);
        // Only the exact text "false" makes a file. Any other spelling falls back to folder, just
        // as a missing element does; b_image works the other way round and needs exactly "true".
        QCOMPARE(itemOf("<b_directory>FALSE</b_directory>")->type(), KVFileListItemTypeFolder);
        QVERIFY(!itemOf("<b_image>TRUE</b_image>")->isImage());
    }

    void sizes_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The column is qint64 and Qt Test insists on matching cell types, so the plain numbers
        // below need their LL suffix.
        QTest::addColumn<qint64>("size");
        QTest::newRow("32-bit") << QByteArray("2147483647") << 2147483647LL;
        QTest::newRow("beyond 2^31") << QByteArray("2147483648") << 2147483648LL;
        // Digits are read up to the first other character, as C's strtoll does, so "12abc" gives
        // 12 and "abc", with no digits in front, gives 0.
        QTest::newRow("leading number") << QByteArray("12abc") << 12LL;
        QTest::newRow("signs") << QByteArray("-5") << -5LL;
        QTest::newRow("not a number") << QByteArray("abc") << 0LL;
        // Numbers outside the 64-bit range stop at its nearest end instead of wrapping round to an
        // unrelated value.
        QTest::newRow("saturates") << QByteArray("99999999999999999999999")
                                   << std::numeric_limits<qint64>::max();
        QTest::newRow("saturates below")
            << QByteArray("-99999999999999999999999") << std::numeric_limits<qint64>::min();
    }
    void sizes()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, size);
        QCOMPARE(itemOf("<size>" + text + "</size>")->size(), size);
    }

    void datesInOtherFormsAreNull_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The accepted form is yyyy-MM-dd HH:mm:ss with full two-digit parts and nothing after the
        // seconds. Each row departs from it in one respect.
        QTest::newRow("single digits") << QByteArray("2024-3-5 14:07:09");
        QTest::newRow("ISO T") << QByteArray("2024-03-05T14:07:09");
        // The shape is right here, but February 2024 has 29 days: the calendar is checked as well
        // as the digits.
        QTest::newRow("no such day") << QByteArray("2024-02-30 10:00:00");
        QTest::newRow("hour 24") << QByteArray("2024-02-10 24:00:00");
        QTest::newRow("letters") << QByteArray("2024-0a-10 10:00:00");
        QTest::newRow("date only") << QByteArray("2024-03-05");
        QTest::newRow("trailing text") << QByteArray("2024-03-05 14:07:09.5");
    }
    void datesInOtherFormsAreNull()
    {
        QFETCH(QByteArray, text);
        QVERIFY(itemOf("<create_time>" + text + "</create_time>")->creationDate().isNull());
    }

    // One zone for the whole listing, yet each date gets the offset of its own day: dates on both
    // sides of a daylight-saving change read as the C library's local time reads them.
    void datesAcrossADaylightSavingChange()
    {
        // A null value means TZ was not set at all, which differs from set but empty; the guard
        // below needs this to decide between unsetting and restoring.
        const QByteArray zoneBefore = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        // A failing QCOMPARE returns from the function at once. The guard runs on that path too,
        // so later tests do not inherit the Berlin zone. tzset makes the C library read TZ again
        // after each change.
        auto restore = qScopeGuard([&] {
            if (zoneBefore.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", zoneBefore);
            tzset();
        });
        // In Berlin the clocks went from 02:00 to 03:00 on 31 March 2024, so the second and third
        // times are one real second apart. On 27 October the hour from 02:00 to 03:00 happened
        // twice; 01:30 and 03:30 lie outside it and stay unambiguous.
        const QList<QByteArray> texts{"2024-03-30 12:00:00", "2024-03-31 01:59:59", "2024-03-31 03:00:00",
                                      "2024-07-01 12:00:00", "2024-10-27 01:30:00", "2024-10-27 03:30:00",
                                      "2024-12-24 18:00:00"};
        QByteArray xml = "<qorta_api_file_list_id><entries>";
        // Each date also serves as the item's name, so the expected value travels with the record
        // and needs no second list.
        for (const QByteArray &text : texts)
            xml += "<entry><name>" + text + "</name><last_modified>" + text + "</last_modified></entry>";
        const auto items =
            KorvelWebServiceHelper::parseGetFileListResult(read(xml + "</entries></qorta_api_file_list_id>"));
        QCOMPARE(items.size(), texts.size());
        for (const auto &item : items) {
            const QDateTime local = QDateTime::fromString(item->itemName(), "yyyy-MM-dd HH:mm:ss");
            QCOMPARE(local.timeSpec(), Qt::LocalTime);
            // The first comparison checks the moment, the next one the wall-clock text. An offset
            // taken once for the whole listing would put the summer or the winter dates an hour
            // off.
            QCOMPARE(item->modifedDate().toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
            QCOMPARE(item->modifedDate().toLocalTime().toString("yyyy-MM-dd HH:mm:ss"), item->itemName());
        }
        // Winter dates are one hour ahead of UTC and the July date two, all in the same listing.
        QCOMPARE(items[0]->modifedDate().offsetFromUtc(), 3600);
        QCOMPARE(items[3]->modifedDate().offsetFromUtc(), 7200);
        QCOMPARE(items[6]->modifedDate().offsetFromUtc(), 3600);
    }

    void tvRecordings()
    {
        // The records sit at vexa_tv_bean/content/vexa_file_bean. The second bean is empty on
        // purpose: it must still count as a record, with null texts and dates and zero numbers.
        const KorvelServiceReply reply = read(
            "<qorta_api_manage_vexa_get_tv_file_by_page status=\"ok\"><vexa_tv_bean><content>"
            "<vexa_file_bean><order_code>o1</order_code><channel_id>c1</channel_id><channel_name>一台</"
            "channel_name>"
            "<program_id>p1</program_id><program_name>新闻</program_name><content_name>晚间</content_name>"
            "<record_type>2</record_type><begin_time>2024-01-02 19:00:00</begin_time>"
            "<end_time>2024-01-02 19:30:00</end_time><create_time>2024-01-01 08:00:00</create_time>"
            "<update_time>2024-01-03 08:00:00</update_time><status>1</status><size>3000000000</size>"
            "</vexa_file_bean><vexa_file_bean/></content></vexa_tv_bean>"
            "</qorta_api_manage_vexa_get_tv_file_by_page>");
        const auto items = KorvelWebServiceHelper::parseGetTVListResult(reply);
        QCOMPARE(items.size(), 2);
        const auto &tv = items[0];
        QCOMPARE(tv->orderCode(), QStringLiteral("o1"));
        QCOMPARE(tv->channelId(), QStringLiteral("c1"));
        QCOMPARE(tv->channelName(), QStringLiteral("一台"));
        QCOMPARE(tv->programId(), QStringLiteral("p1"));
        QCOMPARE(tv->programName(), QStringLiteral("新闻"));
        QCOMPARE(tv->contentName(), QStringLiteral("晚间"));
        QCOMPARE(tv->recordType(), 2);
        QCOMPARE(tv->beginTime(), QDateTime(QDate(2024, 1, 2), QTime(19, 0)));
        QCOMPARE(tv->endTime(), QDateTime(QDate(2024, 1, 2), QTime(19, 30)));
        QCOMPARE(tv->createTime(), QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
        QCOMPARE(tv->updateTime(), QDateTime(QDate(2024, 1, 3), QTime(8, 0)));
        QCOMPARE(tv->status(), 1);
        QCOMPARE(tv->size(), 3'000'000'000LL);
        QVERIFY(items[1]->orderCode().isNull());
        QCOMPARE(items[1]->status(), 0);
        QVERIFY(items[1]->beginTime().isNull());

        // A reply with status ok but without the nested elements gives an empty list.
        QVERIFY(KorvelWebServiceHelper::parseGetTVListResult(
                    read("<qorta_api_manage_vexa_get_tv_file_by_page status=\"ok\"/>"))
                    .isEmpty());
    }

    void tvTasks()
    {
        const KorvelServiceReply reply = read(
            "<qorta_api_manage_vexa_query_tasks status=\"ok\"><sync_tv_task_list><result><sync_tv_task_bean>"
            "<id>7</id><user_id>u</user_id><task_no>t9</task_no><file_id>f</file_id><file_size>4294967296</"
            "file_size>"
            "<file_name>a.mp4</file_name><file_path>/v</file_path><file_full_path>/v/a.mp4</file_full_path>"
            "<sync_status>99999999999</sync_status><sync_msg>完成</sync_msg>"
            "<create_time>2024-05-06 07:08:09</create_time><last_modified>2024-05-06 07:09:00</last_modified>"
            "</sync_tv_task_bean></result></sync_tv_task_list></qorta_api_manage_vexa_query_tasks>");
        const auto tasks = KorvelWebServiceHelper::parseGetTVTaskResult(reply);
        QCOMPARE(tasks.size(), 1);
        const auto &task = tasks[0];
        QCOMPARE(task->Id(), QStringLiteral("7"));
        QCOMPARE(task->userId(), QStringLiteral("u"));
        QCOMPARE(task->taskNo(), QStringLiteral("t9"));
        QCOMPARE(task->fileId(), QStringLiteral("f"));
        // This is exactly 2^32, which would turn into 0 if cut to 32 bits.
        QCOMPARE(task->fileSize(), 4294967296LL);
        QCOMPARE(task->fileName(), QStringLiteral("a.mp4"));
        QCOMPARE(task->filePath(), QStringLiteral("/v"));
        QCOMPARE(task->fileFullPath(), QStringLiteral("/v/a.mp4"));
        // 99999999999 cut to its low 32 bits would read as 1215752191, a plausible but false
        // status; saturating gives 2147483647.
        QCOMPARE(task->syncStatus(), std::numeric_limits<qint32>::max()); // 32-bit, saturated
        QCOMPARE(task->syncMsg(), QStringLiteral("完成"));
        QCOMPARE(task->createTime(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        QCOMPARE(task->lastModified(), QDateTime(QDate(2024, 5, 6), QTime(7, 9)));

        // The path to the tasks breaks off before the result element, and a broken path means no
        // tasks.
        QVERIFY(KorvelWebServiceHelper::parseGetTVTaskResult(
                    read("<qorta_api_manage_vexa_query_tasks><sync_tv_task_list/></"
                         "qorta_api_manage_vexa_query_tasks>"))
                    .isEmpty());
    }
};

// Runs under QCoreApplication, so no display is needed. The .moc include below must stay because
// the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestConverters)
#include "tst_converters.moc"
