// The storage screen against the development server (its own process: the local store keeps the
// first home it opened): the three sums and clear-cache, which keeps the favourites and every file
// a row of either store names, and takes the thumbnail grid's pictures.
#include "SettingsTestSupport.h"

#include "Storage/KVLocalDiskManager.h"
#include "Storage/KVTasksDBHelper.h"
#include "Storage/KorvelAccountHelper.h"
#include "Storage/KorvelDBHelper.h"
#include "UIFrameworks/WZ/KVCachedInfoViewController_WZ.h"
#include "UIFrameworks/WZ/KVHelper_WZ.h"

#include "Model/KVAccountInfo.h"

class TestStorage : public QObject, private SettingsTestSupport
{
    Q_OBJECT
public:
    TestStorage()
        : SettingsTestSupport(environment)
    {}

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(env.startServer(&error), qPrintable(error));
    }
    void cleanup() { env.close(); }

    // The favourites of 300 bytes in a folder of 1,324: the folder, the download copies and the
    // favourites; clearing the cache takes the download copy and keeps the favourite.
    void theStorageScreenSumsAndClearsTheCache()
    {
        const Device::Idiom idiom = Device::Phone;
        KVSetupViewController *screen = openSettings(idiom, QStringLiteral("demo"), QStringLiteral("demo1234"));
        QVERIFY(screen);
        const QString folder = KVCachedDataFolder();
        // Opening a QFile for writing does not create missing folders, so the folder has to exist
        // first.
        QDir().mkpath(folder);
        const auto write = [&](const QString &name, int size) {
            QFile file(folder + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(size, 'x'));
        };
        // One local store serves the whole process: each case keeps to names of its own.
        const QString run = QString::number(int(idiom));
        const QString favouriteName = QStringLiteral("favourite%1.txt").arg(run);
        const QString downloadName = QStringLiteral("download%1.txt").arg(run);
        write(favouriteName, 300);
        write(downloadName, 1024);
        // Builds a new descriptor on each call, equal in name, id and md5 for the same argument.
        // The lookups at the end therefore have to match by content and not by object.
        const auto item = [&run](const QString &id) {
            auto desc = std::make_shared<KVFileListItemDesc>();
            desc->setItemName(id + QStringLiteral(".txt"));
            desc->setDirID(id + run);
            desc->setMd5(id + QStringLiteral("md5"));
            return desc;
        };
        KVLocalDiskManager &store = KVLocalDiskManager::sharedKVLocalDiskManager();
        // The last argument marks a favourite. It alone decides here which sum the file counts
        // towards and whether clearing spares it.
        QVERIFY(store.addFileToDB(folder + u'/' + favouriteName, item(QStringLiteral("f1")), true));
        QVERIFY(store.addFileToDB(folder + u'/' + downloadName, item(QStringLiteral("d1")), false));

        screen->tableView()->tapRow({2, 2});
        UITest::settle();
        auto *storage = qobject_cast<KVCachedInfoViewController_WZ *>(top(screen));
        QVERIFY(storage);
        QTRY_VERIFY(storage->sumOfCachedFilesSize() && storage->sumOfSavedFilesSize());
        const auto details = [storage] {
            QStringList texts;
            // In order: the whole folder, the download copies, the favourites.
            for (const IndexPath &path : {IndexPath{0, 0}, IndexPath{1, 0}, IndexPath{1, 1}})
                texts << storage->tableView()->cellForRowAtIndexPath(path)->detailTextLabel()->text();
            return texts;
        };
        // 300 + 1024 = 1324 bytes, and 1324 / 1024 gives 1.29 Kb. The 300 bytes stay below 1024
        // and keep the unit b.
        QCOMPARE(details(), QStringList({"1.29 Kb", "1.00 Kb", "300 b"}));
        UITest::settle(100);
        QVERIFY(UITest::screenshot(env.window.get(), KVScreenTestEnvironment::screenshotPath(
                                                         idiom == Device::Phone ? "storage_phone" : "storage_tablet")));

        // Cancelling changes nothing.
        storage->tableView()->tapRow({2, 0});
        QVERIFY(UITest::topAlert());
        QCOMPARE(UITest::topAlert()->message(), QStringLiteral("是否真要删除缓存文件?"));
        QVERIFY(UITest::pressAlertButton(QStringLiteral("取消")));
        QVERIFY(QFile::exists(folder + u'/' + downloadName));

        storage->tableView()->tapRow({2, 0});
        QVERIFY(UITest::pressAlertButton(QStringLiteral("确定")));
        // Polled, as the sums follow the deletion. With the download gone, the folder holds just
        // the favourite, so the first and last sums agree.
        QTRY_COMPARE(details(), QStringList({"300 b", "0 b", "300 b"}));
        QVERIFY(!QFile::exists(folder + u'/' + downloadName));
        QVERIFY(QFile::exists(folder + u'/' + favouriteName));
        // The store must agree with the disk: the favourite is still known, and the record of the
        // download went with its file.
        QVERIFY(store.isShow(item(QStringLiteral("f1"))));
        QVERIFY(!store.isCached(item(QStringLiteral("d1"))));
    }

    // Names without an extension are the grid's thumbnails only when no row names them: download
    // copies of such files, favourites and queued copies look the same on disk.
    void clearingTheCacheTakesTheThumbnailsNoRowNames()
    {
        KVSetupViewController *screen = openSettings(Device::Phone, QStringLiteral("demo"), QStringLiteral("demo1234"));
        QVERIFY(screen);
        const QString folder = KVCachedDataFolder();
        QDir().mkpath(folder);
        const QString me = KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->userName();
        // The store still holds the first case's home, which is gone.
        KVLocalDiskManager::sharedKVLocalDiskManager().reopenForTesting();
        jLocalDisk *disk = KVLocalDiskManager::sharedKVLocalDiskManager().localDisk();
        QVERIFY(disk);

        enum Row { NoRow, MyCopy, MyFavourite, OthersCopy, Queued };
        struct Case
        {
            const char *name;
            int size;
            Row row;
            bool kept;
        };
        const Case cases[] = {
            {"0a1b2c3d4e5f60718293a4b5c6d7e8f9", 1000, NoRow, false},        // a grid thumbnail
            {"thumbnail2", 16, NoRow, false},                               // another one
            {"mycopynoextension", 10, MyCopy, false},                       // my download copy
            {"queuedcopynoextension", 20, Queued, true},                    // a queued upload's copy
            {"otherscopynoextension", 40, OthersCopy, true},                // another user's copy
            {"myfavouritenoextension", 80, MyFavourite, true},              // a favourite
            {"0a1b2c3d4e5f60718293a4b5c6d7e8fa.part", 160, NoRow, true},    // a thumbnail arriving
            {"plain.txt", 320, NoRow, true},                                // not a thumbnail's name
        };
        qint64 left = 0;
        for (const Case &c : cases) {
            const QString name = QLatin1String(c.name);
            QFile file(folder + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(c.size, 'x'));
            file.close();
            if (c.kept)
                left += c.size;
            const QString id = QStringLiteral("id-") + name;
            switch (c.row) {
            case NoRow:
                break;
            case MyCopy:
            case MyFavourite:
                QVERIFY(disk->addFile(name, name, me, id, {}, {}, QStringLiteral("md5"), c.row == MyFavourite));
                break;
            case OthersCopy:
                QVERIFY(disk->addFile(name, name, QStringLiteral("someoneelse"), id, {}, {}, QStringLiteral("md5"),
                                      false));
                break;
            case Queued: {
                // Another user's row: the running queue leaves it waiting.
                auto row = std::make_shared<KVTaskDBItem>();
                row->setFileName(QStringLiteral("voice.caf"));
                row->setDataPathName(folder + u'/' + name);
                row->setUserName(QStringLiteral("someoneelse"));
                row->setStatus(KVTaskStatusWait);
                row->setDirID(QStringLiteral("0"));
                QVERIFY(KVTasksDBHelper::sharedKVTasksDBHelper().addTask(row));
                break;
            }
            }
        }

        screen->tableView()->tapRow({2, 2});
        UITest::settle();
        auto *storage = qobject_cast<KVCachedInfoViewController_WZ *>(top(screen));
        QVERIFY(storage);
        QTRY_VERIFY(storage->sumOfCachedFilesSize());
        storage->tableView()->tapRow({2, 0});
        QVERIFY(UITest::pressAlertButton(QStringLiteral("确定")));
        QTRY_COMPARE(storage->sumOfCachedFilesSize().value_or(-1), left);
        for (const Case &c : cases)
            QVERIFY2(QFile::exists(folder + u'/' + QLatin1String(c.name)) == c.kept, c.name);
        QCOMPARE(storage->tableView()->cellForRowAtIndexPath({0, 0})->detailTextLabel()->text(),
                 KVHelper_WZ::bytesToString(left));
    }
    // The sums come from threads of their own, in either order: a row reads "--" until what it
    // shows has arrived.
    void theRowsReadDashesUntilTheirSumsArrive()
    {
        KVSetupViewController *screen = openSettings(Device::Phone, QStringLiteral("demo"), QStringLiteral("demo1234"));
        QVERIFY(screen);
        KVLocalDiskManager::sharedKVLocalDiskManager().reopenForTesting(); // a store in this home
        auto storage = std::make_unique<KVCachedInfoViewController_WZ>();
        storage->view()->resize(320, 416); // asks for the sums; their answers wait for the event loop
        const auto details = [&storage] {
            QStringList texts;
            for (const IndexPath &path : {IndexPath{0, 0}, IndexPath{1, 0}, IndexPath{1, 1}})
                texts << storage->cellForRowAtIndexPath(storage->tableView(), path)->detailTextLabel()->text();
            return texts;
        };
        QCOMPARE(details(), QStringList({"--", "--", "--"}));
        storage->showSumOfCachedFile(1324);
        QCOMPARE(details(), QStringList({"1.29 Kb", "--", "--"}));
        storage->showSumOfSavedFile(300);
        QCOMPARE(details(), QStringList({"1.29 Kb", "1.00 Kb", "300 b"}));
        // The real answers follow and replace them.
        QTRY_COMPARE(details(), QStringList({"0 b", "0 b", "0 b"}));
    }

private:
    KVScreenTestEnvironment environment;
};

QTEST_MAIN(TestStorage)
#include "tst_storage.moc"
