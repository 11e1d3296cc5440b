/*
 * Exercises a local file index kept in the SQLite table disk, and the manager that creates, opens
 * and deletes such files. init() gives each test a new home with an open store in m_disk, and
 * cleanup() closes it again. Tests change the store through m_disk and check it through query(),
 * whose second connection sees only committed changes. Lookups go by user name, storage id and md5
 * together, while renaming goes by user name, storage id and modification date.
 */
#include "Platform/Core/KVPaths.h"
#include "Storage/jLocalDiskManager.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

namespace {

// Reads the store through a connection of its own, as a second client would.
QList<QStringList> query(const QString &sql)
{
    // Stays empty when opening or the statement fails, so callers can't tell an error from an
    // empty result.
    QList<QStringList> rows;
    sqlite3 *db = nullptr;
    const QString path = jLocalDiskManager::sharedjLocalDiskManager().pathNameURL(KVLocalDiskDBName);
    // Without the create flag, a missing file is an error and not silently made. Write access is
    // needed because one test drops the table through this function.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, sql.toUtf8().constData(),
            [](void *out, int count, char **values, char **) {
                // SQLite takes a plain function pointer, so the lambda can't capture anything and
                // receives the result list through the void pointer.
                QStringList row;
                // SQL NULL arrives as a null pointer and becomes a null QString, which keeps it
                // distinct from an empty text.
                for (int i = 0; i < count; ++i)
                    row << (values[i] ? QString::fromUtf8(values[i]) : QString());
                static_cast<QList<QStringList> *>(out)->append(row);
                // A value other than zero would make SQLite stop after this row.
                return 0;
            },
            &rows, nullptr);
    }
    // Runs after a failed open too, since SQLite usually hands out a handle even then. Closing a
    // null handle does nothing.
    sqlite3_close(db);
    return rows;
}

int rowCount()
{
    // value() gives a default for a missing index, so a failed query counts as 0 rows.
    return query("SELECT COUNT(*) FROM disk").value(0).value(0).toInt();
}

} // namespace

class TestLocalDisk : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    // Declared after m_home and therefore destroyed first, so the store is gone before its
    // directory is deleted.
    std::unique_ptr<jLocalDisk> m_disk;
    const jLocalDiskManager &m_files = jLocalDiskManager::sharedjLocalDiskManager();

    // Adds a row with fixed dates. Creation (second 05) and modification (second 06) differ, so a
    // test can tell which one was used.
    bool add(const QString &user, const QString &id, const QString &md5, bool show = false,
             const QString &name = "a.txt", const QString &link = "link.txt")
    {
        return m_disk->addFile(name, link, user, id, "2024-01-02 03:04:05", "2024-01-02 03:04:06", md5, show);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        KVPaths::setHome(m_home->path());
        // The false means that an existing file is not to be overwritten. In a new home there is
        // none, so this has to succeed.
        QVERIFY(m_files.create(KVLocalDiskDBName, false));
        m_disk = m_files.open(KVLocalDiskDBName);
        QVERIFY(m_disk);
    }
    void cleanup()
    {
        // createAndOpen() leaves no store open, so the pointer may be null here.
        if (m_disk)
            QVERIFY(m_disk->close());
        m_disk.reset();
    }

    void schema()
    {
        const QList<QStringList> columns =
            query("SELECT name, type, \"notnull\", pk FROM pragma_table_info('disk')");
        const QList<QStringList> expected{
            {"id", "INTEGER", "0", "1"},       {"name", "TEXT", "1", "0"},
            {"data", "BLOB", "0", "0"},        {"user_name", "TEXT", "1", "0"},
            {"saved_date", "TEXT", "1", "0"},  {"create_date", "TEXT", "1", "0"},
            {"modify_date", "TEXT", "1", "0"}, {"md5", "TEXT", "1", "0"},
            {"storage_id", "TEXT", "1", "0"},  {"show", "BOOL", "1", "0"},
            {"link_path", "TEXT", "0", "0"},
        };
        QCOMPARE(columns, expected);
        // A single entry in sqlite_master is the table itself, so there is neither an index nor a
        // sqlite_sequence table.
        QCOMPARE(query("SELECT COUNT(*) FROM sqlite_master").value(0).value(0), QString("1"));
    }

    void createAndOpen()
    {
        jError error;
        QVERIFY(!m_files.create(KVLocalDiskDBName, false, &error));
        QCOMPARE(error.domain, QString("jlib"));
        QCOMPARE(error.code, 1);
        QCOMPARE(error.localizedDescription, QString("file is existed"));

        QVERIFY(add("ann", "1", "m"));
        // The store is closed before its file is replaced, so no connection is left on the old
        // one. The row count of 0 then shows that true starts afresh.
        QVERIFY(m_disk->close());
        m_disk.reset();
        QVERIFY(m_files.create(KVLocalDiskDBName, true));
        QCOMPARE(rowCount(), 0);

        QVERIFY(!m_files.open("missing.db", &error));
        QCOMPARE(error.code, 2);
        QVERIFY(!m_files.isExist("missing.db"));
        // The error still holds code 2 from the failed open, so reading 0 afterwards proves that
        // this call filled it in.
        QVERIFY(!m_files.create(QString(), false, &error));
        QCOMPARE(error.code, 0);
        QCOMPARE(error.localizedDescription, QString("bad param(s)"));
        QVERIFY(m_files.pathNameURL(QString()).isNull());
    }

    void insertGuardIsPerUser()
    {
        QVERIFY(add("ann", "1", "m"));
        QVERIFY(!add("ann", "1", "m")); // not added: never answered as added
        QVERIFY(add("bob", "1", "m"));  // another account keeps its own row
        // Another md5 makes it a different entry, so three of the four calls add a row.
        QVERIFY(add("ann", "1", "other md5"));
        QCOMPARE(rowCount(), 3);
        QVERIFY(m_disk->isFileExist("bob", "1", "m"));
    }

    void storedValues()
    {
        const QString name = QString::fromUtf8("照片 2024 ‘海边’.JPG");
        // Dates and md5 are left null to show what is stored in their place.
        QVERIFY(m_disk->addFile(name, "l.JPG", "ann", "7", QString(), QString(), QString(), true));
        const QList<QStringList> rows = query(
            "SELECT name, user_name, saved_date, create_date, modify_date, md5, storage_id, show, link_path, "
            "data FROM disk");
        QCOMPARE(rows.size(), 1);
        const QStringList &row = rows.first();
        QCOMPARE(row[0], name);
        // Columns 5 to 8 are md5, storage_id, show and link_path. A null md5 is stored as the text
        // "null", and the lookups below still find the row when given a null md5.
        QCOMPARE(row.mid(5, 4), (QStringList{"null", "7", "1", "l.JPG"}));
        QVERIFY(row[9].isNull());
        const QDateTime saved = QDateTime::fromString(row[2], "yyyy-MM-dd HH:mm:ss");
        // Missing dates are filled with the local time of saving. The five seconds allow for a
        // slow run.
        QVERIFY(qAbs(saved.secsTo(QDateTime::currentDateTime())) < 5);
        QCOMPARE(row[3], row[2]);
        QCOMPARE(row[4], row[2]);
        QVERIFY(m_disk->isFileExist("ann", "7", QString()));
        QVERIFY(m_disk->isShow("ann", "7", QString()));
        QCOMPARE(m_disk->getDataLink("ann", "7", QString()), QString("l.JPG"));
        QVERIFY(m_disk->getDataLink("ann", "8", QString()).isNull());
    }

    void showStatus()
    {
        QVERIFY(add("ann", "1", "m", false));
        QVERIFY(!m_disk->isShow("ann", "1", "m"));
        QVERIFY(m_disk->updateShowStatus("ann", "1", "m", true));
        QVERIFY(m_disk->isShow("ann", "1", "m"));
        QVERIFY(!m_disk->isShow("bob", "1", "m"));
        QVERIFY(m_disk->updateShowStatus("bob", "1", "m", true)); // completes, matches nothing
        // The update for bob returned true but created no row, so he still has nothing to show.
        QVERIFY(!m_disk->isShow("bob", "1", "m"));
    }

    void failingStatementsAnswerNoWithAnError()
    {
        QVERIFY(add("ann", "1", "m", true));
        // Pulls the table away through the second connection, so the next statements on m_disk
        // fail inside SQLite.
        query("DROP TABLE disk");
        jError error;
        QVERIFY(!m_disk->isShow("ann", "1", "m", &error));
        QCOMPARE(error.code, 2);
        QVERIFY(error.localizedDescription.contains("no such table"));
        // Reset so that the code checked next can't be left over from the call before.
        error = jError{};
        QVERIFY(!m_disk->isFileExist("ann", "1", "m", &error));
        QCOMPARE(error.code, 2);
        // The result is optional: no value means that the question could not be answered, which a
        // caller must not take for "not used".
        QVERIFY(!m_disk->isLinkPathUsed("link.txt").has_value());
        QVERIFY(!m_disk->removeAllFile("ann"));
    }

    void rename()
    {
        QVERIFY(add("ann", "1", "m"));
        QVERIFY(m_disk->updateRename("ann", "1", QString(), "b.txt", "new.txt")); // matches nothing
        // True means that the statement ran, not that a row changed. add() stored second 06, so 07
        // matches nothing and the old name stays.
        QVERIFY(m_disk->updateRename("ann", "1", "2024-01-02 03:04:07", "b.txt", "new.txt"));
        QCOMPARE(query("SELECT name, link_path FROM disk").value(0), (QStringList{"a.txt", "link.txt"}));
        QVERIFY(m_disk->updateRename("ann", "1", "2024-01-02 03:04:06", "b.txt", "new.txt"));
        QCOMPARE(query("SELECT name, link_path FROM disk").value(0), (QStringList{"b.txt", "new.txt"}));
    }

    void removeByOwnIdentity()
    {
        // All rows share a name, and bob's also has the id, md5 and link of ann's first, so only
        // the full identity picks the right one.
        QVERIFY(add("ann", "1", "m1", true, "same.txt", "l1"));
        QVERIFY(add("ann", "2", "m2", true, "same.txt", "l2"));
        QVERIFY(add("bob", "1", "m1", true, "same.txt", "l1"));
        QVERIFY(m_disk->removeFile("ann", "1", "m1"));
        QCOMPARE(query("SELECT user_name, storage_id FROM disk ORDER BY id"),
                 (QList<QStringList>{{"ann", "2"}, {"bob", "1"}}));

        jError error;
        QVERIFY(!m_disk->removeFile(QString(), "2", "m2", &error));
        QCOMPARE(error.code, 0);
        QCOMPARE(rowCount(), 2);

        // Link use is looked up across users: ann's row is gone, but bob's still refers to "l1"
        // until his are removed.
        QVERIFY(m_disk->isLinkPathUsed("l1").value());
        QVERIFY(m_disk->removeAllFile("bob"));
        QVERIFY(!m_disk->isLinkPathUsed("l1").value());
        QCOMPARE(rowCount(), 1);
    }

    void requiredArguments()
    {
        jError error;
        QVERIFY(!m_disk->addFile("a", QString(), "ann", "1", QString(), QString(), "m", false, &error));
        QCOMPARE(error.code, 0);
        QVERIFY(!m_disk->addFile("a", "l", "ann", QString(), QString(), QString(), "m", false));
        QVERIFY(!m_disk->isFileExist("ann", QString(), "m"));
        QVERIFY(!m_disk->removeAllFile(QString()));
        QCOMPARE(rowCount(), 0);
        // Null dates and a null error pointer are accepted. The calls above failed for the missing
        // link path, storage id or user.
        QVERIFY(m_disk->addFile("a", "l", "ann", "1", QString(), QString(), "m", false, nullptr));
    }

    void cursor()
    {
        // Starting succeeds even without matching rows. The first fetch then answers null, and the
        // search is still ended.
        QVERIFY(m_disk->findFileBeginInShowStatus("ann"));
        QVERIFY(!m_disk->findNextFile());
        QVERIFY(m_disk->findFileEnd());

        QVERIFY(add("ann", "1", "m1", true, "one.png", "c1.png"));
        QVERIFY(add("ann", "2", "m2", false, "two.png", "c2.png"));
        QVERIFY(add("bob", "3", "m3", true, "three.png", "c3.png"));
        // Of the three rows, only "one.png" belongs to ann and is shown, so the second fetch
        // already finds the end.
        QVERIFY(m_disk->findFileBeginInShowStatus("ann"));
        const KVFileListItemDescPtr first = m_disk->findNextFile();
        QVERIFY(first);
        QCOMPARE(first->itemName(), QString("one.png"));
        // The item carries the storage id as its dirID and the link path as its full path. The
        // table has no size column, so the size is 0.
        QCOMPARE(first->dirID(), QString("1"));
        QCOMPARE(first->md5(), QString("m1"));
        QCOMPARE(first->fullPath(), QString("c1.png"));
        QCOMPARE(first->creationDate(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
        QCOMPARE(first->modifedDate(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 6)));
        QCOMPARE(first->size(), qint64(0));
        QVERIFY(!m_disk->findNextFile());
        QVERIFY(m_disk->findFileEnd());
        // Fetching after the end is allowed and gives null.
        QVERIFY(!m_disk->findNextFile());
    }

    void files()
    {
        const QString path = m_home->filePath("x");
        // Removing a file that does not exist counts as success, so callers need not check first.
        QVERIFY(m_files.removeFileAtPath(path)); // nothing there
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(m_files.isExistAtPath(path));
        QVERIFY(m_files.removeFileAtPath(path));
        QVERIFY(!m_files.isExistAtPath(path));
        QVERIFY(!m_files.isExistAtPath(QString()));
        // isExist() takes a file name and finds its place itself, while isExistAtPath() takes a
        // full path.
        QVERIFY(m_files.isExist(KVLocalDiskDBName));
    }
};

QTEST_GUILESS_MAIN(TestLocalDisk)
#include "tst_localdisk.moc"
