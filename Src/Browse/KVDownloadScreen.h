#pragma once
// What the phone and the tablet download screens share: their own download manager fetching one
// item into its cache path (or finishing at once from the local store), the kind string the opener
// gives them and reads back, the opener whose reports they send only while it lives, the usage
// event of every download screen, and the stop when the screen goes.
#include "Model/KVFileListItemDesc.h"
#include "Platform/UI/ViewController.h"
#include "Transfer/KVDownloadTaskManager.h"

#include <QPointer>
#include <QString>

class KVDownloadScreen : public ViewController, public KVDownloadTaskManagerDelegate
{
    Q_OBJECT
public:
    ~KVDownloadScreen() override;

    // The kind string the opener reads back; null when it gave none.
    QString type() const { return m_type; }
    void setType(const QString &type) { m_type = type; }

protected:
    explicit KVDownloadScreen(QObject *parent = nullptr);

    // Starts fetching the item into its cache path, abandoning a fetch under way; when
    // finishFromStore and the local store holds the item, reports downloadFinished at once instead.
    void fetch(const KVFileListItemDescPtr &item, bool finishFromStore);
    void stopFetching() { m_downloadMgr.stop(); }

    void setOpener(QObject *opener) { m_opener = opener; }
    // Whether the reports may still reach the opener.
    bool openerLives() const { return m_opener; }

private:
    QString m_type;
    QPointer<QObject> m_opener;
    KVDownloadTaskManager m_downloadMgr;
};
