#pragma once
// Writes an MPEG-4 AAC stream into a Core Audio Format file: the description, the decoder's
// configuration as an MPEG-4 elementary-stream descriptor (the "magic cookie"), the packets,
// and after them the packet table. FFmpeg can encode AAC but its CAF writer refuses that codec,
// so the container is written here; it is a handful of big-endian chunks.
#include <QByteArray>
#include <QFile>

class CafAacWriter
{
public:
    // config is the AAC decoder configuration (AudioSpecificConfig) from the encoder.
    bool open(const QString &path, int sampleRate, int channels, int bitRate, const QByteArray &config);
    bool writePacket(const QByteArray &packet);
    // Completes the file: the data chunk's size and the packet table. validFrames is the number of
    // samples per channel recorded, primingFrames the encoder's delay at the start.
    bool finish(qint64 validFrames, int primingFrames);
    void abandon();
    QString errorString() const { return m_file.errorString(); }

    static constexpr int framesPerPacket = 1024;

private:
    QFile m_file;
    qint64 m_dataStart = 0;
    qint64 m_dataBytes = 0;
    QByteArray m_packetSizes; // variable-length integers, one per packet
    qint64 m_packets = 0;
};
