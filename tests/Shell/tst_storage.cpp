// The storage screen against the development server (its own process: the local store keeps the
// first home it opened): the three sums and clear-cache, which keeps the favourites.
#include "SettingsTestSupport.h"

#include "Storage/KVLocalDiskManager.h"
#include "Storage/KVTasksDBHelper.h"
#include "Storage/KorvelAccountHelper.h"
#include "Storage/KorvelDBHelper.h"
#include "UIFrameworks/WZ/KVCachedInfoViewController_WZ.h"

// Puts one favourite and one download into the cache folder and the local store, opens the storage
// screen from the settings and follows its three sums through a cancelled and a confirmed clear.
// The sums are polled, since they are not ready as soon as the screen opens. Files on disk and
// records in the store are checked separately, because clearing has to remove both for the
// download and neither for the favourite.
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


private:
    KVScreenTestEnvironment environment;
};

QTEST_MAIN(TestStorage)
#include "tst_storage.moc"
