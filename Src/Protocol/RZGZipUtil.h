#pragma once
// zlib's one-shot compress and uncompress, with the error texts of zlib's return codes.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <stdexcept>

// Raised for empty or malformed input to the compression helpers and for their programming
// errors. Callers that take containers from the network catch it and treat the body as unreadable.
class RZInvalidArgument : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

class RZGZipUtil
{
public:
    RZGZipUtil() = delete;

    // zlib's bound on expansion (1032:1) and a fixed cap: no reply decodes larger.
    static constexpr qsizetype maximumExpansion = 1032;
    static constexpr qsizetype maximumOutputSize = qsizetype(256) * 1024 * 1024;

    static QString getErrorMessage(int zlibCode);

    // The zlib stream of the data at the default level; null (and logged) for null or empty
    // data and on a zlib error.
    static QByteArray compress(const QByteArray &data);

    // The bytes of a zlib stream; `decompress(data)` expects about twice the input.
    // The output buffer starts at `bufSize` (four times the input when bufSize is smaller than
    // the input, 0 meaning unknown), doubles while the output does not fit, and never exceeds
    // min(maximumExpansion x input, maximumOutputSize): the size a peer claims is a hint, never
    // an allocation. Null (and logged) when the stream is damaged or would be larger.
    // Raises RZInvalidArgument for empty data.
    static QByteArray decompress(QByteArrayView data);
    static QByteArray decompress(QByteArrayView data, qsizetype bufSize);
};
