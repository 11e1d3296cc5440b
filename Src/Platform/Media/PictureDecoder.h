#pragma once
// Decodes picture files away from the main thread. A full-size photo takes tens of milliseconds to
// decode, which the main thread must not spend: the worker reads the file (turned upright as its
// metadata says) into the form a pixmap takes over as it is, so the main thread only makes the
// pixmap and shows it. Decodes run on Qt's global thread pool; each completion runs on the main
// thread, unless its context has gone by then.
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

class PictureDecoder
{
public:
    struct Result
    {
        QImage image; // null when the file is no picture
        QString error; // empty on success
        bool ok() const { return !image.isNull(); }
    };
    using Completion = std::function<void(const Result &result)>;

    // Decodes the file on a worker; completion(result) on the main thread while context lives.
    static void decodeFile(const QString &path, const QObject *context, Completion completion);

    // The same decode on the calling thread (for work that is already on a worker).
    static Result decodeFileNow(const QString &path);
    // The picture as the file holds it, upright, in the reader's own format (what is written
    // elsewhere keeps its colours exactly); on the calling thread.
    static Result readFile(const QString &path);

    // The format a picture is painted from without conversion: opaque or premultiplied 32-bit.
    static QImage::Format paintFormat(bool hasAlpha);
};
