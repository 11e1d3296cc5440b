#pragma once
// The compressed container the service and the client exchange bodies in: a 23-byte header,
// a 5-byte extra block and the payload, zlib-compressed or stored. Numbers are unsigned
// 32-bit little-endian on the wire.
#include "Protocol/RZGZipUtil.h"

#include <QByteArray>
#include <QtGlobal>

struct RZZipFileHeader
{
    static constexpr quint32 byteSize = 23;

    char magic[3] = {};
    quint32 headerSize = 0;
    quint32 extraOffset = 0;
    quint32 extraSize = 0;
    quint32 payloadOffset = 0;
    quint32 payloadSize = 0; // bytes as stored
};

struct RZZipFileAddressBookHeaderExtra
{
    static constexpr quint32 byteSize = 5;

    quint32 uncompressedSize = 0; // bytes of the source data
    quint8 isCompressed = 0;      // 1: the payload is a zlib stream
};

class RZGZipFile
{
public:
    RZGZipFile() = delete;

    // The container with a compressed payload. Raises RZInvalidArgument for null data.
    static QByteArray compress(const QByteArray &data);
    // The container of the data, compressed or stored. Raises RZInvalidArgument for null data
    // and for data too large for the format's 32-bit sizes.
    static QByteArray createDataWithHeader(const QByteArray &data, bool isNeedCompress);
    // The source data. Raises RZInvalidArgument for null data, a container too short or one
    // whose header fails a check (and, from RZGZipUtil, for an empty compressed payload that
    // claims a size); null when the compressed payload does not decode within the bound.
    static QByteArray decompress(const QByteArray &container);

    static void createValidHeader(RZZipFileHeader &header, quint32 fileContentSize);
    static void createValidAddressBookHeaderExtra(RZZipFileAddressBookHeaderExtra &extra,
                                                  quint32 uncompressedSize, bool isCompressed);
    // Every field as written, and a payload size that fills the container exactly.
    static bool isValidHeader(const RZZipFileHeader &header, quint32 headerExtraSize,
                              qsizetype compressDataSizeWithHeader);
};
