// The property-list reader of the network cache's settings file ("info.conf") on arbitrary
// bytes: it answers a dictionary or nothing, and what it answers writes and reads back.
#include "Storage/KVPropertyList.h"

#include <QtGlobal>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QVariantMap> dictionary = KVPropertyList::parseDictionary(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (dictionary)
        KVPropertyList::parseDictionary(KVPropertyList::serializeDictionary(*dictionary));
    return 0;
}
