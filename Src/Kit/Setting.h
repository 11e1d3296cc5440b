#pragma once
// Where a remote file's local copy lives, how the user's position is labelled, the way back to
// the login screen, and the usage records with their upload.
#include "Analytics/DBAnalytics.h"
#include "Model/KVFileListItemDesc.h"
#include "Platform/Core/KVHttpRequest.h"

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

    // Called when a tab comes into view: online without a session, a new login screen replaces
    // the shell (offline mode goes on while there is no network).
    void checkIsLogin() const;

    // Records a usage event of the logged-in user (nothing before login), then uploads the stored
    // records when ten or more wait, and always after "login". Callable from any thread.
    void AnalyEvent(const QString &key);
    // The same with a parameter, stored as "@ext:<param>".
    void AnalyEvent(const QString &key, const QString &param);
    // The stored records as one upload body; "" without records.
    QString AnalyEventBody() const;
    // Sends the stored records in one batch to the default server; an "ok" answer deletes the
    // records of that batch. One batch at a time, sent and answered on the main thread; callable
    // from any thread.
    void AnalyEventUpload();

private:
    Setting() = default;
    void record(const QString &key, const QString &eventparam);
    void uploadEnded(const KVHttpRequest &request, qint64 lastRowID);

    KVHttpRequest::Ptr m_upload; // the batch under way; main thread only
};
