/*
 * Works out the home folder afresh on every call, the explicit one before KORVEL_HOME before the
 * data location, and derives the other folders from it.
 */
#include "Platform/Core/KVPaths.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace {
QMutex homeLock;
QString explicitHome;
} // namespace

namespace KVPaths {

QString home()
{
    QMutexLocker locker(&homeLock);
    if (!explicitHome.isEmpty())
        return explicitHome;
    const QString fromEnv = qEnvironmentVariable("KORVEL_HOME");
    if (!fromEnv.isEmpty())
        return QDir(fromEnv).absolutePath();
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base + QStringLiteral("/korvel");
}

void setHome(const QString &folder)
{
    QMutexLocker locker(&homeLock);
    // An empty folder clears the choice. Others are made absolute now, so a later change of
    // working directory does not move them.
    explicitHome = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

QString documents()
{
    return home() + QStringLiteral("/Documents");
}

QString caches()
{
    return home() + QStringLiteral("/Library/Caches");
}

QString preferences()
{
    return home() + QStringLiteral("/Library/Preferences");
}

QString ensure(const QString &folder)
{
    QDir().mkpath(folder);
    return folder;
}

} // namespace KVPaths
