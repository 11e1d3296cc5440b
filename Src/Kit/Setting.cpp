/*
 * Works out local paths and position labels, brings up the login screen, and stores usage records
 * until they are uploaded. Both AnalyEvent forms go through record, which stores a row and starts
 * AnalyEventUpload when enough wait; uploadEnded then deletes the sent rows or leaves them for a
 * later batch. m_upload marks the batch under way and is touched only on the main thread, which is
 * why AnalyEventUpload moves itself there.
 */
#include "Kit/Setting.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Kit/CustomString.h"
#include "Kit/Function.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Kit/KVScreenBridge.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVDeviceIdiom.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVMainThread.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Protocol/RZGZipFile.h"
#include "Protocol/jXMLToDictionaryReader.h"
#include "Storage/UUID.h"

#include <QDateTime>
#include <QSysInfo>
#include <array>
#include <utility>

namespace {

// Stored records wait for an upload until ten have gathered.
constexpr int uploadBatchCount = 10;
constexpr int uploadTimeoutMs = 15000;

// The body puts the version before the user, while the item built in record begins with the user.
// A parameter stored as "(null)" goes out as an empty field; "@ext:(null)" stays, because doEmpty
// compares the whole text.
QString bodyOf(const QList<KVAnalyticsRow> &rows)
{
    QStringList records;
    for (const KVAnalyticsRow &row : rows) {
        const KVAnalyticsItem &item = row.item;
        records.append(QStringList{item.version, item.user, item.event,
                                   Function::sharedFunction().doEmpty(item.eventparam), item.createtime}
                           .join(KVAnalyticsFieldSeparator));
    }
    return records.join(KVAnalyticsRecordSeparator);
}

QByteArray osInfo()
{
    return QStringLiteral("unique id: %1 system version: %2 system name: %3 model: %4")
        .arg(UUID::sharedUUID().UUIDString(), QSysInfo::productVersion(), QSysInfo::productType(),
             QSysInfo::currentCpuArchitecture())
        .toUtf8();
}

} // namespace

Setting &Setting::sharedSetting()
{
    static Setting *setting = new Setting; // never freed
    return *setting;
}

QString Setting::getFileHashPathName(const KVFileListItemDescPtr &item) const
{
    if (!item || item->dirID().isNull() || item->itemName().isNull() || !item->modifedDate().isValid() ||
        item->size() < 1)
        return QString();
    const QString key = KVItemCacheKey(*item, KVAccountInfo::sharedKVAccountInfo().authCode());
    if (!KVMakeCachedDataFolder())
        return QString();
    // The extension comes from the item's name, since the key ends with the size and not with the
    // name.
    return KVCachedDataFolder() + u'/' + KVCachedFileName(key, KVCachedFileExtension(item->itemName()));
}

QString Setting::fullPath2UserInfo(const QString &fullPath) const
{
    if (fullPath.isEmpty())
        return QStringLiteral("");
    static const std::array<std::pair<const char16_t *, const char16_t *>, 5> rootLabels{{
        {u"/tbq:sync", u"Tavix->同步"},
        {u"/tbq:document", u"Tavix->文档"},
        {u"/tbq:picture", u"Tavix->相册"},
        {u"/tbq:music", u"Tavix->音乐"},
        {u"/tbq:video", u"Tavix->视频"},
    }};
    // "/tbq:music/a" first becomes "Tavix->音乐/a". It no longer starts with a slash, so it gets no
    // "所有文件" in front, and it ends as "Tavix->音乐->a".
    QString label = fullPath;
    for (const auto &[server, shown] : rootLabels)
        label.replace(QString::fromUtf16(server), QString::fromUtf16(shown));
    if (label.startsWith(u'/'))
        label.prepend(QStringLiteral("所有文件"));
    label.replace(QStringLiteral("//"), QStringLiteral("/"));
    // The root "/" has become "所有文件/" by now; dropping the slash leaves "所有文件" without an arrow
    // that points at nothing.
    if (CustomString::trim(fullPath) == QStringLiteral("/"))
        label.remove(u'/');
    else
        label.replace(u'/', QStringLiteral("->"));
    return label;
}

void Setting::checkIsLogin() const
{
    const Function &function = Function::sharedFunction();
    if (!function.checkInternet() || !function.isEmptyOrNil(KVAccountInfo::sharedKVAccountInfo().authCode()))
        return;
    if (KVScreenBridge *screens = KVScreenBridge::current())
        screens->showLoginScreen();
}

void Setting::AnalyEvent(const QString &key)
{
    // Stored without the "@ext:" prefix, so bodyOf sends this event with an empty parameter.
    record(key, QStringLiteral("(null)"));
}

void Setting::AnalyEvent(const QString &key, const QString &param)
{
    record(key, QStringLiteral("@ext:%1").arg(param.isNull() ? QStringLiteral("(null)") : param));
}

void Setting::record(const QString &key, const QString &eventparam)
{
    const KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
    const QString userID = user ? user->userID() : QString();
    // A record needs its user's ID, so without one nothing is stored and no upload is started.
    if (userID.isEmpty())
        return;
    DBAnalytics &store = DBAnalytics::sharedDBAnalytics();
    const KVAnalyticsItem item{userID, KVConfig::shared().bundleVersion(), KVAnalyticsEventName(key),
                               eventparam,
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
    if (store.saveAlanytics(item))
        kvLog(QStringLiteral("user inserted"));
    // The count is tested after storing, so the tenth record starts the upload. After a failed
    // batch the count stays at ten or more, and the next event tries again.
    if (store.getAlanyticCount() >= uploadBatchCount || key == KVAnalyticsEventKey::login)
        AnalyEventUpload();
}

QString Setting::AnalyEventBody() const
{
    return bodyOf(DBAnalytics::sharedDBAnalytics().loadAnalytics());
}

void Setting::AnalyEventUpload()
{
    // The test of m_upload and its assignment must not run on two threads at once; the call
    // repeats itself on the main thread. The captured object is never freed.
    if (!isMainThread()) {
        runOnMain([this] { AnalyEventUpload(); });
        return;
    }
    // The rows under way stay stored until the answer comes, so a second batch now would send them
    // twice.
    if (m_upload)
        return; // the records stored meanwhile go with the next batch
    const QList<KVAnalyticsRow> rows = DBAnalytics::sharedDBAnalytics().loadAnalytics();
    if (rows.isEmpty())
        return;
    const QString url =
        QStringLiteral("http://%1/bc?ct=%2").arg(KVConfig::shared().defaultServerHost(), kvDeviceKind());
    m_upload = KVHttpRequest::make("POST", url.toUtf8());
    m_upload->addHeader("osinfo", osInfo());
    m_upload->setTimeout(uploadTimeoutMs);
    m_upload->setBody(RZGZipFile::compress(bodyOf(rows).toUtf8()));
    // The last row's ID is fixed when the batch is sent, so uploadEnded can tell its rows from
    // records stored during the transfer.
    m_upload->setCompletion(
        [this, lastRowID = rows.last().rowID](KVHttpRequest &request) { uploadEnded(request, lastRowID); });
    m_upload->startAsync();
}

void Setting::uploadEnded(const KVHttpRequest &request, qint64 lastRowID)
{
    // Released before any return; after a failed request a kept m_upload would hold back every
    // later batch.
    m_upload.reset();
    if (request.failed())
        return; // the records stay for a later batch
    kvLog(QStringLiteral("returnValue dump:upload analytics - %1")
              .arg(QString::fromUtf8(request.responseBody())));
    const KorvelServiceReply reply = jXMLToDictionaryReader::dictionaryForXMLData(request.responseBody());
    // Any other answer keeps the rows, and they are sent again with the next batch.
    if (KorvelWebServiceHelper::getErrorStatus(reply) == QLatin1String("ok"))
        DBAnalytics::sharedDBAnalytics().delAnalytics(lastRowID);
    else
        kvLog(QStringLiteral("upload analytics error"));
}
