#pragma once
// The tablet download screen, shown in the split view's detail pane: fetches one remote file into
// its cache path behind a progress overlay with the percentage and a size label. No network
// policy of its own. Reports to its opener at once, with itself; leaving the pane stops it.
#include "Browse/KVDownloadScreen.h"
#include "Kit/UI/TnProgressHUD.h"
#include "Model/KVFileListItemDesc.h"

#include <QPointer>
#include <functional>

class Label;
class ProgressView;

class KVDownloadViewController : public KVDownloadScreen, public TnProgressHUDDelegate
{
    Q_OBJECT
public:
    using Handler = std::function<void(KVDownloadViewController *)>;

    explicit KVDownloadViewController(QObject *parent = nullptr);
    ~KVDownloadViewController() override;

    KVFileListItemDescPtr targe() const { return m_targe; }
    void setTarge(const KVFileListItemDescPtr &item) { m_targe = item; }
    QString savePath() const { return m_savePath; }
    void setSavePath(const QString &path) { m_savePath = path; }
    // The reports reach the opener only while it lives; a missing handler sends nothing.
    void setDelegate(QObject *delegate, Handler downloadFinished, Handler downloadFailed);

    // False without an item; else starts (or finishes at once from the local store).
    bool begin();
    void stop();
    void showHUD();
    void hideHUD();

    Label *labelSize() const { return m_labelSize; }
    ProgressView *progressView() const { return m_progressView; }
    TnProgressHUD *HUD() const { return m_HUD; }

    void downloadBegin(KVDownloadTaskManager *) override;
    void downloading(float progress) override;
    void downloadFinished(KVDownloadTaskManager *) override;
    void failed(KVDownloadTaskManager *, const QString &message) override;
    void hudWasHidden(TnProgressHUD *hud) override;

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidDisappear(bool animated) override;

private:
    static constexpr int barWidth = 400;

    KVFileListItemDescPtr m_targe;
    QString m_savePath;
    Handler m_downloadFinished;
    Handler m_downloadFailed;
    QPointer<TnProgressHUD> m_HUD;
    Label *m_labelSize = nullptr;
    ProgressView *m_progressView = nullptr;
};
