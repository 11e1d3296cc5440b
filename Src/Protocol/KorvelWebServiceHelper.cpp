/*
 * Turns decoded service replies into error texts and into records for files, TV recordings and TV
 * tasks. A parse call checks the name of the reply's root element, collects its entry nodes and
 * passes them through convertEntries, where a converter per record type hands its table of child
 * names and setters to readFields. Numbers and dates go through leadingInteger and replyDate,
 * which settle for 0 or a null date on unreadable text instead of failing the entry.
 * prepareFileList may run ahead of parseGetFileListResult to do the file conversion early; the
 * result then waits on the reply, behind a lock, for the first parse call to take.
 */
#include "Protocol/KorvelWebServiceHelper.h"

#include <QTimeZone>

#include <limits>
#include <mutex>
#include <optional>

// File records converted ahead of time and attached to a reply. It stays outside the unnamed
// namespace because the reply type holds a pointer to it.
struct KorvelReplyPrepared
{
    // Guards files: taking the list changes it even through a const reply, so two readers must not
    // do it at once.
    std::mutex lock;
    // Unset once the list has been taken. A set but empty list is a real result, meaning that the
    // reply held no entries.
    std::optional<QList<KVFileListItemDescPtr>> files;
};

namespace {

// The leading decimal integer of a text (blanks and a sign allowed before it), saturated to
// the type's range; 0 when there is none.
template <typename Int> Int leadingInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    // One sign at most is consumed. In "+-5" the minus is then no digit, so the result is 0.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // Accumulated as a negative number so that the type's minimum is reachable.
    constexpr Int lowest = std::numeric_limits<Int>::min();
    Int value = 0;
    // Stops at the first character that is not an ASCII digit, so "12 MB" gives 12.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const Int digit = Int(text[i].unicode() - u'0');
        // The bound is tested before multiplying, since signed overflow is undefined. For qint32
        // and "2147483648", value is -214748364 before the last digit 8 and the bound is
        // (-2147483648 + 8) / 10 = -214748364, so the step is still allowed and lands exactly on
        // the minimum. One more digit finds value below the bound and keeps it at the minimum.
        value = value < (lowest + digit) / 10 ? lowest : Int(value * 10 - digit);
    }
    // The minimum has no positive counterpart, so negating it would overflow. "2147483648" as
    // qint32 therefore becomes 2147483647, while the same digits after a minus are returned
    // exactly.
    if (!negative)
        return value == lowest ? std::numeric_limits<Int>::max() : Int(-value);
    return value;
}

// The value 0 to 99 of two ASCII digits, or -1 if either is something else. The caller must make
// sure that at + 1 is inside the text.
int twoDigits(QStringView text, qsizetype at)
{
    const char16_t high = text[at].unicode(), low = text[at + 1].unicode();
    if (high < u'0' || high > u'9' || low < u'0' || low > u'9')
        return -1;
    return (high - u'0') * 10 + (low - u'0');
}

// The zone reply dates are read in: the system's, looked up once per reply. A local-time
// conversion per date would have the C library look at the zone file again for every date.
struct ReplyZone
{
    QTimeZone zone = QTimeZone::systemTimeZone();
};

// A reply date, "yyyy-MM-dd HH:mm:ss" in the system's zone; null when the text has another form.
// Read by hand: listings carry two dates per entry and the generic format parser is slow.
QDateTime replyDate(QStringView text, const ReplyZone &zone)
{
    // The exact length makes every fixed offset below valid, up to the seconds at 17 and 18. Text
    // with fractions of a second or a zone suffix is refused here.
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':' ||
        text[16] != u':')
        return QDateTime();
    const int century = twoDigits(text, 0), year = twoDigits(text, 2), month = twoDigits(text, 5),
              day = twoDigits(text, 8), hour = twoDigits(text, 11), minute = twoDigits(text, 14),
              second = twoDigits(text, 17);
    // The -1 markers must be caught before the parts are combined: century 20 with an unreadable
    // year would otherwise give 20 * 100 - 1 = 1999, a valid but wrong year.
    if (century < 0 || year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return QDateTime();
    const QDate date(century * 100 + year, month, day);
    const QTime time(hour, minute, second);
    // Digits alone do not make a date: "2024-02-30 10:00:00" gets this far and is refused here, as
    // is an hour of 24.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // Without a usable zone (no zone data), the C library's local time.
    return zone.zone.isValid() ? QDateTime(date, time, zone.zone) : QDateTime(date, time);
}

// How one child of an entry fills its record.
template <typename Record> struct Field
{
    QLatin1String name;
    // A plain function pointer. The lambdas in the tables capture nothing, so they convert to it
    // and the tables can be constexpr, with no setup per entry.
    void (*read)(Record &record, const QString &text, const ReplyZone &zone);
};

// Fills a record from an entry's children in one pass over them: listings hold thousands of
// entries, and a lookup per field would cost more than the whole conversion. Fields whose
// child is missing keep the record's values.
template <typename Record, size_t Count>
void readFields(const KorvelReplyNode &entry, Record &record, const Field<Record> (&fields)[Count],
                const ReplyZone &zone)
{
    // Children are handled in document order, so when a name occurs twice the later one wins. A
    // child that is present but unreadable still overwrites: a size without digits sets 0, a
    // malformed date sets a null date. Names not in the table are ignored.
    for (KorvelReplyNode child = entry.firstChild(); !child.isNull(); child = child.nextSibling()) {
        const QString name = child.name();
        for (const Field<Record> &field : fields) {
            if (name == field.name) {
                field.read(record, child.text(), zone);
                // Names within a table are unique, so the first match ends the search.
                break;
            }
        }
    }
}

// Converts entries in their given order. Entries for which convert returns null are left out, so
// the result can be shorter than the input but holds no null pointers.
template <typename Ptr, typename Convert>
QList<Ptr> convertEntries(const QList<KorvelReplyNode> &entries, Convert convert)
{
    QList<Ptr> records;
    records.reserve(entries.size());
    // Made once here and shared by all entries, which is why the converters take the zone as a
    // parameter.
    const ReplyZone zone;
    for (const KorvelReplyNode &entry : entries) {
        if (Ptr record = convert(entry, zone))
            records.append(std::move(record));
    }
    return records;
}

// Declared ahead of their definitions further down. The unnamed namespace is reopened there, and
// within one source file it is the same namespace, so the signatures must stay identical.
KVFileListItemDescPtr fileListItem(const KorvelReplyNode &entry, const ReplyZone &zone);
KVTVListItemDescPtr tvListItem(const KorvelReplyNode &entry, const ReplyZone &zone);
KVTVTaskItemDescPtr tvTaskItem(const KorvelReplyNode &entry, const ReplyZone &zone);

} // namespace

QString KorvelWebServiceHelper::getErrorStatus(const KorvelServiceReply &reply)
{
    // The status is an attribute of the root element, unlike the code and message, which are child
    // elements.
    return KorvelReplyNode::root(reply).attribute(u"status");
}

QString KorvelWebServiceHelper::getErrorCode(const KorvelServiceReply &reply)
{
    // Looks in error_info only; a code placed under result_info is not reported here, though
    // getErrorMsg does examine it.
    const KorvelReplyNode code = KorvelReplyNode::root(reply).child(u"error_info").child(u"code");
    return code.isNull() ? QLatin1String("") : code.text();
}

QString KorvelWebServiceHelper::getErrorMsg(const KorvelServiceReply &reply)
{
    const KorvelReplyNode rootElement = KorvelReplyNode::root(reply);
    KorvelReplyNode info = rootElement.child(u"error_info");
    // result_info is consulted only when error_info is missing altogether. An error_info without a
    // message does not fall through to it.
    if (info.isNull())
        info = rootElement.child(u"result_info");
    if (info.isNull())
        return QLatin1String("");
    // This code gets a fixed text asking the user to log in again, and it takes precedence over
    // any message the service sent.
    if (info.textAt(u"code") == KorvelServiceErrorCode::NetworkChanged)
        return QStringLiteral("网络配置已变化，请重新登录");
    KorvelReplyNode message = info.child(u"msg");
    // msg wins over error whenever the element exists, even if it has no text.
    if (message.isNull())
        message = info.child(u"error");
    return message.isNull() ? QLatin1String("") : message.text();
}

namespace {

KVFileListItemDescPtr fileListItem(const KorvelReplyNode &entry, const ReplyZone &zone)
{
    using Item = KVFileListItemDesc;
    static constexpr Field<Item> fields[] = {
        {QLatin1String("b_directory"),
         [](Item &item, const QString &text, const ReplyZone &) {
             // Only the exact text "false" makes a file; any other value, such as "False" or "0",
             // leaves a folder.
             item.setType(text == QLatin1String("false") ? KVFileListItemTypeFile : KVFileListItemTypeFolder);
         }},
        {QLatin1String("name"),
         [](Item &item, const QString &text, const ReplyZone &) { item.setItemName(text); }},
        {QLatin1String("size"), [](Item &item, const QString &text,
                                   const ReplyZone &) { item.setSize(leadingInteger<qint64>(text)); }},
        {QLatin1String("id"),
         [](Item &item, const QString &text, const ReplyZone &) { item.setDirID(text); }},
        {QLatin1String("thumb_path"),
         [](Item &item, const QString &text, const ReplyZone &) { item.setThumbURL(text); }},
        {QLatin1String("full_path"),
         [](Item &item, const QString &text, const ReplyZone &) { item.setFullPath(text); }},
        {QLatin1String("disk_id"),
         [](Item &item, const QString &text, const ReplyZone &) { item.setDiskID(text); }},
        {QLatin1String("create_time"),
         [](Item &item, const QString &text, const ReplyZone &zone) {
             item.setCreationDate(replyDate(text, zone));
         }},
        {QLatin1String("last_modified"),
         [](Item &item, const QString &text, const ReplyZone &zone) {
             item.setModifedDate(replyDate(text, zone));
         }},
        {QLatin1String("md5"), [](Item &item, const QString &text, const ReplyZone &) { item.setMd5(text); }},
        {QLatin1String("rights"),
         [](Item &item, const QString &text, const ReplyZone &) { item.setRights(text); }},
        {QLatin1String("b_image"), [](Item &item, const QString &text,
                                      const ReplyZone &) { item.setIsImage(text == QLatin1String("true")); }},
    };
    if (entry.isNull())
        return nullptr;
    auto item = std::make_shared<Item>();
    // Must come before readFields, which would otherwise have its result overwritten.
    item->setType(KVFileListItemTypeFolder); // without b_directory an entry is a folder
    readFields(entry, *item, fields, zone);
    return item;
}

} // namespace

namespace {

KVTVListItemDescPtr tvListItem(const KorvelReplyNode &entry, const ReplyZone &zone)
{
    using Item = KVTVListItemDesc;
    static constexpr Field<Item> fields[] = {
        {QLatin1String("order_code"),
         [](Item &item, const QString &text, const ReplyZone &) { item.setOrderCode(text); }},
        {QLatin1String("channel_id"),
         [](Item &item, const QString &text, const ReplyZone &) { item.setChannelId(text); }},
        {QLatin1String("channel_name"),
         [](Item &item, const QString &text, const ReplyZone &) { item.setChannelName(text); }},
        {QLatin1String("program_id"),
         [](Item &item, const QString &text, const ReplyZone &) { item.setProgramId(text); }},
        {QLatin1String("program_name"),
         [](Item &item, const QString &text, const ReplyZone &) { item.setProgramName(text); }},
        {QLatin1String("content_name"),
         [](Item &item, const QString &text, const ReplyZone &) { item.setContentName(text); }},
        {QLatin1String("record_type"),
         [](Item &item, const QString &text, const ReplyZone &) {
             // Saturates at the 32-bit range, whereas sizes are read as 64-bit so that files over
             // 2 GB keep their value.
             item.setRecordType(leadingInteger<qint32>(text));
         }},
        {QLatin1String("begin_time"),
         [](Item &item, const QString &text, const ReplyZone &zone) {
             item.setBeginTime(replyDate(text, zone));
         }},
        {QLatin1String("end_time"), [](Item &item, const QString &text,
                                       const ReplyZone &zone) { item.setEndTime(replyDate(text, zone)); }},
        {QLatin1String("create_time"),
         [](Item &item, const QString &text, const ReplyZone &zone) {
             item.setCreateTime(replyDate(text, zone));
         }},
        {QLatin1String("update_time"),
         [](Item &item, const QString &text, const ReplyZone &zone) {
             item.setUpdateTime(replyDate(text, zone));
         }},
        {QLatin1String("status"), [](Item &item, const QString &text,
                                     const ReplyZone &) { item.setStatus(leadingInteger<qint32>(text)); }},
        {QLatin1String("size"), [](Item &item, const QString &text,
                                   const ReplyZone &) { item.setSize(leadingInteger<qint64>(text)); }},
    };
    // A null result tells convertEntries to skip the entry.
    if (entry.isNull())
        return nullptr;
    auto record = std::make_shared<Item>();
    readFields(entry, *record, fields, zone);
    return record;
}

} // namespace

namespace {

KVTVTaskItemDescPtr tvTaskItem(const KorvelReplyNode &entry, const ReplyZone &zone)
{
    using Task = KVTVTaskItemDesc;
    static constexpr Field<Task> fields[] = {
        {QLatin1String("id"), [](Task &task, const QString &text, const ReplyZone &) { task.setId(text); }},
        {QLatin1String("user_id"),
         [](Task &task, const QString &text, const ReplyZone &) { task.setUserId(text); }},
        {QLatin1String("task_no"),
         [](Task &task, const QString &text, const ReplyZone &) { task.setTaskNo(text); }},
        {QLatin1String("file_id"),
         [](Task &task, const QString &text, const ReplyZone &) { task.setFileId(text); }},
        {QLatin1String("file_size"),
         [](Task &task, const QString &text, const ReplyZone &) {
             task.setFileSize(leadingInteger<qint64>(text));
         }},
        {QLatin1String("file_name"),
         [](Task &task, const QString &text, const ReplyZone &) { task.setFileName(text); }},
        {QLatin1String("file_path"),
         [](Task &task, const QString &text, const ReplyZone &) { task.setFilePath(text); }},
        {QLatin1String("file_full_path"),
         [](Task &task, const QString &text, const ReplyZone &) { task.setFileFullPath(text); }},
        {QLatin1String("sync_status"),
         [](Task &task, const QString &text, const ReplyZone &) {
             task.setSyncStatus(leadingInteger<qint32>(text));
         }},
        {QLatin1String("sync_msg"),
         [](Task &task, const QString &text, const ReplyZone &) { task.setSyncMsg(text); }},
        {QLatin1String("create_time"),
         [](Task &task, const QString &text, const ReplyZone &zone) {
             task.setCreateTime(replyDate(text, zone));
         }},
        {QLatin1String("last_modified"),
         [](Task &task, const QString &text, const ReplyZone &zone) {
             task.setLastModified(replyDate(text, zone));
         }},
    };
    if (entry.isNull())
        return nullptr;
    auto record = std::make_shared<Task>();
    readFields(entry, *record, fields, zone);
    return record;
}

} // namespace

KVFileListItemDescPtr KorvelWebServiceHelper::convertFileListItem2Desc(const KorvelReplyNode &entry)
{
    // For a single entry. Each call looks up the system zone anew, so whole listings should go
    // through parseGetFileListResult; the null test comes first to spare that lookup.
    return entry.isNull() ? nullptr : fileListItem(entry, ReplyZone());
}

KVTVListItemDescPtr KorvelWebServiceHelper::convertTVListItem2Desc(const KorvelReplyNode &entry)
{
    return entry.isNull() ? nullptr : tvListItem(entry, ReplyZone());
}

KVTVTaskItemDescPtr KorvelWebServiceHelper::convertTVTaskItem2Desc(const KorvelReplyNode &entry)
{
    return entry.isNull() ? nullptr : tvTaskItem(entry, ReplyZone());
}

QList<KVFileListItemDescPtr> KorvelWebServiceHelper::parseGetFileListResult(const KorvelServiceReply &reply)
{
    // A prepared list is handed out once, by moving it. Later calls on the same reply convert its
    // entries again and so return fresh record objects.
    if (const auto &prepared = reply.prepared()) {
        std::lock_guard guard(prepared->lock);
        if (prepared->files) {
            QList<KVFileListItemDescPtr> files = std::move(*prepared->files);
            // A moved-from list still counts as set, so without this reset the next call would
            // return it instead of parsing the reply.
            prepared->files.reset();
            return files;
        }
    }
    const KorvelReplyNode listing = KorvelReplyNode::root(reply);
    const QString name = listing.name();
    // Four kinds of reply share this entry format. Any other root name gives an empty list, which
    // callers cannot tell from a listing without entries; the error functions above serve for
    // that.
    if (name != QLatin1String("qorta_api_file_list_id") && name != QLatin1String("qorta_api_file_search") &&
        name != QLatin1String("qorta_api_kvfile_get_id") && name != QLatin1String("qorta_api_search"))
        return {};
    // Entries are normally grouped under an entries element; when that yields none, those directly
    // under the root are taken.
    QList<KorvelReplyNode> entries = listing.child(u"entries").children(u"entry");
    if (entries.isEmpty())
        entries = listing.children(u"entry");
    return convertEntries<KVFileListItemDescPtr>(entries, fileListItem);
}

void KorvelWebServiceHelper::prepareFileList(KorvelServiceReply &reply)
{
    if (reply.isNull())
        return;
    // The holder is filled before it is attached, so parseGetFileListResult does not find it and
    // works from the reply itself. If an earlier prepared list is still waiting, that list is
    // moved into the new holder. Replies of other kinds get an empty list, the same answer a
    // direct parse would give.
    auto prepared = std::make_shared<KorvelReplyPrepared>();
    prepared->files = parseGetFileListResult(reply);
    reply.setPrepared(std::move(prepared));
}

QList<KVTVListItemDescPtr> KorvelWebServiceHelper::parseGetTVListResult(const KorvelServiceReply &reply)
{
    const KorvelReplyNode rootElement = KorvelReplyNode::root(reply);
    // The root name must match exactly; otherwise the list is empty, without any error being
    // signalled.
    if (rootElement.name() != QLatin1String("qorta_api_manage_vexa_get_tv_file_by_page"))
        return {};
    return convertEntries<KVTVListItemDescPtr>(
        rootElement.child(u"vexa_tv_bean").child(u"content").children(u"vexa_file_bean"), tvListItem);
}

QList<KVTVTaskItemDescPtr> KorvelWebServiceHelper::parseGetTVTaskResult(const KorvelServiceReply &reply)
{
    const KorvelReplyNode rootElement = KorvelReplyNode::root(reply);
    if (rootElement.name() != QLatin1String("qorta_api_manage_vexa_query_tasks"))
        return {};
    // Like the other parsers, this walks a fixed path of elements; a missing level on the way is
    // expected to yield no entries, not a failure.
    return convertEntries<KVTVTaskItemDescPtr>(
        rootElement.child(u"sync_tv_task_list").child(u"result").children(u"sync_tv_task_bean"), tvTaskItem);
}
