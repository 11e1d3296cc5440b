#pragma once
// The disk layer of the network data cache: the index of cached URLs, kept in "data.db" of the
// cache folder. The main thread changes the index; a process-wide save thread writes it through
// the cache's queue at most once per interval (30 s), and only when it changed.
#include "Storage/LQNetCacheElement.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>

class KVSerialQueue;

class LQLocationCache
{
public:
    // Reads the index of the folder's "data.db" (empty when missing or unreadable) and joins the
    // save thread's list.
    explicit LQLocationCache(const QString &folder);
    ~LQLocationCache();
    LQLocationCache(const LQLocationCache &) = delete;
    LQLocationCache &operator=(const LQLocationCache &) = delete;

    // The queue that does this layer's file work; set once, before the layer is used.
    void setCacheQueue(KVSerialQueue *queue) { m_cacheQueue.store(queue); }

    // The entry, whose date becomes now; null when absent.
    LQNetCacheElementPtr fileForUrl(const QString &urlString);
    void addFile(const LQNetCacheElementPtr &element);
    // Forgets the URL; its file stays.
    void deleteFileForUrl(const QString &urlString);
    // Forgets every entry last used before the date and deletes its file (on the queue).
    void deleteBeforeDate(const QDateTime &date);
    // Writes the index when it changed since the last write. Blocks until the queue has written it:
    // the save thread calls it; the main thread never does.
    void save();

    // How often the save thread writes the indexes (30 s unless changed).
    static void setSaveInterval(std::chrono::milliseconds interval);

    static QByteArray encodeIndex(const QList<LQNetCacheElementPtr> &elements);
    static QList<LQNetCacheElementPtr> decodeIndex(const QByteArray &bytes);

private:
    const QString m_folder;
    const QString m_indexPath;
    std::atomic<KVSerialQueue *> m_cacheQueue{nullptr};
    std::mutex m_lock; // guards the index and the dirty flag against the save thread
    QHash<QString, LQNetCacheElementPtr> m_index;
    bool m_dirty = false;
};
