// The demo fixture: its accounts, and sample content that the client's viewers can open.
#include "DevServerTestSupport.h"

#include <QImage>
#include <QPdfDocument>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QtTest>

using namespace DevTest;

// One server with the demo content serves both tests, and each account gets a Session of its own,
// so one login does not disturb another.
class TestDevServerDemo : public QObject
{
    Q_OBJECT

    KVDevServerProcess m_server;

    // Finds the folder's id by name in the root, then the file's id in that folder, asks for its
    // URL and downloads it. The video request serves pictures, texts and sound here too. Nothing
    // is checked on the way: a missing name shows up as content that fails the caller's test.
    QByteArray fetch(Session &s, const QString &folder, const QString &name)
    {
        const QString id = s.list(s.list("0").value(folder)).value(name);
        const KorvelServiceReply reply = s.call("qorta_api_file_vexa_get_video_url", {{"diskid", id}, {"clienttype", "all"}});
        const QString url = textAt(reply, {"qorta_api_file_vexa_get_video_url", "VideoUrl", "highUrl"});
        // The test client takes a path, so the server's base is cut off the front.
        return s.http.request("GET", url.mid(m_server.baseURL().size()).toLatin1()).body;
    }

private slots:
    void initTestCase()
    {
        KVDevServerProcess::Options options;
        options.demo = true;
        QVERIFY2(m_server.start(options), qPrintable(m_server.errorText()));
    }

    void accounts()
    {
        Session demo(m_server.port());
        QVERIFY(demo.login("demo", "demo1234"));
        // The names are expected in code point order, not in the order of the fixture.
        QCOMPARE(demo.list("0").keys(),
                 (QStringList{"只读目录", "图片", "大文件", "文档", "无权限目录", "视频", "音乐"}));
        QCOMPARE(status(demo.call("qorta_api_manage_vexa_get_tv_file_by_page", {{"page", "1000"}, {"perpage", "1"}})),
                 QStringLiteral("ok"));
        Session unbound(m_server.port());
        QVERIFY(unbound.login("unbound", "unbound1"));
        // The same request that succeeds for the demo account must give 700 here.
        QCOMPARE(errorCode(unbound.call("qorta_api_manage_vexa_get_tv_file_by_page", {{"page", "1000"}, {"perpage", "1"}})),
                 QStringLiteral("700"));
        Session expired(m_server.port());
        QVERIFY(expired.login("expired", "expired1"));
        // Login itself succeeds; it is the following API call that is refused.
        QCOMPARE(errorCode(expired.call("qorta_api_disk_info")), QStringLiteral("610"));
    }

    void sampleContentOpens()
    {
        Session s(m_server.port());
        QVERIFY(s.login("demo", "demo1234"));
        // Data that cannot be decoded gives a null image of size 0 x 0, so the size check covers
        // decoding too.
        QCOMPARE(QImage::fromData(fetch(s, "图片", "日出.jpg")).size(), QSize(1024, 768));
        QTemporaryFile pdf;
        QVERIFY(pdf.open());
        pdf.write(fetch(s, "文档", "说明.pdf"));
        // Flushes the bytes before the document is loaded by file name; the file itself lasts as
        // long as the object.
        pdf.close();
        QPdfDocument document;
        QCOMPARE(document.load(pdf.fileName()), QPdfDocument::Error::None);
        QCOMPARE(document.pageCount(), 1);
        QStringDecoder gb18030("GB18030");
        const QString text = gb18030(fetch(s, "文档", "中文说明.txt"));
        // Meaningful only after the conversion above, which sets the error state.
        QVERIFY(!gb18030.hasError());
        QVERIFY(text.startsWith(QStringLiteral("欢迎使用云盘")));
        QVERIFY(fetch(s, "音乐", "和弦.wav").startsWith("RIFF"));
        const QByteArray video = fetch(s, "视频", "演示.avi");
        // A RIFF file has its tag in bytes 0 to 3, a length in 4 to 7 and the form type from byte
        // 8.
        QVERIFY(video.startsWith("RIFF") && video.mid(8, 4) == "AVI ");
        QVERIFY(video.contains("MJPG"));
    }
};

QTEST_MAIN(TestDevServerDemo)
#include "tst_demo.moc"
