/*
 * Turns a list of picked assets into upload rows. start() hands its parameters to a detached
 * thread, which calls run(); run() writes a copy of each asset, adds a row for it to the shared
 * upload queue and reports the count so far. Reports go back through runOnMain(), where each is
 * tested again before the caller's function is called. The batch object carries only the cancelled
 * and done flags, which both threads share as atomics.
 */
#include "Upload/KVAlbumUploadBatch.h"

#include "Kit/CustomImage.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVMainThread.h"
#include "Storage/jLocalDiskManager.h"
#include "Transfer/KVUploadTasksInDBManager.h"

#include <QPointer>
#include <thread>

std::shared_ptr<KVAlbumUploadBatch> KVAlbumUploadBatch::start(Parameters parameters, const QObject *context,
                                                              Progress progress, Finished finished)
{
    auto batch = std::make_shared<KVAlbumUploadBatch>();
    const QPointer<const QObject> guard(context);
    // The calls are queued to the main thread and test the guard there, where the context dies.
    auto live = [batch, guard] { return guard && !batch->isCancelled(); };
    std::thread([batch, parameters = std::move(parameters), live, progress = std::move(progress),
                 finished = std::move(finished)] {
        const int total = int(parameters.assets.size());
        // run() is finished before these locals go, so its callbacks may refer to them. The inner
        // call runs later on the main thread and therefore copies what it needs.
        const int added = run(
            parameters, [batch] { return !batch->isCancelled(); },
            [&](int rows) {
                runOnMain([live, progress, rows, total] {
                    if (live())
                        progress(rows, total);
                });
            });
        runOnMain([live, finished, added] {
            if (live())
                finished(added);
        });
        // Set for a cancelled batch too. The finished call is only queued by now, so the flag can
        // turn true before finished has run.
        batch->m_done = true;
    }).detach();
    return batch;
}

int KVAlbumUploadBatch::run(const Parameters &parameters, const std::function<bool()> &keepGoing,
                            const std::function<void(int)> &report)
{
    KVUploadTasksInDBManager &queue = KVUploadTasksInDBManager::sharedKVUploadTasksInDBManager();
    // Both the result and the number given to the next copy. With three photos of which the second
    // yields no data, the copies are asked for with 0, 1 and 1, and report gets 1, then 2.
    int added = 0;
    for (const PhotoAsset &asset : parameters.assets) {
        if (keepGoing && !keepGoing())
            break;
        // The time at which this asset is prepared, taken before its copy starts.
        const QDateTime when = QDateTime::currentDateTime();
        KVUploadCopy copy;
        if (asset.type() == PhotoAsset::Type::Photo) {
            // One asset's picture and data at a time: both go at the end of this step.
            const QByteArray data =
                CustomImage::JPEGRepresentation(asset.fullScreenImage(), parameters.jpegQuality);
            if (data.isEmpty()) {
                kvLog(QStringLiteral("upload data is nil !"));
                continue;
            }
            copy = KVUploadCopies::writeData(when, added, QStringLiteral("jpg"), data);
        } else {
            copy = KVUploadCopies::copyAsset(when, added, QStringLiteral("mov"), asset, keepGoing);
            if (copy.path.isNull()) {
                kvLog(QStringLiteral("upload data is nil ! (%1)").arg(copy.error));
                continue;
            }
        }
        // Only a photo can arrive here with a null path, since a failed video copy has already
        // gone on to the next asset.
        if (!copy.path.isNull()) {
            if (queue.addTask(KVMakeUploadRow(copy.fileName, copy.path, when, parameters.target))) {
                ++added;
            } else {
                // The album keeps the original; a copy no row names would only hold the name.
                jLocalDiskManager::sharedjLocalDiskManager().removeFileAtPath(copy.path);
                kvLog(asset.type() == PhotoAsset::Type::Photo ? QStringLiteral("add image task into db failed !")
                                                              : QStringLiteral("add video task into db failed !"));
            }
        }
        if (report)
            report(added);
    }
    return added;
}
