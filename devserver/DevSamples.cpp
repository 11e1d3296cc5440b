/*
 * Builds demo files in memory, byte by byte where the format is simple, and writes made-up data
 * and a small album to disk. Pictures are painted by drawing() from a seed and packed by jpeg();
 * the video strings such pictures together as frames. The WAV and AVI files are nested from the
 * inside out with chunk() and list(), because each size field must be known before its data is
 * wrapped. writeAlbum() puts the finished pictures and the video into folders.
 */
#include "DevSamples.h"
#include <QDir>
#include <QFile>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QtEndian>

#include <cmath>

namespace {

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

// The size field counts the data without the padding byte that keeps the next chunk on an even
// offset. Three bytes of data give a 12-byte chunk: 4 for the name, 4 for the size (which says 3),
// the data and one zero. The name must have four characters.
QByteArray chunk(const char *fourcc, const QByteArray &data)
{
    QByteArray out(fourcc, 4);
    put32(out, quint32(data.size()));
    out += data;
    if (data.size() % 2)
        out += '\0';
    return out;
}

// The list's type is part of its data, so the size comes out 4 larger than the contents.
QByteArray list(const char *fourcc, const QByteArray &data)
{
    return chunk("LIST", QByteArray(fourcc, 4) + data);
}

QImage drawing(int seed, int width, int height)
{
    // All colours, places and sizes come from this generator, so adding or moving a draw changes
    // every later one. The product is unsigned and may wrap.
    QRandomGenerator random(quint32(seed) * 2654435761u + 1);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 120, 230));
    sky.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 200, 120));
    // The fill must cover the whole image, because a new QImage starts with undefined pixels.
    painter.fillRect(image.rect(), sky);
    for (int i = 0; i < 12; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 180, 240, 160));
        // At a height of 768 the radius runs from 48 to 239. The qMax keeps the bound at 1 or more
        // for heights below 4.
        const int r = int(random.bounded(qMax(1, height / 4))) + height / 16; // pictures may be a pixel high
        painter.drawEllipse(QPoint(int(random.bounded(width)), int(random.bounded(height))), r, r);
    }
    return image;
}

QByteArray jpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

} // namespace

namespace DevSamples {

QByteArray picture(int seed, int width, int height)
{
    return jpeg(drawing(seed, width, height), 85);
}

QByteArray pdf(const QString &title)
{
    // Plain ASCII in the page's text keeps the file free of font embedding.
    const QByteArray text = title.toLatin1().replace('(', '[').replace(')', ']').replace('\\', '/');
    const QByteArray content = "BT /F1 24 Tf 72 720 Td (" + text +
                               ") Tj ET\n0.2 0.4 0.8 rg 72 600 468 40 re f\n";
    // The references between the objects, such as "5 0 R" for the font, are positions in this list
    // counted from 1. Moving or inserting an object means renumbering them.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken just before the object is appended, since the table below needs its exact byte
        // position. The header is 9 bytes long, so the first entry reads 0000000009.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, including the space before the line end, because
    // readers find entry n by multiplying.
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray gb18030(const QString &text)
{
    // GB18030 may not be available in the Qt build or on the system; the text is then returned as
    // UTF-8, so callers can't count on the encoding.
    QStringEncoder encoder("GB18030");
    return encoder.isValid() ? QByteArray(encoder(text)) : text.toUtf8();
}

QByteArray audio(double seconds)
{
    const quint32 rate = 22050;
    const quint32 samples = quint32(seconds * rate);
    QByteArray pcm;
    pcm.reserve(samples * 2);
    for (quint32 i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // Falls in a straight line over the last 2000 samples, about 0.09 s, so the sound doesn't
        // end in a click.
        const double fade = qMin(1.0, (samples - i) / 2000.0);
        const double value = 0.25 * fade *
                             (std::sin(2 * M_PI * 440 * t) + std::sin(2 * M_PI * 554.37 * t) +
                              std::sin(2 * M_PI * 659.25 * t));
        // The three sines together reach at most 0.75, which this scales to about 16383, half the
        // 16-bit range, so the cast can't overflow.
        put16(pcm, quint16(qint16(value * 32767 / 3 * 2)));
    }
    QByteArray format;
    put16(format, 1); // PCM
    put16(format, 1); // mono
    put32(format, rate);
    put32(format, rate * 2);
    put16(format, 2);
    put16(format, 16);
    return chunk("RIFF", "WAVE" + chunk("fmt ", format) + chunk("data", pcm));
}

// fps must be at least 1, as the frame time is divided by it. The headers are built after the
// frames because they carry the size of the largest one.
QByteArray video(int frames, int fps)
{
    const int width = 160, height = 120;
    QByteArray movi, index;
    quint32 largest = 0;
    for (int i = 0; i < frames; ++i) {
        QImage frame = drawing(7, width, height);
        QPainter painter(&frame);
        painter.setBrush(Qt::white);
        // The square moves from the left edge to the right: with 30 frames the last one starts at
        // 140 and ends at the width of 160. The qMax avoids a division by zero for a single frame.
        painter.drawRect(i * (width - 20) / qMax(1, frames - 1), height / 2 - 10, 20, 20);
        painter.end();
        const QByteArray data = jpeg(frame, 80);
        index += "00dc";
        put32(index, 0x10); // key frame
        // The position counts from the "movi" name, hence the 4 for the first frame. It has to be
        // written before the frame is added to movi.
        put32(index, quint32(4 + movi.size()));
        put32(index, quint32(data.size()));
        movi += chunk("00dc", data);
        largest = qMax(largest, quint32(data.size()));
    }
    QByteArray avih;
    put32(avih, quint32(1000000 / fps));
    put32(avih, largest * quint32(fps));
    put32(avih, 0);
    put32(avih, 0x10); // has an index
    put32(avih, quint32(frames));
    put32(avih, 0);
    put32(avih, 1);
    put32(avih, largest);
    put32(avih, width);
    put32(avih, height);
    for (int i = 0; i < 4; ++i)
        put32(avih, 0);
    QByteArray strh("vidsMJPG", 8);
    for (quint32 v : {0u, 0u, 0u, 1u, quint32(fps), 0u, quint32(frames), largest, 0xffffffffu, 0u})
        put32(strh, v);
    for (quint16 v : {quint16(0), quint16(0), quint16(width), quint16(height)})
        put16(strh, v);
    QByteArray strf;
    put32(strf, 40);
    put32(strf, width);
    put32(strf, height);
    put16(strf, 1);
    put16(strf, 24);
    strf += "MJPG";
    put32(strf, width * height * 3);
    for (int i = 0; i < 4; ++i)
        put32(strf, 0);
    const QByteArray headers = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    return chunk("RIFF", "AVI " + headers + list("movi", movi) + chunk("idx1", index));
}

bool writeBytes(QIODevice &out, qint64 size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        // A full piece is generated even when less is needed, so a shorter file is the beginning
        // of a longer one with the same seed. A size of 2.5 MiB is written as 1, 1 and 0.5 MiB.
        random.fillRange(reinterpret_cast<quint32 *>(piece.data()), piece.size() / 4);
        const qint64 n = qMin<qint64>(left, piece.size());
        // A short write counts as failure, and what was already written stays in the device.
        if (out.write(piece.constData(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

// Stops at the first file that fails, leaves the earlier ones in place and sets error, which must
// not be null. Existing files of the same names are overwritten.
bool writeAlbum(const QString &folder, QString *error)
{
    struct Entry
    {
        const char *album;
        const char *name;
        int seed;
    };
    const Entry pictures[] = {{"Camera", "IMG_0001.jpg", 11}, {"Camera", "IMG_0002.jpg", 12},
                              {"Camera", "IMG_0003.jpg", 13}, {"Camera", "IMG_0004.jpg", 14},
                              {"Camera", "IMG_0005.jpg", 15}, {"旅行", "IMG_0101.jpg", 21},
                              {"旅行", "IMG_0102.jpg", 22}, {"旅行", "IMG_0103.jpg", 23}};
    auto write = [&](const QString &album, const QString &name, const QByteArray &bytes) {
        const QString dir = QDir(folder).filePath(album);
        QFile file(QDir(dir).filePath(name));
        // The folder has to exist before the file can be opened, so the order of these tests
        // matters.
        if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            *error = QStringLiteral("cannot write ") + file.fileName();
            return false;
        }
        return true;
    };
    for (const Entry &entry : pictures) {
        if (!write(QString::fromUtf8(entry.album), QLatin1String(entry.name), picture(entry.seed, 1024, 768)))
            return false;
    }
    return write(QStringLiteral("Camera"), QStringLiteral("VID_0001.avi"), video(30, 10));
}

} // namespace DevSamples
