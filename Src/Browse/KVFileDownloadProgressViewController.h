#pragma once
// The phone download screen: fetches one remote file into its cache path, showing its name, a
// type picture and a progress bar, under the cellular policy (the Wi-Fi-only setting). It opens
// no viewer and records nothing: it reports to its opener 0.5 s after the end, and a report still
// pending when the screen goes dies with it. The back button stops it without a report.
#include "Browse/KVDownloadScreen.h"
#include "Model/KVFileListItemDesc.h"
#include "Platform/UI/AlertView.h"

#include <functional>

class ImageView;
class Label;
class ProgressView;

class KVFileDownloadProgressViewController : public KVDownloadScreen, public AlertViewDelegate
{
    Q_OBJECT
public:
    using Finished = std::function<void(KVFileDownloadProgressViewController *)>;
    using Failed = std::function<void(const QString &message)>;

    static constexpr int callbackDelayMs = 500;

    KVFileDownloadProgressViewController(const KVFileListItemDescPtr &item, bool isUseCachedFile,
                                         QObject *parent = nullptr);
    ~KVFileDownloadProgressViewController() override;

    KVFileListItemDescPtr target() const { return m_target; }
    bool isUseCachedFile() const { return m_isUseCachedFile; }
    // The reports reach the opener only while it lives; a missing handler sends nothing.
    void setDelegate(QObject *delegate, Finished downloadFinished, Failed downloadFailed);

    bool download(const KVFileListItemDescPtr &item);
    void stop();
    void onBackBarBtnItemClick();

    Label *fullPathLabel() const { return m_fullPathLabel; }
    Label *fileNameLabel() const { return m_fileNameLabel; }
    ImageView *imageView() const { return m_imageView; }
    ProgressView *progressView() const { return m_progressView; }
    AlertView *netAlertView() const { return m_netAlertView; }

    void downloadBegin(KVDownloadTaskManager *) override;
    void downloading(float progress) override;
    void downloadFinished(KVDownloadTaskManager *) override;
    void failed(KVDownloadTaskManager *, const QString &message) override;
    void clickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

protected:
    void viewDidLoad() override;

private:
    void fail(const QString &message);

    KVFileListItemDescPtr m_target;
    bool m_isUseCachedFile;
    Finished m_downloadFinished;
    Failed m_downloadFailed;
    AlertView *m_netAlertView = nullptr;
    Label *m_fullPathLabel = nullptr;
    Label *m_fileNameLabel = nullptr;
    ImageView *m_imageView = nullptr;
    ProgressView *m_progressView = nullptr;
};
