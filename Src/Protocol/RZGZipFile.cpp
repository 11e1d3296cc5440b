/*
 * Packs data behind a fixed prefix and unpacks it again. Packing fills the header and the extra
 * block, then writes their fields one by one, followed by the payload. Unpacking checks the
 * length, parses and validates the header, and only then uses its offsets to reach the extra block
 * and the payload. Both directions leave the zlib work to RZGZipUtil.
 */
#include "Protocol/RZGZipFile.h"

#include <QtEndian>
#include <cstring>
#include <limits>

namespace {

constexpr char kMagic[3] = {'R', 'Z', 'Z'};
// 23 + 5 = 28, which is also the smallest container decompress accepts: one with an empty payload.
constexpr quint32 kPayloadOffset = RZZipFileHeader::byteSize + RZZipFileAddressBookHeaderExtra::byteSize;

void appendNumber(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

quint32 numberAt(const char *bytes)
{
    return qFromLittleEndian<quint32>(bytes);
}

RZZipFileHeader readHeader(const char *bytes)
{
    // Parsed field by field, not copied whole: on the wire headerSize starts at byte 3, while
    // alignment usually puts the struct's member at 4. The caller must supply at least 23 bytes.
    RZZipFileHeader header;
    std::memcpy(header.magic, bytes, 3);
    header.headerSize = numberAt(bytes + 3);
    header.extraOffset = numberAt(bytes + 7);
    header.extraSize = numberAt(bytes + 11);
    header.payloadOffset = numberAt(bytes + 15);
    header.payloadSize = numberAt(bytes + 19);
    return header;
}

RZZipFileAddressBookHeaderExtra readExtra(const char *bytes)
{
    RZZipFileAddressBookHeaderExtra extra;
    extra.uncompressedSize = numberAt(bytes);
    extra.isCompressed = quint8(bytes[4]);
    return extra;
}

} // namespace

QByteArray RZGZipFile::compress(const QByteArray &data)
{
    if (data.isNull())
        throw RZInvalidArgument("srcData is a NullPointer");
    return createDataWithHeader(data, true);
}

QByteArray RZGZipFile::createDataWithHeader(const QByteArray &data, bool isNeedCompress)
{
    if (data.isNull())
        throw RZInvalidArgument("uncompressData is a NullPointer");
    // Checked before the size is narrowed to quint32 for the extra block, where a larger one would
    // wrap.
    if (data.size() > qsizetype(std::numeric_limits<quint32>::max()))
        throw RZInvalidArgument("uncompressData is too large for VRZ file");
    // Empty data compresses to an empty payload (the flag still says compressed).
    const QByteArray payload = isNeedCompress ? RZGZipUtil::compress(data) : data;

    RZZipFileHeader header;
    createValidHeader(header, quint32(payload.size()));
    RZZipFileAddressBookHeaderExtra extra;
    createValidAddressBookHeaderExtra(extra, quint32(data.size()), isNeedCompress);

    QByteArray out;
    out.reserve(kPayloadOffset + payload.size());
    out.append(header.magic, 3);
    // This order must match the offsets in readHeader: 3 magic bytes and five 4-byte numbers make
    // 23.
    for (quint32 number :
         {header.headerSize, header.extraOffset, header.extraSize, header.payloadOffset, header.payloadSize})
        appendNumber(out, number);
    appendNumber(out, extra.uncompressedSize);
    out.append(char(extra.isCompressed));
    out.append(payload);
    return out;
}

QByteArray RZGZipFile::decompress(const QByteArray &container)
{
    if (container.isNull())
        throw RZInvalidArgument("compressDataWithHeader is a NullPointer");
    if (container.size() < qsizetype(kPayloadOffset))
        throw RZInvalidArgument("compressDataWithHeader is not a valid compressData for VRZ file");
    const RZZipFileHeader header = readHeader(container.constData());
    // Must pass before the offsets and the size, which come from the input, are used to form
    // pointers below.
    if (!isValidHeader(header, RZZipFileAddressBookHeaderExtra::byteSize, container.size()))
        throw RZInvalidArgument("compressDataWithHeader has an invalid header for VRZ file");
    const RZZipFileAddressBookHeaderExtra extra = readExtra(container.constData() + header.extraOffset);
    const QByteArrayView payload(container.constData() + header.payloadOffset, header.payloadSize);

    // Any flag value other than 1 is taken as stored.
    if (extra.isCompressed != 1)
        return payload.toByteArray();
    // What empty data compressed to.
    if (payload.isEmpty() && extra.uncompressedSize == 0)
        return QByteArray("", 0);
    // The recorded size only picks the first buffer size, which RZGZipUtil may cap or double.
    return RZGZipUtil::decompress(payload, extra.uncompressedSize);
}

void RZGZipFile::createValidHeader(RZZipFileHeader &header, quint32 fileContentSize)
{
    std::memcpy(header.magic, kMagic, 3);
    header.headerSize = RZZipFileHeader::byteSize;
    header.extraOffset = RZZipFileHeader::byteSize;
    header.extraSize = RZZipFileAddressBookHeaderExtra::byteSize;
    header.payloadOffset = kPayloadOffset;
    header.payloadSize = fileContentSize;
}

void RZGZipFile::createValidAddressBookHeaderExtra(RZZipFileAddressBookHeaderExtra &extra,
                                                   quint32 uncompressedSize, bool isCompressed)
{
    extra.uncompressedSize = uncompressedSize;
    extra.isCompressed = isCompressed ? 1 : 0;
}

bool RZGZipFile::isValidHeader(const RZZipFileHeader &header, quint32 headerExtraSize,
                               qsizetype compressDataSizeWithHeader)
{
    // The tests run left to right, so payloadOffset is already known to be right when the last one
    // subtracts it. With the 5-byte extra block, a 128-byte container needs a payloadSize of
    // exactly 100; missing or trailing bytes fail.
    return std::memcmp(header.magic, kMagic, 3) == 0 && header.headerSize == RZZipFileHeader::byteSize &&
           header.extraOffset == RZZipFileHeader::byteSize && header.extraSize == headerExtraSize &&
           header.payloadOffset == RZZipFileHeader::byteSize + headerExtraSize &&
           qsizetype(header.payloadSize) == compressDataSizeWithHeader - qsizetype(header.payloadOffset);
}
