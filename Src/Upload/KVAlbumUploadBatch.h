#pragma once
// One album batch: the picked photos and videos copied into the cache folder and queued, in the
// album's order, on one worker thread of its own. Everything the worker needs (the assets, the
// user, the target folder, the JPEG quality) is taken on the main thread when the batch starts,
// so each row carries the user of the start; the queue reads the session's user only to tell its
// listeners (on the main thread, while the worker waits) where the new row stands in their list.
// Its progress and its end reach the main thread as queued calls, made only while the context
// object lives; the main thread never waits for the worker. A cancelled batch stops after the
// asset in hand and reports nothing more.
#include "Platform/Media/PhotoLibrary.h"
#include "Upload/KVUploadFileName.h"

#include <QList>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

class KVAlbumUploadBatch
{
public:
    struct Parameters
    {
        QList<PhotoAsset> assets;
        KVUploadTarget target;
        double jpegQuality = 1.0;
    };
    // added: rows queued so far; total: the number of assets.
    using Progress = std::function<void(int added, int total)>;
    using Finished = std::function<void(int added)>;

    // Starts the worker; progress after each asset that was read, finished once at the end.
    static std::shared_ptr<KVAlbumUploadBatch> start(Parameters parameters, const QObject *context,
                                                     Progress progress, Finished finished);

    // No further asset is begun and nothing more is reported.
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    // True once the worker has returned.
    bool isDone() const { return m_done; }

    // The work of the worker, callable on any thread (the tests run it directly): returns the rows
    // added; report is called after each asset that was read.
    static int run(const Parameters &parameters, const std::function<bool()> &keepGoing,
                   const std::function<void(int added)> &report);

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_done{false};
};
