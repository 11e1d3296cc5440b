/*
 * Carries one item through a rename or a delete: rights test, dialog, request, reply, toast.
 * rename() and remove() only open a dialog; the dialog's button leads to confirmRename or
 * confirmDelete, which send the request for a file or a folder, and the reply methods finish the
 * work. The current item, the pending name and the two dialog pointers are the state these steps
 * share. Hooks may destroy this object, so the steps after a successful rename or delete check
 * that it still exists.
 */
#include "Browse/KVItemRenameDelete.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Kit/Function.h"
#include "Kit/Setting.h"
#include "Kit/UI/KVScreenRequests.h"
#include "Kit/UI/Msg.h"
#include "Kit/UI/jLibAdditions.h"
#include "Model/KVAccountInfo.h"
#include "Platform/UI/TextField.h"
#include "Protocol/KorvelReplyOutcome.h"
#include "UIFrameworks/WZ/KVHelper_WZ.h"

namespace {
// Positions in an item's rights string.
constexpr int kRightRename = 4;
constexpr int kRightDelete = 5;

// Read anew for each request, so a code that changed in the meantime is picked up.
QString authCode()
{
    return KVAccountInfo::sharedKVAccountInfo().authCode();
}
} // namespace

KVItemRenameDelete::KVItemRenameDelete(KVScreenRequests &requests, QObject *parent)
    : QObject(parent)
    , m_requests(requests)
{}

KVItemRenameDelete::~KVItemRenameDelete()
{
    // The dialogs are children too, but QObject would delete them only after the delegate part of
    // this object is gone. Deleting them here keeps that part alive until they are finished; a
    // dialog already gone has left its pointer null.
    delete m_renameAlertView;
    delete m_deleteAlertView;
}

bool KVItemRenameDelete::asFile() const
{
    // Whatever is not a folder counts as a file. Without an item the answer is false, unless only
    // files are handled.
    return m_filesOnly || (m_item && m_item->type() != KVFileListItemTypeFolder);
}

QString KVItemRenameDelete::editableName(const QString &name, bool asFile)
{
    // The last point counts: the file "a.tar.gz" gives "a.tar", while a folder "v1.2" keeps its
    // whole name.
    const qsizetype point = name.lastIndexOf(u'.');
    return asFile && point >= 0 ? name.left(point) : name;
}

QString KVItemRenameDelete::newName(const QString &typed, const QString &currentName, bool asFile)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return QString();
    // For "a.txt", typing " b " gives "b.txt", and typing "a" gives "a.txt" again, which returns
    // null. Both parts go into one arg call, so a typed "%2" stays as text instead of being taken
    // for the extension's place.
    QString name = text;
    const qsizetype point = currentName.lastIndexOf(u'.');
    // A name without an extension stays without one, rather than gaining a bare point.
    if (asFile && point >= 0)
        name = QStringLiteral("%1.%2").arg(text, currentName.mid(point + 1));
    return name == currentName ? QString() : name;
}

bool KVItemRenameDelete::rename()
{
    if (!m_item)
        return false;
    if (!Function::sharedFunction().hasRights(m_item->rights(), kRightRename)) {
        Function::sharedFunction().AlertView(QStringLiteral("没有权限"));
        return false;
    }
    // At most one rename dialog exists at a time, which lets the delegate methods tell the dialogs
    // apart by pointer.
    delete m_renameAlertView;
    m_renameAlertView = jLibAdditions::alertWithFieldText(
        asFile() ? QStringLiteral("请输入新文件名:") : QStringLiteral("请输入新目录名"), QString(), this,
        QStringLiteral("取消"), {QStringLiteral("确定")});
    m_renameAlertView->setParent(this);
    if (TextField *field = m_renameAlertView->textFieldAtIndex(0))
        field->setText(editableName(m_item->itemName(), asFile()));
    m_renameAlertView->show();
    return true;
}

bool KVItemRenameDelete::remove()
{
    if (!m_item)
        return false;
    if (!Function::sharedFunction().hasRights(m_item->rights(), kRightDelete)) {
        Function::sharedFunction().AlertView(QStringLiteral("没有权限"));
        return false;
    }
    delete m_deleteAlertView;
    m_deleteAlertView = new AlertView(QStringLiteral("是否要删除"), m_item->itemName(), this, QStringLiteral("取消"),
                                      {QStringLiteral("删除")}, this);
    m_deleteAlertView->show();
    return true;
}

void KVItemRenameDelete::didPresentAlertView(AlertView *alert)
{
    // Selected once the dialog is up, so that typing replaces the old name. A folder's name is
    // left unselected.
    if (alert == m_renameAlertView && asFile()) {
        if (TextField *field = alert->textFieldAtIndex(0))
            field->selectAll();
    }
}

void KVItemRenameDelete::willDismissWithButtonIndex(AlertView *alert, int index)
{
    // Each dialog has a single button besides "取消", and index 1 is that button.
    if (index != 1)
        return;
    if (alert == m_renameAlertView)
        confirmRename();
    else if (alert == m_deleteAlertView)
        confirmDelete();
}

void KVItemRenameDelete::confirmRename()
{
    // The item may have been cleared through setItem while the dialog was open.
    if (!m_item)
        return;
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::rename_file_submit);
    TextField *field = m_renameAlertView->textFieldAtIndex(0);
    const QString name = newName(field ? field->text() : QString(), m_item->itemName(), asFile());
    if (name.isNull())
        return;
    // Must be stored before the request goes out: the reply is handled inside that call, and
    // renameReturned takes the name from here.
    m_fileNewName = name;
    m_requests.showBusy();
    if (asFile())
        m_requests.service().Service_Async_RenameFileAPI(authCode(), m_item->diskID(), m_item->dirID(), name,
                                                         true, QStringLiteral("renameFile"));
    else
        m_requests.service().Service_Async_RenameDirAPI(authCode(), m_item->diskID(), m_item->dirID(), name,
                                                        true, QStringLiteral("renameDir"));
}

void KVItemRenameDelete::confirmDelete()
{
    if (!m_item)
        return;
    if (m_recordsDeleteAtConfirmation)
        Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::del_file);
    m_requests.showBusy();
    if (asFile())
        m_requests.service().Service_Async_DeleteFileAPI(authCode(), m_item->diskID(), m_item->dirID(), true,
                                                         QStringLiteral("deleteFile"));
    else
        m_requests.service().Service_Async_DeleteDirAPI(authCode(), m_item->diskID(), m_item->dirID(), true,
                                                        QStringLiteral("deleteDir"));
}

bool KVItemRenameDelete::replyIsOk(int status, const KorvelServiceReply &result)
{
    return m_requests.replyIsOk(KorvelReplyOutcome::of(status, result), {KorvelNoNetworkMessage()},
                                toastView());
}

void KVItemRenameDelete::onServiceReturn_RenameFile(int status, const KorvelServiceReply &result, const QVariant &)
{
    renameReturned(status, result);
}

void KVItemRenameDelete::onServiceReturn_RenameDir(int status, const KorvelServiceReply &result, const QVariant &)
{
    renameReturned(status, result);
}

void KVItemRenameDelete::renameReturned(int status, const KorvelServiceReply &result)
{
    // replyIsOk stands first so that the reply is dealt with even when no item is left.
    if (!replyIsOk(status, result) || !m_item)
        return;
    // A copy of its own, because the hook gets it by reference and may destroy this object or
    // start another rename.
    const QString name = m_fileNewName;
    bool moved = false;
    if (asFile())
        moved = KVHelper_WZ::resetCachedFile(m_item, name); // the item takes the name too
    m_item->setItemName(name);
    // The hook may close the screen that owns this object; without the weak pointer the toast
    // would then use freed members.
    QPointer<KVItemRenameDelete> self(this);
    if (m_hooks.renamed)
        m_hooks.renamed(name, moved);
    if (self)
        toast(QStringLiteral("  重命名成功  "));
}

void KVItemRenameDelete::onServiceReturn_FSDeleteFile(int status, const KorvelServiceReply &result,
                                                      const QVariant &)
{
    if (!replyIsOk(status, result))
        return;
    QPointer<KVItemRenameDelete> self(this);
    if (m_hooks.deleted)
        m_hooks.deleted();
    // Asked after the screen reacted, so the toast stands where it can be seen.
    if (self)
        toast(QStringLiteral("  删除成功  "));
}

void KVItemRenameDelete::onServiceReturnFailed(const QVariant &)
{
    // No regular reply follows a transport failure, so the busy overlay is taken down here, before
    // either message appears.
    m_requests.hideBusy();
    if (m_hooks.transportFailed)
        m_hooks.transportFailed();
    else
        Function::sharedFunction().AlertView(QStringLiteral("操作失败"));
}

QWidget *KVItemRenameDelete::toastView() const
{
    return m_hooks.toastView ? m_hooks.toastView() : nullptr;
}

void KVItemRenameDelete::toast(const QString &text)
{
    // Without a hook, or when the hook returns null, the toast is dropped silently.
    if (QWidget *view = toastView())
        Msg::show(text, view);
}
