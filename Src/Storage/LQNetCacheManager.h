#pragma once
// Downloaded data by URL in two layers: memory (bounded, least recently used evicted first) and
// disk (one file per URL in the cache folder, with its index). Every public call and every
// completion runs on the main thread; file work runs on one serial queue, and the main thread
// never waits for that queue.
#include "Storage/KVSerialQueue.h"
#include "Storage/LQLocationCache.h"
#include "Storage/LQMenoryCache.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class LQNetCacheManager : public QObject
{
    Q_OBJECT
public:
    using DataBlock = std::function<void(const QByteArray &data)>; // null data: not cached

    // The process's cache in "temp" of the caches folder; null when that folder cannot be made.
    static LQNetCacheManager *sharedLQNetCacheManager();
    // A cache in the given folder (the default folder for a null path); null when it cannot be made.
    static std::unique_ptr<LQNetCacheManager> initWithPath(const QString &path);
    ~LQNetCacheManager() override;

    // Stores the data unless the disk index already has the URL.
    void setData(const QByteArray &data, const QString &urlString);
    // Calls the block with the URL's data or null: at once when memory has it (or nothing has
    // it), otherwise later, once its file was read.
    void getDataWithUrl(const QString &urlString, DataBlock block);
    // Forgets the disk entries last used before the date and deletes their files.
    void removeLocationCacheBefore(const QDateTime &date);

    bool autoClean() const { return m_autoClean; }
    double autoCleanTime() const { return m_autoCleanTime; }
    // Each writes "info.conf" when it changes the value.
    void setAutoClean(bool autoClean);
    void setAutoCleanTime(double seconds);

    QString cachePath() const { return m_folder; }

private:
    explicit LQNetCacheManager(const QString &folder);
    void writeSetting(const QString &key, const QVariant &value, bool onlyWhenMissing = false);
    void loadElement(const LQNetCacheElementPtr &element, DataBlock block, bool fromDisk);

    const QString m_folder;
    KVSerialQueue m_queue; // declared before the disk layer, so it outlives it
    LQMenoryCache m_memory;
    LQLocationCache m_disk;
    bool m_autoClean = false;
    double m_autoCleanTime = 0;
};
