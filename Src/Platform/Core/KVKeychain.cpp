/*
 * Keeps the process-wide keychain behind a mutex, creating the default one on first use, and
 * implements the in-memory keychain as a hash. Its read, write and delete each return the failure
 * that was set, if there is one, before they look at the items.
 */
#include "Platform/Core/KVKeychain.h"

#include "Platform/Core/KVQtKeychain.h"

#include <mutex>

namespace {
std::mutex currentLock;
std::shared_ptr<KVKeychain> installed;

QString itemKey(const QString &service, const QString &account)
{
    // The separator keeps pairs apart as long as neither part contains a newline: "ab" with "c"
    // and "a" with "bc" would otherwise both give "abc".
    return service + u'\n' + account;
}
} // namespace

std::shared_ptr<KVKeychain> KVKeychain::current()
{
    std::lock_guard<std::mutex> guard(currentLock);
    if (!installed)
        installed = std::make_shared<KVQtKeychain>();
    // The caller shares ownership, so a keychain replaced meanwhile lives until its last user lets
    // go.
    return installed;
}

void KVKeychain::setCurrent(std::shared_ptr<KVKeychain> keychain)
{
    std::lock_guard<std::mutex> guard(currentLock);
    // Passing null brings the default back at the next current().
    installed = std::move(keychain);
}

KVKeychain::Result KVMemoryKeychain::readPassword(const QString &service, const QString &account,
                                                  QString &password)
{
    QMutexLocker locker(&m_lock);
    if (m_failure != Error::NoError)
        return {m_failure, QStringLiteral("the keychain is locked")};
    const auto it = m_items.constFind(itemKey(service, account));
    if (it == m_items.cend())
        return {Error::NotFound, QStringLiteral("no such item")};
    // Written only on success; on failure the caller's string keeps its value.
    password = *it;
    return {};
}

KVKeychain::Result KVMemoryKeychain::writePassword(const QString &service, const QString &account,
                                                   const QString &password)
{
    QMutexLocker locker(&m_lock);
    if (m_failure != Error::NoError)
        return {m_failure, QStringLiteral("the keychain is locked")};
    m_items.insert(itemKey(service, account), password);
    return {};
}

KVKeychain::Result KVMemoryKeychain::deletePassword(const QString &service, const QString &account)
{
    QMutexLocker locker(&m_lock);
    if (m_failure != Error::NoError)
        return {m_failure, QStringLiteral("the keychain is locked")};
    if (!m_items.remove(itemKey(service, account)))
        return {Error::NotFound, QStringLiteral("no such item")};
    return {};
}

void KVMemoryKeychain::setFailure(Error error)
{
    QMutexLocker locker(&m_lock);
    // The items stay stored and are readable again after NoError is set.
    m_failure = error;
}

int KVMemoryKeychain::itemCount() const
{
    QMutexLocker locker(&m_lock);
    return int(m_items.size());
}
