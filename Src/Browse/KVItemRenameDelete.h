#pragma once
// The rename and delete steps of one remote item, shared by the screens that offer them (the
// tablet file-actions pop-over, the phone detail screen): the rights test ("没有权限"), the dialog,
// the new name, the request and the reply steps both take (the cached copy follows a rename, the
// item takes the new name, the success and failure toasts). What differs between the screens comes
// in through the hooks: where toasts go, what a transport failure shows and what follows a success.
// The requests go through the screen's KVScreenRequests, with its overlay; the screen's service
// hands this object the rename and delete replies (its delegate is this object, or the screen
// passes them on).
//
// The dialogs belong to this object and go with it, so no answer reaches it once it is gone. The
// rename and delete requests are synchronous: their replies have been handled when rename or
// delete returns from the confirming button.
#include "Model/KVFileListItemDesc.h"
#include "Platform/UI/AlertView.h"
#include "Protocol/KorvelWebService.h"

#include <QObject>
#include <QPointer>
#include <functional>

class KVScreenRequests;

class KVItemRenameDelete : public QObject, public AlertViewDelegate, public KorvelWebServiceDelegate
{
    Q_OBJECT
public:
    struct Hooks
    {
        // Where toasts go, asked each time (after a delete, once the screen reacted to it).
        std::function<QWidget *()> toastView;
        // A request that got no answer; without a hook, the stock alert "操作失败".
        std::function<void()> transportFailed;
        // The server took the new name; the item has it and its cached copy followed (movedCopy).
        std::function<void(const QString &newName, bool movedCopy)> renamed;
        // The server deleted the item.
        std::function<void()> deleted;
    };

    // requests: the screen's; only a reference is kept, so it may be made after this object.
    explicit KVItemRenameDelete(KVScreenRequests &requests, QObject *parent = nullptr);
    ~KVItemRenameDelete() override;

    KVFileListItemDescPtr item() const { return m_item; }
    void setItem(const KVFileListItemDescPtr &item) { m_item = item; }
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    // Files only (the pop-over): every item is renamed and deleted as a file.
    void setFilesOnly(bool filesOnly) { m_filesOnly = filesOnly; }
    // Whether a confirmed delete records "del_file" (the phone screen; the pop-over records it
    // when its button is tapped).
    void setRecordsDeleteAtConfirmation(bool records) { m_recordsDeleteAtConfirmation = records; }

    // The rights test, then the dialog; false (with the "没有权限" alert) when the right is missing.
    bool rename();
    bool remove();

    AlertView *renameAlertView() const { return m_renameAlertView; }
    AlertView *deleteAlertView() const { return m_deleteAlertView; }
    QString fileNewName() const { return m_fileNewName; }

    // The dialog's text for the item: a file's name without its extension.
    static QString editableName(const QString &name, bool asFile);
    // The name to send for the typed text: trimmed, a file's old extension put back (a name that
    // had none gets none); null when nothing is to be sent (empty, or the name unchanged).
    static QString newName(const QString &typed, const QString &currentName, bool asFile);

    void didPresentAlertView(AlertView *alert) override;
    void willDismissWithButtonIndex(AlertView *alert, int index) override;

    bool handlesServiceFailures() const override { return true; }
    void onServiceReturn_RenameFile(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturn_RenameDir(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturn_FSDeleteFile(int status, const KorvelServiceReply &result, const QVariant &tag) override;
    void onServiceReturnFailed(const QVariant &tag) override;

private:
    bool asFile() const;
    void confirmRename();
    void confirmDelete();
    void renameReturned(int status, const KorvelServiceReply &result);
    bool replyIsOk(int status, const KorvelServiceReply &result);
    QWidget *toastView() const;
    void toast(const QString &text);

    KVFileListItemDescPtr m_item;
    Hooks m_hooks;
    bool m_filesOnly = false;
    bool m_recordsDeleteAtConfirmation = true;
    QString m_fileNewName;
    QPointer<AlertView> m_renameAlertView;
    QPointer<AlertView> m_deleteAlertView;
    KVScreenRequests &m_requests;
};
