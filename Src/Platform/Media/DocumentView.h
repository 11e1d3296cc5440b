#pragma once
// Shows a document: an HTML string, or a local file by its kind. PDF pages through Qt Pdf, the
// plain-text kinds (txt, h, cpp, c, java, xml) and HTML strings in a text browser that runs no
// scripts and loads nothing (no remote resources, no other local files), tif and tiff as pictures.
// Every other kind (word-processor, spreadsheet and presentation files among them) fails.
// Files are read and decoded on a worker thread; each load ends with exactly one report, on a
// later turn of the event loop: finished, or failed with the reason. A new load or stopLoading()
// drops the report of the one before; so does a time-out.
#include <QImage>
#include <QList>
#include <optional>
#include <QWidget>

class QAbstractScrollArea;
class QPdfDocument;
class QPdfView;
class QStackedWidget;
class QTextBrowser;
class ImageView;

class DocumentView : public QWidget
{
    Q_OBJECT
public:
    enum class Error { Unsupported, Unreadable, TimedOut };
    Q_ENUM(Error)
    // What the view shows after a finished load.
    enum class Content { None, Text, Pdf, Picture };
    Q_ENUM(Content)

    explicit DocumentView(QWidget *parent = nullptr);
    ~DocumentView() override;

    void loadHTMLString(const QString &html);
    void loadFile(const QString &path);
    void stopLoading();
    bool isLoading() const { return m_loading; }
    // A load that has not ended after ms milliseconds fails with TimedOut; 0 (the default) waits.
    void setLoadTimeout(int ms) { m_timeoutMs = ms; }

    // The scroll indicators of the page (text and PDF pages); hidden ones leave the page scrollable.
    void setShowsHorizontalScrollIndicator(bool shows);
    void setShowsVerticalScrollIndicator(bool shows);
    bool showsHorizontalScrollIndicator() const;
    bool showsVerticalScrollIndicator() const;

    // True for the extensions loadFile can show (compared without case).
    static bool canShowExtension(const QString &extension);
    // Decodes GB18030 text; nullopt when the bytes are not valid GB18030.
    static std::optional<QString> decodeGB18030(const QByteArray &bytes);
    // The text of a "txt" page: bytes that begin with the UTF-8 byte-order mark and are UTF-8 after
    // it are UTF-8 (the mark dropped); otherwise GB18030 first, and only bytes GB18030 refuses are tried as strict UTF-8.
    // GB18030 comes first because short GB18030 texts are often valid UTF-8 too. nullopt when
    // neither reads the bytes.
    static std::optional<QString> decodeTextPage(const QByteArray &bytes);

    // What is on screen, for the screens and their tests.
    Content content() const { return m_content; }
    QString plainText() const;
    int pageCount() const;
    QImage picture() const { return m_picture; }

signals:
    void loadFinished();
    void loadFailed(DocumentView::Error error);

private:
    struct Loaded;
    QList<QAbstractScrollArea *> scrollingPages() const;
    static Loaded readFile(const QString &path);
    void begin();
    void show(Loaded loaded);
    void end(std::optional<Error> error);

    QStackedWidget *m_pages;
    QTextBrowser *m_text;
    QPdfView *m_pdfView;
    QPdfDocument *m_pdf;
    ImageView *m_pictureView;
    QImage m_picture;
    Content m_content = Content::None;
    int m_timeoutMs = 0;
    int m_generation = 0;
    bool m_loading = false;
};
