#pragma once
// One cached URL of the network data cache: its key, the name of its file in the cache folder
// (the MD5 of the URL) and, while it is in memory, its bytes. Fields are read and written whole
// from the main thread and the cache's queue.
#include "Model/KVField.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

class KVSerialQueue;
class QObject;

class LQNetCacheElement;
using LQNetCacheElementPtr = std::shared_ptr<LQNetCacheElement>;

class LQNetCacheElement : public std::enable_shared_from_this<LQNetCacheElement>
{
public:
    using Completion = std::function<void(const LQNetCacheElementPtr &element)>;

    explicit LQNetCacheElement(const QString &urlString);
    LQNetCacheElement(const LQNetCacheElement &) = delete;
    LQNetCacheElement &operator=(const LQNetCacheElement &) = delete;

    // The file name for a URL inside the cache folder.
    static QString pathForUrl(const QString &urlString);

    KV_FIELD(QDateTime, date, setDate)  // when stored, and when last found in the disk index
    KV_FIELD(QByteArray, data, setData) // null when not in memory

public:
    QString urlString() const { return m_urlString; }
    QString path() const { return m_path; }

    // Writes the bytes to the element's file on the queue; the completion runs on context's
    // thread (the main thread), unless context is gone by then.
    void saveDataOnQueue(KVSerialQueue &queue, const QString &dirPath, QObject *context, Completion success,
                         Completion faild);
    // Reads the element's file into data on the queue; completions as for saving.
    void loadDataOnQueue(KVSerialQueue &queue, const QString &dirPath, QObject *context, Completion success,
                         Completion faild);

private:
    const QString m_urlString;
    const QString m_path;
    mutable std::mutex m_fieldLock;
};
