#pragma once
// Sends one local file to a remote folder through the transfer servers: a get-upload-task
// request with the whole file's MD5 (skipped transfer when the server holds the file), then the
// blocks one at a time, then the closing "endup" call, whose answer decides the outcome.
//
// The start (file size, MD5, get-task request) runs on the caller's thread, the upload worker;
// replies, the other reports and retries run on the main thread, as does stop().
#include "Model/KVNetworkTask.h"
#include "Protocol/KorvelWebService.h"
#include "Transfer/KVBlockSteps.h"

#include <QObject>
#include <atomic>

class KVUploadTaskManager;

// Every report is optional. An upload reports exactly one end, uploadFinished or failed,
// except after stop() while blocks are under way, which ends it silently.
class KVUploadTaskManagerDelegate
{
public:
    virtual ~KVUploadTaskManagerDelegate() = default;
    virtual void failed(KVUploadTaskManager *, const QString &) {}
    // The only report on the thread that started the upload; the others come on the main thread.
    virtual void taskInfoBegin(KVUploadTaskManager *) {}
    virtual void taskInfoFinished(KVUploadTaskManager *) {}
    virtual void uploading(KVUploadTaskManager *, float) {}
    virtual void uploadFinished(KVUploadTaskManager *) {}
};

class KVUploadTaskManager : public KorvelWebServiceDelegate
{
public:
    static constexpr int retryDelayMs = 500;
    static constexpr int retryLimit = 5;

    // On the main thread.
    KVUploadTaskManager();
    ~KVUploadTaskManager() override;
    KVUploadTaskManager(const KVUploadTaskManager &) = delete;
    KVUploadTaskManager &operator=(const KVUploadTaskManager &) = delete;

    // Not owned.
    void setDelegate(KVUploadTaskManagerDelegate *delegate) { m_delegate = delegate; }
    KVUploadTaskManagerDelegate *delegate() const { return m_delegate; }
    // A number of the caller's, not read here. It is taken at the next start and read back, on the
    // main thread, as the tag of the upload whose reports are being delivered: a report of an earlier
    // upload never carries the tag set for the next one.
    void setTag(int tag) { m_requestedTag = tag; }
    int tag() const { return m_tag; }

    // Starts the upload of the file at the path under the name into the folder. Blocks while
    // the whole file's MD5 is computed.
    void upload(const QString &diskID, const QString &dirID, const QString &name,
                const QString &cachedDataFilePath);
    // Stops the upload: a block under way is dropped without a report, nothing more is sent,
    // and a task reply still to come reports "stop".
    void stop();

    // The web service's replies.
    bool handlesServiceFailures() const override { return true; }
    void onServiceReturn_FSGetUploadTast(int status, const KorvelServiceReply &result,
                                         const QVariant &tag) override;
    void onServiceReturnFailed(const QVariant &tag) override;
    void onServiceReturn_FSGetuploadTaskBlockData(int status, const QVariant &tag) override;
    void onServiceReturn_FSGetUploadTaskBlockData_FailedQueue(const KVNetworkTaskBlockPtr &block,
                                                              const QVariant &tag) override;
    void onServiceReturn_FSGetUploadTaskBlockData_FinishedQueue() override;

private:
    // Resets the state on the main thread for a new upload; answers its serial.
    int begin(const QString &path);
    // The second half of the start, once the size is known.
    void coreUpload(const QString &diskID, const QString &dirID, const QString &name, const QString &path,
                    qint64 size, int serial);
    void runSingle();
    void coreRunSingle();
    void closeTask();
    void onTaskClosed(const KorvelUploadTaskEndOutcome &outcome);
    // The ends of the upload under way (main thread).
    void finish();
    void fail(const QString &message);
    // A failure found while starting, reported on the main thread like every end.
    void failOnMain(int serial, const QString &message);

    void safeCallDelegate_Failed(const QString &message);
    void safeCallDelegate_TaskInfoBegin();
    void safeCallDelegate_TaskInfoFinished();
    void safeCallDelegate_uploading(float progress);
    void safeCallDelegate_uploadFinished();

    std::atomic<KVUploadTaskManagerDelegate *> m_delegate{nullptr};
    std::atomic<int> m_requestedTag{0};
    std::atomic<int> m_stops{0}; // counts stop(), so a stop during the start is not lost
    KorvelWebService m_webService;

    // Main thread only; the start resets them there.
    KVUploadTaskPtr m_task;
    QString m_cachedDataPath;
    KVBlockSteps m_steps;
    int m_tag = 0;
    int m_serial = 0;      // tags the get-task request of the upload under way
    bool m_active = false; // the upload under way has not ended
    QObject m_life; // calls queued to the main thread are dropped once the manager is gone
};
