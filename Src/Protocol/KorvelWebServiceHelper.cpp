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

// How one child of an entry fills its record.
template <typename Record> struct Field
{
    QLatin1String name;
    void (*read)(Record &record, const QString &text);
};

// Fills a record from an entry's children in one pass over them: listings hold thousands of
// entries, and a lookup per field would cost more than the whole conversion. Fields whose
// child is missing keep the record's values.
template <typename Record, size_t Count>
void readFields(const QVariantMap &entry, Record &record, const Field<Record> (&fields)[Count])
{
    for (auto it = entry.cbegin(); it != entry.cend(); ++it) {
        const QVariantMap *child = element(it.value());
        if (!child)
            continue;
        for (const Field<Record> &field : fields) {
            if (it.key() == field.name) {
                field.read(record, text(child));
                break;
            }
        }
    }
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

KVFileListItemDescPtr KorvelWebServiceHelper::convertFileListItem2Desc(const QVariant &entry)
{
    using Item = KVFileListItemDesc;
    static constexpr Field<Item> fields[] = {
        {QLatin1String("b_directory"),
         [](Item &item, const QString &text) {
             item.setType(text == QLatin1String("false") ? KVFileListItemTypeFile : KVFileListItemTypeFolder);
         }},
        {QLatin1String("name"), [](Item &item, const QString &text) { item.setItemName(text); }},
        {QLatin1String("size"),
         [](Item &item, const QString &text) { item.setSize(leadingInteger<qint64>(text)); }},
        {QLatin1String("id"), [](Item &item, const QString &text) { item.setDirID(text); }},
        {QLatin1String("thumb_path"), [](Item &item, const QString &text) { item.setThumbURL(text); }},
        {QLatin1String("full_path"), [](Item &item, const QString &text) { item.setFullPath(text); }},
        {QLatin1String("disk_id"), [](Item &item, const QString &text) { item.setDiskID(text); }},
        {QLatin1String("create_time"),
         [](Item &item, const QString &text) { item.setCreationDate(replyDate(text)); }},
        {QLatin1String("last_modified"),
         [](Item &item, const QString &text) { item.setModifedDate(replyDate(text)); }},
        {QLatin1String("md5"), [](Item &item, const QString &text) { item.setMd5(text); }},
        {QLatin1String("rights"), [](Item &item, const QString &text) { item.setRights(text); }},
        {QLatin1String("b_image"),
         [](Item &item, const QString &text) { item.setIsImage(text == QLatin1String("true")); }},
    };
    const QVariantMap *children = element(entry);
    if (!children)
        return nullptr;
    auto item = std::make_shared<Item>();
    item->setType(KVFileListItemTypeFolder); // without b_directory an entry is a folder
    readFields(*children, *item, fields);
    return item;
}

KVTVListItemDescPtr KorvelWebServiceHelper::convertTVListItem2Desc(const QVariant &entry)
{
    using Item = KVTVListItemDesc;
    static constexpr Field<Item> fields[] = {
        {QLatin1String("order_code"), [](Item &item, const QString &text) { item.setOrderCode(text); }},
        {QLatin1String("channel_id"), [](Item &item, const QString &text) { item.setChannelId(text); }},
        {QLatin1String("channel_name"), [](Item &item, const QString &text) { item.setChannelName(text); }},
        {QLatin1String("program_id"), [](Item &item, const QString &text) { item.setProgramId(text); }},
        {QLatin1String("program_name"), [](Item &item, const QString &text) { item.setProgramName(text); }},
        {QLatin1String("content_name"), [](Item &item, const QString &text) { item.setContentName(text); }},
        {QLatin1String("record_type"),
         [](Item &item, const QString &text) { item.setRecordType(leadingInteger<qint32>(text)); }},
        {QLatin1String("begin_time"),
         [](Item &item, const QString &text) { item.setBeginTime(replyDate(text)); }},
        {QLatin1String("end_time"),
         [](Item &item, const QString &text) { item.setEndTime(replyDate(text)); }},
        {QLatin1String("create_time"),
         [](Item &item, const QString &text) { item.setCreateTime(replyDate(text)); }},
        {QLatin1String("update_time"),
         [](Item &item, const QString &text) { item.setUpdateTime(replyDate(text)); }},
        {QLatin1String("status"),
         [](Item &item, const QString &text) { item.setStatus(leadingInteger<qint32>(text)); }},
        {QLatin1String("size"),
         [](Item &item, const QString &text) { item.setSize(leadingInteger<qint64>(text)); }},
    };
    const QVariantMap *children = element(entry);
    if (!children)
        return nullptr;
    auto record = std::make_shared<Item>();
    readFields(*children, *record, fields);
    return record;
}

KVTVTaskItemDescPtr KorvelWebServiceHelper::convertTVTaskItem2Desc(const QVariant &entry)
{
    using Task = KVTVTaskItemDesc;
    static constexpr Field<Task> fields[] = {
        {QLatin1String("id"), [](Task &task, const QString &text) { task.setId(text); }},
        {QLatin1String("user_id"), [](Task &task, const QString &text) { task.setUserId(text); }},
        {QLatin1String("task_no"), [](Task &task, const QString &text) { task.setTaskNo(text); }},
        {QLatin1String("file_id"), [](Task &task, const QString &text) { task.setFileId(text); }},
        {QLatin1String("file_size"),
         [](Task &task, const QString &text) { task.setFileSize(leadingInteger<qint64>(text)); }},
        {QLatin1String("file_name"), [](Task &task, const QString &text) { task.setFileName(text); }},
        {QLatin1String("file_path"), [](Task &task, const QString &text) { task.setFilePath(text); }},
        {QLatin1String("file_full_path"),
         [](Task &task, const QString &text) { task.setFileFullPath(text); }},
        {QLatin1String("sync_status"),
         [](Task &task, const QString &text) { task.setSyncStatus(leadingInteger<qint32>(text)); }},
        {QLatin1String("sync_msg"), [](Task &task, const QString &text) { task.setSyncMsg(text); }},
        {QLatin1String("create_time"),
         [](Task &task, const QString &text) { task.setCreateTime(replyDate(text)); }},
        {QLatin1String("last_modified"),
         [](Task &task, const QString &text) { task.setLastModified(replyDate(text)); }},
    };
    const QVariantMap *children = element(entry);
    if (!children)
        return nullptr;
    auto record = std::make_shared<Task>();
    readFields(*children, *record, fields);
    return record;
}

QList<KVFileListItemDescPtr> KorvelWebServiceHelper::parseGetFileListResult(const KorvelServiceReply &reply)
{
    const QVariantMap *listing = nullptr;
    for (const QString &name :
         {QStringLiteral("qorta_api_file_list_id"), QStringLiteral("qorta_api_file_search"),
          QStringLiteral("qorta_api_kvfile_get_id"), QStringLiteral("qorta_api_search")}) {
        const auto it = reply.constFind(name);
        if (it != reply.cend()) {
            listing = element(*it);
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
        child(&reply, QStringLiteral("qorta_api_manage_vexa_get_tv_file_by_page"));
    const QVariantMap *content =
        child(child(rootElement, QStringLiteral("vexa_tv_bean")), QStringLiteral("content"));
    return convertEntries<KVTVListItemDescPtr>(value(content, QStringLiteral("vexa_file_bean")),
                                               convertTVListItem2Desc);
}

QList<KVTVTaskItemDescPtr> KorvelWebServiceHelper::parseGetTVTaskResult(const KorvelServiceReply &reply)
{
    const QVariantMap *rootElement = child(&reply, QStringLiteral("qorta_api_manage_vexa_query_tasks"));
    const QVariantMap *result =
        child(child(rootElement, QStringLiteral("sync_tv_task_list")), QStringLiteral("result"));
    return convertEntries<KVTVTaskItemDescPtr>(value(result, QStringLiteral("sync_tv_task_bean")),
                                               convertTVTaskItem2Desc);
}
