#pragma once
// Sample content made by code for the demo: no third-party files.
#include <QByteArray>
#include <QString>

class QIODevice;

namespace DevSamples {

QByteArray picture(int seed, int width, int height); // JPEG
QByteArray pdf(const QString &title);                // one page
QByteArray gb18030(const QString &text);
QByteArray audio(double seconds);                    // WAV, a chord
QByteArray video(int frames, int fps);               // Motion-JPEG in AVI
// Made-up bytes, the same for the same seed, written in pieces.
bool writeBytes(QIODevice &out, qint64 size, quint32 seed);

// A small photo album for the client's demo: a few pictures in "Camera" and "旅行", and a video.
bool writeAlbum(const QString &folder, QString *error);
} // namespace DevSamples
