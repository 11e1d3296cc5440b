/*
 * Holds the cached URLs in a hash and mirrors them into an index file from a background thread.
 * Construction loads the file and registers the layer with that thread; lookups, additions and
 * removals then work on the hash alone, and additions and removals mark it dirty. Once per
 * interval the thread calls save() on the registered layers, which encodes a dirty hash and hands
 * the bytes to the queue. Two locks are involved, always taken in the same order: the thread's
 * list lock first, then the layer's own.
 */
#include "Storage/LQLocationCache.h"

#include "Platform/Core/KVLog.h"
#include "Storage/KVSerialQueue.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <algorithm>
#include <condition_variable>
#include <thread>
#include <vector>

namespace {

// "data.db": a magic number, a version and the entries (URL, last use in ms since the epoch).
// The file name of an entry is not stored: it is always the MD5 of the URL.
constexpr quint32 indexMagic = 0x4c514e43; // "LQNC"
// decodeIndex() treats another version as no index at all, so raising this number makes existing
// files start empty.
constexpr quint32 indexVersion = 1;

// The process-wide save thread and the disk layers it saves. Never freed: the thread runs until
// the process ends.
class SaveThread
{
public:
    static SaveThread &shared()
    {
        // Held by pointer so that no destructor runs at exit while the detached thread still uses
        // the lock and the list.
        static SaveThread *thread = new SaveThread;
        return *thread;
    }

    void join(LQLocationCache *cache)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_caches.push_back(cache);
        // The first layer starts the thread; later ones just join the list. The flag is read and
        // set under the lock, so two layers cannot start two threads.
        if (!m_started) {
            m_started = true;
            std::thread([this] { run(); }).detach();
        }
    }

    // Returns once no save of the layer is under way.
    void leave(LQLocationCache *cache)
    {
        // run() holds this lock through a whole round of saves, so getting it means no round is in
        // progress, and after the erase no later round can reach the layer.
        std::lock_guard<std::mutex> guard(m_lock);
        m_caches.erase(std::remove(m_caches.begin(), m_caches.end(), cache), m_caches.end());
    }

    void setInterval(std::chrono::milliseconds interval)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_interval = interval;
            // The counter tells run() that the interval was set, even to the same value, as
            // opposed to a timeout or a spurious wake-up.
            ++m_generation;
        }
        m_wake.notify_all();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            // The wait releases the lock and returns true once the counter has moved on, false
            // when the interval has passed. Going from 30 s to 1 s after 20 s of waiting therefore
            // starts a fresh 1 s wait instead of sitting out the other 10 s.
            const quint64 generation = m_generation;
            const bool changed =
                m_wake.wait_for(lock, m_interval, [&] { return m_generation != generation; });
            if (changed)
                continue; // a new interval starts now
            // The lock is held again here, which keeps the listed layers alive until their save()
            // returns.
            for (LQLocationCache *cache : m_caches)
                cache->save();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<LQLocationCache *> m_caches;
    std::chrono::milliseconds m_interval{30000};
    quint64 m_generation = 0;
    bool m_started = false;
};

} // namespace

LQLocationCache::LQLocationCache(const QString &folder)
    : m_folder(folder)
    , m_indexPath(folder + QStringLiteral("/data.db"))
{
    QFile file(m_indexPath);
    if (file.open(QIODevice::ReadOnly)) {
        for (const LQNetCacheElementPtr &element : decodeIndex(file.readAll()))
            m_index.insert(element->urlString(), element);
    }
    // Must come last: from here on the save thread may call save(), and the index was filled above
    // without the lock.
    SaveThread::shared().join(this);
}

LQLocationCache::~LQLocationCache()
{
    SaveThread::shared().leave(this);
}

LQNetCacheElementPtr LQLocationCache::fileForUrl(const QString &urlString)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const LQNetCacheElementPtr element = m_index.value(urlString);
    if (element)
        element->setDate(QDateTime::currentDateTime());
    return element;
}

void LQLocationCache::addFile(const LQNetCacheElementPtr &element)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_index.insert(element->urlString(), element);
    m_dirty = true;
}

void LQLocationCache::deleteFileForUrl(const QString &urlString)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Removing an unknown URL leaves the flag alone and so causes no write.
    if (m_index.remove(urlString))
        m_dirty = true;
}

void LQLocationCache::deleteBeforeDate(const QDateTime &date)
{
    QStringList files;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_index.begin(); it != m_index.end();) {
            // Strictly earlier: an entry dated exactly at the limit stays.
            if (it.value()->date() < date) {
                files.append(m_folder + u'/' + it.value()->path());
                it = m_index.erase(it);
                m_dirty = true;
            } else {
                ++it;
            }
        }
    }
    // The lock is already released, and the task gets its own copy of the paths, so deleting files
    // neither blocks lookups nor needs this layer to exist still.
    if (KVSerialQueue *queue = m_cacheQueue.load(); queue && !files.isEmpty()) {
        queue->async([files] {
            for (const QString &file : files)
                QFile::remove(file);
        });
    }
}

void LQLocationCache::save()
{
    KVSerialQueue *queue = m_cacheQueue.load();
    if (!queue) {
        kvLog(QStringLiteral("%1").arg(QStringLiteral("there is no queue!")));
        return;
    }
    QByteArray bytes;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_dirty)
            return;
        // Encoding happens under the lock and writing after it, so the main thread may wait for
        // the encoding but not for the disk.
        bytes = encodeIndex(m_index.values());
        m_dirty = false; // a change from now on marks it again
    }
    bool written = false;
    queue->sync([&] {
        // QSaveFile replaces the old index only at commit(), so a failed write leaves the previous
        // file whole. Capturing locals by reference works because sync() returns after the task
        // has run.
        QSaveFile file(m_indexPath);
        written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    });
    if (!written) {
        std::lock_guard<std::mutex> guard(m_lock);
        // Marked again so that the next round retries.
        m_dirty = true;
    }
}

void LQLocationCache::setSaveInterval(std::chrono::milliseconds interval)
{
    SaveThread::shared().setInterval(interval);
}

QByteArray LQLocationCache::encodeIndex(const QList<LQNetCacheElementPtr> &elements)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pinned here and in decodeIndex(), so the byte layout does not change with the Qt version in
    // use.
    out.setVersion(QDataStream::Qt_6_0);
    // The header takes 12 bytes. An entry is a 4-byte length, the UTF-16 text and an 8-byte time:
    // a URL of 20 characters takes 4 + 40 + 8 = 52 bytes, so an index with just that entry has 64.
    out << indexMagic << indexVersion << quint32(elements.size());
    for (const LQNetCacheElementPtr &element : elements)
        out << element->urlString() << qint64(element->date().toMSecsSinceEpoch());
    return bytes;
}

QList<LQNetCacheElementPtr> LQLocationCache::decodeIndex(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, version = 0, count = 0;
    in >> magic >> version >> count;
    if (in.status() != QDataStream::Ok || magic != indexMagic || version != indexVersion)
        return {};
    QList<LQNetCacheElementPtr> elements;
    // The count is not used to reserve memory. If it says 3 and two entries follow, the third read
    // fails and the result is empty.
    for (quint32 i = 0; i < count; ++i) {
        QString urlString;
        qint64 lastUse = 0;
        in >> urlString >> lastUse;
        if (in.status() != QDataStream::Ok)
            return {}; // a cut or damaged index: start empty rather than half-read
        auto element = std::make_shared<LQNetCacheElement>(urlString);
        element->setDate(QDateTime::fromMSecsSinceEpoch(lastUse));
        elements.append(element);
    }
    return elements;
}
