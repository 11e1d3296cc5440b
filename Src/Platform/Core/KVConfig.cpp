/*
 * Keeps the settings of one INI file in a map behind a lock. The first use of shared() takes the
 * first candidate file that loads; when none does, value() answers its fallback.
 */
#include "Platform/Core/KVConfig.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

KVConfig &KVConfig::shared()
{
    static KVConfig *config = new KVConfig; // lives for the whole process
    return *config;
}

KVConfig::KVConfig()
{
    loadDefault();
}

void KVConfig::loadDefault()
{
    QStringList candidates;
    const QString fromEnv = qEnvironmentVariable("KORVEL_CONFIG");
    if (!fromEnv.isEmpty())
        candidates << fromEnv;
    // applicationDirPath() needs the application object, so a first use before it exists skips
    // this candidate.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/korvel.conf");
    candidates << QStringLiteral(KORVEL_SOURCE_DIR "/Resources/korvel.conf");
    for (const QString &path : candidates) {
        if (QFileInfo::exists(path) && load(path))
            return;
    }
}

bool KVConfig::load(const QString &path)
{
    QSettings ini(path, QSettings::IniFormat);
    // QSettings reports no error for a file that does not exist, hence the second test.
    if (ini.status() != QSettings::NoError || !QFileInfo(path).isReadable())
        return false;
    QHash<QString, QString> values;
    ini.beginGroup(QStringLiteral("build"));
    for (const QString &key : ini.childKeys())
        values.insert(key, ini.value(key).toString());
    ini.endGroup();
    // Gathered first and swapped in under the lock, so readers see the old set or the new one, and
    // a failed load changes nothing.
    QMutexLocker locker(&m_lock);
    m_values = std::move(values);
    m_path = path;
    return true;
}

QString KVConfig::loadedPath() const
{
    QMutexLocker locker(&m_lock);
    return m_path;
}

QString KVConfig::value(const QString &key, const QString &fallback) const
{
    QMutexLocker locker(&m_lock);
    return m_values.value(key, fallback);
}

void KVConfig::setValue(const QString &key, const QString &value)
{
    QMutexLocker locker(&m_lock);
    m_values.insert(key, value);
}
