// The network cache's index ("data.db") on arbitrary bytes: a damaged or cut index reads as
// empty or as whole entries, never more entries than the bytes can hold.
#include "Storage/LQLocationCache.h"

#include <QDateTime>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<LQNetCacheElementPtr> elements = LQLocationCache::decodeIndex(bytes);
    // Each entry takes at least its URL's length field and its date.
    if (elements.size() > qsizetype(size / 12))
        std::abort();
    qsizetype seen = 0;
    for (const LQNetCacheElementPtr &element : elements)
        seen += element->urlString().size() + element->date().isValid();
    // What it read writes and reads back to as many entries.
    if (LQLocationCache::decodeIndex(LQLocationCache::encodeIndex(elements)).size() != elements.size())
        std::abort();
    return seen < 0;
}
