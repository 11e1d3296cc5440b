/*
 * Turns QtKeychain's asynchronous jobs into blocking calls. The public methods pass run() a
 * factory for their job; run() posts it to a mailbox on a lazily started thread, where the job is
 * made, runs and reports. The result comes back through a shared Outcome that the caller waits on.
 * The thread lives on between calls and is ended by a routine that runs as the application object
 * goes.
 */
#include "Platform/Core/KVQtKeychain.h"

#include "Platform/Core/KVThreadMailbox.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <condition_variable>
#include <mutex>

namespace {

// Guards both pointers below, so two first callers cannot start two threads.
QMutex threadLock;
QThread *jobThread = nullptr;
KVThreadMailbox *jobContext = nullptr; // lives on jobThread; the jobs are made and finish there

void stopJobThread()
{
    QMutexLocker locker(&threadLock);
    if (!jobThread)
        return;
    // A running QThread must not be deleted, hence the wait between quit and delete.
    jobThread->quit();
    jobThread->wait();
    delete jobThread;
    jobThread = nullptr;
    jobContext = nullptr;
}

// The thread's context object, started on first use; null without an application.
KVThreadMailbox *jobThreadContext()
{
    QMutexLocker locker(&threadLock);
    if (!jobThread && QCoreApplication::instance()) {
        jobThread = new QThread;
        jobThread->setObjectName(QStringLiteral("korvel-keychain"));
        jobContext = new KVThreadMailbox(jobThread);
        // The mailbox belongs to the job thread, so it is deleted there, as the thread finishes.
        QObject::connect(jobThread, &QThread::finished, jobContext, &QObject::deleteLater);
        jobThread->start();
        // The thread must be gone before the application object is.
        qAddPostRoutine(stopJobThread);
    }
    return jobContext;
}

KVKeychain::Error errorOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return KVKeychain::Error::NoError;
    case QKeychain::EntryNotFound:
        return KVKeychain::Error::NotFound;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return KVKeychain::Error::AccessDenied;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return KVKeychain::Error::Unavailable;
    // Whatever has no counterpart here still fails; its text travels on in the Result.
    default:
        return KVKeychain::Error::Other;
    }
}

// Shared between the waiting caller and the job's thread, under a lock both can see.
struct Outcome
{
    std::mutex lock;
    std::condition_variable doneChanged;
    bool done = false;
    KVKeychain::Result result;
    QString password;
};

} // namespace

KVKeychain::Result KVQtKeychain::readPassword(const QString &service, const QString &account,
                                              QString &password)
{
    // Read into a local first, so the caller's password stays as it was when the read fails.
    QString read;
    const Result result = run(
        [service, account]() -> QKeychain::Job * {
            auto *job = new QKeychain::ReadPasswordJob(service);
            job->setKey(account);
            return job;
        },
        &read);
    if (result.ok())
        password = read;
    return result;
}

KVKeychain::Result KVQtKeychain::writePassword(const QString &service, const QString &account,
                                               const QString &password)
{
    return run([service, account, password]() -> QKeychain::Job * {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setKey(account);
        job->setTextData(password);
        return job;
    });
}

KVKeychain::Result KVQtKeychain::deletePassword(const QString &service, const QString &account)
{
    return run([service, account]() -> QKeychain::Job * {
        auto *job = new QKeychain::DeletePasswordJob(service);
        job->setKey(account);
        return job;
    });
}

KVKeychain::Result KVQtKeychain::run(std::function<QKeychain::Job *()> makeJob, QString *password)
{
    KVThreadMailbox *context = jobThreadContext();
    if (!context)
        return {Error::Unavailable, QStringLiteral("the keychain needs a running application")};
    // Waiting here would block the very event loop that has to finish the job, and the call could
    // only time out.
    if (QThread::currentThread() == context->thread())
        return {Error::Other, QStringLiteral("the keychain cannot wait on its own thread")};

    // Shared with the job: after a time-out the job may still finish and write here.
    auto outcome = std::make_shared<Outcome>();
    // The factory runs inside the posted function, so that the job object belongs to the thread
    // whose event loop serves it.
    context->post([outcome, makeJob = std::move(makeJob)] {
        QKeychain::Job *job = makeJob();
        job->setInsecureFallback(false);
        job->setAutoDelete(true);
        // The handler holds its own reference to the outcome, which keeps it valid even when the
        // caller has left.
        QObject::connect(job, &QKeychain::Job::finished, [outcome](QKeychain::Job *finished) {
            std::lock_guard<std::mutex> guard(outcome->lock);
            outcome->result = {errorOf(finished->error()), finished->errorString()};
            // The cast gives null for write and delete jobs, which have no text to hand back.
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
                outcome->password = read->textData();
            outcome->done = true;
            outcome->doneChanged.notify_one();
        });
        job->start();
    });
    std::unique_lock<std::mutex> guard(outcome->lock);
    // The predicate covers a job that finished before the wait began, and spurious wake-ups. A
    // time-out does not cancel the job: a write reported as failed may still be stored later.
    if (!outcome->doneChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                       [&] { return outcome->done; }))
        return {Error::Other, QStringLiteral("the keychain did not answer")};
    if (password && outcome->result.ok())
        *password = outcome->password;
    return outcome->result;
}
