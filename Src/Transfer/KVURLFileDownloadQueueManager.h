#pragma once
// Fetches a list of plain URLs (picture addresses the service hands out) in groups: from the
// network data cache when its memory holds a URL, otherwise with GETs of its own web service's
// URL download queue, storing what arrives in the cache. URLs whose request got no response are
// tried again in up to retryTimes later passes. Each URL is reported once, read or failed, then
// the end of the list. Main thread only.
#include "Protocol/KorvelWebService.h"
#include "Protocol/KorvelWebServiceDelegate.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QStringList>

class KVURLFileDownloadQueueManager;
class LQNetCacheManager;

class KVURLFileDownloadQueueManagerDelegate
{
public:
    virtual ~KVURLFileDownloadQueueManagerDelegate() = default;
    virtual void onRead(KVURLFileDownloadQueueManager *, const QByteArray &, int) {}
    virtual void onFailed(KVURLFileDownloadQueueManager *, int) {}
    virtual void onFinished(KVURLFileDownloadQueueManager *) {}
};

class KVURLFileDownloadQueueManager : private KorvelWebServiceDelegate
{
public:
    // The cache is the process's own unless one is given; without any, every URL is fetched.
    explicit KVURLFileDownloadQueueManager(LQNetCacheManager *cache = nullptr);
    KVURLFileDownloadQueueManager(const KVURLFileDownloadQueueManager &) = delete;
    KVURLFileDownloadQueueManager &operator=(const KVURLFileDownloadQueueManager &) = delete;

    // Replaces the list; the position stays (stop resets it).
    void setUrls(const QStringList &urls) { m_urls = urls; }
    QStringList urls() const { return m_urls; }
    // Issues the next group.
    void start();
    // Drops the requests under way and every step already scheduled: nothing is reported after
    // it. Back to position 0, group size 1 and, when it was below 1, 5 retry passes.
    void stop();

    int curIndex() const { return m_curIndex; }
    int countOfGroup() const { return m_countOfGroup; }
    void setCountOfGroup(int count) { m_countOfGroup = count; }
    int retryTimes() const { return m_retryTimes; }
    void setRetryTimes(int times) { m_retryTimes = times; }
    void setDelegate(KVURLFileDownloadQueueManagerDelegate *delegate) { m_delegate = delegate; }

private:
    enum class Mode { Idle, Issuing, Retrying };

    void startQueue();
    void retry();
    // The cache's data for the URL when its memory holds it; null otherwise.
    QByteArray dataInMemory(const QString &url) const;
    // Runs the step on the next turn of the main run loop, unless stop() comes first.
    void later(void (KVURLFileDownloadQueueManager::*step)());
    // Reports; false when the delegate stopped the manager meanwhile.
    bool reportRead(const QByteArray &data, int index);
    bool reportFailed(int index);

    void onServiceReturn_DownloadFile_Queue(int status, const QByteArray &data, const QString &key,
                                            const QVariant &tag) override;
    void onServiceReturn_DownloadFile_FailedQueue(const QString &url, const QVariant &tag) override;
    void onServiceReturn_DownloadFile_FinishedQueue() override;

    KorvelWebService m_service;
    LQNetCacheManager *m_cache;
    KVURLFileDownloadQueueManagerDelegate *m_delegate = nullptr;
    QStringList m_urls;
    int m_curIndex = 0;
    int m_countOfGroup = 1;
    int m_retryTimes = 5;
    int m_passesDone = 0;
    Mode m_mode = Mode::Idle;
    QMap<QString, QString> m_failed;      // tag ("%d" of the index) to URL, waiting for a pass
    QMap<QString, QString> m_failedAgain; // failed again during the current pass
    QString m_failedKey;                  // the entry being retried
    unsigned m_generation = 0;            // changes on stop: older steps and answers are void
    QObject m_scheduler;                  // scheduled steps die with the manager
};
