/*
 * Reads and writes settings in an INI file that is opened anew for each access, with one lock
 * around open, change and sync.
 */
#include "Platform/Core/KVUserDefaults.h"

#include "Platform/Core/KVPaths.h"

#include <QMutex>
#include <QSettings>

namespace {
QMutex defaultsLock;

// Opened per call: the home can change between test cases, and the file stays small.
QSettings open()
{
    // QSettings gets a full path, whose folder is created first.
    return QSettings(KVPaths::ensure(KVPaths::preferences()) + QStringLiteral("/defaults.ini"),
                     QSettings::IniFormat);
}
} // namespace

namespace KVUserDefaults {

QVariant value(const QString &key)
{
    QMutexLocker locker(&defaultsLock);
    return open().value(key);
}

QString string(const QString &key)
{
    // Takes no lock itself: value() does, and a second lock by the same thread would deadlock.
    const QVariant v = value(key);
    return v.isValid() ? v.toString() : QString();
}

void setValue(const QString &key, const QVariant &value)
{
    QMutexLocker locker(&defaultsLock);
    QSettings settings = open();
    settings.setValue(key, value);
    // Writes the change out before the lock is released.
    settings.sync();
}

void remove(const QString &key)
{
    QMutexLocker locker(&defaultsLock);
    QSettings settings = open();
    settings.remove(key);
    settings.sync();
}

} // namespace KVUserDefaults
