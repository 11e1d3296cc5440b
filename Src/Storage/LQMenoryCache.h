#pragma once
// The memory layer of the network data cache: elements by URL with a bound on the bytes their
// pictures take once decoded, evicting the least recently used first. Main thread only.
#include "Storage/LQNetCacheElement.h"

#include <QHash>
#include <QStringList>

class LQMenoryCache
{
public:
    static constexpr quint64 defaultMaxSize = 8000000;

    // The element, which becomes the most recently used; null when absent.
    LQNetCacheElementPtr fileForUrl(const QString &urlString);
    // Adds or replaces the element of its URL, then evicts until the bound holds again. The element
    // added last is never evicted.
    void addFile(const LQNetCacheElementPtr &element);
    // Forgets the URL and drops its element's bytes.
    void deleteFileForUrl(const QString &urlString);

    quint64 maxSize() const { return m_maxSize; }
    void setMaxSize(quint64 maxSize) { m_maxSize = maxSize; }
    quint64 size() const { return m_size; }

    // The bytes a picture takes decoded (bytes per row times height); 0 for data that is no picture.
    static quint64 countedBytes(const QByteArray &data);

private:
    struct Entry
    {
        LQNetCacheElementPtr element;
        quint64 counted = 0;
    };

    QHash<QString, Entry> m_entries;
    QStringList m_index; // least recently used first
    quint64 m_maxSize = defaultMaxSize;
    quint64 m_size = 0;
};
