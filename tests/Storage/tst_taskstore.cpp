/*
 * Runs the task store against a real SQLite file and checks the rows it gives back after inserts,
 * updates, status sweeps and removals. The store is one object for the whole process, so cases are
 * kept apart by pointing the home at a new temporary directory and creating the database there
 * before each one. Rows built by a helper go in through the store and come back as short
 * "name:status" texts, which makes a whole state comparable in one line. Later cases open further
 * connections or threads on the same file to check locking, journal handling and deletion.
 */
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVPaths.h"
#include "Storage/KVSqlite.h"
#include "Storage/KVTasksDBHelper.h"
#include "Storage/KorvelDBHelper.h"

#include <QTemporaryDir>
#include <QtTest>
#include <thread>

namespace {

// Builds a row in memory; nothing is stored until it is passed to addTask. Begin index and task
// type are not set here, so a case that checks them sets them itself.
KVTaskDBItemPtr row(const QString &user, const QString &fileName, int status = KVTaskStatusWait)
{
    auto item = std::make_shared<KVTaskDBItem>();
    item->setFileName(fileName);
    item->setDataPathName(QStringLiteral("/cache/") + fileName);
    item->setCreateDate(QStringLiteral("2026-12-19 01:00:00"));
    item->setUserName(user);
    item->setStatus(status);
    item->setDirID(QStringLiteral("42"));
    return item;
}

// "name:status" of each of the user's rows, in the store's order.
QStringList statuses(const QString &user)
{
    // The list is not sorted here, so each comparison also checks the order in which getTasks
    // returns the rows.
    QStringList result;
    for (const KVTaskDBItemPtr &item : KVTasksDBHelper::sharedKVTasksDBHelper().getTasks(user))
        result << item->fileName() + u':' + QString::number(item->status());
    return result;
}

} // namespace

class TestTaskStore : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> home;
    // Bound once to the process-wide store, which outlives every case; the database underneath it
    // is replaced between cases.
    KVTasksDBHelper &store = KVTasksDBHelper::sharedKVTasksDBHelper();

private slots:
    void init()
    {
        // The new directory is created before the old one is destroyed, so two cases in a row
        // never share a path. Destroying the old one deletes its database files too.
        home = std::make_unique<QTemporaryDir>();
        KVPaths::setHome(home->path());
        KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->setUserName(QStringLiteral("alice"));
        // A failure here makes Qt Test skip the case, so no case runs without its tables.
        QVERIFY(KorvelDBHelper::createDB());
    }

    void rowsRoundTripWithBoundValues()
    {
        // Quotes, a semicolon and a comment mark would break or change a statement built by
        // joining text. Getting one row back under this exact name shows that it travelled as a
        // value.
        const QString user = QStringLiteral("o'brien\"; DROP TABLE tasks; --");
        KVTaskDBItemPtr item = row(user, QStringLiteral("2026-12-19_01-00-00_1.jpg"));
        item->setBeginIndex(7);
        item->setTaskType(1);
        QVERIFY(store.addTask(item));
        // A second user's row makes the counts below meaningful: without a filter on the user they
        // would be 2 instead of 1.
        QVERIFY(store.addTask(row(QStringLiteral("bob"), QStringLiteral("b.jpg"))));

        const QList<KVTaskDBItemPtr> rows = store.getTasks(user);
        QCOMPARE(rows.size(), 1);
        const KVTaskDBItemPtr &back = rows.first();
        QVERIFY(back->ID() > 0);
        QCOMPARE(back->fileName(), item->fileName());
        QCOMPARE(back->dataPathName(), item->dataPathName());
        QCOMPARE(back->beginIndex(), 7);
        QCOMPARE(back->createDate(), item->createDate());
        QCOMPARE(back->userName(), user);
        QCOMPARE(back->status(), int(KVTaskStatusWait));
        QCOMPARE(back->taskType(), 1);
        QCOMPARE(back->dirID(), QStringLiteral("42"));
        QCOMPARE(store.tasksCount(user), 1);
        QCOMPARE(store.tasksCount(QStringLiteral("bob")), 1);

        // The row read back carries its database ID, which the later removeTask needs. Status 4 in
        // the check below is KVTaskStatusUploading.
        back->setStatus(KVTaskStatusUploading);
        back->setDirID(QStringLiteral("43"));
        QVERIFY(store.updateTask(back));
        QCOMPARE(store.getTasks(user).first()->dirID(), QStringLiteral("43"));
        QCOMPARE(statuses(user), QStringList{item->fileName() + ":4"});

        QVERIFY(store.removeTask(back->ID()));
        QCOMPARE(store.tasksCount(user), 0);
        QVERIFY(store.removeTasks(QStringLiteral("bob")));
        QCOMPARE(store.tasksCount(QStringLiteral("bob")), 0);
    }

    void nullTextsReadAsEmptyAndFileNameIsRequired()
    {
        KVTaskDBItemPtr item = row(QStringLiteral("alice"), QStringLiteral("a.jpg"));
        // A null QString differs from an empty one in Qt. The row goes in with null texts and must
        // come back with a data path that is empty but not null.
        item->setDataPathName(QString());
        item->setDirID(QString());
        QVERIFY(store.addTask(item));
        const KVTaskDBItemPtr back = store.getTasks(QStringLiteral("alice")).first();
        QVERIFY(!back->dataPathName().isNull());
        QVERIFY(back->dataPathName().isEmpty());
        QVERIFY(back->dirID().isEmpty());

        // A null file name refuses the whole row, and so does a null pointer; the count stays at
        // the one row added above.
        QVERIFY(!store.addTask(row(QStringLiteral("alice"), QString())));
        QVERIFY(!store.addTask(nullptr));
        QCOMPARE(store.tasksCount(QStringLiteral("alice")), 1);
    }

    void nullNamesAndMissingDatabase()
    {
        // With a null user the reads give an empty result, while the calls that change rows report
        // failure.
        QVERIFY(store.getTasks(QString()).isEmpty());
        QCOMPARE(store.tasksCount(QString()), 0);
        QVERIFY(!store.removeTasks(QString()));
        QVERIFY(!store.stopTasks(QString()));
        QVERIFY(!store.updateTaskStatusToWaiting(QString()));

        // The store never creates the main database.
        QVERIFY(KorvelDBHelper::deleteDB());
        QVERIFY(!store.addTask(row(QStringLiteral("alice"), QStringLiteral("a.jpg"))));
        QVERIFY(store.getTasks(QStringLiteral("alice")).isEmpty());
        // Checked after both a write and a read, since opening a connection in a creating mode
        // would have left a new file behind.
        QVERIFY(!QFile::exists(KorvelDBHelper::dbFileNameWithFullPath()));
    }

    void statusTransitions()
    {
        const QString alice = QStringLiteral("alice");
        // Each row is named after its first status, so "2:0" below reads as: was failed, now
        // waiting.
        for (int status = KVTaskStatusWait; status <= KVTaskStatusUploading; ++status)
            QVERIFY(store.addTask(row(alice, QString::number(status), status)));
        QVERIFY(store.addTask(row(QStringLiteral("bob"), QStringLiteral("b"), KVTaskStatusUploading)));
        QVERIFY(store.addTask(row(QStringLiteral("bob"), QStringLiteral("f"), KVTaskStatusFinished)));

        // Stopping turns waiting (0) and uploading (4) into stopped (3) and leaves finished (1)
        // and failed (2) as they are. Going back to waiting then resets everything of this user
        // except the finished row.
        QVERIFY(store.stopTasks(alice));
        QCOMPARE(statuses(alice), (QStringList{"0:3", "1:1", "2:2", "3:3", "4:3"}));
        QVERIFY(store.updateTaskStatusToWaiting(alice));
        QCOMPARE(statuses(alice), (QStringList{"0:0", "1:1", "2:0", "3:0", "4:0"}));
        QCOMPARE(statuses(QStringLiteral("bob")), (QStringList{"b:4", "f:1"}));

        // This call takes no user: alice's "1" and bob's "f" both go, while rows in other states
        // stay.
        QVERIFY(store.removeTasksByFinished());
        QCOMPARE(statuses(alice), (QStringList{"0:0", "2:0", "3:0", "4:0"}));
        QCOMPARE(statuses(QStringLiteral("bob")), QStringList{"b:4"});
    }

    void statusImages()
    {
        QCOMPARE(KVTasksDBHelper::getStatusImage(0), QStringLiteral("wait"));
        QCOMPARE(KVTasksDBHelper::getStatusImage(1), QStringLiteral("finished"));
        QCOMPARE(KVTasksDBHelper::getStatusImage(2), QStringLiteral("error"));
        QCOMPARE(KVTasksDBHelper::getStatusImage(3), QStringLiteral("stopped"));
        QCOMPARE(KVTasksDBHelper::getStatusImage(4), QStringLiteral("uploading"));
        // Values just outside 0 to 4 give a null string.
        QVERIFY(KVTasksDBHelper::getStatusImage(5).isNull());
        QVERIFY(KVTasksDBHelper::getStatusImage(-1).isNull());
    }

    // Another connection (the account store's own) holding the write lock is waited for.
    void busyDatabaseIsWaitedFor()
    {
        KVSqliteDatabase other(KorvelDBHelper::dbFileNameWithFullPath(), KVSqliteDatabase::Mode::ReadWrite);
        // IMMEDIATE takes the write lock at once; a plain BEGIN would take it at the first write,
        // and addTask would meet no lock.
        QVERIFY(other.exec("BEGIN IMMEDIATE"));
        std::thread release([&other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            other.exec("COMMIT");
        });
        // The result is kept and checked after the join. A failing QVERIFY returns from the
        // function, and destroying a thread that was not joined ends the process.
        const bool added = store.addTask(row(QStringLiteral("alice"), QStringLiteral("a.jpg")));
        release.join();
        QVERIFY(added);
        QCOMPARE(store.tasksCount(QStringLiteral("alice")), 1);
    }

    // Reads go on while another connection holds the write lock: they see the rows committed
    // before it, never its uncommitted ones, and never wait for it.
    void readsNeverWaitForAWriter()
    {
        QVERIFY(store.addTask(row(QStringLiteral("alice"), QStringLiteral("a.jpg"))));
        KVSqliteDatabase other(KorvelDBHelper::dbFileNameWithFullPath(), KVSqliteDatabase::Mode::ReadWrite);
        // In write-ahead mode an exclusive transaction still lets readers in; with a rollback
        // journal it would shut them out.
        QVERIFY(other.exec("BEGIN EXCLUSIVE"));
        QVERIFY(other.exec("INSERT INTO tasks (file_name, user_name, status) VALUES ('b.jpg', 'alice', 0)"));
        // The COMMIT comes later on this same thread, so a read that waited for the writer could
        // not be released by it.
        QCOMPARE(statuses(QStringLiteral("alice")), QStringList{"a.jpg:0"});
        QCOMPARE(store.tasksCount(QStringLiteral("alice")), 1);
        QVERIFY(other.exec("COMMIT"));
        QCOMPARE(statuses(QStringLiteral("alice")), (QStringList{"a.jpg:0", "b.jpg:0"}));
    }

    // A file made before the write-ahead journal gets it at the next start; deleting the database
    // takes the journal and its index along, so that a new file never reads an old journal.
    void writeAheadJournalAndDelete()
    {
        const QString path = KorvelDBHelper::dbFileNameWithFullPath();
        auto journalMode = [&path] {
            KVSqliteDatabase db(path, KVSqliteDatabase::Mode::ReadOnly);
            KVSqliteStatement mode(db, "PRAGMA journal_mode");
            return mode.step() == KVSqliteStatement::Step::Row ? mode.columnText(0) : QString();
        };
        QCOMPARE(journalMode(), QStringLiteral("wal"));
        QVERIFY(KorvelDBHelper::deleteDB());
        {
            // The inner block closes this connection before the mode is read. A file made by hand
            // like this has SQLite's default rollback journal, reported as "delete".
            KVSqliteDatabase db(path, KVSqliteDatabase::Mode::Create);
            QVERIFY(db.exec("CREATE TABLE account (name TEXT)"));
        }
        QCOMPARE(journalMode(), QStringLiteral("delete"));
        // The file already exists, so no new database is needed, yet the call must still switch
        // its journal mode.
        QVERIFY(KorvelDBHelper::createDBIfNotExist());
        QCOMPARE(journalMode(), QStringLiteral("wal"));

        // The write brings the two side files into being, so the checks after deleteDB have
        // something to find gone.
        QVERIFY(store.addTask(row(QStringLiteral("alice"), QStringLiteral("a.jpg"))));
        QVERIFY(QFile::exists(path + "-wal"));
        QVERIFY(QFile::exists(path + "-shm"));
        QVERIFY(KorvelDBHelper::deleteDB());
        // The empty suffix stands for the database file itself; the suffix is also the failure
        // message, naming the file left over.
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QVERIFY2(!QFile::exists(path + suffix), suffix);
        QVERIFY(KorvelDBHelper::createDB());
        QVERIFY(store.getTasks(QStringLiteral("alice")).isEmpty());
        QVERIFY(store.addTask(row(QStringLiteral("alice"), QStringLiteral("b.jpg"))));
        // Only the new row may appear: "a.jpg" here would mean that the old file or its journal
        // was still in use.
        QCOMPARE(statuses(QStringLiteral("alice")), QStringList{"b.jpg:0"});
    }

    // The main thread and the worker use the store at once; nothing is lost.
    void concurrentCallersAreSerialised()
    {
        constexpr int perThread = 15;
        // Failures are counted across both threads and checked at the end, because a QVERIFY
        // inside the lambda would only return from the lambda.
        std::atomic<int> failures{0};
        auto producer = [&](const QString &user) {
            for (int i = 0; i < perThread; ++i) {
                if (!store.addTask(row(user, QString::number(i))))
                    ++failures;
                // The result is ignored; the read is there to mix with the other thread's writes.
                store.getTasks(user);
                if (!store.stopTasks(user) || !store.updateTaskStatusToWaiting(user))
                    ++failures;
            }
        };
        std::thread a(producer, QStringLiteral("alice"));
        std::thread b(producer, QStringLiteral("bob"));
        a.join();
        b.join();
        QCOMPARE(failures.load(), 0);
        // Two threads with 15 inserts each must leave 30 rows, 15 per user. A lost or refused
        // insert shows up here or in the failure count.
        QCOMPARE(store.tasksCount(QStringLiteral("alice")), perThread);
        QCOMPARE(store.tasksCount(QStringLiteral("bob")), perThread);
    }
};

// Runs the cases under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestTaskStore)
#include "tst_taskstore.moc"
