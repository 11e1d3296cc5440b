/*
 * Holds one idiom for the whole process, atomic so that threads may read it while another sets it.
 */
#include "Platform/Core/KVDeviceIdiom.h"

#include <atomic>

namespace {
std::atomic<KVDeviceIdiom> currentIdiom{KVDeviceIdiom::Phone};
}

KVDeviceIdiom kvDeviceIdiom()
{
    return currentIdiom.load();
}

void kvSetDeviceIdiom(KVDeviceIdiom idiom)
{
    currentIdiom.store(idiom);
}

QString kvDeviceKind()
{
    return kvDeviceIdiom() == KVDeviceIdiom::Tablet ? QStringLiteral("ipad") : QStringLiteral("iphone");
}
