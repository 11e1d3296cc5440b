/*
 * Exercises account storage across an SQLite file, the keychain and the user defaults. Before each
 * test, init() points KVPaths at a new temporary home, installs an empty in-memory keychain and
 * blanks the shared account object. The tests then drive KorvelDBHelper and KorvelAccountHelper
 * and check the result through their getters, through the keychain, or through rows(), which reads
 * the database file over its own connection. A test that expects a database write to succeed has
 * to create the file first, because the helpers refuse to write when there is none.
 */
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVClientEdition.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVKeychain.h"
#include "Platform/Core/KVPaths.h"
#include "Platform/Core/KVUserDefaults.h"
#include "Storage/KVConfSection.h"
#include "Storage/KVSqlite.h"
#include "Storage/KorvelAccountHelper.h"
#include "Storage/KorvelDBHelper.h"
#include "Storage/UUID.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Sets the user whose name becomes the owner of conf rows and selects the dir rows to clean. It is
// separate from account.setCurName(), the name that saveAccount() stores, so a test that needs
// both sets both.
void setUser(const QString &name)
{
    KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->setUserName(name);
}

// Every row of a query, each as its columns' texts joined by "|".
QStringList rows(const char *sql)
{
    // Declared before the statement so that it is destroyed after it: a statement must not outlive
    // its connection.
    KVSqliteDatabase db(KorvelDBHelper::dbFileNameWithFullPath(), KVSqliteDatabase::Mode::ReadOnly);
    KVSqliteStatement query(db, sql);
    QStringList result;
    // Anything but a row ends the loop, an error as well as the end of the data, so an empty
    // result alone does not prove that the table exists.
    while (query.step() == KVSqliteStatement::Step::Row) {
        QStringList columns;
        for (int i = 0; i < query.columnCount(); ++i)
            columns << query.columnText(i);
        // An empty last column leaves a trailing bar, as in "alice|upload_path|", and a single
        // column gives its bare text without a bar.
        result << columns.join(u'|');
    }
    return result;
}

} // namespace

// Qt Test runs the private slots as tests, calling init() before each one and again before each
// row supplied by a matching _data slot.
class TestAccountStore : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> home;
    // Shared with KVKeychain, so a test can count the items the helper wrote or make its next
    // accesses fail.
    std::shared_ptr<KVMemoryKeychain> keychain;
    // One object for the whole process: whatever a test sets here stays until init() blanks it.
    KorvelAccountHelper &account = KorvelAccountHelper::sharedKorvelAccountHelper();

private slots:
    void init()
    {
        // The new directory exists before the assignment deletes the previous one, and setHome()
        // must follow at once because the old path is gone by then.
        home = std::make_unique<QTemporaryDir>();
        KVPaths::setHome(home->path());
        keychain = std::make_shared<KVMemoryKeychain>();
        KVKeychain::setCurrent(keychain);
        // A null name stands for nobody logged in. Tests that need an owner call setUser() again.
        setUser(QString());
        account.setCurName(QString());
        account.setCurPwd(QString());
        account.setCurNetworkAddress(QString());
        account.setCurPublicAddress(QString());
    }

    void freshInstallGetsTheSchemaAndNoSettings()
    {
        // Shows that the home really starts without a database, so the next call has to take the
        // creating path.
        QVERIFY(!QFileInfo::exists(KorvelDBHelper::dbFileNameWithFullPath()));
        QVERIFY(KorvelDBHelper::createDBIfNotExist());
        QCOMPARE(KorvelDBHelper::dbFileNameWithFullPath(),
                 home->path() + QStringLiteral("/Documents/korvel.db"));
        // Ordering by rowid lists the tables as they were created. The exact match also rules out
        // a sqlite_sequence table, which SQLite adds as soon as a column is declared
        // AUTOINCREMENT.
        QCOMPARE(rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
                 (QStringList{"account", "tasks", "global_conf", "conf", "dir"}));
        // Column name, type, not-null and primary key, in order.
        QCOMPARE(rows("SELECT name, type, \"notnull\", pk FROM pragma_table_info('tasks')"),
                 (QStringList{"id|INTEGER|1|1", "file_name|TEXT|1|0", "data_path_name|TEXT|0|0",
                              "begin_index|INTEGER|0|0", "create_date|DATETIME|0|0", "user_name|TEXT|0|0",
                              "status|INTEGER|0|0", "task_type|INTEGER|0|0", "dirID|TEXT|0|0"}));
        QCOMPARE(rows("SELECT name, type, \"notnull\", pk FROM pragma_table_info('account')"),
                 QStringList{"name|TEXT|0|0"});
        QCOMPARE(rows("SELECT name, type, \"notnull\", pk FROM pragma_table_info('global_conf')"),
                 (QStringList{"id|INTEGER|1|1", "section|TEXT|1|0", "value|TEXT|0|0"}));
        QCOMPARE(rows("SELECT name, type, \"notnull\", pk FROM pragma_table_info('conf')"),
                 (QStringList{"id|INTEGER|1|1", "owner|TEXT|1|0", "section|TEXT|1|0", "value|TEXT|0|0"}));
        QCOMPARE(rows("SELECT name, type, \"notnull\", pk FROM pragma_table_info('dir')"),
                 (QStringList{"id|INTEGER|1|1", "owner|TEXT|1|0", "dirid|INTEGER|1|0", "data|BLOB|1|0"}));
        // The default sections belong to an owner, so a database created while nobody is logged in
        // has the tables but no conf rows.
        QVERIFY(rows("SELECT * FROM conf").isEmpty());
    }

    void newDatabaseOfALoggedInUserHasTheDefaultSections()
    {
        setUser(QStringLiteral("alice"));
        QVERIFY(KorvelDBHelper::createDB());
        // Ordering by id gives the order of insertion. The upload path is stored as an empty text,
        // which is why its row ends in a bar.
        QCOMPARE(rows("SELECT owner, section, value FROM conf ORDER BY id"),
                 (QStringList{"alice|upload_path|", "alice|image_save_level|medium",
                              "alice|upload_wifi_only|false"}));
        // This section is not among the three defaults, so the lookup finds no row and answers
        // with an empty string.
        QCOMPARE(KorvelDBHelper::getSectionValue(KVConfSection::ImageBrowseLevel), QStringLiteral(""));
        QCOMPARE(KorvelDBHelper::getSectionValue(KVConfSection::UploadWifiOnly), QStringLiteral("false"));
        const QString uploadPath = KorvelDBHelper::getSectionValue(KVConfSection::UploadPath);
        // QCOMPARE treats a null and an empty QString as equal, so telling them apart takes an
        // explicit isNull().
        QVERIFY(!uploadPath.isNull() && uploadPath.isEmpty());
    }

    // createDB() discards what was there, unlike createDBIfNotExist(): the value "raw" stored
    // below is back to the default "medium" after the second call.
    void createDBStartsFromAnEmptyFile()
    {
        setUser(QStringLiteral("alice"));
        QVERIFY(KorvelDBHelper::createDB());
        QVERIFY(KorvelDBHelper::addSectionValue(KVConfSection::ImageSaveLevel, QStringLiteral("raw")));
        // SQLite looks for a rollback journal under the database name plus "-journal". One left
        // from the old file has nothing to do with the new one, so it has to go together with the
        // old file.
        QFile journal(KorvelDBHelper::dbFileNameWithFullPath() + QStringLiteral("-journal"));
        QVERIFY(journal.open(QIODevice::WriteOnly)); // as an interrupted write leaves it
        journal.write("stale");
        journal.close();
        QVERIFY(KorvelDBHelper::createDB());
        QVERIFY(!journal.exists());
        QCOMPARE(KorvelDBHelper::getSectionValue(KVConfSection::ImageSaveLevel), QStringLiteral("medium"));
    }

    // Both rows describe a file that exists but holds no tables, so checking for existence alone
    // would not be enough to decide whether to create them.
    void existingFileWithoutTablesGetsThem_data()
    {
        QTest::addColumn<bool>("zeroBytes");
        QTest::newRow("zero-byte file") << true;
        QTest::newRow("database without tables") << false;
    }
    void existingFileWithoutTablesGetsThem()
    {
        QFETCH(bool, zeroBytes);
        setUser(QStringLiteral("alice"));
        // The temporary home is empty, and neither QFile nor SQLite creates missing parent
        // directories.
        QDir().mkpath(KVPaths::documents());
        if (zeroBytes) {
            QFile file(KorvelDBHelper::dbFileNameWithFullPath());
            // Opening for writing is enough to create the file. Nothing is written, and the end of
            // the block closes it at zero bytes.
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            KVSqliteDatabase db(KorvelDBHelper::dbFileNameWithFullPath(), KVSqliteDatabase::Mode::Create);
            QVERIFY(db.exec("PRAGMA user_version = 7"));
        }
        QVERIFY(KorvelDBHelper::createDBIfNotExist());
        QCOMPARE(rows("SELECT count(*) FROM sqlite_master WHERE type = 'table'"), QStringList{"5"});
        // Filling in the tables also adds the default sections for the logged-in user, just as a
        // new database gets them.
        QCOMPARE(KorvelDBHelper::getSectionValue(KVConfSection::ImageSaveLevel), QStringLiteral("medium"));
    }

    // Uses "true" because the default is "false": had the second call recreated the file or
    // rewritten the defaults, the value would have changed back.
    void existingDatabaseIsKept()
    {
        setUser(QStringLiteral("alice"));
        QVERIFY(KorvelDBHelper::createDB());
        QVERIFY(KorvelDBHelper::addSectionValue(KVConfSection::UploadWifiOnly, QStringLiteral("true")));
        QVERIFY(KorvelDBHelper::createDBIfNotExist());
        QCOMPARE(KorvelDBHelper::getSectionValue(KVConfSection::UploadWifiOnly), QStringLiteral("true"));
    }

    void nothingButCreationMakesTheFile()
    {
        setUser(QStringLiteral("alice"));
        // Name and password are both set, so the account calls below have their arguments and fail
        // for want of the file.
        account.setCurName(QStringLiteral("alice"));
        account.setCurPwd(QStringLiteral("pw"));
        QVERIFY(!KorvelDBHelper::addSectionValue(KVConfSection::UploadPath, QStringLiteral("x")));
        // Reading has no failure result: without a database it gives the same empty string as a
        // section that has no row.
        QCOMPARE(KorvelDBHelper::getSectionValue(KVConfSection::UploadPath), QStringLiteral(""));
        QVERIFY(!KorvelDBHelper::addGlobalSectionValue(KVGlobalSectionNetworkAddress, QStringLiteral("h")));
        QVERIFY(!KorvelDBHelper::cleanCurUserDirCacheInfo());
        QVERIFY(!account.saveAccount());
        QVERIFY(!account.loadAccount());
        QVERIFY(!account.clearAccount(QStringLiteral("alice")));
        // The point of the test: opening SQLite in a creating mode in any call above would have
        // left a file behind.
        QVERIFY(!QFileInfo::exists(KorvelDBHelper::dbFileNameWithFullPath()));
    }

    void sectionsAreKeptPerUser()
    {
        // Bob is logged in at creation and gets the defaults. Alice comes later and has only what
        // she stores herself.
        setUser(QStringLiteral("bob"));
        QVERIFY(KorvelDBHelper::createDB());
        setUser(QStringLiteral("alice"));
        QVERIFY(KorvelDBHelper::addSectionValue(KVConfSection::ImageSaveLevel, QStringLiteral("high")));
        // Storing the same section again replaces the value, so the query below finds one row for
        // alice with "low" and not a second one beside "high".
        QVERIFY(KorvelDBHelper::addSectionValue(KVConfSection::ImageSaveLevel, QStringLiteral("low")));
        QCOMPARE(KorvelDBHelper::getSectionValue(KVConfSection::ImageSaveLevel), QStringLiteral("low"));
        QCOMPARE(rows("SELECT owner, value FROM conf WHERE section = 'image_save_level' ORDER BY owner"),
                 (QStringList{"alice|low", "bob|medium"}));
        // Values are data, never SQL.
        const QString tricky = QStringLiteral("'); DROP TABLE conf; --");
        QVERIFY(KorvelDBHelper::addSectionValue(KVConfSection::UploadPath, tricky));
        QCOMPARE(KorvelDBHelper::getSectionValue(KVConfSection::UploadPath), tricky);
        // Bob's default is still readable, so neither alice's writes nor the quoted text above
        // touched his rows.
        setUser(QStringLiteral("bob"));
        QCOMPARE(KorvelDBHelper::getSectionValue(KVConfSection::ImageSaveLevel), QStringLiteral("medium"));
    }

    void storingNeedsSectionValueAndUser()
    {
        // Created with nobody logged in, so conf starts without defaults and the isEmpty() check
        // below would notice any row that a refused call had written.
        QVERIFY(KorvelDBHelper::createDB());
        QVERIFY(!KorvelDBHelper::addSectionValue(KVConfSection::UploadPath, QStringLiteral("x"))); // nobody
        setUser(QStringLiteral("alice"));
        QVERIFY(!KorvelDBHelper::addSectionValue(QString(), QStringLiteral("x")));
        QVERIFY(!KorvelDBHelper::addSectionValue(KVConfSection::UploadPath, QString()));
        QVERIFY(rows("SELECT * FROM conf").isEmpty());
        QCOMPARE(KorvelDBHelper::getSectionValue(QString()), QStringLiteral(""));
    }

    void dirCacheIsEmptiedForTheCurrentUserOnly()
    {
        QVERIFY(KorvelDBHelper::createDB());
        {
            // The block closes this connection before the helper opens its own, so no lock or open
            // statement can get in its way.
            KVSqliteDatabase db(KorvelDBHelper::dbFileNameWithFullPath(), KVSqliteDatabase::Mode::ReadWrite);
            // Alice and bob share dirid 1, so a delete that went by dirid and not by owner would
            // show up as a missing row for bob.
            QVERIFY(db.exec("INSERT INTO dir (owner, dirid, data) VALUES ('alice', 1, x'00'), "
                            "('alice', 2, x'01'), ('bob', 1, x'02')"));
        }
        QVERIFY(!KorvelDBHelper::cleanCurUserDirCacheInfo()); // nobody logged in
        setUser(QStringLiteral("alice"));
        QVERIFY(KorvelDBHelper::cleanCurUserDirCacheInfo());
        QCOMPARE(rows("SELECT owner, dirid FROM dir"), QStringList{"bob|1"});
    }

    // Saving spreads the account over two stores: name and server address go to the database, the
    // password only to the keychain. Loading puts it together again, but takes the addresses from
    // the user defaults.
    void saveAndLoadTheAccount()
    {
        QVERIFY(KorvelDBHelper::createDB());
        account.setCurName(QStringLiteral("alice"));
        account.setCurPwd(QString::fromUtf8("秘密 pw"));
        account.setCurNetworkAddress(QStringLiteral("disk.example:8080"));
        QVERIFY(account.saveAccount());
        QCOMPARE(rows("SELECT name FROM account"), QStringList{"alice"});
        QCOMPARE(rows("SELECT section, value FROM global_conf"),
                 QStringList{"section_networkaddress|disk.example:8080"});
        QString stored;
        // Reads the keychain directly and not through the helper, which pins the service name.
        // KV_CLIENT_EDITION is a string literal, so the compiler joins it with the suffix.
        QVERIFY(keychain
                    ->readPassword(QStringLiteral(KV_CLIENT_EDITION ".qorta.korvel"), QStringLiteral("alice"),
                                   stored)
                    .ok());
        QCOMPARE(stored, QString::fromUtf8("秘密 pw"));

        // Blanked so that the values compared below can only come from loadAccount().
        account.setCurName(QString());
        account.setCurPwd(QString());
        // Differs on purpose from the saved "disk.example:8080": getting "saved.example" back
        // shows that loading prefers the user defaults to the global_conf row.
        KVUserDefaults::setValue(QStringLiteral("NetworkAddress_" KV_CLIENT_EDITION),
                                 QStringLiteral("saved.example"));
        KVUserDefaults::setValue(QStringLiteral("PublicAddress_" KV_CLIENT_EDITION),
                                 QStringLiteral("public.example"));
        QVERIFY(account.loadAccount());
        QCOMPARE(account.curName(), QStringLiteral("alice"));
        QCOMPARE(account.curPwd(), QString::fromUtf8("秘密 pw"));
        QCOMPARE(account.curNetworkAddress(), QStringLiteral("saved.example"));
        QCOMPARE(account.curPublicAddress(), QStringLiteral("public.example"));
    }

    void savingAgainReplacesNameAndPassword()
    {
        QVERIFY(KorvelDBHelper::createDB());
        account.setCurNetworkAddress(QStringLiteral("h"));
        account.setCurName(QStringLiteral("alice"));
        account.setCurPwd(QStringLiteral("one"));
        QVERIFY(account.saveAccount());
        account.setCurPwd(QStringLiteral("two"));
        QVERIFY(account.saveAccount());
        // The second save leaves one account row, one address row and one keychain item, so each
        // is replaced and not added to.
        QCOMPARE(rows("SELECT name FROM account"), QStringList{"alice"});
        QCOMPARE(rows("SELECT count(*) FROM global_conf"), QStringList{"1"});
        QCOMPARE(keychain->itemCount(), 1);
        // With the password in memory gone, "two" can only have been read from the keychain.
        account.setCurPwd(QString());
        QVERIFY(account.loadAccount());
        QCOMPARE(account.curPwd(), QStringLiteral("two"));
    }

    // A save without a password returns false but still has an effect: it deletes the stored name,
    // so the next start finds no account. The keychain item from the earlier save is not removed.
    void savingWithoutPasswordForgetsTheName()
    {
        QVERIFY(KorvelDBHelper::createDB());
        account.setCurNetworkAddress(QStringLiteral("h"));
        account.setCurName(QStringLiteral("alice"));
        account.setCurPwd(QStringLiteral("pw"));
        QVERIFY(account.saveAccount());
        account.setCurPwd(QStringLiteral(""));
        QVERIFY(!account.saveAccount());
        QVERIFY(rows("SELECT * FROM account").isEmpty());
        QCOMPARE(keychain->itemCount(), 1); // left alone
    }

    void failingKeychainFailsTheSave()
    {
        QVERIFY(KorvelDBHelper::createDB());
        account.setCurNetworkAddress(QStringLiteral("h"));
        account.setCurName(QStringLiteral("alice"));
        account.setCurPwd(QStringLiteral("pw"));
        // From here on the keychain reports this error. The database is in order, so the keychain
        // alone makes the save fail.
        keychain->setFailure(KVKeychain::Error::AccessDenied);
        QVERIFY(!account.saveAccount());
        QCOMPARE(keychain->itemCount(), 0);
    }

    // When the name is stored but its password can't be read, loading fails without touching what
    // is in memory, so a password the user has just entered is not lost.
    void lockedKeychainIsNotAMissingPassword()
    {
        QVERIFY(KorvelDBHelper::createDB());
        account.setCurNetworkAddress(QStringLiteral("h"));
        account.setCurName(QStringLiteral("alice"));
        account.setCurPwd(QStringLiteral("pw"));
        QVERIFY(account.saveAccount());
        // Differs from the saved "pw", so the last comparison tells a kept password from a loaded
        // one.
        account.setCurPwd(QStringLiteral("typed"));
        keychain->setFailure(KVKeychain::Error::NotFound); // what a locked keyring may answer
        QVERIFY(!account.loadAccount());
        QCOMPARE(account.curName(), QStringLiteral("alice"));
        QCOMPARE(account.curPwd(), QStringLiteral("typed"));
    }

    void serverAddressFallsBackToTheBuiltInHost_data()
    {
        // A QVariant can be invalid, which marks the case where no address is stored at all, as
        // opposed to a stored empty string.
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("none") << QVariant();
        QTest::newRow("empty") << QVariant(QStringLiteral(""));
        QTest::newRow("blanks") << QVariant(QStringLiteral("  \n"));
    }
    void serverAddressFallsBackToTheBuiltInHost()
    {
        QFETCH(QVariant, stored);
        KVConfig::shared().setValue(QStringLiteral("default_server_host"), QStringLiteral("built.in:8088"));
        if (stored.isValid())
            KVUserDefaults::setValue(QStringLiteral("NetworkAddress_" KV_CLIENT_EDITION), stored);
        QVERIFY(!account.loadAccount()); // no database, no account
        // The address is settled even though loading returned false, so callers have a server to
        // talk to before any account was saved.
        QCOMPARE(account.curNetworkAddress(), QStringLiteral("built.in:8088"));
    }

    void clearAccountForgetsNameAndPasswordAndServerName()
    {
        QVERIFY(KorvelDBHelper::createDB());
        account.setCurNetworkAddress(QStringLiteral("h"));
        account.setCurName(QStringLiteral("alice"));
        account.setCurPwd(QStringLiteral("pw"));
        QVERIFY(account.saveAccount());
        KorvelAccountHelper::setServerUserName(QStringLiteral("alice"), QStringLiteral("爱丽丝"));
        // A name with a slash and a space has to keep an entry of its own, and clearing alice must
        // leave it alone.
        KorvelAccountHelper::setServerUserName(QStringLiteral("a/b c"), QStringLiteral("另一位"));
        QCOMPARE(KorvelAccountHelper::serverUserName(QStringLiteral("alice")), QStringLiteral("爱丽丝"));
        QCOMPARE(KorvelAccountHelper::serverUserName(QStringLiteral("a/b c")), QStringLiteral("另一位"));
        QVERIFY(KorvelAccountHelper::serverUserName(QStringLiteral("bob")).isNull());
        QVERIFY(account.clearAccount(QStringLiteral("alice")));
        QVERIFY(KorvelAccountHelper::serverUserName(QStringLiteral("alice")).isNull());
        QCOMPARE(KorvelAccountHelper::serverUserName(QStringLiteral("a/b c")), QStringLiteral("另一位"));
        // Clearing affects what is stored. The name held in memory stays, for instance to fill in
        // a login form.
        QCOMPARE(account.curName(), QStringLiteral("alice"));
        QVERIFY(rows("SELECT * FROM account").isEmpty());
        QCOMPARE(keychain->itemCount(), 0);
        QVERIFY(!account.loadAccount());
    }

    void keychainOperationsNeedANameAndPassword()
    {
        // Plants an item under an empty account name, so a lookup that let the empty name through
        // would find a password. The refusals below therefore come from checking the arguments.
        keychain->writePassword(KorvelAccountHelper::keychainService(), QStringLiteral(""),
                                QStringLiteral("x"));
        QString password;
        QVERIFY(!account.loadPasswordFromKeychain(QString(), password));
        QVERIFY(!account.loadPasswordFromKeychain(QStringLiteral(""), password));
        QVERIFY(!account.savePasswordToKeychain(QStringLiteral("pw"), QStringLiteral("")));
        QVERIFY(!account.savePasswordToKeychain(QStringLiteral(""), QStringLiteral("alice")));
        QVERIFY(!account.cleanKeychain(QString()));
        // Still the planted item alone: the refused saves added nothing and the refused cleaning
        // removed nothing.
        QCOMPARE(keychain->itemCount(), 1);
        QCOMPARE(KorvelAccountHelper::keychainService(), QStringLiteral(KV_CLIENT_EDITION ".qorta.korvel"));
    }

    // The keychain service and the address keys follow the edition the process runs as, which
    // tests switch, not the build option.
    void accountFollowsTheRunningEdition()
    {
        // Picks an edition that differs from the one built in: a Rondell build switches to Falvik,
        // and every other build switches to Rondell.
        const QString other = QStringLiteral(KV_CLIENT_EDITION) == QLatin1String("Rondell") ? "Falvik" : "Rondell";
        KVSetClientEditionForTesting(other);
        QCOMPARE(KorvelAccountHelper::keychainService(), other + QStringLiteral(".qorta.korvel"));
        KVUserDefaults::setValue(QStringLiteral("NetworkAddress_") + other, QStringLiteral("other.host:81"));
        // Both editions have an address stored, so reading the wrong key would give
        // "built.host:80" and not merely an empty result.
        KVUserDefaults::setValue(QStringLiteral("NetworkAddress_" KV_CLIENT_EDITION), QStringLiteral("built.host:80"));
        QVERIFY(!account.loadAccount());
        QCOMPARE(account.curNetworkAddress(), QStringLiteral("other.host:81"));
        // A null name brings the built edition back. init() does not reset it, so leaving it
        // switched would change the keys used by later tests.
        KVSetClientEditionForTesting(QString());
        QCOMPARE(KorvelAccountHelper::keychainService(), QStringLiteral(KV_CLIENT_EDITION ".qorta.korvel"));
    }

    void deviceIdIsMadeOnceAndKept()
    {
        const QString id = UUID::sharedUUID().UUIDString();
        QVERIFY(QRegularExpression(
                    QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(id)
                    .hasMatch());
        QCOMPARE(UUID::sharedUUID().UUIDString(), id);
        QCOMPARE(KVUserDefaults::string(QStringLiteral("MobileUUID")), id);
        // Removing the stored value is enough to get a new id, so the stored value decides and not
        // a copy held by the shared object.
        KVUserDefaults::remove(QStringLiteral("MobileUUID"));
        const QString next = UUID::sharedUUID().UUIDString();
        QVERIFY(next != id);
        // 32 hexadecimal digits in groups of 8, 4, 4, 4 and 12 plus four hyphens make 36
        // characters.
        QCOMPARE(next.size(), 36);
    }
};

// Runs without a GUI, so no display is needed. The moc include has to follow because a Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestAccountStore)
#include "tst_accountstore.moc"
