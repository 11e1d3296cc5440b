// The compressed container's decoder on arbitrary bodies: it either refuses them with its
// exception, answers null, or gives bytes within its bound.
#include "Protocol/RZGZipFile.h"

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
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const QByteArray decoded = RZGZipFile::decompress(body);
        if (decoded.size() > qMax(RZGZipUtil::maximumExpansion * body.size(), body.size()))
            std::abort();
    } catch (const RZInvalidArgument &) {
    }
    return 0;
}
