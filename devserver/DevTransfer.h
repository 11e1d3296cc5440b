#pragma once
// The transfer server: block requests ("method" up or down with "taskNo", "filerange" and
// "stid"), the closing "endup" call, and the plain GETs of thumbnails and media files.
#include "DevHttp.h"
#include "DevStore.h"

class DevQuery;

class DevTransfer
{
public:
    explicit DevTransfer(DevStore &store) : m_store(store) {}

    DevResponse block(const DevRequest &request, DevBodyReader &body);
    // Answers the XML reply: "ok" only when every byte arrived and the MD5 is the announced one.
    QByteArray endup(const DevQuery &query, const DevAccount &account);
    DevResponse media(const QByteArray &itemID, const QByteArray &rangeHeader);
    // name: "<id>-<md5>.jpg", the last component of the address the API hands out.
    DevResponse thumbnail(const QByteArray &name, const QByteArray &type);

    // The MD5 of a file as lower-case hex, read in pieces; null when it cannot be read.
    static QString fileMD5(const QString &path);

private:
    DevResponse download(const DevTask &task, qint64 start, qint64 end);
    DevResponse upload(const DevTask &task, qint64 start, qint64 end, DevBodyReader &body);
    bool storedFile(const QByteArray &itemID, DevItem *item, QString *path);

    DevStore &m_store;
};
