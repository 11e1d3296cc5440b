#pragma once
// The keychain over QtKeychain: the Secret Service on a Linux desktop (KWallet on KDE).
// The insecure fallback, which would write passwords in clear into a settings file, is never
// turned on. QtKeychain's jobs are asynchronous and need an event loop: they all run on one
// thread of their own, and each call waits for its job's end, so a caller on any thread
// blocks without running a nested event loop.
#include "Platform/Core/KVKeychain.h"

#include <functional>

namespace QKeychain {
class Job;
}

class KVQtKeychain : public KVKeychain
{
public:
    Result readPassword(const QString &service, const QString &account, QString &password) override;
    Result writePassword(const QString &service, const QString &account, const QString &password) override;
    Result deletePassword(const QString &service, const QString &account) override;

    // How long a call waits for the keyring before it fails.
    static constexpr int timeoutMs = 20000;

private:
    Result run(std::function<QKeychain::Job *()> makeJob, QString *password = nullptr);
};
