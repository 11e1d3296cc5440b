/*
 * Shows text, HTML, PDF and TIFF pictures in a stack of pages, one visible at a time. Each load
 * begins by raising m_generation; a file is then read on a worker thread into a Loaded value,
 * which show() puts on screen in the main thread. Every delayed callback carries the generation it
 * was made with and does nothing if that has changed, which is how a newer load, stopLoading() or
 * a timeout discards older work. A load that is not discarded ends in end(), which emits either
 * loadFinished or loadFailed.
 */
#include "Platform/Media/DocumentView.h"

#include "Platform/UI/ImageView.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPdfDocument>
#include <QPdfView>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

const QStringList textExtensions = {"txt", "h", "cpp", "c", "java", "xml"};
const QStringList pictureExtensions = {"tif", "tiff"};
// Larger text files are refused rather than read whole into memory.
constexpr qint64 maxTextBytes = 32 * 1024 * 1024;

// A document that never fetches anything: no images, style sheets or other documents, local or
// remote (the stock document reads local files itself when its browser declines). Qt's rich text
// runs no scripts, so a page is inert.
class InertDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

class InertTextBrowser : public QTextBrowser
{
public:
    // The document is a child of the browser and is deleted with it.
    InertTextBrowser() { setDocument(new InertDocument(this)); }
    // QTextBrowser fetches through this function of its own, apart from the document's, so both
    // have to answer with nothing.
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

QString decodeText(const QByteArray &bytes)
{
    // UTF-8 is tried first because its strict form rarely fits other text by accident. The bytes
    // D6 D0 are not valid UTF-8, so they go on to GB18030, which reads them as "中".
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    if (std::optional<QString> gb = DocumentView::decodeGB18030(bytes))
        return *gb;
    // Latin-1 gives every byte a character, so this last step cannot fail, and a text file that
    // could be read always shows something.
    return QString::fromLatin1(bytes);
}

} // namespace

// What the worker hands to the main thread. With error set, the rest is ignored; otherwise content
// tells which of the other fields count. It holds a QImage and not a QPixmap, since pixmaps belong
// to the GUI thread.
struct DocumentView::Loaded
{
    Content content = Content::None;
    std::optional<Error> error;
    QString text;
    bool isHtml = false;
    QString pdfPath;
    QImage picture;
};

DocumentView::DocumentView(QWidget *parent)
    : QWidget(parent)
    , m_pages(new QStackedWidget(this))
    , m_text(new InertTextBrowser)
    , m_pdfView(new QPdfView)
    , m_pdf(new QPdfDocument(this))
    , m_pictureView(new ImageView)
{
    // A click on a link neither moves to another page nor opens a browser.
    m_text->setOpenLinks(false);
    m_text->setOpenExternalLinks(false);
    m_text->setReadOnly(true);
    m_pdfView->setDocument(m_pdf);
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_pictureView->setContentMode(ImageView::ScaleAspectFit);
    // The first page added becomes the current one, so the view is blank until something has
    // loaded.
    m_pages->addWidget(new QWidget);
    m_pages->addWidget(m_text);
    m_pages->addWidget(m_pdfView);
    m_pages->addWidget(m_pictureView);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
}

// A worker still reading keeps only its own copies; its watcher, a child, goes with the view.
DocumentView::~DocumentView() = default;

bool DocumentView::canShowExtension(const QString &extension)
{
    // Takes the extension without its dot and in any case, so "PDF" passes and ".pdf" does not.
    const QString lower = extension.toLower();
    return lower == "pdf" || textExtensions.contains(lower) || pictureExtensions.contains(lower);
}

std::optional<QString> DocumentView::decodeGB18030(const QByteArray &bytes)
{
    QStringDecoder decoder("GB18030");
    // Not every Qt build can supply this codec. Its absence gives the same empty answer as bytes
    // that do not fit, and callers go on to their next encoding.
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

namespace {

// Every byte must be UTF-8, an incomplete sequence at the end included.
std::optional<QString> decodeStrictUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of holding it back for a next
    // call. The other flag keeps a leading byte order mark as a character; decodeTextPage cuts the
    // mark off before calling.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> DocumentView::decodeTextPage(const QByteArray &bytes)
{
    static const QByteArray utf8Mark("\xEF\xBB\xBF");
    // The order differs from decodeText: without a mark GB18030 comes before UTF-8, so bytes valid
    // in both are read as GB18030. A mark followed by bad UTF-8 falls through to the same
    // attempts, and the result is empty if all fail.
    if (bytes.startsWith(utf8Mark)) {
        if (std::optional<QString> text = decodeStrictUtf8(QByteArrayView(bytes).sliced(utf8Mark.size())))
            return text;
    }
    if (std::optional<QString> text = decodeGB18030(bytes))
        return text;
    return decodeStrictUtf8(bytes);
}

QList<QAbstractScrollArea *> DocumentView::scrollingPages() const
{
    // The pages that are scroll areas; the setters change both, so the getters can ask just one.
    return {m_text, m_pdfView};
}

// The pages' policies say it: all of them are set together.
bool DocumentView::showsHorizontalScrollIndicator() const
{
    return m_text->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

bool DocumentView::showsVerticalScrollIndicator() const
{
    return m_text->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

void DocumentView::setShowsHorizontalScrollIndicator(bool shows)
{
    for (QAbstractScrollArea *page : scrollingPages())
        page->setHorizontalScrollBarPolicy(shows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void DocumentView::setShowsVerticalScrollIndicator(bool shows)
{
    for (QAbstractScrollArea *page : scrollingPages())
        page->setVerticalScrollBarPolicy(shows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

QString DocumentView::plainText() const
{
    // The browser keeps its old text while a PDF or a picture is shown, so the content kind
    // decides and not the widget.
    return m_content == Content::Text ? m_text->toPlainText() : QString();
}

int DocumentView::pageCount() const
{
    return m_content == Content::Pdf ? m_pdf->pageCount() : 0;
}

void DocumentView::loadHTMLString(const QString &html)
{
    begin();
    Loaded loaded;
    loaded.content = Content::Text;
    loaded.text = html;
    loaded.isHtml = true;
    // Reported on a later turn, as every load is.
    QTimer::singleShot(0, this, [this, generation = m_generation, loaded] {
        if (generation == m_generation)
            show(loaded);
    });
}

void DocumentView::loadFile(const QString &path)
{
    begin();
    auto *reader = new QFutureWatcher<Loaded>(this);
    // Connected before setFuture, so a read that finishes at once is not missed. If this load
    // captured generation 5 and another has since moved it to 6, the result is dropped and only
    // the watcher is cleaned up.
    connect(reader, &QFutureWatcher<Loaded>::finished, this, [this, reader, generation = m_generation] {
        reader->deleteLater();
        if (generation == m_generation)
            show(reader->result());
    });
    reader->setFuture(QtConcurrent::run(&DocumentView::readFile, path));
}

void DocumentView::stopLoading()
{
    // The worker is not interrupted: it reads to its end and its result is discarded. No signal is
    // emitted for the load that was stopped.
    ++m_generation;
    m_loading = false;
}

void DocumentView::begin()
{
    stopLoading();
    m_loading = true;
    // A limit of zero or less means none. The timer is never cancelled; once the load has ended,
    // the generation has moved on and the timer does nothing.
    if (m_timeoutMs > 0) {
        QTimer::singleShot(m_timeoutMs, this, [this, generation = m_generation] {
            if (generation == m_generation && m_loading)
                end(Error::TimedOut);
        });
    }
}

DocumentView::Loaded DocumentView::readFile(const QString &path)
{
    // Runs on a worker thread, so it touches no widget or member and reports everything, failures
    // included, through the returned value.
    Loaded loaded;
    const QString extension = QFileInfo(path).suffix().toLower();
    if (!canShowExtension(extension)) {
        loaded.error = Error::Unsupported;
        return loaded;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.error = Error::Unreadable;
        return loaded;
    }
    if (extension == "pdf") {
        // Qt Pdf reads the pages itself, on the main thread; here only the signature is checked.
        if (file.read(5) != "%PDF-") {
            loaded.error = Error::Unreadable;
            return loaded;
        }
        loaded.content = Content::Pdf;
        loaded.pdfPath = path;
    } else if (pictureExtensions.contains(extension)) {
        QImageReader reader(&file);
        // Applies the orientation stored in the picture, so it appears upright.
        reader.setAutoTransform(true);
        loaded.picture = reader.read();
        if (loaded.picture.isNull())
            loaded.error = Error::Unreadable;
        loaded.content = Content::Picture;
    } else {
        // Asking for one byte over the limit reveals a file that is too large without relying on
        // its reported size: exactly 33554432 bytes pass, one more is refused.
        const QByteArray bytes = file.read(maxTextBytes + 1);
        // An empty read is a failure only if the file reports an error; a file that is really
        // empty shows as a blank page.
        if (bytes.size() > maxTextBytes || (bytes.isEmpty() && file.error() != QFile::NoError)) {
            loaded.error = Error::Unreadable;
            return loaded;
        }
        loaded.content = Content::Text;
        loaded.text = decodeText(bytes);
    }
    return loaded;
}

void DocumentView::show(Loaded loaded)
{
    // Checked before the content, because a picture that failed to decode still carries its
    // content kind. The page on screen stays as it is.
    if (loaded.error) {
        end(loaded.error);
        return;
    }
    switch (loaded.content) {
    case Content::Text:
        if (loaded.isHtml) {
            m_text->setFont(font());
            m_text->setHtml(loaded.text);
        } else {
            m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            m_text->setPlainText(loaded.text);
        }
        m_pages->setCurrentWidget(m_text);
        break;
    case Content::Pdf:
        // A document that opens but has no pages is treated as unreadable too.
        if (m_pdf->load(loaded.pdfPath) != QPdfDocument::Error::None || m_pdf->pageCount() < 1) {
            m_pdf->close();
            end(Error::Unreadable);
            return;
        }
        m_pages->setCurrentWidget(m_pdfView);
        break;
    case Content::Picture:
        m_picture = loaded.picture;
        m_pictureView->setImage(QPixmap::fromImage(m_picture));
        m_pages->setCurrentWidget(m_pictureView);
        break;
    case Content::None:
        break;
    }
    // Whatever an earlier load left in the other pages is released only after the new page is in
    // front, so a large PDF or picture is not held while hidden.
    if (loaded.content != Content::Pdf)
        m_pdf->close();
    if (loaded.content != Content::Picture) {
        m_picture = QImage();
        m_pictureView->setImage(QPixmap());
    }
    // Set before end(), since a slot on loadFinished may ask for plainText() or pageCount()
    // straight away.
    m_content = loaded.content;
    end(std::nullopt);
}

void DocumentView::end(std::optional<Error> error)
{
    // Done before the signals: a slot may start another load from inside them, and stopping
    // afterwards would cancel that new load.
    stopLoading();
    if (error)
        emit loadFailed(*error);
    else
        emit loadFinished();
}
