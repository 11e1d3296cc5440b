#pragma once
// A transfer task handed out by the web API: which transfer server moves the file, under
// which task id and number, and the file's blocks. KorvelWebServiceHelper fills it from the
// get-task reply.
#include "Model/KVField.h"
#include "Model/KVNetworkTaskBlock.h"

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

private:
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
