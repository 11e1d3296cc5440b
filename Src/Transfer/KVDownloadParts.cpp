/*
 * Builds and recognises the names of temporary download files and clears out those left by dead
 * processes. The clean-up lists a folder once, reads the process id from each matching name, asks
 * the system whether that process runs, and unlinks the file only if it does not. A name that does
 * not parse exactly is skipped, so the strict parser decides what may be deleted.
 */
#include "Transfer/KVDownloadParts.h"

#include "Platform/Core/KVLog.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QByteArrayView kSuffix(".part");

// A plain decimal number: digits only, no leading zero unless it is "0", at most the limit.
bool parseDecimal(QByteArrayView digits, quint64 limit, quint64 *value)
{
    // The largest 64-bit value has 20 digits, so longer texts cannot fit.
    if (digits.isEmpty() || digits.size() > 20 || (digits.size() > 1 && digits.front() == '0'))
        return false;
    quint64 number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        const quint64 digit = quint64(c - '0');
        // Tests before multiplying, so nothing overflows. With limit 25 and text "26", number is 2
        // and digit 6: (25 - 6) / 10 is 1, and 2 is refused.
        if (number > (limit - digit) / 10)
            return false;
        number = number * 10 + digit;
    }
    *value = number;
    return true;
}

} // namespace

namespace KVDownloadParts {

QString path(const QString &savePath, qint64 pid, quint64 n)
{
    return QStringLiteral("%1.%2-%3.part").arg(savePath).arg(pid).arg(n);
}

bool parseName(QByteArrayView fileName, qint64 *pid)
{
    if (!fileName.endsWith(kSuffix))
        return false;
    const QByteArrayView numbers = fileName.chopped(kSuffix.size());
    // Searched from the right, because the saved file's own name may hold dashes and points:
    // "a-b.txt.812-3.part" gives process 812 and count 3.
    const qsizetype dash = numbers.lastIndexOf('-');
    if (dash < 0)
        return false;
    const qsizetype point = numbers.first(dash).lastIndexOf('.');
    // The name of the good copy before the point: never empty.
    if (point <= 0)
        return false;
    quint64 process = 0;
    quint64 count = 0;
    if (!parseDecimal(numbers.sliced(point + 1, dash - point - 1), quint64(std::numeric_limits<pid_t>::max()),
                      &process) ||
        process == 0 || !parseDecimal(numbers.sliced(dash + 1), std::numeric_limits<quint64>::max(), &count))
        return false;
    if (pid)
        *pid = qint64(process);
    return true;
}

bool isLiveProcess(qint64 pid)
{
    // kill treats 0 and negative ids as process groups, so they must not reach it.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // Signal 0 delivers nothing and only checks. EPERM means the process exists but may not be
    // signalled.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

int removeAbandoned(const QString &folder)
{
    // Later calls work relative to this descriptor, so they stay in the same folder even if its
    // path changes meanwhile.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0; // no folder yet: nothing was ever downloaded
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    const qint64 self = ::getpid();
    // Many parts of one dead process cost one question.
    QHash<qint64, bool> live;
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        qint64 pid = 0;
        if (!parseName(QByteArrayView(entry->d_name, qsizetype(std::strlen(entry->d_name))), &pid) || pid == self)
            continue;
        auto known = live.constFind(pid);
        if (known == live.constEnd())
            known = live.insert(pid, isLiveProcess(pid));
        if (known.value())
            continue;
        // Only a regular file of the folder itself: a link is neither followed nor removed.
        bool regular = entry->d_type == DT_REG;
        // Some file systems do not report the type in the listing, so it is asked for separately.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info;
            regular = ::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
        }
        if (!regular)
            continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
        else
            kvLog(QStringLiteral("can not remove %1: %2")
                      .arg(QFile::decodeName(entry->d_name), QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::closedir(dir); // closes dirFd too
    return removed;
}

} // namespace KVDownloadParts
