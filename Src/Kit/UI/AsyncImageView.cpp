/*
 * Loads one picture at a time: loadImageFromURL cancels the request under way, then shows a cached
 * image and returns, or puts up a spinner and starts a GET. The completion goes to one of two
 * handlers, which both drop m_connection and the spinner; only the successful one replaces the
 * first subview and fills the cache. The spinner is found again by its tag, not through a member.
 */
#include "Kit/UI/AsyncImageView.h"

#include "Kit/ImageCache.h"
#include "Platform/Core/KVLog.h"
#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/View.h"

AsyncImageView::AsyncImageView(QWidget *parent)
    : QWidget(parent)
{}

AsyncImageView::~AsyncImageView()
{
    if (m_connection)
        m_connection->cancel();
}

void AsyncImageView::loadImageFromURL(const QString &url)
{
    if (m_connection) {
        m_connection->cancel();
        m_connection.reset();
    }
    m_data.clear();
    ImageCache &cache = ImageCache::shared();
    m_urlString = url;

    const QImage cached = cache.imageForKey(m_urlString);
    if (!cached.isNull()) {
        removeFirstSubview();
        showImage(cached);
        return;
    }

    auto *spinner = new ActivityIndicatorView(ActivityIndicatorView::White, this);
    spinner->setColor(Qt::black);
    View::setTag(spinner, spinnerTag);
    View::setCenter(spinner, QPointF(width() / 2.0, height() / 2.0));
    spinner->startAnimating();
    // An empty address ends here: no request is made, isLoading stays false and the subviews shown
    // before stay.
    if (m_urlString.isEmpty()) {
        View::removeFromSuperview(spinner);
        return;
    }
    // The client fetches http and https URLs only; any other fails the load.
    m_connection = KVHttpRequest::make("GET", m_urlString.toUtf8());
    m_connection->setTimeout(timeoutMs);
    m_connection->setCompletion([this](KVHttpRequest &request) {
        if (request.failed()) {
            connectionDidFailWithError(request.errorString());
            return;
        }
        m_data = request.responseBody();
        connectionDidFinishLoading();
    });
    m_connection->startAsync();
}

void AsyncImageView::connectionDidFailWithError(const QString &error)
{
    m_connection.reset();
    kvLog(QStringLiteral("image load erro, Error:%1").arg(error));
    View::removeFromSuperview(View::withTag(this, spinnerTag));
}

void AsyncImageView::connectionDidFinishLoading()
{
    m_connection.reset();
    View::removeFromSuperview(View::withTag(this, spinnerTag));
    removeFirstSubview();
    const QImage image = QImage::fromData(m_data);
    // m_urlString is still the address of this reply, since a new load cancels the old request
    // before changing it. The size passed is that of the encoded bytes.
    ImageCache::shared().insertImage(image, m_data.size(), m_urlString);
    showImage(image);
    m_data.clear();
}

void AsyncImageView::showImage(const QImage &image)
{
    auto *imageView = new ImageView(QPixmap::fromImage(image));
    // Read when the picture is shown, so a later setScaleFill affects the next picture only.
    imageView->setContentMode(m_isScaleFill ? ImageView::ScaleToFill : ImageView::ScaleAspectFit);
    imageView->setGeometry(rect());
    View::addSubview(this, imageView);
    View::setAutoresizingMask(imageView, View::FlexibleWidth | View::FlexibleHeight);
}

void AsyncImageView::removeFirstSubview()
{
    View::removeFromSuperview(View::subviews(this).value(0));
}
