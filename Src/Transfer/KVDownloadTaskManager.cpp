#include "Transfer/KVDownloadTaskManager.h"

#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVLog.h"
#include "Protocol/KorvelWebServiceHelper.h"

#include <QFile>

namespace {

const QString kFailedText = QStringLiteral("下载失败");
const QString kTaskFailedText = QStringLiteral("获取下载任务失败!");

} // namespace

KVDownloadTaskManager::KVDownloadTaskManager()
    : m_steps(retryLimit, retryDelayMs,
              {[this] { coreRunSingle(); }, [this] { finish(); }, [this](const QString &m) { fail(m); }})
{
    m_webService.setDelegate(this);
}

KVDownloadTaskManager::~KVDownloadTaskManager()
{
    m_webService.setDelegate(nullptr);
}

void KVDownloadTaskManager::download(const QString &fileID, const QString &diskID,
                                     const QString &pathNameInLocal, const QString &fileName, qint64 fileSize)
{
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
    if (m_webService.Service_Async_FSGetDownloadTaskAPI(authCode, diskID, fileID, fileName, fileSize,
                                                        m_serial) != 0)
        fail(kTaskFailedText);
}

void KVDownloadTaskManager::stop()
{
    m_active = false;
    m_steps.restart();
    m_webService.Service_Async_FSGetDownloadTaskBlockData_ResetQueue();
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
    if (replyStatus != QLatin1String("ok") || !KorvelWebServiceHelper::fillFromDownloadTaskReply(*task, result)) {
        kvLog(QStringLiteral("get task(s) failed !"));
        fail(kTaskFailedText);
        return;
    }
    m_task = task;
    safeCallDelegate_taskInfoFinished();
    // An empty file in place of whatever was there; the blocks are written into it.
    QFile file(m_savePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        kvLog(QStringLiteral("can not create %1: %2").arg(m_savePath, file.errorString()));
        fail(kFailedText);
        return;
    }
    file.close();
    safeCallDelegate_downloadBegin();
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
    const bool accepted = (status == 200 || status == 206) && block && data.size() == block->byteSize();
    if (!accepted) {
        kvLog(QStringLiteral("FSGetDownloadTaskBlockData failed ! (httpstatus:%1)").arg(status));
        fail(kFailedText);
        return;
    }
    if (!writeBlock(data, block->start())) {
        kvLog(QStringLiteral("can not write %1 at %2").arg(m_savePath).arg(block->start()));
        fail(kFailedText);
        return;
    }
    m_steps.blockAccepted();
    safeCallDelegate_downloading(float(m_steps.position() + 1) / float(m_task->blocks().size()));
}

bool KVDownloadTaskManager::writeBlock(const QByteArray &data, qint64 offset) const
{
    QFile file(m_savePath);
    // Read-write never truncates, so the blocks already written stay.
    return file.open(QIODevice::ReadWrite) && file.seek(offset) && file.write(data) == data.size() &&
           file.flush();
}

void KVDownloadTaskManager::onServiceReturn_FSGetDownloadTaskBlockData_FailedQueue(
    const KVNetworkTaskBlockPtr &, const QVariant &)
{
    if (m_active)
        m_steps.blockFailedInTransport();
}

void KVDownloadTaskManager::onServiceReturn_FSGetDownloadTaskBlockData_FinishedQueue()
{
    if (!m_active)
        return;
    kvLog(QStringLiteral("blockData_Finished"));
    m_steps.blockEnded(m_task->blocks().size());
}

void KVDownloadTaskManager::finish()
{
    m_active = false;
    KorvelWebServiceHelper::setTransferURL(QStringLiteral(""));
    safeCallDelegate_downloadFinished();
}

void KVDownloadTaskManager::fail(const QString &message)
{
    m_active = false;
    m_steps.restart();
    m_webService.Service_Async_FSGetDownloadTaskBlockData_ResetQueue();
    safeCallDelegate_Failed(message);
}

void KVDownloadTaskManager::safeCallDelegate_taskInfoBegin()
{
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
