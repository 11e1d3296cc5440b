/*
 * Keeps elements in a hash and their URLs in a list ordered by use, with a running total of
 * decoded picture sizes. Lookups and additions move a URL to the end of the list; when the total
 * exceeds the bound, addFile() removes from the front.
 */
#include "Storage/LQMenoryCache.h"

#include "Platform/Core/KVLog.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

LQNetCacheElementPtr LQMenoryCache::fileForUrl(const QString &urlString)
{
    const auto found = m_entries.constFind(urlString);
    if (found == m_entries.cend())
        return nullptr;
    m_index.removeOne(urlString);
    m_index.append(urlString);
    return found->element;
}

void LQMenoryCache::addFile(const LQNetCacheElementPtr &element)
{
    const QString urlString = element->urlString();
    const auto present = m_entries.constFind(urlString);
    if (present != m_entries.cend()) {
        // Subtracts the size remembered at insertion, since the element's bytes may have changed
        // since.
        m_size -= present->counted;
        m_index.removeOne(urlString);
    }
    m_index.append(urlString);
    const quint64 counted = countedBytes(element->data());
    m_size += counted;
    m_entries.insert(urlString, Entry{element, counted});
    // With the default bound, three pictures of 4000000 bytes reach 12000000; dropping the oldest
    // gives 8000000, which is not above the bound, so the loop ends.
    while (m_size > m_maxSize) {
        if (m_index.size() < 2) {
            kvLog(QStringLiteral("it is a empty array ,yet!"));
            return;
        }
        deleteFileForUrl(m_index.first());
    }
}

void LQMenoryCache::deleteFileForUrl(const QString &urlString)
{
    const auto found = m_entries.constFind(urlString);
    if (found == m_entries.cend())
        return;
    m_size -= found->counted;
    found->element->setData(QByteArray());
    // Last use of urlString: when addFile() evicts, it refers to the very string removed here.
    m_index.removeOne(urlString);
    m_entries.erase(found);
}

quint64 LQMenoryCache::countedBytes(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    const QSize size = reader.size(); // from the header: nothing is decoded
    if (!size.isValid() || size.isEmpty())
        return 0;
    const QImage::Format format = reader.imageFormat();
    const int bitsPerPixel =
        format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    // Rows are rounded up to 4 bytes: 101 pixels of 24 bits are 2424 bits, giving 76 words or 304
    // bytes.
    const quint64 bytesPerRow = (quint64(size.width()) * quint64(bitsPerPixel) + 31) / 32 * 4;
    return bytesPerRow * quint64(size.height());
}
