#include "Kit/Setting.h"

#include "Kit/CustomString.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Model/KVAccountInfo.h"

#include <array>
#include <utility>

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
    QString label = fullPath;
    for (const auto &[server, shown] : rootLabels)
        label.replace(QString::fromUtf16(server), QString::fromUtf16(shown));
    if (label.startsWith(u'/'))
        label.prepend(QStringLiteral("所有文件"));
    label.replace(QStringLiteral("//"), QStringLiteral("/"));
    if (CustomString::trim(fullPath) == QStringLiteral("/"))
        label.remove(u'/');
    else
        label.replace(u'/', QStringLiteral("->"));
    return label;
}
