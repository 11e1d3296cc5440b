#pragma once
// The pictures of the picture previewer as a grid of thumbnails: it asks the server for each
// picture's thumbnail address, fetches the thumbnails into the cache folder (named by the address's
// last component, so a second opening fetches none) and fills the cells; a tap opens the previewer
// at that picture. Made for the tablet's detail pane width; pushed on the previewer's stack.
// Main thread only.
#include "Kit/UI/jUIPictureThumbView.h"
#include "Kit/UI/KVScreenRequests.h"
#include "Model/KVFileListItemDesc.h"
#include "Platform/UI/ViewController.h"
#include "Protocol/KorvelWebService.h"

#include <QHash>

class KVPicThumbViewController : public ViewController,
                                 public jUIPictureThumbDataSource,
                                 public jUIPictureThumbDelegate,
                                 public KorvelWebServiceDelegate
{
    Q_OBJECT
public:
    explicit KVPicThumbViewController(QObject *parent = nullptr);
    ~KVPicThumbViewController() override;

    QList<KVFileListItemDescPtr> infos() const { return m_infos; }
    void setInfos(const QList<KVFileListItemDescPtr> &infos, const QString &title);
    QList<KVFileListItemDescPtr> imageInfos() const { return m_imageInfos; }
    jUIPictureThumbView *thumbView() const { return m_thumbView; }

    // The file items of infos, in order.
    QList<KVFileListItemDescPtr> scanInfos() const;
    void getAllThumbs();
    // Puts the thumbnail file into the cell at the index.
    void showThumbView(int index, const QString &path);
    // The cache file of a thumbnail address: the MD5 of its last path component, in the cache folder.
    static QString thumbCachePath(const QString &url);
    // The thumbnail type asked for.
    static const QString thumbType; // "5"

    // The grid's layout and taps.
    int paddingBottom(jUIPictureThumbView *) override { return 48; }
    QPixmap willBeLoadedIndex(jUIPictureThumbView *grid, int index) override;
    void thumbClick(jUIPictureThumbView *grid, int index) override;

    // Replies.
    bool handlesServiceFailures() const override { return true; }
    void onServiceReturn_GetFileThumb(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturn_DownloadFile(int status, const QString &path, const QVariant &tag) override;
    void onServiceReturnFailed(const QVariant &tag) override;

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void tempClick();

    QList<KVFileListItemDescPtr> m_infos;
    QList<KVFileListItemDescPtr> m_imageInfos;
    QString m_title;
    QHash<QString, QString> m_downloads; // tag to the partial file of a thumbnail under way
    jUIPictureThumbView *m_thumbView = nullptr;
    KVScreenRequests m_requests{this, this};
};
