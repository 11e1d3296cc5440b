/*
 * Returns the stored id or makes, stores and returns a random one, holding the lock across the
 * lookup and the write.
 */
#include "Storage/UUID.h"

#include "Platform/Core/KVUserDefaults.h"

#include <QUuid>

namespace {
const QString key = QStringLiteral("MobileUUID");
}

UUID &UUID::sharedUUID()
{
    static UUID *shared = new UUID; // never freed
    return *shared;
}

QString UUID::UUIDString()
{
    QMutexLocker locker(&m_lock);
    const QString stored = KVUserDefaults::string(key);
    // Empty counts as missing.
    if (!stored.isEmpty())
        return stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    KVUserDefaults::setValue(key, made); // written to the file at once
    return made;
}
