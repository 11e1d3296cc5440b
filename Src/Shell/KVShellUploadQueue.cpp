/*
 * Holds the upload engine's two callbacks in one process-wide record. start() calls fire each time
 * but run only once, and merely logs until setEngine has supplied both.
 */
#include "Shell/KVShellUploadQueue.h"

#include "Platform/Core/KVLog.h"

namespace {
struct Engine
{
    std::function<void()> run;
    std::function<void()> fire;
    bool workerStarted = false;
};

Engine &engine()
{
    static Engine shared;
    return shared;
}
} // namespace

void KVShellUploadQueue::setEngine(std::function<void()> run, std::function<void()> fire)
{
    // A new engine clears workerStarted, so the next start() runs its worker too.
    engine() = Engine{std::move(run), std::move(fire), false};
}

void KVShellUploadQueue::start()
{
    Engine &queue = engine();
    if (!queue.run || !queue.fire) {
        kvLog(QStringLiteral("no upload queue engine to start"));
        return;
    }
    if (!queue.workerStarted) {
        queue.workerStarted = true;
        queue.run();
    }
    queue.fire();
}
