// The upload queue's task store opened over a damaged main database: arbitrary bytes as
// "korvel.db", then the reads the queue makes. Nothing may crash or hang.
#include "Platform/Core/KVPaths.h"
#include "Storage/KVTasksDBHelper.h"
#include "Storage/KorvelDBHelper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdint>

namespace {

QTemporaryDir *home = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // A memory-backed folder where there is one: a file is written for every input.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    home = new QTemporaryDir(base + QStringLiteral("/korvel-fuzz-taskstore-XXXXXX"));
    KVPaths::setHome(home->path());
    QDir().mkpath(KVPaths::documents());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = KorvelDBHelper::dbFileNameWithFullPath();
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        return 0;
    file.close();
    KVTasksDBHelper &store = KVTasksDBHelper::sharedKVTasksDBHelper();
    qsizetype seen = 0;
    for (const QString &user : {QStringLiteral("u"), QStringLiteral("")}) {
        for (const KVTaskDBItemPtr &task : store.getTasks(user))
            seen += task->fileName().size() + task->dataPathName().size() + task->dirID().size() + task->status();
        seen += store.tasksCount(user);
    }
    return seen < 0;
}
