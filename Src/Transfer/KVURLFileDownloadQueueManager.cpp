/*
 * Walks the URL list by index, then drives itself: the end of a request queue schedules the next
 * step on a later turn of the main run loop. A group reports cached entries on the spot and
 * requests the rest, tagged with their index in decimal. Requests without a response collect
 * unreported in m_failed; past the end of the list they are retried one per queue, and those that
 * fail again form the next pass. m_mode tells the shared service callbacks which phase they serve,
 * and m_generation, changed by stop(), voids steps left from before.
 */
#include "Transfer/KVURLFileDownloadQueueManager.h"

#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVMainThread.h"
#include "Storage/LQNetCacheManager.h"

KVURLFileDownloadQueueManager::KVURLFileDownloadQueueManager(LQNetCacheManager *cache)
    : m_cache(cache ? cache : LQNetCacheManager::sharedLQNetCacheManager())
{}

void KVURLFileDownloadQueueManager::start()
{
    startQueue();
}

void KVURLFileDownloadQueueManager::stop()
{
    ++m_generation;
    m_service.Service_Async_DownloadFile_ResetQueue();
    m_curIndex = 0;
    m_countOfGroup = 1;
    m_passesDone = 0;
    m_mode = Mode::Idle;
    if (m_retryTimes < 1)
        m_retryTimes = 5;
    m_failed.clear();
    m_failedAgain.clear();
}

void KVURLFileDownloadQueueManager::startQueue()
{
    // With an empty list or a group size below 1 nothing is requested and no end is reported.
    if (m_urls.isEmpty() || m_countOfGroup < 1)
        return;
    const unsigned generation = m_generation;
    // Past the end, failed entries get another pass until the passes are used up, and only then
    // are they reported. With m_retryTimes at 5, a URL that never gets a response is requested 6
    // times: once in its group and once in each pass.
    if (m_curIndex >= m_urls.size()) {
        if (m_passesDone >= m_retryTimes && !m_failed.isEmpty()) {
            const QStringList tags = m_failed.keys();
            for (const QString &tag : tags) {
                if (!reportFailed(tag.toInt()))
                    return;
            }
            if (m_delegate)
                m_delegate->onFinished(this);
        } else if (!m_failed.isEmpty()) {
            m_failedAgain.clear();
            retry();
        } else if (m_delegate) {
            m_delegate->onFinished(this);
        }
        return;
    }

    // The last group may be short: 10 URLs in groups of 4 go out as 4, 4 and 2.
    const int count = std::min<int>(m_countOfGroup, int(m_urls.size()) - m_curIndex);
    const int first = m_curIndex;
    // Advanced before any report: a delegate that calls stop() from one resets the position to 0,
    // which must not be overwritten afterwards.
    m_curIndex += count;
    m_mode = Mode::Issuing;
    m_service.setDelegate(this);
    m_service.Service_Async_DownloadFile_BeginQueue();
    int requested = 0;
    for (int index = first; index < first + count; ++index) {
        const QString url = m_urls.at(index);
        const QByteArray cached = dataInMemory(url);
        // Only null means a miss; empty but non-null data is reported as read.
        if (!cached.isNull()) {
            if (!reportRead(cached, index))
                return;
        } else if (m_service.Service_Async_DownloadFile_AddQueue(url, url, QString::number(index)) == 0) {
            ++requested;
        } else if (!reportFailed(index)) { // an empty URL is never requested
            return;
        }
    }
    if (generation != m_generation)
        return;
    // A group without requests has no queue end to wait for, so it schedules the next step itself.
    // Calling startQueue directly would nest one call per group on a fully cached list.
    if (requested > 0)
        m_service.Service_Async_DownloadFile_EndQueue();
    else
        later(&KVURLFileDownloadQueueManager::startQueue);
}

QByteArray KVURLFileDownloadQueueManager::dataInMemory(const QString &url) const
{
    if (!m_cache)
        return QByteArray();
    // Only an answer given during the call (from memory) counts; a later one from disk is not used.
    struct Answer
    {
        bool inCall = true;
        QByteArray data;
    };
    // Shared with the callback, so an answer that comes after this function has returned still
    // finds the struct alive, with inCall false.
    auto answer = std::make_shared<Answer>();
    m_cache->getDataWithUrl(url, [answer](const QByteArray &data) {
        if (answer->inCall)
            answer->data = data;
    });
    answer->inCall = false;
    return answer->data;
}

void KVURLFileDownloadQueueManager::retry()
{
    if (m_failed.isEmpty())
        return;
    m_service.setDelegate(this);
    m_mode = Mode::Retrying;
    m_service.Service_Async_DownloadFile_BeginQueue();
    // Keys sort as text, so index 10 is retried before index 2.
    m_failedKey = m_failed.firstKey();
    const QString url = m_failed.first();
    m_service.Service_Async_DownloadFile_AddQueue(url, url, m_failedKey);
    m_service.Service_Async_DownloadFile_EndQueue();
}

void KVURLFileDownloadQueueManager::later(void (KVURLFileDownloadQueueManager::*step)())
{
    afterDelay(0, &m_scheduler, [this, step, generation = m_generation] {
        if (generation == m_generation)
            (this->*step)();
    });
}

bool KVURLFileDownloadQueueManager::reportRead(const QByteArray &data, int index)
{
    const unsigned generation = m_generation;
    if (m_delegate)
        m_delegate->onRead(this, data, index);
    // A stop() followed by start() inside the report also gives false, so the interrupted caller
    // leaves the new run alone.
    return generation == m_generation;
}

bool KVURLFileDownloadQueueManager::reportFailed(int index)
{
    const unsigned generation = m_generation;
    if (m_delegate)
        m_delegate->onFailed(this, index);
    return generation == m_generation;
}

void KVURLFileDownloadQueueManager::onServiceReturn_DownloadFile_Queue(int status, const QByteArray &data,
                                                                       const QString &key,
                                                                       const QVariant &tag)
{
    const int index = tag.toString().toInt();
    if (status != 200) {
        reportFailed(index); // answered: not tried again
        return;
    }
    if (m_cache)
        m_cache->setData(data, key);
    reportRead(data, index);
}

void KVURLFileDownloadQueueManager::onServiceReturn_DownloadFile_FailedQueue(const QString &url,
                                                                             const QVariant &tag)
{
    const QString tagText = tag.toString();
    kvLog(QStringLiteral("failed !:%1").arg(tagText));
    if (m_mode == Mode::Issuing) {
        m_failed.insert(tagText, url);
    } else if (m_mode == Mode::Retrying) {
        m_failed.remove(m_failedKey);
        m_failedAgain.insert(tagText, url);
    }
}

void KVURLFileDownloadQueueManager::onServiceReturn_DownloadFile_FinishedQueue()
{
    switch (m_mode) {
    case Mode::Issuing:
        later(&KVURLFileDownloadQueueManager::startQueue);
        break;
    case Mode::Retrying:
        // Removes an entry whose retry was answered; one that failed again has already been moved
        // to m_failedAgain, and this does nothing.
        m_failed.remove(m_failedKey);
        if (!m_failed.isEmpty()) {
            later(&KVURLFileDownloadQueueManager::retry);
        } else {
            ++m_passesDone;
            m_failed = m_failedAgain;
            later(&KVURLFileDownloadQueueManager::startQueue);
        }
        break;
    case Mode::Idle:
        break;
    }
}
