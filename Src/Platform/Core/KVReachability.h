#pragma once
// Whether the general internet connection is reachable, and over which kind of link.
// The process asks the current instance; tests replace it with a KVFakeReachability.
#include <atomic>
#include <memory>

enum class KVNetworkStatus {
    NotReachable,
    ReachableViaWWAN, // a cellular (metered) link
    ReachableViaWiFi, // Wi-Fi, and wired links too
};

class KVReachability
{
public:
    virtual ~KVReachability() = default;

    // Safe from any thread. NotReachable also when the link state cannot be read.
    virtual KVNetworkStatus currentStatus() const = 0;

    // The process-wide instance: a KVLinuxReachability unless one was installed.
    // Make the first call on the main thread, where the system's network monitor can live.
    static std::shared_ptr<KVReachability> current();
    static void setCurrent(std::shared_ptr<KVReachability> reachability);
};

// Answers whatever it was last told; for tests.
class KVFakeReachability : public KVReachability
{
public:
    explicit KVFakeReachability(KVNetworkStatus status = KVNetworkStatus::ReachableViaWiFi)
        : m_status(status)
    {}
    KVNetworkStatus currentStatus() const override { return m_status.load(); }
    void setStatus(KVNetworkStatus status) { m_status.store(status); }

private:
    std::atomic<KVNetworkStatus> m_status;
};
