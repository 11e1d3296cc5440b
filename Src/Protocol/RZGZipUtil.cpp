/*
 * Wraps zlib's one-shot calls on Qt byte arrays. Compression needs a single call, because the
 * worst-case output size is known beforehand. Decompression has to guess, so it retries with
 * larger buffers up to a limit. A zlib failure is logged through getErrorMessage and comes back as
 * a null array, while empty input to decompress throws.
 */
#include "Protocol/RZGZipUtil.h"

#include "Platform/Core/KVLog.h"

#include <algorithm>
#include <zlib.h>

namespace {

void logError(const char *function, int zlibCode)
{
    kvLog(QStringLiteral("Error in Function: %1 with \"%2\"")
              .arg(QLatin1String(function), RZGZipUtil::getErrorMessage(zlibCode)));
}

} // namespace

QString RZGZipUtil::getErrorMessage(int zlibCode)
{
    switch (zlibCode) {
    case Z_VERSION_ERROR:
        return QStringLiteral("The version of zlib.h and the version of the library linked do not match.");
    case Z_BUF_ERROR:
        return QStringLiteral("Ran out of output buffer for writing compressed bytes.");
    case Z_MEM_ERROR:
        return QStringLiteral("Memory could not be allocated for processing.");
    case Z_DATA_ERROR:
        return QStringLiteral("The deflate data was invalid or incomplete.");
    case Z_STREAM_ERROR:
        return QStringLiteral("The stream state was inconsistent (e.g., next_in or next_out was NULL).");
    case Z_ERRNO:
        return QStringLiteral("Error occured while reading file.");
    default:
        return QStringLiteral("Unknown error code.");
    }
}

QByteArray RZGZipUtil::compress(const QByteArray &data)
{
    if (data.isEmpty()) {
        kvLog(QStringLiteral("Error: UncompressedData is nil or empty !"));
        return QByteArray();
    }
    // On input this is the buffer's capacity; zlib overwrites it with the bytes written, hence the
    // truncate below.
    uLongf produced = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(produced), Qt::Uninitialized);
    const int result = ::compress(reinterpret_cast<Bytef *>(out.data()), &produced,
                                  reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()));
    if (result != Z_OK) {
        logError("compress:(NSData *)pUncompressedData", result);
        return QByteArray();
    }
    out.truncate(qsizetype(produced));
    return out;
}

QByteArray RZGZipUtil::decompress(QByteArrayView data)
{
    // Twice the input is never below the input size, so the four-times fallback is not used here.
    return decompress(data, 2 * data.size());
}

QByteArray RZGZipUtil::decompress(QByteArrayView data, qsizetype bufSize)
{
    if (data.isEmpty())
        throw RZInvalidArgument("pCompressedData is empty");
    const qsizetype limit = std::min(maximumExpansion * data.size(), maximumOutputSize);
    // For 100 input bytes the limit is 103200. With bufSize 0 the buffer starts at 400 and doubles
    // to 102400, then a last try uses 103200.
    qsizetype capacity = std::min(bufSize < data.size() ? 4 * data.size() : bufSize, limit);
    for (;;) {
        QByteArray out(capacity, Qt::Uninitialized);
        // Set anew on each pass, since uncompress overwrites it and decodes from the start of the
        // stream again.
        uLongf produced = uLongf(capacity);
        const int result = ::uncompress(reinterpret_cast<Bytef *>(out.data()), &produced,
                                        reinterpret_cast<const Bytef *>(data.data()), uLong(data.size()));
        if (result == Z_OK) {
            out.truncate(qsizetype(produced));
            return out;
        }
        // Only a full buffer is worth a retry; stopping at the limit also ends the loop.
        if (result != Z_BUF_ERROR || capacity == limit) {
            logError("decompress:(NSData *)pCompressedData bufSize:(UInt32)bufSize", result);
            return QByteArray();
        }
        capacity = std::min(2 * capacity, limit);
    }
}
