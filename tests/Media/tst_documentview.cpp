// The document view: what each kind of file shows, the failures, the time-out, inert pages.
#include "Platform/Media/DocumentView.h"

#include <QFile>
#include <QPdfWriter>
#include <QPainter>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// These let the enums travel in a QVariant, which the data columns and the
// value<DocumentView::Error>() calls on recorded signals rely on. They must stay at global scope,
// ahead of those uses.
Q_DECLARE_METATYPE(DocumentView::Content)
Q_DECLARE_METATYPE(DocumentView::Error)

namespace {

// Returns the path so that a call can sit directly inside loadFile(). A short write aborts the
// whole run, since a test on a truncated file would mean nothing. The file is closed on return,
// before the load begins.
QString write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A writer starts with its first page open, so newPage() is called only between pages: once for
// two pages. The painter is declared after the writer and so destroyed first, which finishes the
// document before the writer goes.
QString writePdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.drawText(100, 100, QString("page %1").arg(i + 1));
    }
    return path;
}

} // namespace

class TestDocumentView : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(dir.isValid()); }

    void filesShowByKind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<DocumentView::Content>("content");
        QTest::addColumn<QString>("text");

        // The tags must appear as typed, not as bold text. The file's final newline is missing
        // from the expected text because the test trims what the view shows.
        QTest::newRow("txt shows markup as text")
            << "a.txt" << QByteArray("1 < 2 & <b>bold</b>\n") << DocumentView::Content::Text
            << "1 < 2 & <b>bold</b>";
        QTest::newRow("upper-case extension") << "Main.CPP" << QByteArray("int main() {}")
                                              << DocumentView::Content::Text << "int main() {}";
        QStringEncoder gb("GB18030");
        QTest::newRow("GB18030 text") << "notes.txt" << QByteArray(gb(QString("中文笔记")))
                                      << DocumentView::Content::Text << "中文笔记";
        QTest::newRow("xml as plain text") << "a.xml" << QByteArray("<r><x>1</x></r>")
                                           << DocumentView::Content::Text << "<r><x>1</x></r>";
    }
    void filesShowByKind()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(DocumentView::Content, content);
        QFETCH(QString, text);
        DocumentView view;
        QSignalSpy finished(&view, &DocumentView::loadFinished);
        view.loadFile(write(dir.filePath(name), bytes));
        // loadFile() returns while the load is still running. The spy is attached before the call,
        // and content and text are read only after the signal has come.
        QVERIFY(view.isLoading());
        QVERIFY(finished.isEmpty()); // reported on a later turn
        QVERIFY(finished.wait(5000));
        QCOMPARE(view.content(), content);
        QCOMPARE(view.plainText().trimmed(), text);
        QVERIFY(!view.isLoading());
    }

    void pdfAndTiffRender()
    {
        // One view takes both files in turn, so the second half also checks that a picture
        // replaces the pages of the earlier PDF.
        DocumentView view;
        QSignalSpy finished(&view, &DocumentView::loadFinished);
        view.loadFile(writePdf(dir.filePath("two.pdf"), 2));
        QVERIFY(finished.wait(5000));
        QCOMPARE(view.content(), DocumentView::Content::Pdf);
        QCOMPARE(view.pageCount(), 2);

        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(dir.filePath("scan.tiff"), "TIFF"));
        view.loadFile(dir.filePath("scan.tiff"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(view.content(), DocumentView::Content::Picture);
        QCOMPARE(view.picture().size(), QSize(40, 30));
        QCOMPARE(view.pageCount(), 0); // the PDF is gone
    }

    void kindsNothingRendersFail_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<DocumentView::Error>("error");
        // All seven kinds get the same bytes, so the outcome depends on the extension: these are
        // Unsupported. The rows after them have extensions the view does handle but contents it
        // cannot read, which is Unreadable.
        for (const char *kind : {"doc", "docx", "xls", "xlsx", "ppt", "pptx", "rtf"})
            QTest::newRow(kind) << QString("office.%1").arg(kind) << QByteArray("PK\x03\x04 data")
                                << DocumentView::Error::Unsupported;
        QTest::newRow("not a pdf") << "fake.pdf" << QByteArray("hello") << DocumentView::Error::Unreadable;
        // The header is that of a PDF, so this row gets past a check of the first bytes and must
        // fail on the body.
        QTest::newRow("broken pdf") << "broken.pdf" << QByteArray("%PDF-1.4\ngarbage")
                                    << DocumentView::Error::Unreadable;
        QTest::newRow("not a picture") << "bad.tif" << QByteArray("no tiff") << DocumentView::Error::Unreadable;
    }
    void kindsNothingRendersFail()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(DocumentView::Error, error);
        DocumentView view;
        QSignalSpy failed(&view, &DocumentView::loadFailed);
        QSignalSpy finished(&view, &DocumentView::loadFinished);
        view.loadFile(write(dir.filePath(name), bytes));
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.first().first().value<DocumentView::Error>(), error);
        QVERIFY(finished.isEmpty());
    }

    // The text page's decoder, which both document screens read "txt" files with.
    void textPagesReadGB18030FirstThenUTF8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("gb18030Reads");
        QTest::addColumn<QString>("text"); // null: the page fails
        QStringEncoder gb("GB18030");
        const QByteArray mark("\xEF\xBB\xBF");
        QTest::newRow("GB18030 text") << QByteArray(gb(QString("中文笔记\n第二行"))) << true
                                      << QString("中文笔记\n第二行");
        // C2 A1 is one character in either encoding: 隆 in GB18030, ¡ in UTF-8. Without a mark
        // GB18030 wins.
        QTest::newRow("GB18030 that is also UTF-8 stays GB18030") << QByteArray("\xC2\xA1") << true
                                                                   << QString("隆");
        // An empty string is not a null one: the page must succeed with no text, whereas a null
        // QString in this column means failure.
        QTest::newRow("an empty file") << QByteArray("") << true << QString("");
        // The x completes the pairs EF BB, BF C2, A1 78, so GB18030 accepts all six bytes. The
        // mark must still decide for UTF-8, and it is left out of the text.
        QTest::newRow("UTF-8 with its mark, though GB18030 reads it too")
            << mark + QByteArray("\xC2\xA1x") << true << QString("¡x");
        QTest::newRow("UTF-8 with its mark, several lines")
            << mark + QString("你好\n世界\n").toUtf8() << false << QString("你好\n世界\n");
        // The first three characters take nine bytes, an odd number, so GB18030 pairs the last of
        // them, 8C, with the newline and refuses it. The decoder then turns to UTF-8.
        QTest::newRow("UTF-8 without a mark that GB18030 refuses")
            << QString("第一行\n第二行 <b>\n").toUtf8() << false << QString("第一行\n第二行 <b>\n");
        // B0 cannot start a UTF-8 character, so the mark is overruled and its bytes are read as
        // GB18030 text too. The literal is split because "a" is a hex digit and would otherwise
        // join the escape before it.
        QTest::newRow("a mark before what is not UTF-8 reads as GB18030")
            << mark + QByteArray("\xB0\xA1" "a") << true
            << QString(QStringDecoder("GB18030")(mark + QByteArray("\xB0\xA1" "a")));
        // GB18030 already fails at the newline, and UTF-8 lacks the third byte of its last
        // character, so the page fails instead of showing the part that can be read.
        QTest::newRow("UTF-8 cut inside its last character")
            << QString("第一行\n").toUtf8() + QByteArray("\xE7\xAC") << false << QString();
        QTest::newRow("neither") << QByteArray("ab\xFF\xFE") << false << QString();
    }
    void textPagesReadGB18030FirstThenUTF8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, gb18030Reads);
        QFETCH(QString, text);
        QCOMPARE(DocumentView::decodeGB18030(bytes).has_value(), gb18030Reads);
        const std::optional<QString> page = DocumentView::decodeTextPage(bytes);
        // Tests for null and not for empty, so that the empty file counts as a page.
        QCOMPARE(page.has_value(), !text.isNull());
        if (page)
            QCOMPARE(*page, text);
    }

    void missingFileFails()
    {
        DocumentView view;
        QSignalSpy failed(&view, &DocumentView::loadFailed);
        view.loadFile(dir.filePath("gone.txt"));
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.first().first().value<DocumentView::Error>(), DocumentView::Error::Unreadable);
    }

    // A read that never ends (a pipe nobody writes to) times out; its late result is dropped.
    void slowLoadTimesOutAndNewLoadsReplaceOldOnes()
    {
        // Opening a pipe for reading blocks until someone opens it for writing, which keeps the
        // load stuck. The .txt name sends it down the ordinary text path.
        const QString pipe = dir.filePath("slow.txt");
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        DocumentView view;
        // The limit stays set for the later loads in this test, and the 300 ms waits below are
        // chosen to outlast it.
        view.setLoadTimeout(200);
        QSignalSpy failed(&view, &DocumentView::loadFailed);
        QSignalSpy finished(&view, &DocumentView::loadFinished);
        view.loadFile(pipe);
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.first().first().value<DocumentView::Error>(), DocumentView::Error::TimedOut);
        QVERIFY(!view.isLoading());

        // Let the stuck reader go: its text arrives after the time-out and is not reported.
        const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
        QVERIFY(writer >= 0);
        QCOMPARE(::write(writer, "late", 4), 4);
        ::close(writer);
        // Gives the late text time to arrive. It must change neither the signal counts nor the
        // content, which stays None after the time-out.
        QTest::qWait(300);
        QCOMPARE(failed.size(), 1);
        QVERIFY(finished.isEmpty());
        QCOMPARE(view.content(), DocumentView::Content::None);

        // A load that ends in time is not followed by a time-out.
        view.loadFile(write(dir.filePath("quick.txt"), "quick"));
        QVERIFY(finished.wait(5000));
        QTest::qWait(300);
        QCOMPARE(failed.size(), 1);

        // A new load replaces one still running: only the second one reports.
        view.loadHTMLString("<p>first</p>");
        view.loadHTMLString("<p>second</p>");
        QVERIFY(finished.wait(5000));
        QTest::qWait(50);
        // One report from quick.txt and one from the second page; a third would mean that the
        // replaced load had reported too.
        QCOMPARE(finished.size(), 2);
        QCOMPARE(view.plainText().trimmed(), QString("second"));
    }

    void htmlPagesLoadNothing()
    {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        // The picture really exists and is readable, so an empty result further down means that
        // the view declined to load it, not that there was nothing to find.
        const QString local = dir.filePath("secret.png");
        QVERIFY(picture.save(local));
        DocumentView view;
        QSignalSpy finished(&view, &DocumentView::loadFinished);
        view.loadHTMLString(QString("<HTML><head><title>Text View</title></head><BODY><pre>hi</pre>"
                                    "<img src=\"%1\"><img src=\"http://127.0.0.1:9/x.png\">"
                                    "<script>document.write('ran')</script></BODY></HTML>")
                                .arg(QUrl::fromLocalFile(local).toString()));
        QVERIFY(finished.wait(5000));
        auto *browser = view.findChild<QTextBrowser *>();
        QVERIFY(browser);
        // The script must neither run nor have its source shown as text; "ran" would appear in
        // both cases.
        QVERIFY(!browser->toPlainText().contains("ran"));
        QVERIFY(browser->toPlainText().contains("hi"));
        // Asks in two ways: through the document, where an invalid value or a null image both
        // count as nothing loaded, and then through the browser's own loadResource(), which must
        // answer null.
        const QVariant fetched =
            browser->document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(local));
        QVERIFY(!fetched.isValid() || fetched.value<QImage>().isNull());
        QVERIFY(browser->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(local)).isNull());
    }

private:
    QTemporaryDir dir;
};

// The views are widgets and report through the event loop, so the tests need the application
// object that this macro creates.
QTEST_MAIN(TestDocumentView)
#include "tst_documentview.moc"
