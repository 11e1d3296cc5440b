#pragma once
// The current account: its name and password, the server addresses it logs in through, and
// where they are kept (the name in the main database, the password in the keychain, the
// server address in the user defaults and, when saved, in global_conf).
#include "Model/KVField.h"

#include <QString>

class KorvelAccountHelper
{
public:
    static KorvelAccountHelper &sharedKorvelAccountHelper();

    KorvelAccountHelper(const KorvelAccountHelper &) = delete;
    KorvelAccountHelper &operator=(const KorvelAccountHelper &) = delete;

    KV_FIELD(QString, curName, setCurName)
    KV_FIELD(QString, curPwd, setCurPwd)                       // in memory only; stored in the keychain
    KV_FIELD(QString, curNetworkAddress, setCurNetworkAddress) // "host" or "host:port"
    KV_FIELD(QString, curPublicAddress, setCurPublicAddress)
    KV_FIELD(QString, curServerAPI, setCurServerAPI) // serves Connect until the API base is known

public:
    // The keychain service of this edition's items: "<edition>.qorta.korvel".
    static QString keychainService();

    // Loads the saved name and its password, and the server addresses (the built-in default
    // server when none is stored). YES when both a name and its password were found.
    bool loadAccount();
    // Saves curName, curPwd and curNetworkAddress; YES only when every store succeeded.
    bool saveAccount();
    // Forgets the saved account `name`; YES when the database no longer names an account.
    bool clearAccount(const QString &name);

    // The server's user name of an account (the owner of that user's rows in the databases),
    // remembered at each login so that offline mode, with no server to ask, finds the same rows.
    // Null when the account never logged in on this device; forgotten with the account.
    static QString serverUserName(const QString &account);
    static void setServerUserName(const QString &account, const QString &userName);

    // The keychain item of an account. Each answers NO for a null or empty name (and, when
    // saving, password) without touching the keychain.
    bool cleanKeychain(const QString &name);
    bool loadPasswordFromKeychain(const QString &name, QString &pPwdout);
    bool savePasswordToKeychain(const QString &password, const QString &account);

private:
    KorvelAccountHelper() = default;
    mutable std::mutex m_fieldLock;
};
