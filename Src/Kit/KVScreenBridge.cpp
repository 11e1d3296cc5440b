/*
 * Holds the registered bridge in one atomic pointer; replacing it deletes nothing.
 */
#include "Kit/KVScreenBridge.h"

#include <atomic>

namespace {
std::atomic<KVScreenBridge *> installed{nullptr};
}

KVScreenBridge *KVScreenBridge::current()
{
    return installed.load();
}

void KVScreenBridge::install(KVScreenBridge *bridge)
{
    installed.store(bridge);
}
