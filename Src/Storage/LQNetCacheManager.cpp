/*
 * Answers requests for data from memory first, then from files, and stores new data in both. One
 * element object is shared by the two layers, so evicting it from memory clears its bytes while
 * the disk index keeps its URL and can load it again. File writes, loads, removals and settings
 * changes go through one serial queue and therefore run in the order they were requested.
 * Completions update the layers back on the main thread.
 */
#include "Storage/LQNetCacheManager.h"

#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVPaths.h"
#include "Storage/KVPropertyList.h"

#include <filesystem>

namespace {

const QString autoCleanKey = QStringLiteral("LQNetCacheAutoClean");
const QString autoCleanTimeKey = QStringLiteral("LQNetCacheAutoCleanTime");
constexpr double defaultAutoCleanTime = 2592000; // 30 days
constexpr double startAutoCleanTime = 1.0;

} // namespace

LQNetCacheManager *LQNetCacheManager::sharedLQNetCacheManager()
{
    // Initialised once, so a null result from a failed start is kept and not retried.
    static LQNetCacheManager *manager = initWithPath(QString()).release(); // never freed
    return manager;
}

std::unique_ptr<LQNetCacheManager> LQNetCacheManager::initWithPath(const QString &path)
{
    const QString folder = path.isNull() ? KVPaths::caches() + QStringLiteral("/temp") : path;
    std::error_code error;
    // The error_code form reports failure without throwing, and a folder that already exists is no
    // error.
    std::filesystem::create_directories(folder.toStdString(), error);
    if (error) {
        kvLog(QStringLiteral("net cacher 初始化失败!创建缓存目录失败! \nerror : %1")
                  .arg(QString::fromStdString(error.message())));
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<LQNetCacheManager>(new LQNetCacheManager(folder));
}

LQNetCacheManager::LQNetCacheManager(const QString &folder)
    : m_folder(folder)
    , m_queue(QStringLiteral("cacheManager_%1").arg(0))
    , m_disk(folder)
{
    // Comes first because the clean-up below needs the queue to delete files.
    m_disk.setCacheQueue(&m_queue);
    // Read directly, before this constructor queues any setting, so these are the values of the
    // previous run.
    const QVariantMap settings =
        KVPropertyList::readDictionary(m_folder + QStringLiteral("/info.conf")).value_or(QVariantMap());
    if (settings.value(autoCleanKey).toBool()) {
        m_autoCleanTime = settings.value(autoCleanTimeKey).toDouble();
        // A stored time of 1.0 gives -1000 ms, which drops entries last used more than a second
        // before this start.
        removeLocationCacheBefore(QDateTime::currentDateTime().addMSecs(qint64(-m_autoCleanTime * 1000)));
    }
    // Every start keeps only what was used within the last second: the disk layer serves one run.
    setAutoClean(true);
    // Queued after the default, so on a first start the file gets 2592000 and then 1. When the
    // stored time is already 1, nothing is written.
    setAutoCleanTime(startAutoCleanTime);
}

LQNetCacheManager::~LQNetCacheManager() = default;

void LQNetCacheManager::setData(const QByteArray &data, const QString &urlString)
{
    // This lookup also renews the date of the entry found.
    if (m_disk.fileForUrl(urlString))
        return;
    auto element = std::make_shared<LQNetCacheElement>(urlString);
    element->setData(data);
    element->setDate(QDateTime::currentDateTime());
    // The layers learn of the element after its file is written; until then getDataWithUrl() does
    // not find it. With this as context, the completion is dropped once the manager is gone.
    element->saveDataOnQueue(
        m_queue, m_folder, this,
        [this](const LQNetCacheElementPtr &saved) {
            m_disk.addFile(saved);
            m_memory.addFile(saved);
        },
        [](const LQNetCacheElementPtr &) { kvLog(QStringLiteral("save faild")); });
}

void LQNetCacheManager::getDataWithUrl(const QString &urlString, DataBlock block)
{
    if (const LQNetCacheElementPtr inMemory = m_memory.fileForUrl(urlString)) {
        const QByteArray data = inMemory->data();
        // Null bytes mean the entry has to be read from its file again; it is already in the
        // memory layer, hence the false.
        if (!data.isNull())
            block(data);
        else
            loadElement(inMemory, std::move(block), false);
        return;
    }
    const LQNetCacheElementPtr onDisk = m_disk.fileForUrl(urlString);
    if (!onDisk) {
        block(QByteArray());
        return;
    }
    loadElement(onDisk, std::move(block), true);
}

void LQNetCacheManager::loadElement(const LQNetCacheElementPtr &element, DataBlock block, bool fromDisk)
{
    // Both completions need the block but just one of them runs, so they share a single copy.
    auto shared = std::make_shared<DataBlock>(std::move(block));
    element->loadDataOnQueue(
        m_queue, m_folder, this,
        [this, shared, fromDisk](const LQNetCacheElementPtr &loaded) {
            (*shared)(loaded->data());
            if (fromDisk)
                m_memory.addFile(loaded);
        },
        [this, shared, fromDisk](const LQNetCacheElementPtr &missing) {
            // A file that cannot be read is dropped from the index, so the next request gets null
            // at once and setData() can store the URL anew.
            if (fromDisk)
                m_disk.deleteFileForUrl(missing->urlString());
            (*shared)(QByteArray());
        });
}

void LQNetCacheManager::removeLocationCacheBefore(const QDateTime &date)
{
    m_disk.deleteBeforeDate(date);
}

void LQNetCacheManager::setAutoClean(bool autoClean)
{
    if (autoClean == m_autoClean)
        return;
    m_autoClean = autoClean;
    writeSetting(autoCleanKey, autoClean);
    // Written only when missing, to keep a time that is already in the file.
    if (autoClean)
        writeSetting(autoCleanTimeKey, defaultAutoCleanTime, true);
}

void LQNetCacheManager::setAutoCleanTime(double seconds)
{
    if (seconds == m_autoCleanTime)
        return;
    m_autoCleanTime = seconds;
    writeSetting(autoCleanTimeKey, seconds);
}

void LQNetCacheManager::writeSetting(const QString &key, const QVariant &value, bool onlyWhenMissing)
{
    // Read, changed and written on the queue, one after another, so no change is lost.
    m_queue.async([file = m_folder + QStringLiteral("/info.conf"), key, value, onlyWhenMissing] {
        // The whole dictionary is read and written back, which preserves the other keys; an
        // unreadable file counts as empty.
        QVariantMap settings = KVPropertyList::readDictionary(file).value_or(QVariantMap());
        if (onlyWhenMissing && settings.contains(key))
            return;
        settings.insert(key, value);
        if (!KVPropertyList::writeDictionary(file, settings))
            kvLog(QStringLiteral("error:%1").arg(QStringLiteral("cannot write ") + file));
    });
}
