#include "Kit/KVCurInterfaceOrientation.h"

KVCurInterfaceOrientation &KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation()
{
    // Never freed: readers may run during shutdown.
    static auto *instance = new KVCurInterfaceOrientation;
    return *instance;
}
