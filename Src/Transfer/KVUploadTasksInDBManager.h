#pragma once
// The persistent upload queue: screens add rows to the task store through it, and one worker
// thread of its own takes the current user's waiting rows one at a time, checks the network and
// the Wi-Fi policy, hands each file to the upload engine, waits for its end, records the outcome
// and tells the listeners on the main thread.
#include "Storage/KVTaskDBItem.h"
#include "Storage/KVTasksDBHelper.h"
#include "Transfer/KVUploadTaskManager.h"

#include <QHash>
#include <QList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class KVUploadTasksInDBManager;

// A listener of the queue; every call comes on the main thread and is optional. A listener is
// never called once it has been removed or destroyed (destroy it on the main thread).
class KVUploadTasksInDBManagerDelegate
{
public:
    virtual ~KVUploadTasksInDBManagerDelegate();
    // A row was added; index = the user's row count minus 1.
    virtual void uploadTasksInDBManager(KVUploadTasksInDBManager *, int /*insertIndex*/) {}
    // One row changed: taken for upload, its local copy missing, or uploaded.
    virtual void uploadTasksInDBManager(KVUploadTasksInDBManager *, const KVTaskDBItemPtr & /*uploadTask*/) {}
    // Many rows changed.
    virtual void uploadTasksInDBManager(KVUploadTasksInDBManager *) {}
    // Progress (0 to 1) of the row being sent; 0 when its transfer failed.
    virtual void uploadTasksInDBManager(KVUploadTasksInDBManager *, int /*uploadTaskIndex*/,
                                        float /*progress*/)
    {}

private:
    friend class KVUploadTasksInDBManager;
    bool m_listening = false;
};

enum KVUploadQueueStatus : int {
    KVUploadQueueStatusStopped = 0,
    KVUploadQueueStatusRunning = 1,
};

class KVUploadTasksInDBManager : private KVUploadTaskManagerDelegate
{
public:
    static constexpr int defaultPassIntervalMs = 1000;

    // Made on first use, on the main thread.
    static KVUploadTasksInDBManager &sharedKVUploadTasksInDBManager();

    KVUploadTasksInDBManager(const KVUploadTasksInDBManager &) = delete;
    KVUploadTasksInDBManager &operator=(const KVUploadTasksInDBManager &) = delete;

    // Starts the worker thread unless one runs already: there is never more than one.
    void run();
    // When stopped: re-arms the cellular confirmation, queues the user's uploading, failed and
    // stopped rows again and runs.
    void fire();
    // A login's shell start: fire when stopped; when running already (an offline shell of this
    // process left it so), the now-current user's stopped rows wait again, as a log-out left them.
    void resumeForLogin();
    // When running: stops the transfer, stops the user's waiting and uploading rows and frees
    // the worker (also when the rows could not be stopped; the queue then stays running).
    void cancleAllTasks();
    // Stops, then deletes all the user's rows; true when they were deleted.
    bool removeActiveTasks();
    // Re-arms the cellular confirmation and inserts the row; true when it was stored.
    bool addTask(const KVTaskDBItemPtr &item);
    // The current user's rows, fresh from the store.
    QList<KVTaskDBItemPtr> tasks() const;

    // Main thread. Listeners are not owned.
    void addDelegate(KVUploadTasksInDBManagerDelegate *listener);
    void removeDelegate(KVUploadTasksInDBManagerDelegate *listener);

    int status() const { return m_status; }
    void setStatus(int status) { m_status = status; }

    // How long the worker rests between passes; shortened by tests and benchmarks only.
    void setPassInterval(int ms) { m_passIntervalMs = ms; }
    // Tests only: called on the worker with the row it is about to take, after it read the rows.
    void setBeforeTakeForTesting(std::function<void(int rowID)> hook)
    {
        std::lock_guard guard(m_lock);
        m_beforeTakeForTesting = std::move(hook);
    }

private:
    KVUploadTasksInDBManager();

    void worker();
    void pass();
    // Shows an alert and stops the queue in one step on the main thread, so that a button pressed
    // at once is never overridden.
    void stopWithAlert(const std::function<void()> &alert);
    void prepareDigestOfNext(const QList<KVTaskDBItemPtr> &rows, QList<KVTaskDBItemPtr>::const_iterator from,
                             int token, int mainCpu);
    // The row of the upload whose report this is; ends the worker's wait when it is the upload
    // being waited for and the report is its end. 0 when the upload is unknown.
    int rowOfReport(bool isEnd);
    void endWait();
    // Whether the worker still waits for the upload of this token.
    bool isCurrent(int token) const;
    KVTaskDBItemPtr findRow(int rowID) const;
    bool store(const KVTaskDBItemPtr &row, int status) const;

    void failed(KVUploadTaskManager *manager, const QString &msg) override;
    void uploading(KVUploadTaskManager *manager, float progress) override;
    void uploadFinished(KVUploadTaskManager *manager) override;

    void call_delegate_insert_task(int index);
    void call_delegate_update_single_one(const KVTaskDBItemPtr &row);
    void call_delegate_update_tasks();
    void call_delegate_update_task_progress(int rowID, float progress);
    // Calls each listener still registered, on the main thread (waiting for it from another).
    void tellListeners(const std::function<void(KVUploadTasksInDBManagerDelegate *)> &call);

    KVUploadTaskManager m_uploadManager;
    KVTasksKeptConnection m_passConnection; // the worker's, for the rows it reads every pass
    QList<KVUploadTasksInDBManagerDelegate *> m_delegates; // main thread only
    std::atomic<int> m_status{KVUploadQueueStatusStopped};
    std::atomic<bool> m_workerStarted{false};
    std::atomic<int> m_passIntervalMs{defaultPassIntervalMs};

    // A token per upload, carried as the upload engine's tag, so that a late report of an earlier
    // upload neither ends the wait nor marks another row.
    mutable std::mutex m_lock;
    std::condition_variable m_ended;
    int m_lastToken = 0;
    int m_currentToken = 0;      // the upload the worker waits for; 0 once it ended
    QHash<int, int> m_tokenRows; // token -> row id of the uploads started and not yet ended
    std::function<void(int)> m_beforeTakeForTesting;
};
