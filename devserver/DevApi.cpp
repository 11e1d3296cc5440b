/*
 * Answers one web-API request at a time. DevApi::call picks a handler by the method string; the
 * handler checks the query's parameters, reads or changes the DevStore, and returns an XML reply
 * whose root is that method. Handlers that work on an item start with findItem, which either fills
 * a DevItem or supplies the finished error reply, and those that write do so after the checks on
 * parameters, rights and names. DevApi keeps nothing between calls: it holds references to the
 * store and the address, so both must outlive it.
 */
#include "DevApi.h"

#include "DevQuery.h"
#include "DevXml.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// Tells whether the character at a zero-based position of a rights string grants a right. A null
// string means no restrictions, while an empty but non-null one denies everything, as does a
// position past the end: "00010" grants position 3, holds '0' at 4 and has nothing at 5.
bool hasRight(const QString &rights, int position)
{
    return rights.isNull() || (position < rights.size() && rights.at(position) == u'1');
}

// Accepts plain decimal digits, so a sign or an empty string is refused, and leaves *id untouched
// on failure. It reads file sizes as well as item numbers.
bool parseID(const QString &text, qint64 *id)
{
    // Eighteen digits at most give 999999999999999999, which is below the qint64 limit of about
    // 9.22e18, so the conversion below cannot overflow and needs no check of its own.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    if (!digits.match(text).hasMatch())
        return false;
    *id = text.toLongLong();
    return true;
}

// Built as text, digit by digit, so that leading zeros survive and the result has exactly count
// characters; a number converted to text could come out shorter.
QString randomDigits(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    return text;
}

// Supplies the text for a code that came without a message. A code outside this list gets the
// general server-error text, so the result is not empty.
QString defaultMessage(const QString &code)
{
    if (code == QLatin1String("610"))
        return QStringLiteral("您的帐号已到期");
    if (code == QLatin1String("700"))
        return QStringLiteral("您还未绑定Selvane账号");
    if (code == QLatin1String("701"))
        return QStringLiteral("您还未绑定电视空间");
    if (code == QLatin1String("751"))
        return QStringLiteral("对此目录没有权限");
    if (code == QLatin1String("752"))
        return QStringLiteral("网络配置已变化");
    return QStringLiteral("服务器错误");
}

// A transfer task under fresh numbers; itemID is the file to download or the folder to upload to.
DevTask newTask(const DevAccount &account, qint64 itemID, const QString &name, const QString &md5, qint64 size)
{
    // The task is merely built here. The caller passes it to addTask when a transfer is to follow,
    // so an upload that is refused or needs no transfer leaves no task in the store.
    DevTask task;
    task.taskNo = randomDigits(12);
    task.tid = randomDigits(10);
    task.accountID = account.id;
    task.itemID = itemID;
    task.name = name;
    task.md5 = md5;
    task.size = size;
    return task;
}

// Rights positions the client consults: 3 upload and create, 4 rename, 5 delete.
constexpr int kRightCreate = 3;
constexpr int kRightRename = 4;
constexpr int kRightDelete = 5;

} // namespace

QString DevApi::now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The fallback depends on the message being empty, not on the code: "610" with its own message
// keeps that message, and "610" without one gets the expired-account text.
QByteArray DevApi::codeError(const QString &root, const QString &code, const QString &message)
{
    return DevXml::error(root, code, message.isEmpty() ? defaultMessage(code) : message);
}

// Trimming serves just to refuse blank names; the name itself is stored with whatever spaces
// surround it. The slash is refused because full paths are split at it, as pushToTV does. Both "."
// and ".." are refused as whole names, yet "..." or "a..b" passes.
bool DevApi::isValidName(const QString &name)
{
    return !name.trimmed().isEmpty() && name.size() <= 255 && name != QLatin1String(".") &&
           name != QLatin1String("..") && !name.contains(u'/') && !name.contains(u'\\') && DevXml::canCarry(name);
}

bool DevApi::isImageName(const QString &name)
{
    static const QStringList kinds{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                   QStringLiteral("gif"), QStringLiteral("bmp"),  QStringLiteral("tif"),
                                   QStringLiteral("tiff")};
    // For a name without a dot, section returns the whole name, so a file called plain "png" would
    // pass the first test; the second one rules it out. "a.b.JPG" yields "jpg" and counts as an
    // image.
    return kinds.contains(name.section(u'.', -1).toLower()) && name.contains(u'.');
}

// Neither the name, the rights nor the folder are checked here, so the caller must have done that.
// Being static, it can be used with a store alone, without a DevApi.
bool DevApi::placeFile(DevStore &store, qint64 accountID, qint64 dirID, const QString &name, const QString &md5,
                       qint64 size)
{
    DevItem existing;
    if (store.childByName(accountID, dirID, name, &existing)) {
        if (existing.isDir)
            return false;
        // Identical content leaves the entry as it is, including its modification time.
        if (existing.md5 == md5)
            return true;
        // The existing entry is changed rather than replaced, so its id and creation time stay the
        // same while the new MD5 gives it a new thumbnail address.
        existing.md5 = md5;
        existing.size = size;
        existing.modified = now();
        store.updateItem(existing);
        return true;
    }
    DevItem item;
    item.accountID = accountID;
    item.parentID = dirID;
    item.name = name;
    item.md5 = md5;
    item.size = size;
    item.created = item.modified = now();
    store.addItem(item);
    return true;
}

// Compares the method exactly, case included, and passes the request on. The account is taken by
// non-const reference for the sake of bind, which changes it; the other handlers receive it as
// const.
QByteArray DevApi::call(const QString &method, const DevQuery &query, DevAccount &account)
{
    using Q = QLatin1String;
    if (method == Q("qorta_api_file_list_id"))
        return listing(method, query, account);
    if (method == Q("qorta_api_search"))
        return search(method, query, account);
    if (method == Q("qorta_api_kvfile_get_id"))
        return getFile(method, query, account);
    if (method == Q("qorta_api_thumb_get_id"))
        return thumb(method, query, account);
    if (method == Q("qorta_api_dir_add_id"))
        return createDir(method, query, account);
    if (method == Q("qorta_api_kvfile_rename_id"))
        return rename(method, query, account);
    if (method == Q("qorta_api_kvfile_del_id"))
        return remove(method, query, account);
    if (method == Q("qorta_api_file_download_task_id"))
        return downloadTask(method, query, account);
    if (method == Q("qorta_api_file_upload_task_id"))
        return uploadTask(method, query, account);
    if (method == Q("qorta_api_disk_info"))
        return diskInfo(method, account);
    if (method == Q("qorta_api_manage_vexa_user_info"))
        return userInfo(method, account);
    if (method == Q("qorta_api_manage_vexa_get_tv_file_by_page"))
        return tvList(method, account);
    if (method == Q("qorta_api_manage_vexa_query_tasks"))
        return tvTasks(method, account);
    if (method == Q("qorta_api_manage_vexa_upload_file_to_tv"))
        return pushToTV(method, query, account);
    if (method == Q("qorta_api_file_vexa_get_video_url"))
        return videoUrl(method, query, account);
    // The prefix lets through binding methods that do not exist; bind refuses those itself, with
    // the same reply as the one below.
    if (method.startsWith(Q("qorta_api_manage_vexa_bind_")) || method == Q("qorta_api_manage_vexa_send_mobile_code"))
        return bind(method, query, account);
    // An empty method cannot name the reply's root element, so "error" stands in for it.
    return DevXml::error(method.isEmpty() ? QStringLiteral("error") : method, DevError::UnknownMethod,
                         QStringLiteral("未知的方法"));
}

// The common first step of handlers that take an id. On true, *item is usable; on false,
// *errorReply is the complete answer and the caller returns it unchanged, without relying on
// *item.
bool DevApi::findItem(const QString &method, const QString &id, const DevAccount &account, DevItem *item,
                      QByteArray *errorReply)
{
    qint64 number = 0;
    if (!parseID(id, &number)) {
        *errorReply = DevXml::error(method, DevError::BadParameter, QStringLiteral("参数错误"));
        return false;
    }
    // The root folder has no record in the store, so a fresh item stands in for it, with id 0 and
    // the account filled in. Handlers that need a real entry must therefore test for id 0 after a
    // successful call.
    if (number == 0) {
        *item = DevItem();
        item->accountID = account.id;
        item->isDir = true;
        return true;
    }
    if (!m_store.item(account.id, number, item)) {
        *errorReply = DevXml::error(method, DevError::NotFound, QStringLiteral("文件不存在"));
        return false;
    }
    // An item can exist and still carry an error to be reported whenever it is addressed. The
    // check sits here so that each handler using findItem obeys it; listing the parent folder
    // still shows the entry.
    if (!item->errorCode.isEmpty()) {
        *errorReply = codeError(method, item->errorCode, item->errorMsg);
        return false;
    }
    return true;
}

QString DevApi::thumbURL(const DevItem &item, const QString &type) const
{
    // The last component names the item and its version, as a real server's addresses do: clients
    // cache renditions under it.
    return QStringLiteral("http://%1/thumb/%2/%3-%4.jpg").arg(m_address.hostPort, type).arg(item.id).arg(item.md5);
}

// Appends one entry element and closes that element alone, so it can be used in a loop inside
// "entries" or directly under the root. The XML must be at a place where a new element may begin.
void DevApi::writeEntry(DevXml &xml, const DevItem &item, const DevAccount &account)
{
    // The kind is tested first, so a folder called "holiday.jpg" gets no thumbnail address and is
    // not reported as an image.
    const bool image = !item.isDir && isImageName(item.name);
    xml.begin(QStringLiteral("entry"))
        .text(QStringLiteral("b_directory"), item.isDir ? QStringLiteral("true") : QStringLiteral("false"))
        .text(QStringLiteral("name"), item.name)
        .text(QStringLiteral("size"), QString::number(item.size))
        .text(QStringLiteral("id"), QString::number(item.id))
        .text(QStringLiteral("thumb_path"), image ? thumbURL(item, QStringLiteral("2")) : QString())
        .text(QStringLiteral("full_path"), m_store.fullPath(item))
        .text(QStringLiteral("disk_id"), account.diskID)
        .text(QStringLiteral("create_time"), item.created)
        .text(QStringLiteral("last_modified"), item.modified)
        .text(QStringLiteral("md5"), item.md5)
        .text(QStringLiteral("b_image"), image ? QStringLiteral("true") : QStringLiteral("false"));
    // Null rights are left out altogether, since null means unrestricted here and an empty string
    // means that nothing is allowed.
    if (!item.rights.isNull())
        xml.text(QStringLiteral("rights"), item.rights);
    xml.end();
}

// Lists the direct children of one folder, without descending. An empty folder is no error: the
// reply is "ok" with nothing inside "entries".
QByteArray DevApi::listing(const QString &method, const DevQuery &query, const DevAccount &account)
{
    DevItem folder;
    QByteArray error;
    if (!findItem(method, query.value(QStringLiteral("dirid")), account, &folder, &error))
        return error;
    if (!folder.isDir)
        return DevXml::error(method, DevError::BadParameter, QStringLiteral("不是目录"));
    DevXml xml(method, QStringLiteral("ok"));
    xml.begin(QStringLiteral("entries"));
    for (const DevItem &child : m_store.children(account.id, folder.id))
        writeEntry(xml, child, account);
    // This end closes "entries"; the root is left to finish, which is why getFile calls finish
    // with no end before it.
    return xml.end().finish();
}

// Walks the folder and everything below it, level by level, using a queue of folder ids. The
// starting folder's own name is not compared.
QByteArray DevApi::search(const QString &method, const DevQuery &query, const DevAccount &account)
{
    DevItem folder;
    QByteArray error;
    if (!findItem(method, query.value(QStringLiteral("dirid")), account, &folder, &error))
        return error;
    const QString words = query.value(QStringLiteral("words")).trimmed();
    // Every name contains the empty string, so blank search words would return the whole tree;
    // they are refused instead.
    if (words.isEmpty() || !folder.isDir)
        return DevXml::error(method, DevError::BadParameter, QStringLiteral("参数错误"));
    DevXml xml(method, QStringLiteral("ok"));
    xml.begin(QStringLiteral("entries"));
    // With folder 1 holding folder 2 and a file, the queue goes from [1] to [2] and then to empty.
    // The walk ends because no folder lies beneath itself, a rule that holds as long as nothing
    // makes a folder its own descendant.
    QList<qint64> pending{folder.id};
    while (!pending.isEmpty()) {
        // The id is taken once, before the inner loop begins, and that loop runs over the
        // children, so appending to the queue inside it is harmless.
        for (const DevItem &child : m_store.children(account.id, pending.takeFirst())) {
            if (child.name.contains(words, Qt::CaseInsensitive))
                writeEntry(xml, child, account);
            // Folders are queued whether or not their own name matched, since a match may lie
            // deeper.
            if (child.isDir)
                pending.append(child.id);
        }
    }
    return xml.end().finish();
}

QByteArray DevApi::getFile(const QString &method, const DevQuery &query, const DevAccount &account)
{
    DevItem item;
    QByteArray error;
    if (!findItem(method, query.value(QStringLiteral("fileid")), account, &item, &error))
        return error;
    // The root passes findItem but is not a stored entry that could be described. Folders other
    // than the root are answered like files.
    if (item.id == 0)
        return DevXml::error(method, DevError::BadParameter, QStringLiteral("参数错误"));
    DevXml xml(method, QStringLiteral("ok"));
    writeEntry(xml, item, account);
    return xml.finish();
}

// Returns the address of a thumbnail without producing or looking for the picture itself.
QByteArray DevApi::thumb(const QString &method, const DevQuery &query, const DevAccount &account)
{
    DevItem item;
    QByteArray error;
    if (!findItem(method, query.value(QStringLiteral("fileid")), account, &item, &error))
        return error;
    const QString type = query.value(QStringLiteral("thumbtype"));
    // The type becomes part of the address path, so just these three values are let through.
    if (item.isDir || !isImageName(item.name) || !QStringList{"2", "5", "8"}.contains(type))
        return DevXml::error(method, DevError::BadParameter, QStringLiteral("没有缩略图"));
    return DevXml(method, QStringLiteral("ok"))
        .begin(QStringLiteral("thumb"))
        .text(QStringLiteral("url"), thumbURL(item, type))
        .end()
        .finish();
}

QByteArray DevApi::createDir(const QString &method, const DevQuery &query, const DevAccount &account)
{
    DevItem parent;
    QByteArray error;
    if (!findItem(method, query.value(QStringLiteral("dirid")), account, &parent, &error))
        return error;
    const QString name = query.value(QStringLiteral("dname"));
    if (!parent.isDir || !isValidName(name))
        return DevXml::error(method, DevError::BadParameter, QStringLiteral("目录名不合法"));
    // The right to create belongs to the parent folder; the new folder starts with no rights of
    // its own set here.
    if (!hasRight(parent.rights, kRightCreate))
        return DevXml::error(method, DevError::NoRights, QStringLiteral("没有权限"));
    DevItem existing;
    // A file of that name blocks the new folder just as another folder does, as both share the
    // parent's names.
    if (m_store.childByName(account.id, parent.id, name, &existing))
        return DevXml::error(method, DevError::NameTaken, QStringLiteral("同名文件已存在"));
    DevItem folder;
    folder.accountID = account.id;
    folder.parentID = parent.id;
    folder.name = name;
    folder.isDir = true;
    folder.created = folder.modified = now();
    // The id comes from the store, and it must be set before the entry is written, or the client
    // would be told id 0, which means the root.
    folder.id = m_store.addItem(folder);
    DevXml xml(method, QStringLiteral("ok"));
    writeEntry(xml, folder, account);
    return xml.finish();
}

QByteArray DevApi::rename(const QString &method, const DevQuery &query, const DevAccount &account)
{
    DevItem item;
    QByteArray error;
    if (!findItem(method, query.value(QStringLiteral("fileid")), account, &item, &error))
        return error;
    const QString name = query.value(QStringLiteral("newname"));
    // The client states which kind it believes the item to be, and a mismatch is refused. Anything
    // but "true", a missing value included, counts as a file, so requests for folders must send
    // it.
    const bool isDir = query.value(QStringLiteral("isdir")) == QLatin1String("true");
    if (item.id == 0 || item.isDir != isDir || !isValidName(name))
        return DevXml::error(method, DevError::BadParameter, QStringLiteral("参数错误"));
    if (!hasRight(item.rights, kRightRename))
        return DevXml::error(method, DevError::NoRights, QStringLiteral("没有权限"));
    DevItem existing;
    // The lookup may find the item itself: renaming item 7 from "a.txt" to "a.txt" finds item 7
    // and goes through, whereas finding item 9 under that name is a conflict.
    if (m_store.childByName(account.id, item.parentID, name, &existing) && existing.id != item.id)
        return DevXml::error(method, DevError::NameTaken, QStringLiteral("同名文件已存在"));
    item.name = name;
    item.modified = now();
    m_store.updateItem(item);
    return DevXml::ok(method);
}

// Applies the same id, kind and rights checks as rename, with the item's own rights deciding. Just
// the one id is handed to the store; a folder's contents are not walked here.
QByteArray DevApi::remove(const QString &method, const DevQuery &query, const DevAccount &account)
{
    DevItem item;
    QByteArray error;
    if (!findItem(method, query.value(QStringLiteral("fileid")), account, &item, &error))
        return error;
    const bool isDir = query.value(QStringLiteral("isdir")) == QLatin1String("true");
    if (item.id == 0 || item.isDir != isDir)
        return DevXml::error(method, DevError::BadParameter, QStringLiteral("参数错误"));
    if (!hasRight(item.rights, kRightDelete))
        return DevXml::error(method, DevError::NoRights, QStringLiteral("没有权限"));
    m_store.removeItem(account.id, item.id);
    return DevXml::ok(method);
}

// Forms the reply for both kinds of task. A null fileExist leaves that element out, which is how a
// download reply differs; uploads pass "true" or "false".
static QByteArray taskReply(const QString &method, const DevTask &task, const QString &transferURL,
                            const QString &fileExist)
{
    DevXml xml(method, QStringLiteral("ok"));
    xml.begin(QStringLiteral("task"))
        .text(QStringLiteral("tid"), task.tid)
        .text(QStringLiteral("task_no"), task.taskNo)
        .text(QStringLiteral("transfer_url"), transferURL)
        .text(QStringLiteral("size"), QString::number(task.size));
    if (!fileExist.isNull())
        xml.text(QStringLiteral("file_exist"), fileExist);
    return xml.end().finish();
}

QByteArray DevApi::downloadTask(const QString &method, const DevQuery &query, const DevAccount &account)
{
    DevItem item;
    QByteArray error;
    if (!findItem(method, query.value(QStringLiteral("fileid")), account, &item, &error))
        return error;
    // An entry can be present while its content is not, so the object is looked up by MD5 and size
    // before a download is promised.
    if (item.id == 0 || item.isDir || !m_store.hasObject(item.md5, item.size))
        return DevXml::error(method, DevError::NotFound, QStringLiteral("文件不存在"));
    const DevTask task = newTask(account, item.id, item.name, item.md5, item.size);
    // The task has to be in the store before the client learns its numbers, because the transfer
    // that follows is a separate request.
    m_store.addTask(task);
    const QString port = m_address.hostPort.section(u':', 1);
    const QString host = m_address.transferHost.isEmpty() ? m_address.hostPort
                                                          : m_address.transferHost + u':' + port;
    return taskReply(method, task, QStringLiteral("http://%1/fs").arg(host), QString());
}

// Prepares an upload and decides whether content must be sent at all. Bad parameters come first,
// then rights, a folder in the way and space; the store is changed after all of these have passed.
QByteArray DevApi::uploadTask(const QString &method, const DevQuery &query, const DevAccount &account)
{
    DevItem folder;
    QByteArray error;
    if (!findItem(method, query.value(QStringLiteral("dirid")), account, &folder, &error))
        return error;
    static const QRegularExpression digest(QStringLiteral("^[0-9a-fA-F]{32}$"));
    const QString name = query.value(QStringLiteral("fname"));
    // Lower case throughout, so that the same digest sent in capitals still equals the stored one
    // when objects and entries are compared.
    const QString md5 = query.value(QStringLiteral("md5")).toLower();
    qint64 size = 0;
    // The size is filled in by parseID within this condition, so it must be tested after that
    // call. Zero is refused, which means empty files cannot be uploaded this way.
    if (!folder.isDir || !isValidName(name) || !digest.match(md5).hasMatch() ||
        !parseID(query.value(QStringLiteral("fsize")), &size) || size <= 0)
        return DevXml::error(method, DevError::BadParameter, QStringLiteral("参数错误"));
    if (!hasRight(folder.rights, kRightCreate))
        return DevXml::error(method, DevError::NoRights, QStringLiteral("没有权限"));
    DevItem existing;
    // A file of the same name is no obstacle, as its entry can take the new content; a folder is.
    // This also rules out the one case in which placeFile returns false, so its result can be
    // ignored below.
    if (m_store.childByName(account.id, folder.id, name, &existing) && existing.isDir)
        return DevXml::error(method, DevError::NameTaken, QStringLiteral("同名目录已存在"));
    DevTask task = newTask(account, folder.id, name, md5, size);
    task.upload = true;
    // A capacity of zero or less means no limit. Filling the space exactly is allowed: with
    // capacity 100 and 60 used, 40 more bytes pass and 41 do not.
    if (account.capacity > 0 && m_store.usedBytes(account.id) + size > account.capacity)
        return DevXml::error(method, DevError::NoSpace, QStringLiteral("空间不足"));
    const QString transferURL = QStringLiteral("http://%1/fs").arg(m_address.hostPort);
    if (m_store.hasObject(md5, size)) { // the content is here already: no transfer
        placeFile(m_store, account.id, folder.id, name, md5, size);
        // The reply still carries task numbers, but that task is not stored, so "true" has to tell
        // the client to skip the transfer.
        return taskReply(method, task, transferURL, QStringLiteral("true"));
    }
    // From here the upload is just announced: the folder gets no entry for it yet.
    m_store.addTask(task);
    return taskReply(method, task, transferURL, QStringLiteral("false"));
}

QByteArray DevApi::diskInfo(const QString &method, const DevAccount &account)
{
    // No other handler in this class looks at the expired flag, so the other replies do not depend
    // on it.
    if (account.expired)
        return codeError(method, QStringLiteral("610"));
    return DevXml(method, QStringLiteral("ok"))
        .begin(QStringLiteral("disk"))
        .text(QStringLiteral("id"), account.diskID)
        .text(QStringLiteral("capacity"), QString::number(account.capacity))
        .text(QStringLiteral("used_capacity"), QString::number(m_store.usedBytes(account.id)))
        .end()
        .finish();
}

// Sends the values as they are, so a binding not yet made shows up as empty text. The name in
// "bm_login_name" is the one that bind stores from "cloudno".
QByteArray DevApi::userInfo(const QString &method, const DevAccount &account)
{
    return DevXml(method, QStringLiteral("ok"))
        .begin(QStringLiteral("user_info"))
        .text(QStringLiteral("user_id"), account.userID)
        .text(QStringLiteral("user_name"), account.userName)
        .text(QStringLiteral("mobile"), account.mobile)
        .text(QStringLiteral("email"), account.email)
        .text(QStringLiteral("bm_login_name"), account.selvane)
        .end()
        .finish();
}

// Returns an empty array when both bindings exist, and otherwise the finished error reply. The
// order matters to the client: an account with neither binding hears "700" first, and "701" once
// the first one is made.
static QByteArray bindingError(const QString &method, const DevAccount &account)
{
    if (account.selvane.isEmpty())
        return DevApi::codeError(method, QStringLiteral("700"));
    if (account.tv.isEmpty())
        return DevApi::codeError(method, QStringLiteral("701"));
    return QByteArray();
}

QByteArray DevApi::tvList(const QString &method, const DevAccount &account)
{
    const QByteArray error = bindingError(method, account);
    if (!error.isEmpty())
        return error;
    DevXml xml(method, QStringLiteral("ok"));
    xml.begin(QStringLiteral("vexa_tv_bean")).begin(QStringLiteral("content"));
    for (const DevTVRecord &r : m_store.tvRecords(account.id)) {
        xml.begin(QStringLiteral("vexa_file_bean"))
            .text(QStringLiteral("order_code"), r.orderCode)
            .text(QStringLiteral("channel_id"), r.channelID)
            .text(QStringLiteral("channel_name"), r.channelName)
            .text(QStringLiteral("program_id"), r.programID)
            .text(QStringLiteral("program_name"), r.programName)
            .text(QStringLiteral("content_name"), r.contentName)
            .text(QStringLiteral("record_type"), QString::number(r.recordType))
            .text(QStringLiteral("begin_time"), r.beginTime)
            .text(QStringLiteral("end_time"), r.endTime)
            .text(QStringLiteral("create_time"), r.createTime)
            .text(QStringLiteral("update_time"), r.updateTime)
            .text(QStringLiteral("status"), QString::number(r.status))
            .text(QStringLiteral("size"), QString::number(r.size))
            .end();
    }
    // Two ends match the two begins above the loop, the inner "content" first; each record has
    // already closed its own element.
    return xml.end().end().finish();
}

// Needs no bindings, unlike tvList and pushToTV, so an account without them still gets its list,
// empty or not.
QByteArray DevApi::tvTasks(const QString &method, const DevAccount &account)
{
    DevXml xml(method, QStringLiteral("ok"));
    xml.begin(QStringLiteral("sync_tv_task_list")).begin(QStringLiteral("result"));
    for (const DevTVTask &t : m_store.tvTasks(account.id)) {
        xml.begin(QStringLiteral("sync_tv_task_bean"))
            .text(QStringLiteral("id"), t.id)
            .text(QStringLiteral("user_id"), account.userID)
            .text(QStringLiteral("task_no"), t.taskNo)
            .text(QStringLiteral("file_id"), t.fileID)
            .text(QStringLiteral("file_size"), QString::number(t.fileSize))
            .text(QStringLiteral("file_name"), t.fileName)
            .text(QStringLiteral("file_path"), t.filePath)
            .text(QStringLiteral("file_full_path"), t.fileFullPath)
            .text(QStringLiteral("sync_status"), QString::number(t.syncStatus))
            .text(QStringLiteral("sync_msg"), t.syncMsg)
            .text(QStringLiteral("create_time"), t.createTime)
            .text(QStringLiteral("last_modified"), t.lastModified)
            .end();
    }
    return xml.end().end().finish();
}

// Records a push without moving any content: the task is stored already marked as pushed and shows
// up in the next tvTasks reply. Bindings are checked before the item, so a missing binding is
// reported even when the id is wrong too.
QByteArray DevApi::pushToTV(const QString &method, const DevQuery &query, const DevAccount &account)
{
    const QByteArray bindings = bindingError(method, account);
    if (!bindings.isEmpty())
        return bindings;
    DevItem item;
    QByteArray error;
    if (!findItem(method, query.value(QStringLiteral("fileid")), account, &item, &error))
        return error;
    if (item.id == 0)
        return DevXml::error(method, DevError::BadParameter, QStringLiteral("参数错误"));
    DevTVTask task;
    task.id = randomDigits(8);
    task.taskNo = randomDigits(12);
    task.fileID = QString::number(item.id);
    task.fileSize = item.size;
    task.fileName = item.name;
    task.fileFullPath = m_store.fullPath(item);
    // Drops the last path component and puts the slash back: "/a/b/c.mp4" gives "/a/b/". For
    // "/c.mp4" the section is empty and the result is "/", so the folder path ends in a slash
    // either way.
    task.filePath = task.fileFullPath.section(u'/', 0, -2) + u'/';
    task.syncStatus = 1;
    task.syncMsg = QStringLiteral("已推送");
    task.createTime = task.lastModified = now();
    m_store.addTVTask(account.id, task);
    return DevXml::ok(method);
}

QByteArray DevApi::videoUrl(const QString &method, const DevQuery &query, const DevAccount &account)
{
    DevItem item;
    QByteArray error;
    // The file's id travels under "diskid" in this request.
    if (!findItem(method, query.value(QStringLiteral("diskid")), account, &item, &error))
        return error;
    // The kind of file is not examined; the root and folders are refused because they have no
    // content to play.
    if (item.id == 0 || item.isDir)
        return DevXml::error(method, DevError::BadParameter, QStringLiteral("参数错误"));
    return DevXml(method, QStringLiteral("ok"))
        .begin(QStringLiteral("VideoUrl"))
        .text(QStringLiteral("highUrl"), QStringLiteral("http://%1/media/%2").arg(m_address.hostPort).arg(item.id))
        .end()
        .finish();
}

// Handles the code request and the four bindings. Each binding branch either returns an error or
// sets one field of the caller's account, and the shared ending saves it, so a new branch must not
// touch the account before its checks are done.
QByteArray DevApi::bind(const QString &method, const DevQuery &query, DevAccount &account)
{
    using Q = QLatin1String;
    // Reads a trimmed value but refuses nothing itself; each branch decides what an empty one
    // means.
    const auto required = [&](const char *key) { return query.value(QLatin1String(key)).trimmed(); };
    if (method == Q("qorta_api_manage_vexa_send_mobile_code")) {
        const QString mobile = required("mobile");
        if (mobile.isEmpty())
            return DevXml::error(method, DevError::BadParameter, QStringLiteral("请填写手机号"));
        // Files the store's "sms" code under this very number, so the later bind_mobile request
        // must name the same number to find it. The account is unchanged, hence the early return.
        m_store.setCode(QStringLiteral("bind:") + mobile, m_store.code(QStringLiteral("sms")));
        return DevXml::ok(method);
    }
    if (method == Q("qorta_api_manage_vexa_bind_mobile")) {
        const QString mobile = required("mobile");
        const QString code = required("securityCode");
        // An empty code is refused before the comparison, so it cannot pass by equalling an empty
        // stored one.
        if (mobile.isEmpty() || code.isEmpty() || m_store.code(QStringLiteral("bind:") + mobile) != code)
            return DevXml::error(method, DevError::WrongCode, QStringLiteral("验证码错误"));
        account.mobile = mobile;
    } else if (method == Q("qorta_api_manage_vexa_bind_email")) {
        const QString email = required("email");
        if (!email.contains(u'@'))
            return DevXml::error(method, DevError::BadParameter, QStringLiteral("邮箱格式错误"));
        account.email = email;
    } else if (method == Q("qorta_api_manage_vexa_bind_cloud")) {
        // Both fields must be filled in, but just the number is kept; the TV binding below treats
        // its name and password the same way.
        if (required("cloudno").isEmpty() || required("cloudpwd").isEmpty())
            return DevXml::error(method, DevError::BadParameter, QStringLiteral("输入项不能为空"));
        account.selvane = required("cloudno");
    } else if (method == Q("qorta_api_manage_vexa_bind_tv_user")) {
        if (required("name").isEmpty() || required("pwd").isEmpty())
            return DevXml::error(method, DevError::BadParameter, QStringLiteral("输入项不能为空"));
        account.tv = required("name");
    } else {
        // Reached by methods that share the binding prefix without being one of the four;
        // returning here keeps them away from the save below.
        return DevXml::error(method, DevError::UnknownMethod, QStringLiteral("未知的方法"));
    }
    m_store.updateAccount(account);
    return DevXml::ok(method);
}
