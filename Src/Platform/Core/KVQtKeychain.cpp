#include "Platform/Core/KVQtKeychain.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <qt6keychain/keychain.h>

namespace {

QMutex threadLock;
QThread *jobThread = nullptr;
QObject *jobContext = nullptr; // lives on jobThread; the jobs are made and finish there

void stopJobThread()
{
    QMutexLocker locker(&threadLock);
    if (!jobThread)
        return;
    jobThread->quit();
    jobThread->wait();
    delete jobThread;
    jobThread = nullptr;
    jobContext = nullptr;
}

// The thread's context object, started on first use; null without an application.
QObject *jobThreadContext()
{
    QMutexLocker locker(&threadLock);
    if (!jobThread && QCoreApplication::instance()) {
        jobThread = new QThread;
        jobThread->setObjectName(QStringLiteral("korvel-keychain"));
        jobContext = new QObject;
        jobContext->moveToThread(jobThread);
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
    default:
        return KVKeychain::Error::Other;
    }
}

struct Outcome
{
    QSemaphore done;
    KVKeychain::Result result;
    QString password;
};

} // namespace

KVKeychain::Result KVQtKeychain::readPassword(const QString &service, const QString &account,
                                              QString &password)
{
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
    QObject *context = jobThreadContext();
    if (!context)
        return {Error::Unavailable, QStringLiteral("the keychain needs a running application")};
    if (QThread::currentThread() == context->thread())
        return {Error::Other, QStringLiteral("the keychain cannot wait on its own thread")};

    // Shared with the job: after a time-out the job may still finish and write here.
    auto outcome = std::make_shared<Outcome>();
    QMetaObject::invokeMethod(
        context,
        [outcome, makeJob = std::move(makeJob)] {
            QKeychain::Job *job = makeJob();
            job->setInsecureFallback(false);
            job->setAutoDelete(true);
            QObject::connect(job, &QKeychain::Job::finished, [outcome](QKeychain::Job *finished) {
                outcome->result = {errorOf(finished->error()), finished->errorString()};
                if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
                    outcome->password = read->textData();
                outcome->done.release();
            });
            job->start();
        },
        Qt::QueuedConnection);
    if (!outcome->done.tryAcquire(1, timeoutMs))
        return {Error::Other, QStringLiteral("the keychain did not answer")};
    if (password && outcome->result.ok())
        *password = outcome->password;
    return outcome->result;
}
