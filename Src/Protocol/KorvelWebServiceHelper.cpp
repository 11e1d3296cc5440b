#include "Protocol/KorvelWebServiceHelper.h"

#include <limits>

using namespace KorvelReply;

namespace {

// The leading decimal integer of a text (blanks and a sign allowed before it), saturated to
// the type's range; 0 when there is none.
template <typename Int> Int leadingInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // Accumulated as a negative number so that the type's minimum is reachable.
    constexpr Int lowest = std::numeric_limits<Int>::min();
    Int value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const Int digit = Int(text[i].unicode() - u'0');
        value = value < (lowest + digit) / 10 ? lowest : Int(value * 10 - digit);
    }
    if (!negative)
        return value == lowest ? std::numeric_limits<Int>::max() : Int(-value);
    return value;
}

int twoDigits(QStringView text, qsizetype at)
{
    const char16_t high = text[at].unicode(), low = text[at + 1].unicode();
    if (high < u'0' || high > u'9' || low < u'0' || low > u'9')
        return -1;
    return (high - u'0') * 10 + (low - u'0');
}

// A reply date, "yyyy-MM-dd HH:mm:ss" in local time; null when the text has another form.
// Read by hand: listings carry two dates per entry and the generic format parser is slow.
QDateTime replyDate(QStringView text)
{
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':' ||
        text[16] != u':')
        return QDateTime();
    const int century = twoDigits(text, 0), year = twoDigits(text, 2), month = twoDigits(text, 5),
              day = twoDigits(text, 8), hour = twoDigits(text, 11), minute = twoDigits(text, 14),
              second = twoDigits(text, 17);
    if (century < 0 || year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return QDateTime();
    const QDate date(century * 100 + year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

QString childText(const QVariantMap *entry, const QString &name)
{
    return text(child(entry, name));
}

QDateTime childDate(const QVariantMap *entry, const QString &name)
{
    return replyDate(childText(entry, name));
}

template <typename Int> Int childInteger(const QVariantMap *entry, const QString &name)
{
    return leadingInteger<Int>(childText(entry, name));
}

// A list of entries gives one record per entry element, a single entry element one record,
// anything else none.
template <typename Ptr, typename Convert> QList<Ptr> convertEntries(const QVariant &entries, Convert convert)
{
    QList<Ptr> records;
    if (entries.metaType().id() == QMetaType::QVariantList) {
        const auto &list = *static_cast<const QVariantList *>(entries.constData());
        records.reserve(list.size());
        for (const QVariant &entry : list) {
            if (Ptr record = convert(entry))
                records.append(std::move(record));
        }
    } else if (Ptr record = convert(entries)) {
        records.append(std::move(record));
    }
    return records;
}

} // namespace

QString KorvelWebServiceHelper::getErrorStatus(const KorvelServiceReply &reply)
{
    return string(root(reply), QStringLiteral("status"));
}

QString KorvelWebServiceHelper::getErrorCode(const KorvelServiceReply &reply)
{
    const QVariantMap *code = child(child(root(reply), QStringLiteral("error_info")), QStringLiteral("code"));
    return code ? text(code) : QLatin1String("");
}

QString KorvelWebServiceHelper::getErrorMsg(const KorvelServiceReply &reply)
{
    const QVariantMap *rootElement = root(reply);
    const QVariantMap *info = child(rootElement, QStringLiteral("error_info"));
    if (!info)
        info = child(rootElement, QStringLiteral("result_info"));
    if (!info)
        return QLatin1String("");
    if (childText(info, QStringLiteral("code")) == KorvelServiceErrorCode::NetworkChanged)
        return QStringLiteral("网络配置已变化，请重新登录");
    const QVariantMap *message = child(info, QStringLiteral("msg"));
    if (!message)
        message = child(info, QStringLiteral("error"));
    return message ? text(message) : QLatin1String("");
}

KVFileListItemDescPtr KorvelWebServiceHelper::convertFileListItem2Desc(const QVariant &entryValue)
{
    const QVariantMap *entry = element(entryValue);
    if (!entry)
        return nullptr;
    auto item = std::make_shared<KVFileListItemDesc>();
    item->setType(childText(entry, QStringLiteral("b_directory")) == QLatin1String("false")
                      ? KVFileListItemTypeFile
                      : KVFileListItemTypeFolder);
    item->setItemName(childText(entry, QStringLiteral("name")));
    item->setSize(childInteger<qint64>(entry, QStringLiteral("size")));
    item->setDirID(childText(entry, QStringLiteral("id")));
    item->setThumbURL(childText(entry, QStringLiteral("thumb_path")));
    item->setFullPath(childText(entry, QStringLiteral("full_path")));
    item->setDiskID(childText(entry, QStringLiteral("disk_id")));
    item->setCreationDate(childDate(entry, QStringLiteral("create_time")));
    item->setModifedDate(childDate(entry, QStringLiteral("last_modified")));
    item->setMd5(childText(entry, QStringLiteral("md5")));
    item->setRights(childText(entry, QStringLiteral("rights")));
    item->setIsImage(childText(entry, QStringLiteral("b_image")) == QLatin1String("true"));
    return item;
}

KVTVListItemDescPtr KorvelWebServiceHelper::convertTVListItem2Desc(const QVariant &entryValue)
{
    const QVariantMap *entry = element(entryValue);
    if (!entry)
        return nullptr;
    auto item = std::make_shared<KVTVListItemDesc>();
    item->setOrderCode(childText(entry, QStringLiteral("order_code")));
    item->setChannelId(childText(entry, QStringLiteral("channel_id")));
    item->setChannelName(childText(entry, QStringLiteral("channel_name")));
    item->setProgramId(childText(entry, QStringLiteral("program_id")));
    item->setProgramName(childText(entry, QStringLiteral("program_name")));
    item->setContentName(childText(entry, QStringLiteral("content_name")));
    item->setRecordType(childInteger<qint32>(entry, QStringLiteral("record_type")));
    item->setBeginTime(childDate(entry, QStringLiteral("begin_time")));
    item->setEndTime(childDate(entry, QStringLiteral("end_time")));
    item->setCreateTime(childDate(entry, QStringLiteral("create_time")));
    item->setUpdateTime(childDate(entry, QStringLiteral("update_time")));
    item->setStatus(childInteger<qint32>(entry, QStringLiteral("status")));
    item->setSize(childInteger<qint64>(entry, QStringLiteral("size")));
    return item;
}

KVTVTaskItemDescPtr KorvelWebServiceHelper::convertTVTaskItem2Desc(const QVariant &entryValue)
{
    const QVariantMap *entry = element(entryValue);
    if (!entry)
        return nullptr;
    auto task = std::make_shared<KVTVTaskItemDesc>();
    task->setId(childText(entry, QStringLiteral("id")));
    task->setUserId(childText(entry, QStringLiteral("user_id")));
    task->setTaskNo(childText(entry, QStringLiteral("task_no")));
    task->setFileId(childText(entry, QStringLiteral("file_id")));
    task->setFileSize(childInteger<qint64>(entry, QStringLiteral("file_size")));
    task->setFileName(childText(entry, QStringLiteral("file_name")));
    task->setFilePath(childText(entry, QStringLiteral("file_path")));
    task->setFileFullPath(childText(entry, QStringLiteral("file_full_path")));
    task->setSyncStatus(childInteger<qint32>(entry, QStringLiteral("sync_status")));
    task->setSyncMsg(childText(entry, QStringLiteral("sync_msg")));
    task->setCreateTime(childDate(entry, QStringLiteral("create_time")));
    task->setLastModified(childDate(entry, QStringLiteral("last_modified")));
    return task;
}

QList<KVFileListItemDescPtr> KorvelWebServiceHelper::parseGetFileListResult(const KorvelServiceReply &reply)
{
    const QVariantMap *listing = nullptr;
    for (const QString &name :
         {QStringLiteral("qorta_api_file_list_id"), QStringLiteral("qorta_api_file_search"),
          QStringLiteral("qorta_api_kvfile_get_id"), QStringLiteral("qorta_api_search")}) {
        if (reply.contains(name)) {
            listing = element(reply.value(name));
            break;
        }
    }
    QVariant entries = value(child(listing, QStringLiteral("entries")), QStringLiteral("entry"));
    if (!entries.isValid())
        entries = value(listing, QStringLiteral("entry"));
    return convertEntries<KVFileListItemDescPtr>(entries, convertFileListItem2Desc);
}

QList<KVTVListItemDescPtr> KorvelWebServiceHelper::parseGetTVListResult(const KorvelServiceReply &reply)
{
    const QVariantMap *rootElement =
        element(reply.value(QStringLiteral("qorta_api_manage_vexa_get_tv_file_by_page")));
    const QVariantMap *content =
        child(child(rootElement, QStringLiteral("vexa_tv_bean")), QStringLiteral("content"));
    return convertEntries<KVTVListItemDescPtr>(value(content, QStringLiteral("vexa_file_bean")),
                                               convertTVListItem2Desc);
}

QList<KVTVTaskItemDescPtr> KorvelWebServiceHelper::parseGetTVTaskResult(const KorvelServiceReply &reply)
{
    const QVariantMap *rootElement =
        element(reply.value(QStringLiteral("qorta_api_manage_vexa_query_tasks")));
    const QVariantMap *result =
        child(child(rootElement, QStringLiteral("sync_tv_task_list")), QStringLiteral("result"));
    return convertEntries<KVTVTaskItemDescPtr>(value(result, QStringLiteral("sync_tv_task_bean")),
                                               convertTVTaskItem2Desc);
}
