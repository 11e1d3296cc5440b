/*
 * Takes uploads in blocks and serves stored bytes back. A block request names a task and a byte
 * range; block checks both, then upload writes into the task's part file and records the range, or
 * download sends a region of an object. After the last block, endup verifies the part file and
 * turns it into a stored object with an item. Media and thumbnail requests need no task and find
 * their file by item id through storedFile. File content leaves as an open descriptor with offset
 * and length, not as bytes in memory.
 */
#include "DevTransfer.h"

#include "DevApi.h"
#include "DevQuery.h"
#include "DevXml.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <memory>

namespace {

// The limit for one block in either direction, 64 MiB; a larger file takes several blocks.
constexpr qint64 kMaxBlock = 64 * 1024 * 1024;

DevResponse refuse(int status, const QByteArray &why)
{
    return DevResponse::text(status, why + '\n');
}

// "start-end" with an exclusive end, both decimal.
bool parseRange(const QByteArray &text, qint64 *start, qint64 *end)
{
    // Eighteen digits stay below the qint64 maximum, which has nineteen, so toLongLong cannot
    // overflow here.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,18})-([0-9]{1,18})$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return false;
    *start = match.captured(1).toLongLong();
    *end = match.captured(2).toLongLong();
    // An empty range such as 5-5 is refused like a reversed one, so end - start is at least 1 for
    // the callers.
    return *start < *end;
}

// The descriptor opened here leaves with the response and is not closed in this class. start and
// length are taken as given: callers work them out beforehand.
DevResponse fileRegion(const QString &path, qint64 start, qint64 length, int status)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return refuse(404, "stored file missing");
    DevResponse response;
    response.status = status;
    response.fileFd = fd;
    response.fileOffset = start;
    response.fileLength = length;
    response.setHeader("Content-Type", "application/octet-stream");
    return response;
}

} // namespace

QString DevTransfer::fileMD5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The deleter also frees the context on the early return after a read error.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr);
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return QString();
        if (got == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.constData(), size_t(got));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    // An MD5 digest has 16 bytes, which gives the 32 lower-case digits that endup compares.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

DevResponse DevTransfer::block(const DevRequest &request, DevBodyReader &body)
{
    const QByteArray direction = request.header("method");
    const QString taskNo = QString::fromLatin1(request.header("taskno"));
    DevTask task;
    qint64 start = 0, end = 0;
    if (!parseRange(request.header("filerange"), &start, &end) || end - start > kMaxBlock)
        return refuse(416, "bad filerange");
    // The task number alone is not enough: stid must match too, and the direction must fit the
    // kind of task. Any direction but "up" counts as a download.
    if (!m_store.task(taskNo, &task) || task.tid != QString::fromLatin1(request.header("stid")) ||
        task.upload != (direction == "up"))
        return refuse(404, "unknown task");
    // With the exclusive end, 500-1000 fits a 1000-byte file and 500-1001 does not. For uploads
    // this also keeps the part file from growing past the announced size.
    if (end > task.size)
        return refuse(416, "range beyond the file");
    return task.upload ? upload(task, start, end, body) : download(task, start, end);
}

DevResponse DevTransfer::download(const DevTask &task, qint64 start, qint64 end)
{
    // For a 1000-byte file, 0-1000 is answered with 200, while 0-500 gets 206 and "bytes
    // 0-499/1000": the header's end is inclusive, hence end - 1.
    const bool whole = start == 0 && end == task.size;
    DevResponse response = fileRegion(m_store.objectPath(task.md5), start, end - start, whole ? 200 : 206);
    if (!whole && response.fileFd >= 0)
        response.setHeader("Content-Range", "bytes " + QByteArray::number(start) + '-' + QByteArray::number(end - 1) +
                                                '/' + QByteArray::number(task.size));
    return response;
}

DevResponse DevTransfer::upload(const DevTask &task, qint64 start, qint64 end, DevBodyReader &body)
{
    // Compared before the part file is opened, so a mismatched body changes nothing on disk.
    if (body.remaining() != end - start)
        return refuse(400, "body length differs from filerange");
    // No O_TRUNC: all blocks of a task share this file, and truncating it would wipe the blocks
    // already written.
    const int fd = ::open(QFile::encodeName(m_store.uploadPath(task.taskNo)).constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return refuse(500, "cannot store the block");
    // One buffer per thread, reused from block to block, so uploads on different threads do not
    // share it.
    thread_local QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qint64 offset = start;
    bool ok = true;
    while (ok && body.remaining() > 0) {
        const qint64 got = body.read(buffer.data(), buffer.size());
        // pwrite takes its own offset, so blocks may arrive in any order. A body that ends early
        // and a short write both end the loop as failures.
        ok = got > 0 && ::pwrite(fd, buffer.constData(), size_t(got), off_t(offset)) == got;
        offset += got;
    }
    ::close(fd);
    if (!ok)
        return refuse(400, "block not received whole");
    // Recorded only after the whole block is written, so a failed block never counts in
    // rangesCover and has to be sent again.
    m_store.addRange(task.taskNo, start, end);
    return DevResponse::text(200, QByteArray());
}

QByteArray DevTransfer::endup(const DevQuery &query, const DevAccount &account)
{
    const QString root = QStringLiteral("endup");
    DevTask task;
    if (!m_store.task(query.value(QStringLiteral("taskNo")), &task) || !task.upload ||
        task.tid != query.value(QStringLiteral("stid")) || task.accountID != account.id)
        return DevXml::error(root, DevError::NotFound, QStringLiteral("任务不存在"));
    // The task survives this refusal: the client can send the lacking blocks and call endup again.
    if (!m_store.rangesCover(task.taskNo, task.size))
        return DevXml::error(root, DevError::Incomplete, QStringLiteral("文件不完整"));
    const QString partPath = m_store.uploadPath(task.taskNo);
    const QString md5 = fileMD5(partPath);
    // Whatever the outcome, this task is over: a later try starts with a new task.
    m_store.removeTask(task.taskNo);
    // The comparison is case-sensitive and fileMD5 gives lower-case hex, so the task's MD5 must be
    // lower-case too.
    if (md5 != task.md5 || QFile(partPath).size() != task.size) {
        QFile::remove(partPath);
        return DevXml::error(root, DevError::Incomplete, QStringLiteral("MD5校验失败"));
    }
    // placeFile runs only once the object is stored under its MD5, as a failed adoptObject ends
    // the condition.
    if (!m_store.adoptObject(partPath, md5) ||
        !DevApi::placeFile(m_store, account.id, task.itemID, task.name, md5, task.size))
        return DevXml::error(root, DevError::NameTaken, QStringLiteral("无法保存文件"));
    return DevXml::ok(root);
}

bool DevTransfer::storedFile(const QByteArray &itemID, DevItem *item, QString *path)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    // Account 0 looks the item up across accounts, since these requests bring no account along. A
    // folder has no object and is turned down.
    if (!digits.match(QString::fromLatin1(itemID)).hasMatch() || !m_store.item(0, itemID.toLongLong(), item) ||
        item->isDir)
        return false;
    *path = m_store.objectPath(item->md5);
    // The item's record is not enough, its object must exist on disk as well. After false, item
    // and path may be partly filled and are not to be used.
    return !path->isEmpty() && QFile::exists(*path);
}

DevResponse DevTransfer::media(const QByteArray &itemID, const QByteArray &rangeHeader)
{
    DevItem item;
    QString path;
    if (!storedFile(itemID, &item, &path))
        return refuse(404, "no such file");
    if (rangeHeader.isEmpty())
        return fileRegion(path, 0, item.size, 200);
    // Takes a single range; a list such as bytes=0-9,20-29 does not match and gets 416. Either
    // number may be left out, but not both.
    static const QRegularExpression form(QStringLiteral("^bytes=([0-9]{0,18})-([0-9]{0,18})$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(rangeHeader));
    qint64 first = 0, last = item.size - 1;
    if (!match.hasMatch() || (match.captured(1).isEmpty() && match.captured(2).isEmpty()))
        return refuse(416, "bad range");
    if (match.captured(1).isEmpty()) {
        // A lone second number counts from the end: bytes=-500 on 2000 bytes gives first 1500 and
        // last 1999. A count beyond the size starts at 0.
        first = qMax<qint64>(0, item.size - match.captured(2).toLongLong());
    } else {
        // On 1000 bytes, bytes=100-5000 is cut to 100-999, which is 900 bytes, and bytes=100-
        // gives the same.
        first = match.captured(1).toLongLong();
        if (!match.captured(2).isEmpty())
            last = qMin(last, match.captured(2).toLongLong());
    }
    // An empty file has last = -1, so every range on it ends here, as does bytes=-0, where first
    // equals the size.
    if (first > last || first >= item.size)
        return refuse(416, "bad range");
    DevResponse response = fileRegion(path, first, last - first + 1, 206);
    response.setHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                                            QByteArray::number(item.size));
    response.setHeader("Accept-Ranges", "bytes");
    return response;
}

DevResponse DevTransfer::thumbnail(const QByteArray &name, const QByteArray &type)
{
    // Renditions: list icons, grid cells, the picture viewer's picture. The name is
    // "<id>-<md5>.jpg": an address of an older version of the item is gone.
    const int edge = type == "2" ? 100 : type == "5" ? 200 : type == "8" ? 1024 : 0;
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,18})-([0-9a-f]{32})\\.jpg$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(name));
    DevItem item;
    QString path;
    // The order matters: storedFile fills item, which the MD5 and name tests then read.
    if (edge == 0 || !match.hasMatch() || !storedFile(match.captured(1).toLatin1(), &item, &path) ||
        item.md5.compare(match.captured(2), Qt::CaseInsensitive) != 0 || !DevApi::isImageName(item.name))
        return refuse(404, "no such thumbnail");
    // Cached by MD5 and type: items with equal content share a rendition, and new content gets a
    // new path, so nothing has to be invalidated.
    const QString thumbPath = m_store.thumbPath(item.md5, QString::fromLatin1(type));
    if (!QFile::exists(thumbPath)) {
        QImageReader reader(path);
        QImage image = reader.read();
        // The earlier test saw only the item's name; the content may still fail to decode.
        if (image.isNull())
            return refuse(404, "not a picture");
        // Only shrinks: with edge 200, 4000x3000 becomes 200x150, while 80x60 keeps its size.
        if (image.width() > edge || image.height() > edge)
            image = image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QSaveFile out(thumbPath); // concurrent first requests each write whole files
        // JPEG has no alpha channel, hence RGB32. Without a successful commit nothing appears at
        // thumbPath, so a failed attempt is not taken for a cached picture later.
        if (!out.open(QIODevice::WriteOnly) || !image.convertToFormat(QImage::Format_RGB32).save(&out, "JPG", 85) ||
            !out.commit())
            return refuse(500, "cannot make the thumbnail");
    }
    DevResponse response = fileRegion(thumbPath, 0, QFile(thumbPath).size(), 200);
    response.setHeader("Content-Type", "image/jpeg");
    return response;
}
