#pragma once
// One remote or local file or folder.
#include "Model/KVField.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <memory>

enum KVFileListItemType : qint32 {
    KVFileListItemTypeFile = 0,
    KVFileListItemTypeFolder = 1,
};

// Zero-based positions in an item's rights string; "1" there grants the action.
enum KVRightsType : int {
    KVRightsTypeUpload = 3, // upload into this folder, create a folder in it
    KVRightsTypeRename = 4,
    KVRightsTypeDelete = 5,
};

class KVFileListItemDesc
{
public:
    KVFileListItemDesc() = default;
    KVFileListItemDesc(const KVFileListItemDesc &) = delete;
    KVFileListItemDesc &operator=(const KVFileListItemDesc &) = delete;

    KV_FIELD(qint32, type, setType)
    KV_FIELD(QString, uri, setUri)
    KV_FIELD(QString, itemName, setItemName)
    KV_FIELD(qint64, size, setSize) // bytes; 64-bit so large files never wrap
    KV_FIELD(QDateTime, creationDate, setCreationDate)
    KV_FIELD(QDateTime, modifedDate, setModifedDate)
    KV_FIELD(QImage, image, setImage)
    KV_FIELD(QString, diskID, setDiskID)
    KV_FIELD(QString, dirID, setDirID) // the item's own id, for files too
    KV_FIELD(QString, thumbURL, setThumbURL)
    KV_FIELD(bool, isImage, setIsImage)
    KV_FIELD(bool, isRoot, setIsRoot)
    KV_FIELD(bool, isLocal, setIsLocal)
    KV_FIELD(QString, fullPath, setFullPath)
    KV_FIELD(QString, md5, setMd5)
    KV_FIELD(QString, rights, setRights) // null grants every action

public:
    bool isFolder() const { return type() == KVFileListItemTypeFolder; }

private:
    mutable std::mutex m_fieldLock;
};

using KVFileListItemDescPtr = std::shared_ptr<KVFileListItemDesc>;
