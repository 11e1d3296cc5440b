/*
 * Runs an upload as a chain of asynchronous replies over state kept on the main thread. begin()
 * resets that state and hands back a serial, coreUpload() sends the get-task request tagged with
 * it, and a usable reply starts the block loop. There the service callbacks record how a block
 * went, and m_steps decides what follows, calling back into coreRunSingle(), closeTask() or
 * fail(). The serial keeps answers to an earlier upload away from the current one, and m_active
 * makes replies that come after an end ignored.
 */
#include "Transfer/KVUploadTaskManager.h"

#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVMainThread.h"
#include "Protocol/KorvelWebServiceHelper.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

const QString kFailedText = QStringLiteral("failed");

QString httpStatusText(int status)
{
    return QStringLiteral("httpstatus is not 200, but %1").arg(status);
}

QString errorText(const KorvelServiceReply &reply)
{
    return QStringLiteral("code:%1 msg:%2")
        .arg(KorvelWebServiceHelper::getErrorCode(reply), KorvelWebServiceHelper::getErrorMsg(reply));
}

} // namespace

// The three callbacks given to m_steps send the block at its position, close the task after the
// last block, and end the upload with a message. They capture this, so the manager must stay at
// one address.
KVUploadTaskManager::KVUploadTaskManager()
    : m_steps(retryLimit, retryDelayMs,
              {[this] { coreRunSingle(); }, [this] { closeTask(); }, [this](const QString &m) { fail(m); }})
{
    m_webService.setDelegate(this);
}

KVUploadTaskManager::~KVUploadTaskManager()
{
    // Detached while the object is still whole: the members are destroyed after this body, and a
    // reply must not reach a manager partly gone.
    m_webService.setDelegate(nullptr);
}

void KVUploadTaskManager::upload(const QString &diskID, const QString &dirID, const QString &name,
                                 const QString &cachedDataFilePath)
{
    // Comes before the checks, so that even a start with bad arguments has a serial under which
    // its failure can be reported.
    const int serial = begin(cachedDataFilePath);
    if (dirID.isNull() || name.isNull() || cachedDataFilePath.isNull()) {
        failOnMain(serial, QStringLiteral("params error"));
        return;
    }
    const QFileInfo file(cachedDataFilePath);
    if (!file.isFile() || !file.isReadable()) {
        kvLog(QStringLiteral("file error:%1 is not a readable file").arg(cachedDataFilePath));
        failOnMain(serial, QStringLiteral("file not found"));
        return;
    }
    coreUpload(diskID, dirID, name, cachedDataFilePath, file.size(), serial);
}

int KVUploadTaskManager::begin(const QString &path)
{
    // Read on the caller's thread before waiting for the main thread. If stop() runs there first,
    // say taking m_stops from 3 to 4, the comparison below differs and the steps start out
    // stopped; a plain restart would wipe that stop out.
    const int stopsAtStart = m_stops;
    int serial = 0;
    runOnMainAndWait([&] {
        m_webService.Service_Async_FSGetUploadTaskBlockData_ResetQueue();
        m_task = std::make_shared<KVUploadTask>();
        m_cachedDataPath = path;
        m_steps.restart(m_stops == stopsAtStart ? KVTransferStateStart : KVTransferStateStopped);
        m_active = true;
        m_tag = m_requestedTag.load();
        serial = ++m_serial;
    });
    return serial;
}

void KVUploadTaskManager::coreUpload(const QString &diskID, const QString &dirID, const QString &name,
                                     const QString &path, qint64 size, int serial)
{
    // Checked before taskInfoBegin, so an empty file reports only its failure.
    if (size < 1) {
        failOnMain(serial, QStringLiteral("empty file"));
        return;
    }
    safeCallDelegate_TaskInfoBegin();
    kvLog(QStringLiteral("请求UploadTask - (name:%1 size:%2)").arg(name).arg(size));
    const QString modified = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Building the request reads the whole file for its MD5, here on the caller's thread.
    if (m_webService.Service_Async_FSGetUploadTaskAPI(KVAccountInfo::sharedKVAccountInfo().authCode(), diskID,
                                                      dirID, name, path, size, modified, true, serial) != 0)
        failOnMain(serial, QStringLiteral("params error"));
}

void KVUploadTaskManager::stop()
{
    ++m_stops;
    // m_active stays true here, so a task reply still to come is taken and its first block step
    // can report the stop. Clearing it would leave that upload without an end.
    m_steps.stop();
    m_webService.Service_Async_FSGetUploadTaskBlockData_ResetQueue();
}

void KVUploadTaskManager::onServiceReturn_FSGetUploadTast(int status, const KorvelServiceReply &result,
                                                          const QVariant &tag)
{
    // A reply to an earlier upload's request carries a lower serial and is dropped here.
    if (!m_active || tag != QVariant(m_serial))
        return;
    if (status != 200) {
        fail(httpStatusText(status));
        return;
    }
    const QString replyStatus = KorvelWebServiceHelper::getErrorStatus(result);
    if (replyStatus == QLatin1String("error")) {
        const QString message = errorText(result);
        kvLog(message);
        fail(message);
        return;
    }
    // Filled apart from m_task, which is replaced only once the reply has proved usable.
    auto task = std::make_shared<KVUploadTask>();
    if (replyStatus != QLatin1String("ok") || !KorvelWebServiceHelper::fillFromUploadTaskReply(*task, result, m_cachedDataPath)) {
        kvLog(QStringLiteral("get upload task failed: no usable task in the reply"));
        fail(kFailedText);
        return;
    }
    // The server already holds the content, so the upload ends as finished with no block sent, no
    // closing call and no taskInfoFinished report.
    if (task->file_exist() == QLatin1String("true")) {
        kvLog(QStringLiteral("该文件已在云盘存在：tag:%1").arg(tag.toString()));
        finish();
        return;
    }
    // runSingle() does nothing for a task without blocks, so without this check the upload would
    // never report an end.
    if (task->blocks().isEmpty()) {
        fail(QStringLiteral("empty file"));
        return;
    }
    m_task = task;
    safeCallDelegate_TaskInfoFinished();
    runSingle();
}

void KVUploadTaskManager::onServiceReturnFailed(const QVariant &tag)
{
    if (m_active && tag == QVariant(m_serial))
        fail(kFailedText);
}

void KVUploadTaskManager::runSingle()
{
    if (m_active && m_task && !m_task->blocks().isEmpty())
        m_steps.step(m_task->blocks().size());
}

void KVUploadTaskManager::coreRunSingle()
{
    // Checked again because a retry runs after a delay, during which the upload may have ended or
    // been stopped.
    if (!m_active || m_steps.isStopped())
        return;
    // The queue holds this single block, so the end of the queue is the end of the block and leads
    // to the next step.
    const int position = m_steps.position();
    m_webService.Service_Async_FSGetUploadTaskBlockData_BeginQueue();
    if (m_webService.Service_Async_FSGetUploadTaskBlockData_AddQueue(m_task, position, m_cachedDataPath,
                                                                     QString::number(position)) != 0) {
        fail(QStringLiteral("file not found"));
        return;
    }
    m_webService.Service_Async_FSGetUploadTaskBlockData_EndQueue();
}

void KVUploadTaskManager::onServiceReturn_FSGetuploadTaskBlockData(int status, const QVariant &)
{
    if (!m_active)
        return;
    // An answer other than 200 ends the upload at once; only a request that failed in transport is
    // retried.
    if (status != 200) {
        fail(QStringLiteral("FSGetUploadTaskBlockData failed ! (httpstatus:%1)").arg(status));
        return;
    }
    m_steps.blockAccepted();
    // The position moves on only at the next step, so it still names the block just accepted,
    // counted from 0. The second of 4 blocks gives (1 + 1) / 4 = 0.5. The last one gives 1.0
    // before the closing call is made, so full progress is not yet success.
    safeCallDelegate_uploading(float(m_steps.position() + 1) / float(m_task->blocks().size()));
}

void KVUploadTaskManager::onServiceReturn_FSGetUploadTaskBlockData_FailedQueue(const KVNetworkTaskBlockPtr &,
                                                                               const QVariant &)
{
    if (m_active)
        m_steps.blockFailedInTransport();
}

void KVUploadTaskManager::onServiceReturn_FSGetUploadTaskBlockData_FinishedQueue()
{
    if (m_active)
        m_steps.blockEnded(m_task->blocks().size());
}

void KVUploadTaskManager::closeTask()
{
    // The server keeps the file only once the closing call says so: its answer is the outcome.
    const int serial = m_serial;
    // The serial is captured by value, so an answer that arrives after another upload has begun is
    // ignored instead of ending that one.
    const int sent = m_webService.Service_Async_FSGetUploadTaskEndAPI(
        m_task, [this, serial](const KorvelUploadTaskEndOutcome &outcome) {
            if (m_active && serial == m_serial)
                onTaskClosed(outcome);
        });
    if (sent != 0)
        fail(kFailedText);
}

void KVUploadTaskManager::onTaskClosed(const KorvelUploadTaskEndOutcome &outcome)
{
    if (!outcome.answered) {
        kvLog(QStringLiteral("endup failed: %1").arg(outcome.error));
        fail(kFailedText);
    } else if (outcome.status != 200) {
        // Checks run from the outside in: no answer, then the HTTP status, then the status inside
        // the reply. Here anything but "error" counts as success, whereas the get-task reply must
        // say "ok".
        fail(httpStatusText(outcome.status));
    } else if (KorvelWebServiceHelper::getErrorStatus(outcome.result) == QLatin1String("error")) {
        const QString message = errorText(outcome.result);
        kvLog(message);
        fail(message);
    } else {
        KorvelWebServiceHelper::setTransferURL(QStringLiteral(""));
        finish();
    }
}

void KVUploadTaskManager::finish()
{
    // Cleared before the report, so a delegate that starts the next upload from it does not have
    // the new upload's active flag cleared afterwards.
    m_active = false;
    safeCallDelegate_uploadFinished();
}

void KVUploadTaskManager::fail(const QString &message)
{
    // The state is reset and the queued block dropped before the delegate is told, for the same
    // reason as in finish(): after the report this object may already be serving a new upload.
    m_active = false;
    m_steps.restart();
    m_webService.Service_Async_FSGetUploadTaskBlockData_ResetQueue();
    safeCallDelegate_Failed(message);
}

void KVUploadTaskManager::failOnMain(int serial, const QString &message)
{
    // Queued even when the caller is on the main thread, so the failure is reported after upload()
    // has returned.
    QMetaObject::invokeMethod(
        &m_life,
        [this, serial, message] {
            // Tested when the call runs, not when it is queued: by then this upload may have ended
            // or a newer one taken its place.
            if (m_active && serial == m_serial)
                fail(message);
        },
        Qt::QueuedConnection);
}

void KVUploadTaskManager::safeCallDelegate_Failed(const QString &message)
{
    // The atomic pointer is read once into a local, so the null test and the call use the same
    // value even if another thread changes the delegate in between. The other reports below do the
    // same.
    if (KVUploadTaskManagerDelegate *delegate = m_delegate)
        delegate->failed(this, message);
}

void KVUploadTaskManager::safeCallDelegate_TaskInfoBegin()
{
    if (KVUploadTaskManagerDelegate *delegate = m_delegate)
        delegate->taskInfoBegin(this);
}

void KVUploadTaskManager::safeCallDelegate_TaskInfoFinished()
{
    if (KVUploadTaskManagerDelegate *delegate = m_delegate)
        delegate->taskInfoFinished(this);
}

void KVUploadTaskManager::safeCallDelegate_uploading(float progress)
{
    if (KVUploadTaskManagerDelegate *delegate = m_delegate)
        delegate->uploading(this, progress);
}

void KVUploadTaskManager::safeCallDelegate_uploadFinished()
{
    if (KVUploadTaskManagerDelegate *delegate = m_delegate)
        delegate->uploadFinished(this);
}
