/*
 * Checks the starting values of the file descriptor and of the shared session object, and that the
 * session holds on to the folder it is given. The session is one object for the whole process, so
 * what a slot sets stays for the slots after it. QtTest runs slots in the order they are declared,
 * and the check of the untouched session comes before the one that changes it.
 */
#include "Model/KVAccountInfo.h"

#include <QtTest>

class TestModel : public QObject
{
    Q_OBJECT
private slots:
    void freshDescriptorIsAnEmptyFile()
    {
        KVFileListItemDesc item;
        QCOMPARE(item.type(), KVFileListItemTypeFile);
        QCOMPARE(item.size(), 0);
        QVERIFY(item.itemName().isNull());
        QVERIFY(item.dirID().isNull());
        QVERIFY(item.rights().isNull());
        QVERIFY(item.md5().isNull());
        QVERIFY(!item.creationDate().isValid());
        QVERIFY(!item.isImage() && !item.isRoot() && !item.isLocal());
    }

    void sizesAreSixtyFourBit()
    {
        KVFileListItemDesc item;
        item.setSize(5'000'000'000LL);
        QCOMPARE(item.size(), 5'000'000'000LL);
    }

    void sessionStartsWithEmptyNotNullStrings()
    {
        auto &session = KVAccountInfo::sharedKVAccountInfo();
        QVERIFY(!session.authCode().isNull());
        QVERIFY(session.authCode().isEmpty());
        QVERIFY(!session.sessionID().isNull());
        QVERIFY(session.KVUserInfo());
        QVERIFY(session.KVUserInfo()->userName().isNull());
        QCOMPARE(&session, &KVAccountInfo::sharedKVAccountInfo());
    }

    void sessionKeepsTheFolderItWasGiven()
    {
        // A weak pointer does not keep the folder alive. Once the inner block ends, it stays valid
        // only if the session holds a shared pointer of its own.
        std::weak_ptr<KVFileListItemDesc> watch;
        {
            auto folder = std::make_shared<KVFileListItemDesc>();
            folder->setType(KVFileListItemTypeFolder);
            KVAccountInfo::sharedKVAccountInfo().setCurFileListItemDesc(folder);
            watch = folder;
        }
        QVERIFY(!watch.expired());
        QVERIFY(KVAccountInfo::sharedKVAccountInfo().curFileListItemDesc()->isFolder());
    }
};

QTEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"
