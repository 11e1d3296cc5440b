/*
 * Moves an element's bytes between memory and its file. Both transfers check their arguments on
 * the calling thread, do the file work as a queue task and return the outcome to the main thread
 * through deliver(). A rejected argument calls the failure completion directly, before the method
 * returns.
 */
#include "Storage/LQNetCacheElement.h"

#include "Kit/CustomString.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVMainThread.h"
#include "Storage/KVSerialQueue.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSaveFile>

namespace {

// The guard is made on the main thread, before the hop to the queue, and only copied there.
void deliver(const QPointer<QObject> &context, const LQNetCacheElementPtr &element, bool succeeded,
             LQNetCacheElement::Completion success, LQNetCacheElement::Completion faild)
{
    runOnMain([context, element, succeeded, success = std::move(success), faild = std::move(faild)] {
        if (context)
            (succeeded ? success : faild)(element);
    });
}

} // namespace

LQNetCacheElement::LQNetCacheElement(const QString &urlString)
    : m_urlString(urlString)
    , m_path(pathForUrl(urlString))
{}

QString LQNetCacheElement::pathForUrl(const QString &urlString)
{
    return CustomString::md5(urlString);
}

void LQNetCacheElement::saveDataOnQueue(KVSerialQueue &queue, const QString &dirPath, QObject *context,
                                        Completion success, Completion faild)
{
    // Taken before the hop, so the write still has its bytes if the memory layer clears the
    // element meanwhile.
    const QByteArray bytes = data();
    if (bytes.isNull() || dirPath.isEmpty()) {
        kvLog(QStringLiteral("no data to save!"));
        faild(shared_from_this());
        return;
    }
    // Holding shared_from_this() keeps the element alive until the task is done, so the element
    // must already be owned by a shared_ptr. The lambda is mutable because it moves the
    // completions out.
    queue.async([self = shared_from_this(), bytes, file = dirPath + u'/' + m_path,
                 context = QPointer<QObject>(context), success = std::move(success),
                 faild = std::move(faild)]() mutable {
        QSaveFile out(file);
        const bool written =
            out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
        deliver(context, self, written, std::move(success), std::move(faild));
    });
}

void LQNetCacheElement::loadDataOnQueue(KVSerialQueue &queue, const QString &dirPath, QObject *context,
                                        Completion success, Completion faild)
{
    if (dirPath.isEmpty()) {
        kvLog(QStringLiteral("I must have a directory to load the data"));
        faild(shared_from_this());
        return;
    }
    queue.async([self = shared_from_this(), file = dirPath + u'/' + m_path,
                 context = QPointer<QObject>(context), success = std::move(success),
                 faild = std::move(faild)]() mutable {
        QFile in(file);
        const bool read = in.open(QIODevice::ReadOnly);
        if (read) {
            // Null is reserved for "not in memory", so a null result is replaced before it is
            // stored; otherwise the manager would load the file again.
            QByteArray bytes = in.readAll();
            self->setData(bytes.isNull() ? QByteArray("") : bytes);
        }
        // On failure the element's data stays as it was.
        deliver(context, self, read, std::move(success), std::move(faild));
    });
}
