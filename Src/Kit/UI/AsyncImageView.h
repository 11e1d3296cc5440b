#pragma once
// A view that shows the picture at a server URL: from the shared image cache at once when it is
// there, else fetched (http or https only, through the app's HTTP client) with a small spinner
// meanwhile. A placeholder added as the first subview before loading stays until the picture
// arrives, and stays when the fetch fails. Main thread only.
#include "Platform/Core/KVHttpRequest.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

class ImageCache;

class AsyncImageView : public QWidget
{
    Q_OBJECT
public:
    explicit AsyncImageView(QWidget *parent = nullptr);
    // Freeing the view drops its fetch: no callback reaches it.
    ~AsyncImageView() override;

    // Cancels the load under way first.
    void loadImageFromURL(const QString &url);

    QString urlString() const { return m_urlString; }
    bool isLoading() const { return bool(m_connection); }
    // Stretched to fill the view instead of fitted with its proportions kept.
    bool isScaleFill() const { return m_isScaleFill; }
    void setScaleFill(bool fill) { m_isScaleFill = fill; }

    static constexpr int spinnerTag = 5555;
    static constexpr int timeoutMs = 60000;

private:
    void connectionDidFailWithError(const QString &error);
    void connectionDidFinishLoading();
    void showImage(const QImage &image);
    void removeFirstSubview();

    KVHttpRequest::Ptr m_connection;
    QByteArray m_data;
    QString m_urlString;
    bool m_isScaleFill = false;
};
