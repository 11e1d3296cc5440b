#include "Transfer/KVUploadTasksInDBManager.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Kit/Function.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Kit/Setting.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVMainThread.h"
#include "Storage/KVConfSection.h"
#include "Storage/KVTasksDBHelper.h"
#include "Storage/KorvelDBHelper.h"
#include "Storage/jLocalDiskManager.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <sched.h>
#include <thread>

namespace {

// Larger files are not read ahead: their transfer outweighs the digest, and the pass after a stop
// would wait behind a long read.
constexpr qint64 DigestAheadMaxBytes = 16 * 1024 * 1024;

QString currentUser()
{
    const KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
    return user ? user->userName() : QString();
}

QString currentDiskID()
{
    const KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
    return user ? user->diskID() : QString();
}

KVTasksDBHelper &taskStore()
{
    return KVTasksDBHelper::sharedKVTasksDBHelper();
}

// A process that ended between finishing a row and removing its copy left the copy behind: it
// goes with the finished rows, unless a row still waiting sends a file of the same name.
void removeCopiesOfFinishedRows(const QList<KVTaskDBItemPtr> &rows)
{
    QSet<QString> finished;
    for (const KVTaskDBItemPtr &row : rows)
        if (row->status() == KVTaskStatusFinished)
            finished.insert(row->fileName());
    for (const KVTaskDBItemPtr &row : rows)
        if (row->status() != KVTaskStatusFinished)
            finished.remove(row->fileName());
    for (const QString &fileName : std::as_const(finished))
        jLocalDiskManager::sharedjLocalDiskManager().removeFileAtPath(KVCachedFilePath(fileName));
}

} // namespace

KVUploadTasksInDBManagerDelegate::~KVUploadTasksInDBManagerDelegate()
{
    if (m_listening)
        KVUploadTasksInDBManager::sharedKVUploadTasksInDBManager().removeDelegate(this);
}

KVUploadTasksInDBManager &KVUploadTasksInDBManager::sharedKVUploadTasksInDBManager()
{
    static KVUploadTasksInDBManager *manager = new KVUploadTasksInDBManager;
    return *manager;
}

KVUploadTasksInDBManager::KVUploadTasksInDBManager()
{
    m_delegates.reserve(5);
    m_uploadManager.setDelegate(this);
    Function::sharedFunction().setUploadQueueStatusHandler([this](int status) { setStatus(status); });
}

void KVUploadTasksInDBManager::run()
{
    if (m_workerStarted.exchange(true))
        return;
    removeCopiesOfFinishedRows(taskStore().getTasks(currentUser()));
    std::thread([this] { worker(); }).detach();
}

void KVUploadTasksInDBManager::worker()
{
    if (!taskStore().removeTasksByFinished())
        kvLog(QStringLiteral("delete ok task db call is failed "));
    if (!taskStore().updateTaskStatusToWaiting(currentUser()))
        kvLog(QStringLiteral("db call is failed - updateTaskStatusToWaiting"));
    // The worker lives as long as the process.
    for (;;) {
        pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(m_passIntervalMs.load()));
    }
}

void KVUploadTasksInDBManager::pass()
{
    Function &function = Function::sharedFunction();
    runOnMainAndWait([&function] { function.changeToOnlineUI(); });
    if (m_status != KVUploadQueueStatusRunning)
        return;
    const QString user = currentUser();
    // Through the worker's own connection: opening the database every second would cost more
    // than everything else the pass does.
    const QList<KVTaskDBItemPtr> rows = taskStore().getTasks(user, m_passConnection);
    const auto next = std::find_if(rows.begin(), rows.end(), [](const KVTaskDBItemPtr &row) {
        return row->status() == KVTaskStatusWait;
    });
    if (next == rows.end())
        return;
    const KVTaskDBItemPtr row = *next;
    kvLog(QStringLiteral("begin upload file %1").arg(row->fileName()));

    if (!function.checkInternet()) {
        stopWithAlert(
            [&function] { function.AlertView(KorvelNoNetworkMessage()); });
        return;
    }
    if (!function.isWifi() && function.isAlertTrue()) {
        if (KorvelDBHelper::getSectionValue(KVConfSection::UploadWifiOnly) == QLatin1String("false"))
            stopWithAlert([&function] {
                function.AlertViewConfirm(
                    QStringLiteral("您现在的网络不是WIFI环境，继续使用可能会消耗较大流量！"));
            });
        else
            stopWithAlert([&function] {
                function.AlertView(QStringLiteral("您在客户端设置中选择了仅在WIFI状态下上传下载文件！"));
            });
        return;
    }

    std::function<void(int)> beforeTake;
    {
        std::lock_guard guard(m_lock);
        beforeTake = m_beforeTakeForTesting;
    }
    if (beforeTake)
        beforeTake(row->ID());

    int token;
    {
        std::lock_guard guard(m_lock);
        if (m_status != KVUploadQueueStatusRunning)
            return;
        token = ++m_lastToken;
        m_currentToken = token;
        m_tokenRows.insert(token, row->ID());
    }
    // The row was read several steps ago: a swipe may have deleted it, or a stop stopped it, since.
    // The take and the list's delete each change the row only in the state the other leaves alone.
    if (!taskStore().takeTask(row->ID())) {
        std::lock_guard guard(m_lock);
        m_tokenRows.remove(token);
        if (m_currentToken == token)
            m_currentToken = 0;
        return;
    }
    row->setStatus(KVTaskStatusUploading);
    call_delegate_update_single_one(row);
    if (!jLocalDiskManager::sharedjLocalDiskManager().isExistAtPath(row->dataPathName())) {
        kvLog(QStringLiteral("%1 not find").arg(row->fileName()));
        {
            std::lock_guard guard(m_lock);
            m_tokenRows.remove(token);
            m_currentToken = 0;
        }
        store(row, KVTaskStatusError);
        call_delegate_update_single_one(row);
        return;
    }

    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::upload);
    m_uploadManager.setTag(token);
    bool stoppedMeanwhile;
    {
        std::lock_guard guard(m_lock);
        stoppedMeanwhile = m_currentToken != token;
        if (stoppedMeanwhile)
            m_tokenRows.remove(token);
    }
    if (stoppedMeanwhile) { // the user's rows were stopped, this one too
        store(row, KVTaskStatusStopped);
        return;
    }
    m_uploadManager.upload(currentDiskID(), row->dirID(), row->fileName(), row->dataPathName());
    // A stop that came between the check above and the engine's start found nothing to stop and
    // the engine went on: stop it now. On an upload that has ended, this does nothing.
    int mainCpu = -1;
    runOnMainAndWait([this, token, &mainCpu] {
        if (!isCurrent(token))
            m_uploadManager.stop();
        mainCpu = sched_getcpu();
    });
    prepareDigestOfNext(rows, next + 1, token, mainCpu);
    std::unique_lock lock(m_lock);
    m_ended.wait(lock, [this, token] { return m_currentToken != token; });
    lock.unlock();
    kvLog(QStringLiteral("end upload file %1").arg(row->fileName()));
}

void KVUploadTasksInDBManager::prepareDigestOfNext(const QList<KVTaskDBItemPtr> &rows,
                                                   QList<KVTaskDBItemPtr>::const_iterator from, int token,
                                                   int mainCpu)
{
    // While this file goes, the worker would only wait: it reads the digest that the next waiting
    // row's task request needs. A file changed meanwhile is read again then.
    const auto next = std::find_if(from, rows.end(), [](const KVTaskDBItemPtr &row) {
        return row->status() == KVTaskStatusWait;
    });
    if (next == rows.end() || !isCurrent(token))
        return;
    const QFileInfo file((*next)->dataPathName());
    if (!file.isFile() || file.size() > DigestAheadMaxBytes)
        return;
    // The main thread sends the blocks from the core it is on, with the network thread beside it
    // (the HTTP client keeps the two there): reading on that core would hold up both.
    cpu_set_t mine;
    bool moved = false;
    if (mainCpu >= 0 && sched_getaffinity(0, sizeof mine, &mine) == 0 && CPU_ISSET(mainCpu, &mine) &&
        CPU_COUNT(&mine) > 1) {
        cpu_set_t elsewhere = mine;
        CPU_CLR(mainCpu, &elsewhere);
        moved = sched_setaffinity(0, sizeof elsewhere, &elsewhere) == 0;
    }
    Function::sharedFunction().prepareMD5Data(file.filePath());
    if (moved)
        sched_setaffinity(0, sizeof mine, &mine);
}

void KVUploadTasksInDBManager::stopWithAlert(const std::function<void()> &alert)
{
    runOnMainAndWait([this, &alert] {
        setStatus(KVUploadQueueStatusStopped);
        alert();
    });
}

void KVUploadTasksInDBManager::fire()
{
    if (m_status != KVUploadQueueStatusStopped)
        return;
    Function::sharedFunction().setIsAlertTrue(true);
    if (!taskStore().updateTaskStatusToWaiting(currentUser())) {
        kvLog(QStringLiteral("fire action is failed !"));
        return;
    }
    call_delegate_update_tasks();
    setStatus(KVUploadQueueStatusRunning);
}

void KVUploadTasksInDBManager::resumeForLogin()
{
    if (m_status != KVUploadQueueStatusRunning) {
        fire();
        return;
    }
    // The worker may be sending a row of this user: only the stopped rows change.
    if (!taskStore().requeueStoppedTasks(currentUser()))
        return;
    call_delegate_update_tasks();
}

void KVUploadTasksInDBManager::cancleAllTasks()
{
    if (m_status != KVUploadQueueStatusRunning)
        return;
    m_uploadManager.stop();
    if (taskStore().stopTasks(currentUser())) {
        call_delegate_update_tasks();
        setStatus(KVUploadQueueStatusStopped);
    }
    // A transfer stopped during its blocks never reports its end, so the worker is freed even
    // when the store could not record the stop (no user any more, a failed write).
    endWait();
}

bool KVUploadTasksInDBManager::removeActiveTasks()
{
    cancleAllTasks();
    if (!taskStore().removeTasks(currentUser()))
        return false;
    call_delegate_update_tasks();
    return true;
}

bool KVUploadTasksInDBManager::addTask(const KVTaskDBItemPtr &item)
{
    Function::sharedFunction().setIsAlertTrue(true);
    if (!item || !taskStore().addTask(item))
        return false;
    call_delegate_insert_task(taskStore().tasksCount(currentUser()) - 1);
    return true;
}

QList<KVTaskDBItemPtr> KVUploadTasksInDBManager::tasks() const
{
    return taskStore().getTasks(currentUser());
}

void KVUploadTasksInDBManager::addDelegate(KVUploadTasksInDBManagerDelegate *listener)
{
    if (!listener || m_delegates.contains(listener))
        return;
    m_delegates.append(listener);
    listener->m_listening = true;
}

void KVUploadTasksInDBManager::removeDelegate(KVUploadTasksInDBManagerDelegate *listener)
{
    if (m_delegates.removeAll(listener) > 0)
        listener->m_listening = false;
}

// ---- The upload engine's reports, on the main thread

int KVUploadTasksInDBManager::rowOfReport(bool isEnd)
{
    const int token = m_uploadManager.tag();
    std::lock_guard guard(m_lock);
    const int rowID = isEnd ? m_tokenRows.take(token) : m_tokenRows.value(token);
    if (isEnd && token == m_currentToken) {
        m_currentToken = 0;
        m_ended.notify_all();
    }
    return rowID;
}

bool KVUploadTasksInDBManager::isCurrent(int token) const
{
    std::lock_guard guard(m_lock);
    return m_currentToken == token;
}

void KVUploadTasksInDBManager::endWait()
{
    std::lock_guard guard(m_lock);
    // The stop has marked the row; a late report of the stopped upload marks nothing.
    m_tokenRows.remove(m_currentToken);
    m_currentToken = 0;
    m_ended.notify_all();
}

KVTaskDBItemPtr KVUploadTasksInDBManager::findRow(int rowID) const
{
    if (rowID == 0)
        return nullptr;
    for (const KVTaskDBItemPtr &row : taskStore().getTasks(currentUser()))
        if (row->ID() == rowID)
            return row;
    kvLog(QStringLiteral("not find the task id:%1").arg(rowID));
    return nullptr;
}

bool KVUploadTasksInDBManager::store(const KVTaskDBItemPtr &row, int status) const
{
    row->setStatus(status);
    return taskStore().updateTask(row);
}

void KVUploadTasksInDBManager::uploading(KVUploadTaskManager *, float progress)
{
    if (const int rowID = rowOfReport(false))
        call_delegate_update_task_progress(rowID, progress);
}

void KVUploadTasksInDBManager::failed(KVUploadTaskManager *, const QString &msg)
{
    kvLog(QStringLiteral("KVUploadTasksPoolManager - KVUploadTaskManagerDelegate failed called:%1").arg(msg));
    const KVTaskDBItemPtr row = findRow(rowOfReport(true));
    if (row && store(row, KVTaskStatusError))
        call_delegate_update_task_progress(row->ID(), 0);
}

void KVUploadTasksInDBManager::uploadFinished(KVUploadTaskManager *)
{
    kvLog(QStringLiteral("upload finished !"));
    const KVTaskDBItemPtr row = findRow(rowOfReport(true));
    // The row is finished before its local copy goes: a crash between the two leaves a copy,
    // never a row that would send a missing file.
    if (row && store(row, KVTaskStatusFinished)) {
        jLocalDiskManager::sharedjLocalDiskManager().removeFileAtPath(KVCachedFilePath(row->fileName()));
        call_delegate_update_single_one(row);
    }
}

// ---- Listeners

void KVUploadTasksInDBManager::call_delegate_insert_task(int index)
{
    tellListeners(
        [this, index](KVUploadTasksInDBManagerDelegate *l) { l->uploadTasksInDBManager(this, index); });
}

void KVUploadTasksInDBManager::call_delegate_update_single_one(const KVTaskDBItemPtr &row)
{
    tellListeners([this, row](KVUploadTasksInDBManagerDelegate *l) { l->uploadTasksInDBManager(this, row); });
}

void KVUploadTasksInDBManager::call_delegate_update_tasks()
{
    tellListeners([this](KVUploadTasksInDBManagerDelegate *l) { l->uploadTasksInDBManager(this); });
}

void KVUploadTasksInDBManager::call_delegate_update_task_progress(int rowID, float progress)
{
    tellListeners([this, rowID, progress](KVUploadTasksInDBManagerDelegate *l) {
        l->uploadTasksInDBManager(this, rowID, progress);
    });
}

void KVUploadTasksInDBManager::tellListeners(
    const std::function<void(KVUploadTasksInDBManagerDelegate *)> &call)
{
    runOnMainAndWait([this, &call] {
        // A listener may remove itself or another one while it is told.
        const QList<KVUploadTasksInDBManagerDelegate *> listeners = m_delegates;
        for (KVUploadTasksInDBManagerDelegate *listener : listeners)
            if (m_delegates.contains(listener))
                call(listener);
    });
}
