#pragma once
// Media files made by code for the tests: no sample files are shipped.
#include <QString>

namespace KVTestMedia {

// A sine tone as 16-bit PCM WAV.
bool writeWav(const QString &path, double seconds, int sampleRate = 44100, int channels = 1);
// A small MPEG-4 video (64x48, 10 frames a second, no sound) in an MP4 file.
bool writeMovie(const QString &path, double seconds);

struct AudioStreamInfo
{
    QString format;  // the container's short name, "caf" or "wav"
    QString codec;   // "aac", "pcm_s16le"...
    int sampleRate = 0;
    int channels = 0;
    double duration = 0; // seconds
    qint64 packets = 0;
    qint64 decodedSamples = 0; // per channel
    double rms = 0; // of the first channel, full scale 1 (float sample formats only)
};
// Opens the file with libavformat and decodes every packet of its first audio stream; false when
// it cannot be opened, has no audio stream or a packet does not decode.
bool probeAudio(const QString &path, AudioStreamInfo *info);

} // namespace KVTestMedia
