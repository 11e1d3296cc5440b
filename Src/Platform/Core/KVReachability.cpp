/*
 * Holds the process-wide instance under a lock and makes the default one on first use.
 */
#include "Platform/Core/KVReachability.h"

#include "Platform/Core/KVLinuxReachability.h"

#include <mutex>

namespace {
std::mutex currentLock;
std::shared_ptr<KVReachability> installed;
} // namespace

std::shared_ptr<KVReachability> KVReachability::current()
{
    std::lock_guard<std::mutex> guard(currentLock);
    if (!installed)
        installed = std::make_shared<KVLinuxReachability>();
    return installed;
}

void KVReachability::setCurrent(std::shared_ptr<KVReachability> reachability)
{
    std::lock_guard<std::mutex> guard(currentLock);
    // Null brings the default back at the next current(); earlier callers keep the instance they
    // hold.
    installed = std::move(reachability);
}
