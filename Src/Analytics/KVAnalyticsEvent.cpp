/*
 * Builds a record's event name; both values go into one arg call, so a "%1" inside the key stays
 * literal.
 */
#include "Analytics/KVAnalyticsEvent.h"

#include "Platform/Core/KVDeviceIdiom.h"

QString KVAnalyticsEventName(const QString &key)
{
    return QStringLiteral("e%1_%2").arg(kvDeviceKind(), key);
}
