#pragma once
// Fetches one remote file into a local path through the transfer servers: a get-task request,
// then the blocks one at a time, each written at its offset into a temporary file beside the
// path, which is kept open for the whole transfer and renamed onto the path only once the last
// block is in. A failed, stopped or interrupted download leaves the path as it was. Main thread only.
#include "Model/KVNetworkTask.h"
#include "Protocol/KorvelWebService.h"
#include "Transfer/KVBlockSteps.h"

class KVDownloadTaskManager;

// Every report is optional. A download reports exactly one end: downloadFinished or failed.
class KVDownloadTaskManagerDelegate
{
public:
    virtual ~KVDownloadTaskManagerDelegate() = default;
    virtual void failed(KVDownloadTaskManager *, const QString &) {}
    virtual void taskInfoBegin(KVDownloadTaskManager *) {}
    virtual void taskInfoFinished(KVDownloadTaskManager *) {}
    virtual void downloadBegin(KVDownloadTaskManager *) {}
    virtual void downloading(float) {}
    virtual void downloadFinished(KVDownloadTaskManager *) {}
};

class KVDownloadTaskManager : public KorvelWebServiceDelegate
{
public:
    static constexpr int retryDelayMs = 500;
    static constexpr int retryLimit = 2;

    KVDownloadTaskManager();
    ~KVDownloadTaskManager() override;
    KVDownloadTaskManager(const KVDownloadTaskManager &) = delete;
    KVDownloadTaskManager &operator=(const KVDownloadTaskManager &) = delete;

    // Not owned.
    void setDelegate(KVDownloadTaskManagerDelegate *delegate) { m_delegate = delegate; }
    KVDownloadTaskManagerDelegate *delegate() const { return m_delegate; }

    // Starts a download from a clean state, abandoning one under way without a report.
    void download(const QString &fileID, const QString &diskID, const QString &pathNameInLocal,
                  const QString &fileName, qint64 fileSize);
    // Abandons the download without a report: nothing more is sent or written.
    void stop();

    // The web service's replies.
    bool handlesServiceFailures() const override { return true; }
    void onServiceReturn_FSGetDownloadTask(int status, const KorvelServiceReply &result,
                                           const QVariant &tag) override;
    void onServiceReturnFailed(const QVariant &tag) override;
    void onServiceReturn_FSGetDownloadTaskBlockData(int status, const QByteArray &data,
                                                    const KVNetworkTaskBlockPtr &block,
                                                    const QVariant &tag) override;
    void onServiceReturn_FSGetDownloadTaskBlockData_FailedQueue(const KVNetworkTaskBlockPtr &block,
                                                                const QVariant &tag) override;
    void onServiceReturn_FSGetDownloadTaskBlockData_FinishedQueue() override;

private:
    void runSingle();
    void coreRunSingle();
    // The temporary file, made empty; false when it cannot be made.
    bool openPart();
    // Writes the bytes at the offset of the temporary file.
    bool writeBlock(const QByteArray &data, qint64 offset) const;
    // Closes the temporary file and puts it in place of the path; false when that fails.
    bool landPart();
    // Closes and removes the temporary file, if any.
    void discardPart();
    void finish();
    void fail(const QString &message);

    void safeCallDelegate_taskInfoBegin();
    void safeCallDelegate_taskInfoFinished();
    void safeCallDelegate_downloadBegin();
    void safeCallDelegate_downloading(float progress);
    void safeCallDelegate_Failed(const QString &message);
    void safeCallDelegate_downloadFinished();

    KVDownloadTaskManagerDelegate *m_delegate = nullptr;
    KorvelWebService m_webService;
    KVDownloadTaskPtr m_task;
    QString m_savePath;
    QString m_partPath; // the temporary file beside m_savePath; empty when none
    int m_partFd = -1;
    KVBlockSteps m_steps;
    bool m_active = false; // a download is under way: replies are taken
    int m_serial = 0;      // tags the get-task request of the download under way
};
