#pragma once
// How a newly built shell starts the persistent upload queue. The engine's worker is started with
// the first shell of the process only; every build (an offline start followed by a login, a new
// login after a log-out) fires the queue again, so there is never a second worker.
#include <functional>

class KVShellUploadQueue
{
public:
    static void start();

    // The engine's two starts; the application wires them at start-up, tests record them.
    static void setEngine(std::function<void()> run, std::function<void()> fire);
};
