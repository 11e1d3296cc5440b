/*
 * Answers small questions about network, text and rights, computes file digests and raises alerts
 * through one shared object. prepareMD5Data hashes a file ahead of time and stores its path, state
 * and digest; getMD5Data returns that digest while path and state still match, and otherwise reads
 * the file. AlertViewConfirm leads to alertView, which turns the pressed button into a status for
 * the installed upload queue handler. Separate locks guard the prepared digest and the handler.
 */
#include "Kit/Function.h"

#include "Kit/CustomString.h"
#include "Kit/KVScreenBridge.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVReachability.h"

#include <QFile>
#include <memory>
#include <sys/stat.h>
#include <time.h>
#include <openssl/evp.h>

namespace {

constexpr int CellularConfirmTag = 2;
constexpr int UploadQueueStopped = 0;
constexpr int UploadQueueRunning = 1;
// Large reads keep the digest fast; the memory used stays this one buffer.
constexpr qint64 MD5ReadSize = 1 << 20;
// Longer than the coarse clock's tick (at most 10 ms) that file times are taken from.
constexpr qint64 FileTimeTickNs = 50 * 1000000;

// With no screen bridge the message goes only to the log and onButton is never called.
void showAlert(const QString &message, const QStringList &buttons, int tag, std::function<void(int)> onButton)
{
    KVScreenBridge *bridge = KVScreenBridge::current();
    if (!bridge) {
        kvLog(QStringLiteral("alert without a screen: %1").arg(message));
        return;
    }
    bridge->showAlert(QStringLiteral("提示"), message, buttons, tag, std::move(onButton));
}

} // namespace

Function &Function::sharedFunction()
{
    static Function *shared = new Function; // never freed
    return *shared;
}

bool Function::checkInternet() const
{
    return KVReachability::current()->currentStatus() != KVNetworkStatus::NotReachable;
}

bool Function::isWifi() const
{
    return KVReachability::current()->currentStatus() == KVNetworkStatus::ReachableViaWiFi;
}

bool Function::isEmptyOrNil(const QString &text) const
{
    return text.isNull() || CustomString::trim(text).isEmpty();
}

QString Function::doEmpty(const QString &text) const
{
    if (text.isNull() || CustomString::trim(text) == QLatin1String("(null)"))
        return QLatin1String("");
    return text;
}

bool Function::hasRights(const QString &rights, int type) const
{
    // For rights "101", types 0 and 2 are allowed while 1 and 3 are refused; "" is not null and
    // refuses every type.
    if (rights.isNull())
        return true;
    return type >= 0 && type < rights.size() && rights.at(type) == u'1';
}

bool Function::changeToOnlineUI()
{
    if (!checkInternet())
        return false;
    KVScreenBridge *bridge = KVScreenBridge::current();
    return bridge && bridge->enableTabItems();
}

KVNetworkTaskBlockList Function::getBlock(qint64 byteCount) const
{
    return KVNetworkTaskBlock::split(byteCount);
}

bool Function::stateOf(int fd, FileState &state)
{
    // Asking the open descriptor, not the path, ties the state to the very file being read, even
    // if another one is renamed over the path meanwhile.
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return false;
    state.device = quint64(info.st_dev);
    state.inode = quint64(info.st_ino);
    state.size = qint64(info.st_size);
    state.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    state.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return true;
}

QString Function::digestOf(QFile &file)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || !EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr))
        return QString();
    QByteArray buffer(MD5ReadSize, Qt::Uninitialized);
    for (;;) {
        const qint64 count = file.read(buffer.data(), buffer.size());
        if (count < 0)
            return QString(); // a read error is no digest of the file
        // An empty file ends here at once and still gets the digest of zero bytes, so null stays a
        // sign of failure.
        if (count == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.constData(), size_t(count));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

QString Function::getMD5Data(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    FileState state;
    // The lock covers only the comparison; hashing a large file below runs without it, so other
    // callers are not held up.
    if (stateOf(file.handle(), state)) {
        std::lock_guard guard(m_preparedLock);
        if (!m_preparedDigest.isNull() && m_preparedPath == path && m_preparedState == state)
            return m_preparedDigest;
    }
    return digestOf(file);
}

void Function::prepareMD5Data(const QString &path)
{
    // The clock is read before the file state, so a change made in between gives a negative age
    // and is turned away by the tick test below.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const qint64 nowNs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    QFile file(path);
    FileState before, after;
    if (!file.open(QIODevice::ReadOnly) || !stateOf(file.handle(), before))
        return;
    // File times advance in ticks of the kernel's coarse clock: a write in the tick of the last one
    // would leave them as they are.
    if (nowNs - before.changedNs < FileTimeTickNs)
        return;
    const QString digest = digestOf(file);
    // A file written while it was read gives no digest to keep.
    if (digest.isNull() || !stateOf(file.handle(), after) || after != before)
        return;
    // Path, state and digest are replaced under one lock, so a reader never pairs one file's
    // digest with another's state.
    std::lock_guard guard(m_preparedLock);
    m_preparedPath = path;
    m_preparedState = before;
    m_preparedDigest = digest;
}

void Function::AlertView(const QString &message)
{
    showAlert(message, {QStringLiteral("确定")}, 0, [](int) {});
}

void Function::AlertViewConfirm(const QString &message)
{
    showAlert(message, {QStringLiteral("取消"), QStringLiteral("继续使用")}, CellularConfirmTag,
              [this](int buttonIndex) { alertView(CellularConfirmTag, buttonIndex); });
}

void Function::alertView(int alertTag, int buttonIndex)
{
    if (alertTag != CellularConfirmTag)
        return;
    // The handler is copied under the lock and called after its release, so a handler that
    // installs another one does not deadlock on the mutex.
    std::function<void(int)> setStatus;
    {
        std::lock_guard<std::mutex> guard(m_handlerLock);
        setStatus = m_setUploadQueueStatus;
    }
    if (setStatus)
        setStatus(buttonIndex == 0 ? UploadQueueStopped : UploadQueueRunning);
    // Either button disarms the confirmation; it stays off until setIsAlertTrue arms it again.
    m_isAlertTrue.store(false);
}

void Function::setUploadQueueStatusHandler(std::function<void(int status)> handler)
{
    std::lock_guard<std::mutex> guard(m_handlerLock);
    m_setUploadQueueStatus = std::move(handler);
}
