#include "Kit/KVCachedFileBuilder.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVPaths.h"
#include "Storage/KVLocalDiskManager.h"
#include "Storage/KVSqlite.h"
#include "Storage/jLocalDiskManager.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The id and the MD5 are what the lookups go by; a null md5 makes an item without one. The fixed
// date gives rename() a known modification time to match or to miss.
KVFileListItemDescPtr item(const QString &id, const QString &name, const QString &md5 = "m")
{
    auto desc = std::make_shared<KVFileListItemDesc>();
    desc->setDirID(id);
    desc->setItemName(name);
    desc->setMd5(md5);
    desc->setSize(3);
    desc->setModifedDate(QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7)));
    return desc;
}

// The manager's calls that take no user act for the name set here last, so a case must call this
// again before it checks another user's rows.
void logIn(const QString &userName)
{
    KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->setUserName(userName);
}

// Returns the path so that a call can stand in an argument list, or a null string when the file
// cannot be opened or is written short. QFile does not create folders, so the parent must exist.
// Callers that skip the check still notice a failure, because QFile::exists() is false for a null
// path.
QString writeFile(const QString &path, const QByteArray &bytes = "data")
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace

// One home for the process: the facade keeps its connection. Cases use users of their own.
class TestLocalDiskManager : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;
    // Points to the process-wide instance and is not owned; it is null until initTestCase() has
    // run.
    KVLocalDiskManager *m_store = nullptr;

private slots:
    // The order matters: the database and the cache folder are looked for under the home, so
    // setHome() comes first. The folder is made here because writeFile() relies on it in later
    // cases.
    void initTestCase()
    {
        KVPaths::setHome(m_home.path());
        m_store = &KVLocalDiskManager::sharedKVLocalDiskManager();
        QVERIFY(m_store->localDisk());
        QVERIFY(jLocalDiskManager::sharedjLocalDiskManager().isExist(KVLocalDiskDBName));
        QVERIFY(KVMakeCachedDataFolder());
    }

    // The same id and MD5 can be recorded once for each user: ann's second add is refused, while
    // bob's add of the very same path succeeds. No file is written at that path, so these answers
    // come from the rows alone.
    void downloadCopiesArePerUser()
    {
        const auto desc = item("d1", "report.pdf");
        const QString path = KVCachedDataFolder() + "/shared.pdf";
        logIn("ann");
        QVERIFY(m_store->addFileToDB(path, desc, KVLocalDiskShowStatusCached));
        QVERIFY(!m_store->addFileToDB(path, desc, KVLocalDiskShowStatusCached));
        QVERIFY(m_store->isCached(desc));
        // A copy recorded as cached is found by isCached() but not by isShow(), which is true for
        // favourites.
        QVERIFY(!m_store->isShow(desc));
        QCOMPARE(m_store->getDataLink(desc), path);

        logIn("bob");
        QVERIFY(!m_store->isCached(desc));
        QVERIFY(m_store->addFileToDB(path, desc, KVLocalDiskShowStatusCached));
        QVERIFY(m_store->isCached(desc));

        // An item without an MD5 matches a row without one, whatever its name is. Once the item
        // has an MD5, the row with the same id no longer matches.
        const auto noMd5 = item("d2", "x", QString());
        QVERIFY(m_store->addFileToDB(KVCachedDataFolder() + "/x", noMd5, KVLocalDiskShowStatusCached));
        QVERIFY(m_store->isCached(item("d2", "other name", QString())));
        QVERIFY(!m_store->isCached(item("d2", "x", "real md5")));
    }

    // The suffix runs from the last point and keeps its case, so "a.b.JPG" gives ".JPG" and not
    // ".b.JPG".
    void favouriteCopies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("several points") << "a.b.JPG"
                                        << ".JPG";
        QTest::newRow("no point") << "README"
                                  << "";
    }
    void favouriteCopies()
    {
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        // The database outlives a data row, so each one gets a user and an id of its own.
        logIn("fav-" + name);
        const auto desc = item("f-" + name, name);
        const QString source = writeFile(m_home.filePath("source-" + name), "picture");
        QVERIFY(m_store->addDataFromFile(source, desc, KVLocalDiskShowStatusFavourite));
        const QString copy = m_store->getDataLink(desc);
        QVERIFY(copy.startsWith(KVCachedDataFolder() + '/'));
        const QString fileName = QFileInfo(copy).fileName();
        // The copy does not keep the source's name: it gets 32 characters plus the suffix, which
        // is 36 for "a.b.JPG" and 32 for "README".
        QCOMPARE(fileName.size(), 32 + suffix.size());
        QVERIFY(fileName.endsWith(suffix));
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("picture"));
        QVERIFY(m_store->isShow(desc));

        // Taking the favourite status away hides the entry but keeps its row, so it still counts
        // as cached.
        QVERIFY(m_store->updateShowStatus(desc, KVLocalDiskShowStatusCached));
        QVERIFY(!m_store->isShow(desc));
        QVERIFY(m_store->isCached(desc));
    }

    // Copies kept within one second (one fixed time here) each get a name of their own: the time,
    // then the time with "_1", "_2"... Eight pictures swiped through quickly are all kept.
    void copiesOfOneSecondGetTheirOwnNames()
    {
        logIn("swiper");
        const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
        m_store->setCopyTimeForTesting(when);
        const auto realClock = qScopeGuard([this] { m_store->setCopyTimeForTesting({}); });
        const QString time = when.toString("yyyy-MM-dd_HH:mm:ss");
        QSet<QString> copies;
        for (int i = 0; i < 8; ++i) {
            const auto desc = item(QStringLiteral("s%1").arg(i), QStringLiteral("p%1.jpg").arg(i));
            const QByteArray bytes = QByteArray::number(i);
            QVERIFY(m_store->addDataFromFile(writeFile(m_home.filePath(QStringLiteral("swipe-%1").arg(i)), bytes), desc,
                                             KVLocalDiskShowStatusCached));
            const QString copy = m_store->getDataLink(desc);
            const QString source = i == 0 ? time + ".jpg" : QStringLiteral("%1_%2.jpg").arg(time).arg(i);
            QCOMPARE(QFileInfo(copy).fileName(), KVCachedFileName(source, "jpg"));
            QFile file(copy);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), bytes);
            copies << copy;
        }
        QCOMPARE(copies.size(), 8);
    }

    // The id and MD5 of c1 are already recorded for carl, so adding them again from a file must
    // fail and leave no stray copy in the cache folder.
    void aCopyThatIsNotRecordedIsRemoved()
    {
        logIn("carl");
        const auto desc = item("c1", "one.txt");
        QVERIFY(m_store->addFileToDB(KVCachedDataFolder() + "/carl.txt", desc, KVLocalDiskShowStatusCached));
        // Counted after the first add, so that only the refused one can change the number. The
        // source is written to the home, not to this folder. A new QDir is used for each count
        // because a QDir object caches its listing.
        const int before = QDir(KVCachedDataFolder()).count();
        QVERIFY(!m_store->addDataFromFile(writeFile(m_home.filePath("carl-src")), desc, true));
        QCOMPARE(QDir(KVCachedDataFolder()).count(), before);
        // A source that does not exist fails as well, and must not leave a row that names no file.
        QVERIFY(!m_store->addDataFromFile(m_home.filePath("missing"), item("c2", "two.txt"), true));
        QVERIFY(!m_store->isCached(item("c2", "two.txt")));
    }

    void rename()
    {
        logIn("dora");
        const auto desc = item("r1", "old.txt");
        QVERIFY(m_store->addFileToDB(KVCachedDataFolder() + "/old.txt", desc, KVLocalDiskShowStatusCached));
        const QDateTime modified = desc->modifedDate();
        // The row is matched by id and modification time. One second off, 05:06:08 against
        // 05:06:07, matches nothing: the call still returns true, but the link stays as it was.
        QVERIFY(m_store->updateRename("r1", modified.addSecs(1), "new.txt", "/any/where/new-copy.txt"));
        QCOMPARE(m_store->getDataLink(desc), KVCachedDataFolder() + "/old.txt");
        QVERIFY(m_store->updateRename("r1", modified, "new.txt", "/any/where/new-copy.txt"));
        // Only the last part of the given path is kept: "/any/where/new-copy.txt" becomes
        // "new-copy.txt" in the cache folder. The item still carries its old name, yet the row is
        // found by id and MD5.
        QCOMPARE(m_store->getDataLink(desc), KVCachedDataFolder() + "/new-copy.txt");
    }

    // A null path or a null item gives false or a null link instead of a crash, and an item that
    // was never recorded has a null link too.
    void missingArguments()
    {
        logIn("erin");
        QVERIFY(!m_store->addFileToDB(QString(), item("e", "e"), false));
        QVERIFY(!m_store->addFileToDB(KVCachedDataFolder() + "/e", nullptr, false));
        QVERIFY(!m_store->isCached(nullptr));
        QVERIFY(!m_store->isShow(nullptr));
        QVERIFY(m_store->getDataLink(nullptr).isNull());
        QVERIFY(m_store->getDataLink(item("never", "kept")).isNull());
    }

    // The wipe removes the current user's rows, and then those files in the folder that no other
    // user's row names.
    void wipeKeepsWhatOthersStillName()
    {
        const QString shared = writeFile(KVCachedDataFolder() + "/wipe-shared.pdf");
        const QString own = writeFile(KVCachedDataFolder() + "/wipe-own.pdf");
        const QString outside = writeFile(m_home.filePath("outside.txt"));
        const auto download = item("w1", "shared.pdf");
        const auto favourite = item("w2", "own.pdf");
        logIn("gina");
        QVERIFY(m_store->addFileToDB(shared, download, KVLocalDiskShowStatusCached));
        QVERIFY(m_store->addFileToDB(own, favourite, KVLocalDiskShowStatusFavourite));
        // A row that names a file outside the folder never leads to deleting it.
        QVERIFY(m_store->localDisk()->addFile("evil", "../outside.txt", "gina", "w3", QString(), QString(),
                                              "m", false));
        logIn("hugo");
        QVERIFY(m_store->addFileToDB(shared, download, KVLocalDiskShowStatusCached));

        // The wipe acts on the session user, and hugo was the last one to log in.
        logIn("gina");
        QVERIFY(m_store->cleanCurUserAllCachedFiles());
        QVERIFY(!m_store->isCached(download));
        QVERIFY(!m_store->isCached(favourite));
        QVERIFY(!m_store->isShow(favourite));
        // Only gina's row named this file, so it goes; the shared one stays because hugo's row
        // still names it.
        QVERIFY(!QFile::exists(own));
        QVERIFY(QFile::exists(shared));
        QVERIFY(QFile::exists(outside));

        logIn("hugo");
        QVERIFY(m_store->isCached(download));
        // With hugo's row gone no user names the shared file any more, so this second wipe deletes
        // it.
        QVERIFY(m_store->cleanCurUserAllCachedFiles());
        QVERIFY(!QFile::exists(shared));
    }

    // One kept file goes by its identity: the user's row of that storage id and MD5, never
    // another row of the same name, then its copy unless a row of any user still names it.
    void removeKeptFileByIdentity()
    {
        // This is the database the facade itself uses, so removals made through it show in
        // m_store's answers.
        jLocalDisk &disk = *m_store->localDisk();
        const QString shared = writeFile(KVCachedDataFolder() + "/kept-shared.jpg");
        const QString twin = writeFile(KVCachedDataFolder() + "/kept-twin.jpg");
        const auto first = item("k1", "同名.jpg", "m1");
        const auto second = item("k2", "同名.jpg", "m2");
        logIn("ivy");
        QVERIFY(m_store->addFileToDB(shared, first, KVLocalDiskShowStatusFavourite));
        QVERIFY(m_store->addFileToDB(twin, second, KVLocalDiskShowStatusFavourite));
        logIn("jack");
        QVERIFY(m_store->addFileToDB(shared, first, KVLocalDiskShowStatusFavourite));

        // The list's items carry the link path as fullPath.
        first->setFullPath("kept-shared.jpg");
        second->setFullPath("kept-twin.jpg");
        // jack is logged in at this point; the user whose row goes is the one passed in.
        QVERIFY(KVLocalDiskManager::removeKeptFile(disk, "ivy", first));
        logIn("ivy");
        QVERIFY(!m_store->isShow(first));
        QVERIFY(m_store->isShow(second));
        QVERIFY(QFile::exists(shared)); // jack still keeps it
        QVERIFY(QFile::exists(twin));
        logIn("jack");
        QVERIFY(m_store->isShow(first));

        // jack's row was the last to name the shared copy, so the file goes with it this time.
        QVERIFY(KVLocalDiskManager::removeKeptFile(disk, "jack", first));
        QVERIFY(!QFile::exists(shared));
        QVERIFY(KVLocalDiskManager::removeKeptFile(disk, "ivy", second));
        QVERIFY(!QFile::exists(twin));
        QVERIFY(!KVLocalDiskManager::removeKeptFile(disk, QString(), second)); // no user: nothing
    }

    // The row goes before the file: when the row cannot be deleted, the copy stays too.
    void removeKeptFileKeepsTheCopyWhenTheRowStays()
    {
        // A separate database is used because its table gets dropped, which would ruin the shared
        // one for the other cases.
        const jLocalDiskManager &files = jLocalDiskManager::sharedjLocalDiskManager();
        QVERIFY(files.create("broken.db", true));
        std::unique_ptr<jLocalDisk> disk = files.open("broken.db");
        QVERIFY(disk);
        const QString copy = writeFile(KVCachedDataFolder() + "/kept-broken.txt");
        QVERIFY(disk->addFile("b.txt", "kept-broken.txt", "lea", "b1", QString(), QString(), "m", true));
        {
            // A second connection drops the table while the first stays open, so the row delete
            // that follows must fail. The inner scope closes this connection before that.
            KVSqliteDatabase other(files.pathNameURL("broken.db"), KVSqliteDatabase::Mode::ReadWrite);
            QVERIFY(other.exec("DROP TABLE disk"));
        }
        auto desc = item("b1", "b.txt");
        desc->setFullPath("kept-broken.txt");
        QVERIFY(!KVLocalDiskManager::removeKeptFile(*disk, "lea", desc));
        QVERIFY(QFile::exists(copy));
    }

    // Link paths that are not plain names inside the cache folder never remove a file.
    void removeKeptFileKeepsFilesOutsideTheFolder_data()
    {
        QTest::addColumn<QString>("linkPath");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("parent") << "../outside-kept.txt";
        // The file exists and lies below the cache folder, but the link is not a plain name, so it
        // must stay as well.
        QTest::newRow("slash") << "sub/inner.txt";
        QTest::newRow("backslash") << "sub\\inner.txt";
    }
    void removeKeptFileKeepsFilesOutsideTheFolder()
    {
        QFETCH(QString, linkPath);
        const QString outside = writeFile(m_home.filePath("Documents/outside-kept.txt"));
        QVERIFY(QDir().mkpath(KVCachedDataFolder() + "/sub"));
        const QString inner = writeFile(KVCachedDataFolder() + "/sub/inner.txt");
        jLocalDisk &disk = *m_store->localDisk();
        // Each data row adds the same user, id and MD5. That works because the removal below
        // clears the row before the next one starts.
        QVERIFY(disk.addFile("x.txt", linkPath, "kim", "o1", QString(), QString(), "m", true));
        auto desc = item("o1", "x.txt");
        desc->setFullPath(linkPath);
        // A refused link path is no failure: the row goes, the call returns true and only the file
        // is left alone.
        QVERIFY(KVLocalDiskManager::removeKeptFile(disk, "kim", desc));
        QVERIFY(!disk.isFileExist("kim", "o1", "m"));
        QVERIFY(QFile::exists(outside));
        QVERIFY(QFile::exists(inner));
        // An empty path or a dot, joined to the folder, would name the folder itself.
        QVERIFY(QDir(KVCachedDataFolder()).exists());
    }
};

QTEST_GUILESS_MAIN(TestLocalDiskManager)
#include "tst_localdiskmanager.moc"
