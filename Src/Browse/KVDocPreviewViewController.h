#pragma once
// Shows a document that is already in the local cache, in the tablet's detail pane: the kinds the
// document view renders (PDF, the plain-text kinds, tif pictures); a "txt" file (any case) is read
// as GB18030 and shown in a small HTML page. Nothing a document names is fetched and no script
// runs. A load that has not ended after 10 seconds is abandoned.
#include "Browse/KVFileOpenViewController.h"

#include <QTimer>

class DocumentView;

class KVDocPreviewViewController : public KVFileOpenViewController
{
    Q_OBJECT
public:
    static constexpr int loadTimeoutMs = 10000;

    KVDocPreviewViewController(const QString &nibName, const KVFileListItemDescPtr &info, QObject *parent = nullptr);

    DocumentView *webDoc() const { return m_webDoc; }
    bool isLoadFinished() const { return m_isLoadFinished; }
    bool isTimeoutRunning() const { return m_timeoutChecker.isActive(); }

    void loadDownloadedDocument(const QString &path);
    // The 10-second guard's end: a load still running is abandoned.
    void timeoutLoadDoc();

    // The page a text is shown in, with &, < and > written as entities.
    static QString textPage(const QString &text);

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

protected:
    void viewDidLoad() override;

private:
    void webViewDidFinishLoad();
    void didFailLoad();
    void leave(const QString &text);

    DocumentView *m_webDoc = nullptr;
    QTimer m_timeoutChecker;
    bool m_isLoadFinished = false;
};
