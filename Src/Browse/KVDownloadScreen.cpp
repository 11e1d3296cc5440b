/*
 * Ties a download to the life of its screen: construction records the usage event, and destruction
 * stops the transfer.
 */
#include "Browse/KVDownloadScreen.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Kit/Setting.h"
#include "Storage/KVLocalDiskManager.h"

KVDownloadScreen::KVDownloadScreen(QObject *parent)
    : ViewController(parent)
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::download_file);
    m_downloadMgr.setDelegate(this);
}

KVDownloadScreen::~KVDownloadScreen()
{
    // The manager is a member and outlives this body, with this screen still its delegate.
    m_downloadMgr.stop();
}

void KVDownloadScreen::fetch(const KVFileListItemDescPtr &item, bool finishFromStore)
{
    m_downloadMgr.stop();
    const QString path = Setting::sharedSetting().getFileHashPathName(item);
    if (finishFromStore && KVLocalDiskManager::sharedKVLocalDiskManager().isCached(item)) {
        // No manager took part, hence the null argument. The report may delete this screen, so no
        // member is touched after it.
        downloadFinished(nullptr);
        return;
    }
    m_downloadMgr.setDelegate(this);
    m_downloadMgr.download(item->dirID(), item->diskID(), path, item->itemName(), item->size());
}
