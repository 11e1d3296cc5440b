#pragma once
// What the app calls "on the main thread" runs on the Qt GUI thread.
#include <QObject>
#include <functional>

bool isMainThread();

// Queues fn to the main thread's event loop (also when called from it).
void runOnMain(std::function<void()> fn);

// Runs fn on the main thread and waits for it. From the main thread itself it runs fn at once.
void runOnMainAndWait(std::function<void()> fn);

// Calls fn on context's thread after ms milliseconds, unless context was destroyed first.
void afterDelay(int ms, const QObject *context, std::function<void()> fn);
