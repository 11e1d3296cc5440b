/*
 * Reads a picture file upright and, for painting, converts it to one of two 32-bit formats.
 * decodeFile does this on Qt's thread pool by way of decodeFileNow, which builds on readFile, and
 * then hands the result to the main thread.
 */
#include "Platform/Media/PictureDecoder.h"

#include "Platform/Core/KVMainThread.h"

#include <QImageReader>
#include <QPointer>
#include <QtConcurrent>

QImage::Format PictureDecoder::paintFormat(bool hasAlpha)
{
    return hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

PictureDecoder::Result PictureDecoder::readFile(const QString &path)
{
    QImageReader reader(path);
    // Upright, as a pixmap or image loaded from the file would be.
    reader.setAutoTransform(true);
    Result result;
    result.image = reader.read();
    // A failed result always carries a text, even if the reader has none, so callers can take an
    // empty error as success.
    if (result.image.isNull()) {
        result.error = reader.errorString();
        if (result.error.isEmpty())
            result.error = QStringLiteral("not a picture");
    }
    return result;
}

PictureDecoder::Result PictureDecoder::decodeFileNow(const QString &path)
{
    Result result = readFile(path);
    if (!result.ok())
        return result;
    const QImage::Format format = paintFormat(result.image.hasAlphaChannel());
    // Converting here keeps that cost off the main thread; a picture already in the right format,
    // such as an opaque RGB32 one, is left alone.
    if (result.image.format() != format)
        result.image = std::move(result.image).convertToFormat(format);
    return result;
}

void PictureDecoder::decodeFile(const QString &path, const QObject *context, Completion completion)
{
    (void)QtConcurrent::run([path, guard = QPointer<const QObject>(context), hadContext = context != nullptr,
                             completion = std::move(completion)]() mutable {
        Result result = decodeFileNow(path);
        // The context is tested on the main thread, where it lives and dies.
        runOnMain([guard, hadContext, completion = std::move(completion), result = std::move(result)] {
            if (guard || !hadContext)
                completion(result);
        });
    });
}
