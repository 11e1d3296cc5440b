#pragma once
// Where a remote file's local copy lives and how the user's position is labelled.
#include "Model/KVFileListItemDesc.h"

#include <QString>

class Setting
{
public:
    static Setting &sharedSetting();

    Setting(const Setting &) = delete;
    Setting &operator=(const Setting &) = delete;

    // The one path in the cache folder of this version of a remote file (id, name, modification
    // date and size): null for a null item, a missing id, name or date, or a size below 1.
    // Creates the cache folder; writes nothing else.
    QString getFileHashPathName(const KVFileListItemDescPtr &item) const;

    // The label shown above lists for a server path: "/a/b" reads "所有文件->a->b".
    QString fullPath2UserInfo(const QString &fullPath) const;

private:
    Setting() = default;
};
