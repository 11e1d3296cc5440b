#include "Platform/Media/CafAacWriter.h"

#include <QtEndian>
#include <cstring>

namespace {

template <typename T> void put(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

void putChunkHeader(QByteArray &out, const char *type, qint64 size)
{
    out.append(type, 4);
    put<qint64>(out, size);
}

// An MPEG-4 descriptor: tag, its length in the four-byte form, the body.
QByteArray descriptor(quint8 tag, const QByteArray &body)
{
    QByteArray out;
    out.append(char(tag));
    const quint32 length = quint32(body.size());
    out.append(char(0x80 | ((length >> 21) & 0x7f)));
    out.append(char(0x80 | ((length >> 14) & 0x7f)));
    out.append(char(0x80 | ((length >> 7) & 0x7f)));
    out.append(char(length & 0x7f));
    return out + body;
}

// The magic cookie of AAC: an elementary-stream descriptor holding the decoder configuration.
QByteArray cookie(int bitRate, const QByteArray &config)
{
    QByteArray decoderConfig;
    decoderConfig.append(char(0x40)); // object type: MPEG-4 audio
    decoderConfig.append(char(0x15)); // stream type: audio, upstream 0, reserved 1
    decoderConfig.append(QByteArray(3, '\0')); // buffer size
    put<quint32>(decoderConfig, quint32(bitRate)); // maximum bit rate
    put<quint32>(decoderConfig, quint32(bitRate)); // average bit rate
    decoderConfig += descriptor(0x05, config);
    QByteArray stream;
    put<quint16>(stream, 0); // elementary stream id
    stream.append(char(0));  // no dependency, URL or OCR stream
    stream += descriptor(0x04, decoderConfig);
    stream += descriptor(0x06, QByteArray(1, char(0x02))); // sync layer: predefined for MP4
    return descriptor(0x03, stream);
}

void putVarLength(QByteArray &out, quint64 value)
{
    char bytes[10];
    int n = 0;
    do {
        bytes[n++] = char(value & 0x7f);
        value >>= 7;
    } while (value);
    while (n > 1)
        out.append(char(bytes[--n] | 0x80));
    out.append(bytes[0]);
}

} // namespace

bool CafAacWriter::open(const QString &path, int sampleRate, int channels, int bitRate, const QByteArray &config)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray head("caff");
    put<quint16>(head, 1); // version
    put<quint16>(head, 0); // flags
    putChunkHeader(head, "desc", 32);
    double rate = sampleRate;
    quint64 rateBits;
    std::memcpy(&rateBits, &rate, sizeof rate);
    put<quint64>(head, rateBits);
    head.append("aac ", 4);
    put<quint32>(head, 2); // low-complexity profile
    put<quint32>(head, 0); // bytes per packet: variable
    put<quint32>(head, framesPerPacket);
    put<quint32>(head, quint32(channels));
    put<quint32>(head, 0); // bits per channel: compressed
    const QByteArray magic = cookie(bitRate, config);
    putChunkHeader(head, "kuki", magic.size());
    head += magic;
    // The data chunk's size is written when the file is complete; -1 means "to the end" meanwhile.
    putChunkHeader(head, "data", -1);
    put<quint32>(head, 0); // edit count
    m_dataStart = head.size();
    m_dataBytes = 0;
    m_packets = 0;
    m_packetSizes.clear();
    return m_file.write(head) == head.size();
}

bool CafAacWriter::writePacket(const QByteArray &packet)
{
    if (m_file.write(packet) != packet.size())
        return false;
    m_dataBytes += packet.size();
    ++m_packets;
    putVarLength(m_packetSizes, quint64(packet.size()));
    return true;
}

bool CafAacWriter::finish(qint64 validFrames, int primingFrames)
{
    const qint64 capacity = m_packets * framesPerPacket;
    primingFrames = int(std::min<qint64>(primingFrames, capacity));
    validFrames = std::clamp<qint64>(validFrames, 0, std::max<qint64>(0, capacity - primingFrames));
    QByteArray table;
    put<qint64>(table, m_packets);
    put<qint64>(table, validFrames);
    put<qint32>(table, primingFrames);
    put<qint32>(table, qint32(capacity - primingFrames - validFrames));
    table += m_packetSizes;
    QByteArray tail;
    putChunkHeader(tail, "pakt", table.size());
    tail += table;
    QByteArray dataSize;
    put<qint64>(dataSize, m_dataBytes + 4);
    const bool ok = m_file.write(tail) == tail.size() && m_file.seek(m_dataStart - 12) &&
                    m_file.write(dataSize) == dataSize.size() && m_file.flush();
    m_file.close();
    return ok;
}

void CafAacWriter::abandon()
{
    m_file.close();
}
