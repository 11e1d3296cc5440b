#pragma once
// The memory cache of the thumbnails that the remote image views fetched, keyed by URL text and
// bounded by the byte length of the data the images came from. The least recently stored or
// read entry goes first. Main thread only.
#include <QHash>
#include <QImage>
#include <QString>

class ImageCacheObject
{
public:
    // stamp: when the entry was made or last read, in the cache's order of uses.
    ImageCacheObject(qint64 size, const QImage &image, quint64 stamp);

    qint64 size() const { return m_size; }
    quint64 timeStamp() const { return m_timeStamp; }
    const QImage &image() const { return m_image; }
    void resetTimeStamp(quint64 stamp) { m_timeStamp = stamp; }

private:
    qint64 m_size;
    QImage m_image;
    quint64 m_timeStamp;
};

class ImageCache
{
public:
    explicit ImageCache(qint64 maxSize);

    // The one cache of the remote image views: 2 MiB, made on first use, never freed.
    static ImageCache &shared();
    static constexpr qint64 sharedMaxSize = 2097152;

    // The entry's image (null without one); reading makes the entry the most recently used.
    QImage imageForKey(const QString &key);
    // Evicts the least recently used entries until the new one fits (an image larger than
    // the budget empties the cache and is then held alone), then stores it, replacing an
    // entry under the same key.
    void insertImage(const QImage &image, qint64 size, const QString &key);

    qint64 totalSize() const { return m_totalSize; }
    qint64 maxSize() const { return m_maxSize; }
    bool contains(const QString &key) const { return m_entries.contains(key); }
    qsizetype count() const { return m_entries.size(); }

private:
    // A counter, not the wall clock: two uses in the same millisecond keep their order.
    quint64 m_clock = 0;
    qint64 m_totalSize = 0;
    qint64 m_maxSize;
    QHash<QString, ImageCacheObject> m_entries;
};
