#pragma once
// What a local media file holds, read synchronously with libavformat: whether it has an audio and
// a video stream, and how long it lasts.
#include <QImage>
#include <QString>
#include <optional>

struct MediaProbe
{
    bool hasAudio = false;
    bool hasVideo = false;
    double duration = 0; // seconds, 0 when the file does not say

    // nullopt, with the reason, when the file cannot be opened or its streams cannot be read.
    static std::optional<MediaProbe> ofFile(const QString &path, QString *error = nullptr);
};

// FFmpeg's own log only repeats on stderr what the calls answer; the media code turns it off.
void silenceLibraryLog();

// The first picture of a video file's video stream; a null image when there is none or its
// pixel format is not planar 8-bit YUV (what the common video decoders give).
QImage firstVideoFrame(const QString &path);
