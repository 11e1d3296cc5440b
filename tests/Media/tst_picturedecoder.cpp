// Pictures decoded away from the main thread: the format the view paints from unconverted, turned
// upright as the file says, a clear failure for a file that is no picture, and a completion on the
// main thread that is dropped once its context has gone.
#include "Platform/Media/PictureDecoder.h"

#include <QImageWriter>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

class TestPictureDecoder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const QString &name, const QImage &image,
                  QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone)
    {
        const QString path = m_dir.filePath(name);
        QImageWriter writer(path);
        writer.setTransformation(turn);
        return writer.write(image) ? path : QString();
    }

private slots:
    void decodesIntoThePaintFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");   // of the picture written
        QTest::addColumn<int>("rotate");   // the file's orientation tag
        QTest::addColumn<QSize>("size");   // decoded, upright
        QTest::addColumn<int>("painted");  // the format decodeFileNow answers
        QTest::addColumn<int>("asStored"); // the format readFile answers
        QTest::newRow("jpeg") << "a.jpg" << int(QImage::Format_RGB32) << 0 << QSize(40, 30)
                              << int(QImage::Format_RGB32) << int(QImage::Format_RGB32);
        QTest::newRow("jpeg turned") << "b.jpg" << int(QImage::Format_RGB32) << 1 << QSize(30, 40)
                                     << int(QImage::Format_RGB32) << int(QImage::Format_RGB32);
        QTest::newRow("png with alpha") << "c.png" << int(QImage::Format_ARGB32) << 0 << QSize(40, 30)
                                        << int(QImage::Format_ARGB32_Premultiplied) << int(QImage::Format_ARGB32);
        QTest::newRow("grey png") << "d.png" << int(QImage::Format_Grayscale8) << 0 << QSize(40, 30)
                                  << int(QImage::Format_RGB32) << int(QImage::Format_Grayscale8);
    }
    void decodesIntoThePaintFormat()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QFETCH(int, rotate);
        QFETCH(QSize, size);
        QFETCH(int, painted);
        QFETCH(int, asStored);
        QImage image(40, 30, QImage::Format(format));
        image.fill(QColor(200, 40, 40, 128));
        const QString path = write(name, image, rotate ? QImageIOHandler::TransformationRotate90
                                                       : QImageIOHandler::TransformationNone);
        QVERIFY(!path.isEmpty());
        const PictureDecoder::Result decoded = PictureDecoder::decodeFileNow(path);
        QVERIFY(decoded.ok());
        QVERIFY(decoded.error.isEmpty());
        QCOMPARE(decoded.image.size(), size);
        QCOMPARE(int(decoded.image.format()), painted);
        const PictureDecoder::Result stored = PictureDecoder::readFile(path);
        QCOMPARE(stored.image.size(), size);
        QCOMPARE(int(stored.image.format()), asStored);
    }

    void aFileThatIsNoPictureFails()
    {
        const QString path = m_dir.filePath("not.jpg");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        for (const QString &tried : {path, m_dir.filePath("missing.jpg")}) {
            const PictureDecoder::Result result = PictureDecoder::decodeFileNow(tried);
            QVERIFY(!result.ok());
            QVERIFY(!result.error.isEmpty());
        }
    }

    // The work is done off the main thread; the answer comes on it, or not at all once the
    // context has gone.
    void theCompletionComesOnTheMainThreadWhileItsContextLives()
    {
        const QString path = write("e.jpg", QImage(64, 48, QImage::Format_RGB32));
        QVERIFY(!path.isEmpty());
        QObject context;
        bool came = false;
        PictureDecoder::decodeFile(path, &context, [&](const PictureDecoder::Result &result) {
            QVERIFY(QThread::currentThread() == qApp->thread());
            QCOMPARE(result.image.size(), QSize(64, 48));
            came = true;
        });
        QVERIFY(!came);
        QTRY_VERIFY(came);

        auto *gone = new QObject;
        bool heard = false;
        PictureDecoder::decodeFile(path, gone, [&](const PictureDecoder::Result &) { heard = true; });
        delete gone;
        // A later decode has answered by the time we look; the one whose context went is not heard.
        bool after = false;
        PictureDecoder::decodeFile(path, &context, [&](const PictureDecoder::Result &) { after = true; });
        QTRY_VERIFY(after);
        QTest::qWait(50);
        QVERIFY(!heard);
    }
};

QTEST_MAIN(TestPictureDecoder)
#include "tst_picturedecoder.moc"
