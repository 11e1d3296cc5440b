#pragma once
// The platform's keychain: generic-password items by service and account.
// Every failure is an error with a reason; a locked or absent keyring never reads as
// "no password stored" (a locked keyring may itself answer NotFound).
#include <QHash>
#include <QMutex>
#include <QString>
#include <memory>

class KVKeychain
{
public:
    enum class Error {
        NoError,
        NotFound,     // no such item, or a keyring that is locked
        AccessDenied, // locked, or refused
        Unavailable,  // no keyring service at all
        Other,
    };
    struct Result
    {
        Error error = Error::NoError;
        QString message; // never holds the secret
        bool ok() const { return error == Error::NoError; }
    };

    virtual ~KVKeychain() = default;

    // All three block until the keyring answers and are safe from any thread.
    virtual Result readPassword(const QString &service, const QString &account, QString &password) = 0;
    // Stores the password, replacing the item of the same service and account.
    virtual Result writePassword(const QString &service, const QString &account, const QString &password) = 0;
    virtual Result deletePassword(const QString &service, const QString &account) = 0;

    // The process-wide keychain: a KVQtKeychain unless one was installed (tests).
    static std::shared_ptr<KVKeychain> current();
    static void setCurrent(std::shared_ptr<KVKeychain> keychain);
};

// A keychain in memory, for tests. setFailure makes every operation fail as a locked or
// absent keyring does, until it is set back to NoError.
class KVMemoryKeychain : public KVKeychain
{
public:
    Result readPassword(const QString &service, const QString &account, QString &password) override;
    Result writePassword(const QString &service, const QString &account, const QString &password) override;
    Result deletePassword(const QString &service, const QString &account) override;

    void setFailure(Error error);
    int itemCount() const;

private:
    mutable QMutex m_lock;
    Error m_failure = Error::NoError;
    QHash<QString, QString> m_items; // service + '\n' + account -> password
};
