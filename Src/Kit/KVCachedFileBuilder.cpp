#include "Kit/KVCachedFileBuilder.h"

#include "Kit/CustomString.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVPaths.h"

#include <QFile>
#include <QSaveFile>
#include <filesystem>

namespace {

// Joined as plain text: nothing here may turn ".." into a step out of the folder.
QString pathInCachedDataFolder(const QString &fileName)
{
    return KVCachedDataFolder() + u'/' + fileName;
}

} // namespace

QString KVCachedDataFolder()
{
    return KVPaths::documents() + QStringLiteral("/cached_data");
}

bool KVMakeCachedDataFolder()
{
    std::error_code error;
    // With an error code the call reports failure instead of throwing; a folder that already
    // exists is no error.
    std::filesystem::create_directories(KVCachedDataFolder().toStdString(), error);
    if (error) {
        kvLog(QStringLiteral("error:%1").arg(QString::fromStdString(error.message())));
        return false;
    }
    return true;
}

QString KVCachedFileExtension(const QString &name)
{
    QStringView component(name);
    // Either slash ends a folder part. With neither, both searches give -1 and the whole name is
    // kept from position 0.
    const qsizetype separator = std::max(component.lastIndexOf(u'/'), component.lastIndexOf(u'\\'));
    component = component.mid(separator + 1);
    const qsizetype point = component.lastIndexOf(u'.');
    if (point < 0)
        return QString();
    const QStringView extension = component.mid(point + 1);
    if (extension.contains(QChar(u'\0')))
        return QString();
    // The literal keeps the result non-null: KVCachedFileName then ends the name for "a." with a
    // point, while "a" gets none.
    return extension.isEmpty() ? QStringLiteral("") : extension.toString();
}

QString KVCachedFileName(const QString &source, const QString &extension)
{
    const QString digest = CustomString::md5(source);
    return extension.isNull() ? digest : digest + u'.' + extension;
}

QString KVCachedFilePath(const QString &name)
{
    return pathInCachedDataFolder(KVCachedFileName(name, KVCachedFileExtension(name)));
}

QString KVItemCacheKey(const KVFileListItemDesc &item, const QString &authCode)
{
    QString id = item.dirID();
    // The code is cut out so that the key does not change with it: with code "x9" the id "12_x9"
    // becomes "12".
    id.remove(u'_' + authCode);
    // Date and size are part of the key, so a changed remote file gets a new name and does not
    // pass for its old copy.
    return QStringLiteral("kv://%1/%2/%3/%4")
        .arg(id, item.itemName(),
             item.modifedDate().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .arg(item.size());
}

KVCachedFileBuilder &KVCachedFileBuilder::sharedKVCachedFileBuilder()
{
    static KVCachedFileBuilder *builder = new KVCachedFileBuilder; // never freed
    return *builder;
}

QString KVCachedFileBuilder::create(const QString &name, const QByteArray &dataOfContent) const
{
    if (name.isNull() || dataOfContent.isNull() || !KVMakeCachedDataFolder())
        return QString();
    const QString path = KVCachedFilePath(name);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(dataOfContent) != dataOfContent.size() ||
        !file.commit()) {
        kvLog(QStringLiteral("error:%1").arg(file.errorString()));
        return QString();
    }
    return path;
}

QString KVCachedFileBuilder::create(const QString &name, const QUrl &URLOfContent) const
{
    if (name.isNull() || !URLOfContent.isLocalFile() || !KVMakeCachedDataFolder())
        return QString();
    const QString path = KVCachedFilePath(name);
    QFile source(URLOfContent.toLocalFile());
    if (!source.copy(path)) { // refuses to replace an existing file
        kvLog(QStringLiteral("error:%1").arg(source.errorString()));
        return QString();
    }
    return path;
}
