/*
 * Keeps images within a byte budget by evicting the entry with the lowest use stamp. Reads and
 * stores both take the next tick of m_clock, so no two entries share a stamp.
 */
#include "Kit/ImageCache.h"

ImageCacheObject::ImageCacheObject(qint64 size, const QImage &image, quint64 stamp)
    : m_size(size)
    , m_image(image)
    , m_timeStamp(stamp)
{}

ImageCache::ImageCache(qint64 maxSize)
    : m_maxSize(maxSize)
{}

ImageCache &ImageCache::shared()
{
    static auto *cache = new ImageCache(sharedMaxSize);
    return *cache;
}

QImage ImageCache::imageForKey(const QString &key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return {};
    it->resetTimeStamp(++m_clock);
    return it->image();
}

void ImageCache::insertImage(const QImage &image, qint64 size, const QString &key)
{
    // With a budget of 10 and entries of 4 (older) and 5, storing 3 evicts the 4 and ends at 8.
    while (m_totalSize + size > m_maxSize && !m_entries.isEmpty()) {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->timeStamp() < oldest->timeStamp())
                oldest = it;
        }
        m_totalSize -= oldest->size();
        m_entries.erase(oldest);
    }
    // The insert below overwrites this entry, so its size must come off first or it would be
    // counted twice.
    if (const auto held = m_entries.constFind(key); held != m_entries.constEnd())
        m_totalSize -= held->size();
    m_entries.insert(key, ImageCacheObject(size, image, ++m_clock));
    m_totalSize += size;
}
