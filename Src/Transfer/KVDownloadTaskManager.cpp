/*
 * Fetches one file at a time, block by block, into a temporary part that replaces the target only
 * when complete. download asks the service for a task; its reply opens the part and starts
 * m_steps, which sends each block through coreRunSingle as a queue of one. A block's reply writes
 * the data, and the end of its queue makes m_steps send the next block or call finish. m_active
 * gates the service callbacks, so replies after a stop or failure are ignored.
 */
#include "Transfer/KVDownloadTaskManager.h"

#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVLog.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Transfer/KVDownloadParts.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

const QString kFailedText = QStringLiteral("下载失败");
const QString kTaskFailedText = QStringLiteral("获取下载任务失败!");

} // namespace

// The three callbacks are how m_steps drives this engine: send a block, finish, or fail.
KVDownloadTaskManager::KVDownloadTaskManager()
    : m_steps(retryLimit, retryDelayMs,
              {[this] { coreRunSingle(); }, [this] { finish(); }, [this](const QString &m) { fail(m); }})
{
    m_webService.setDelegate(this);
}

KVDownloadTaskManager::~KVDownloadTaskManager()
{
    // Detached first, so that no reply reaches an object that is being destroyed.
    m_webService.setDelegate(nullptr);
    discardPart();
}

void KVDownloadTaskManager::download(const QString &fileID, const QString &diskID,
                                     const QString &pathNameInLocal, const QString &fileName, qint64 fileSize)
{
    // Runs before the parameters are checked, so even a refused call abandons the download in
    // progress.
    stop();
    if (fileID.isNull() || pathNameInLocal.isNull()) {
        kvLog(QStringLiteral("params error in download:diskID:pathNameInLocal"));
        safeCallDelegate_Failed(QStringLiteral("该文件不能预览"));
        return;
    }
    safeCallDelegate_taskInfoBegin();
    // Every download starts clean, whatever the previous one left behind.
    m_savePath = pathNameInLocal;
    m_task.reset();
    m_steps.restart();
    m_active = true;
    // The serial tells this download's task reply from a late one of an abandoned download.
    ++m_serial;
    const QString authCode = KVAccountInfo::sharedKVAccountInfo().authCode();
    // A nonzero result counts as a request that never started, and the failure is reported at
    // once.
    if (m_webService.Service_Async_FSGetDownloadTaskAPI(authCode, diskID, fileID, fileName, fileSize,
                                                        m_serial) != 0)
        fail(kTaskFailedText);
}

void KVDownloadTaskManager::stop()
{
    // Cleared first, so callbacks caused by resetting the queue are ignored. Unlike fail, this
    // tells the delegate nothing.
    m_active = false;
    // Restarting also cancels a scheduled retry, which would otherwise send a block later.
    m_steps.restart();
    m_webService.Service_Async_FSGetDownloadTaskBlockData_ResetQueue();
    discardPart();
}

void KVDownloadTaskManager::onServiceReturn_FSGetDownloadTask(int status, const KorvelServiceReply &result,
                                                              const QVariant &tag)
{
    if (!m_active || tag != QVariant(m_serial))
        return;
    if (status != 200) {
        fail(QStringLiteral("http_status:%1").arg(status));
        return;
    }
    const QString replyStatus = KorvelWebServiceHelper::getErrorStatus(result);
    if (replyStatus == QLatin1String("error")) {
        const QString message = QStringLiteral("code:%1 msg:%2")
                                    .arg(KorvelWebServiceHelper::getErrorCode(result),
                                         KorvelWebServiceHelper::getErrorMsg(result));
        kvLog(message);
        fail(message);
        return;
    }
    auto task = std::make_shared<KVDownloadTask>();
    // A status that is neither "error" nor "ok" is refused too, as is a reply from which the task
    // cannot be filled.
    if (replyStatus != QLatin1String("ok") ||
        !KorvelWebServiceHelper::fillFromDownloadTaskReply(*task, result)) {
        kvLog(QStringLiteral("get task(s) failed !"));
        fail(kTaskFailedText);
        return;
    }
    m_task = task;
    safeCallDelegate_taskInfoFinished();
    // An empty file beside the path; the blocks are written into it and the copy at the path
    // stays as it is until the last one is in.
    if (!openPart()) {
        fail(kFailedText);
        return;
    }
    safeCallDelegate_downloadBegin();
    // With no blocks there is no block reply to lead to finish, so the empty part is put in place
    // directly.
    if (m_task->blocks().isEmpty())
        finish(); // a file of 0 bytes
    else
        runSingle();
}

void KVDownloadTaskManager::onServiceReturnFailed(const QVariant &tag)
{
    if (!m_active || tag != QVariant(m_serial))
        return;
    kvLog(QStringLiteral("get task(s) failed !"));
    fail(kTaskFailedText);
}

void KVDownloadTaskManager::runSingle()
{
    if (m_active && m_task && !m_task->blocks().isEmpty())
        m_steps.step(m_task->blocks().size());
}

void KVDownloadTaskManager::coreRunSingle()
{
    if (!m_active)
        return;
    // The queue holds a single block, so its end is also the end of that block's request. That is
    // where the next step is decided.
    m_webService.Service_Async_FSGetDownloadTaskBlockData_BeginQueue();
    m_webService.Service_Async_FSGetDownloadTaskBlockData_AddQueue(m_task, m_steps.position(),
                                                                   QString::number(m_steps.position()));
    m_webService.Service_Async_FSGetDownloadTaskBlockData_EndQueue();
}

void KVDownloadTaskManager::onServiceReturn_FSGetDownloadTaskBlockData(int status, const QByteArray &data,
                                                                       const KVNetworkTaskBlockPtr &block,
                                                                       const QVariant &)
{
    if (!m_active)
        return;
    // 206 is the HTTP status for partial content. The size must match exactly, since a short block
    // would leave a gap in the file.
    const bool accepted = (status == 200 || status == 206) && block && data.size() == block->byteSize();
    if (!accepted) {
        kvLog(QStringLiteral("FSGetDownloadTaskBlockData failed ! (httpstatus:%1)").arg(status));
        // A wrong status or size ends the download without a retry; only failures in transport are
        // sent again.
        fail(kFailedText);
        return;
    }
    if (!writeBlock(data, block->start())) {
        kvLog(QStringLiteral("can not write %1 at %2").arg(m_savePath).arg(block->start()));
        fail(kFailedText);
        return;
    }
    // Marked only after the write succeeded, because this state lets blockEnded advance.
    m_steps.blockAccepted();
    // The position has not advanced yet, hence the + 1: the first of 4 blocks reports 0.25 and the
    // last 1.
    safeCallDelegate_downloading(float(m_steps.position() + 1) / float(m_task->blocks().size()));
}

bool KVDownloadTaskManager::openPart()
{
    discardPart();
    // Unique among the running processes and their engines, so two downloads of one item never
    // share a temporary file.
    static std::atomic<unsigned> made{0};
    // fetch_add returns the old value, so counting starts at 1: process 812 first makes
    // "<path>.812-1.part". Being beside the target, the part can be renamed without copying.
    const QString part = KVDownloadParts::path(m_savePath, ::getpid(), made.fetch_add(1) + 1);
    const int fd = ::open(QFile::encodeName(part).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        kvLog(
            QStringLiteral("can not create %1: %2").arg(part, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    m_partPath = part;
    m_partFd = fd;
    return true;
}

bool KVDownloadTaskManager::writeBlock(const QByteArray &data, qint64 offset) const
{
    if (m_partFd < 0)
        return false;
    // pwrite may store less than asked. If 6 of 10 bytes for offset 100 are written, the next
    // round writes the other 4 at 106.
    for (qint64 written = 0; written < data.size();) {
        const ssize_t n = ::pwrite(m_partFd, data.constData() + written, size_t(data.size() - written),
                                   off_t(offset + written));
        // An interrupted call wrote nothing and is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

bool KVDownloadTaskManager::landPart()
{
    if (m_partFd < 0)
        return false;
    // Both members are emptied before anything can fail, so the discardPart that fail calls
    // afterwards finds nothing to close or remove.
    const int fd = std::exchange(m_partFd, -1);
    const QString part = std::exchange(m_partPath, QString());
    // A failed close may mean bytes that never reached the file.
    const bool closed = ::close(fd) == 0;
    // rename replaces an existing file in one step, so readers see either the old copy or the
    // complete new one.
    if (closed &&
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(m_savePath).constData()) == 0)
        return true;
    kvLog(QStringLiteral("can not put the download at %1: %2")
              .arg(m_savePath, QString::fromLocal8Bit(std::strerror(errno))));
    ::unlink(QFile::encodeName(part).constData());
    return false;
}

void KVDownloadTaskManager::discardPart()
{
    // Each member is reset as it is used, so calling this again, or with no part open, does
    // nothing.
    if (m_partFd >= 0)
        ::close(std::exchange(m_partFd, -1));
    if (!m_partPath.isEmpty())
        ::unlink(QFile::encodeName(std::exchange(m_partPath, QString())).constData());
}

void KVDownloadTaskManager::onServiceReturn_FSGetDownloadTaskBlockData_FailedQueue(
    const KVNetworkTaskBlockPtr &, const QVariant &)
{
    // Only notes the failure. The retry is scheduled when the queue reports its end.
    if (m_active)
        m_steps.blockFailedInTransport();
}

void KVDownloadTaskManager::onServiceReturn_FSGetDownloadTaskBlockData_FinishedQueue()
{
    if (!m_active)
        return;
    kvDebugLog(QStringLiteral("blockData_Finished"));
    // m_task is set by now, since blocks are queued only after a task reply was accepted.
    m_steps.blockEnded(m_task->blocks().size());
}

void KVDownloadTaskManager::finish()
{
    // The download counts as over before the delegate hears of it, so it may start another one
    // from that call.
    m_active = false;
    if (!landPart()) {
        fail(kFailedText);
        return;
    }
    KorvelWebServiceHelper::setTransferURL(QStringLiteral(""));
    safeCallDelegate_downloadFinished();
}

void KVDownloadTaskManager::fail(const QString &message)
{
    m_active = false;
    m_steps.restart();
    m_webService.Service_Async_FSGetDownloadTaskBlockData_ResetQueue();
    discardPart();
    // Told last, so a download the delegate starts from this call is not undone by the clean-up
    // above.
    safeCallDelegate_Failed(message);
}

void KVDownloadTaskManager::safeCallDelegate_taskInfoBegin()
{
    // Without a delegate the download runs the same, only unreported.
    if (m_delegate)
        m_delegate->taskInfoBegin(this);
}

void KVDownloadTaskManager::safeCallDelegate_taskInfoFinished()
{
    if (m_delegate)
        m_delegate->taskInfoFinished(this);
}

void KVDownloadTaskManager::safeCallDelegate_downloadBegin()
{
    if (m_delegate)
        m_delegate->downloadBegin(this);
}

void KVDownloadTaskManager::safeCallDelegate_downloading(float progress)
{
    if (m_delegate)
        m_delegate->downloading(progress);
}

void KVDownloadTaskManager::safeCallDelegate_Failed(const QString &message)
{
    if (m_delegate)
        m_delegate->failed(this, message);
}

void KVDownloadTaskManager::safeCallDelegate_downloadFinished()
{
    if (m_delegate)
        m_delegate->downloadFinished(this);
}
