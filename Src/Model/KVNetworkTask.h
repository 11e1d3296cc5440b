#pragma once
// A transfer task handed out by the web API: which transfer server moves the file, under
// which task id and number, and the file's blocks.
#include "Model/KVField.h"
#include "Model/KVNetworkTaskBlock.h"
#include "Protocol/KorvelServiceReply.h"

#include <QList>
#include <QString>
#include <memory>

class KVNetworkTask
{
public:
    KVNetworkTask() = default;
    virtual ~KVNetworkTask() = default;
    KVNetworkTask(const KVNetworkTask &) = delete;
    KVNetworkTask &operator=(const KVNetworkTask &) = delete;

    KV_FIELD(QString, ID, setID)                   // sent as the "stid" of every block
    KV_FIELD(QString, task_no, setTask_no)         // sent as the "taskNo" of every block
    KV_FIELD(QString, transferURL, setTransferURL) // every block request is a POST to it
    KV_FIELD(QString, file_exist, setFile_exist)   // uploads: "true" when the server holds the file
    KV_FIELD(QString, cachedDataFilePath, setCachedDataFilePath) // uploads: the local file
    KV_FIELD(KVNetworkTaskBlockList, blocks, setBlocks) // made as they are asked for

public:
    // Fill the task from a get-task reply whose status is "ok". They answer false, leaving
    // the task as it was, when the reply holds no task or its size is not a byte count the
    // blocks can cover (negative, or beyond KVNetworkTaskMaxByteCount).
    // Downloads reach the transfer server through the configured host rewrite.
    bool fillFromDownloadTaskReply(const KorvelServiceReply &reply);
    // The blocks stay empty when the server already holds the file.
    bool fillFromUploadTaskReply(const KorvelServiceReply &reply, const QString &cachedDataFilePath);

private:
    bool fill(const KorvelServiceReply &reply, const QString &rootName, bool isUpload);

    mutable std::mutex m_fieldLock;
};

// The direction of a task: made by the download and the upload engine respectively.
class KVDownloadTask : public KVNetworkTask
{
};

class KVUploadTask : public KVNetworkTask
{
};

using KVNetworkTaskPtr = std::shared_ptr<KVNetworkTask>;
using KVDownloadTaskPtr = std::shared_ptr<KVDownloadTask>;
using KVUploadTaskPtr = std::shared_ptr<KVUploadTask>;
