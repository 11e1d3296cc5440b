/*
 * Keeps the current account in step with its stores. loadAccount reads the name from the database
 * first, because that name is the key to the password in the keychain; the addresses come from the
 * user defaults whether or not an account was found. saveAccount writes out the current fields, so
 * they must be set beforehand. The stores share no transaction, so a false result can leave some
 * of them updated.
 */
#include "Storage/KorvelAccountHelper.h"

#include "Platform/Core/KVClientEdition.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVKeychain.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVUserDefaults.h"
#include "Storage/KVConfSection.h"
#include "Storage/KVSqlite.h"
#include "Storage/KorvelDBHelper.h"

namespace {

// Under the account's own name: the key is the user defaults' escaping's business.
QString serverUserNameKey(const QString &account)
{
    // Reading, storing and removing must all use this key: for account "box1" it is
    // "ServerUserName_box1".
    return QStringLiteral("ServerUserName_%1").arg(account);
}

bool emptyAccountTable(KVSqliteDatabase &db)
{
    // No WHERE clause: the table is meant to hold one account at most, so replacing or forgetting
    // it empties the table.
    KVSqliteStatement remove(db, "DELETE FROM account");
    return remove.run();
}

} // namespace

KorvelAccountHelper &KorvelAccountHelper::sharedKorvelAccountHelper()
{
    static KorvelAccountHelper *shared = new KorvelAccountHelper; // never freed
    return *shared;
}

QString KorvelAccountHelper::keychainService()
{
    // Part of the lookup key of each saved password; with another text here the existing items
    // would no longer be found.
    return KVClientEdition() + QStringLiteral(".qorta.korvel");
}

bool KorvelAccountHelper::loadAccount()
{
    bool loaded = false;
    {
        KVSqliteDatabase db(KorvelDBHelper::dbFileNameWithFullPath(), KVSqliteDatabase::Mode::ReadOnly);
        KVSqliteStatement select(db, "SELECT name FROM account");
        if (select.step() == KVSqliteStatement::Step::Row) {
            const QString name = select.columnText(0);
            // Set before the password is looked up, so a false result can still leave curName
            // filled in while curPwd keeps its earlier value.
            setCurName(name);
            QString password;
            loaded = loadPasswordFromKeychain(name, password);
            if (loaded)
                setCurPwd(password);
            else
                kvLog(QStringLiteral("load password from keychain is failed !"));
        }
    }
    const QString address = KVUserDefaults::string(QStringLiteral("NetworkAddress_") + KVClientEdition());
    // A stored address of blanks only counts as none and gives way to the default server.
    setCurNetworkAddress(address.trimmed().isEmpty() ? KVConfig::shared().defaultServerHost() : address);
    setCurPublicAddress(KVUserDefaults::string(QStringLiteral("PublicAddress_") + KVClientEdition()));
    return loaded;
}

bool KorvelAccountHelper::saveAccount()
{
    KVSqliteDatabase db(KorvelDBHelper::dbFileNameWithFullPath(), KVSqliteDatabase::Mode::ReadWrite);
    if (!db.isOpen()) {
        kvLog(QStringLiteral("KorvelAccountHelper::saveAccount cannot open the database"));
        return false;
    }
    const QString name = curName();
    const QString password = curPwd();
    // An incomplete account is not saved, and the name stored earlier is removed as well, so the
    // next loadAccount finds no account.
    if (name.isEmpty() || password.isEmpty()) {
        emptyAccountTable(db);
        return false;
    }
    KVSqliteStatement insert(db, "INSERT INTO account (name) VALUES (?)");
    insert.bind(1, name);
    // The old name goes only together with the new one coming in.
    const bool nameSaved =
        db.exec("BEGIN IMMEDIATE") && emptyAccountTable(db) && insert.run() && db.exec("COMMIT");
    // Needed before going on: addGlobalSectionValue below writes to the same file through a second
    // connection, and a transaction left open here would make it wait out the 5000 ms busy
    // time-out and fail. If BEGIN itself failed, there is nothing to roll back and this result is
    // ignored.
    if (!nameSaved)
        db.exec("ROLLBACK");
    // Tried even when the name was not saved; each outcome is kept and they are combined only at
    // the end, so one failure does not skip the other stores.
    const bool passwordSaved = savePasswordToKeychain(password, name);
    const bool addressSaved =
        KorvelDBHelper::addGlobalSectionValue(KVGlobalSectionNetworkAddress, curNetworkAddress());
    return nameSaved && passwordSaved && addressSaved;
}

bool KorvelAccountHelper::clearAccount(const QString &name)
{
    setCurName(name);
    bool cleared = false;
    {
        KVSqliteDatabase db(KorvelDBHelper::dbFileNameWithFullPath(), KVSqliteDatabase::Mode::ReadWrite);
        cleared = emptyAccountTable(db);
    }
    // The name selects only the keychain item and the remembered server user name; the table was
    // emptied regardless of it. A failure here does not change the result, which speaks for the
    // database alone.
    cleanKeychain(name);
    if (!name.isEmpty())
        KVUserDefaults::remove(serverUserNameKey(name));
    return cleared;
}

QString KorvelAccountHelper::serverUserName(const QString &account)
{
    return account.isEmpty() ? QString() : KVUserDefaults::string(serverUserNameKey(account));
}

void KorvelAccountHelper::setServerUserName(const QString &account, const QString &userName)
{
    // An empty user name is ignored rather than stored, so it cannot overwrite one remembered from
    // an earlier login.
    if (!account.isEmpty() && !userName.isEmpty())
        KVUserDefaults::setValue(serverUserNameKey(account), userName);
}

bool KorvelAccountHelper::cleanKeychain(const QString &name)
{
    if (name.isEmpty())
        return false;
    return KVKeychain::current()->deletePassword(keychainService(), name).ok();
}

bool KorvelAccountHelper::loadPasswordFromKeychain(const QString &name, QString &pPwdout)
{
    if (name.isEmpty())
        return false;
    const KVKeychain::Result result = KVKeychain::current()->readPassword(keychainService(), name, pPwdout);
    if (!result.ok())
        kvLog(QStringLiteral("keychain read failed: %1").arg(result.message));
    return result.ok();
}

// The password comes first here, but second in loadPasswordFromKeychain and after the account in
// writePassword. Both are QStrings, so swapped arguments would compile unnoticed.
bool KorvelAccountHelper::savePasswordToKeychain(const QString &password, const QString &account)
{
    if (account.isEmpty() || password.isEmpty())
        return false;
    const KVKeychain::Result result =
        KVKeychain::current()->writePassword(keychainService(), account, password);
    if (!result.ok())
        kvLog(QStringLiteral("keychain write failed: %1").arg(result.message));
    return result.ok();
}
