#pragma once
// The download engine's temporary files: "<path>.<pid>-<n>.part" beside the path it fetches
// into, <pid> the process that writes it and <n> that process's count of parts made, both in
// plain decimal. A process that is killed leaves its part behind; removeAbandoned takes away
// those of processes no longer running (never this one's or another live client's).
#include <QByteArrayView>
#include <QString>

namespace KVDownloadParts {

// The part of the path for a process and its n-th part.
QString path(const QString &savePath, qint64 pid, quint64 n);

// Whether the file name has the part form exactly: a name of its own, then ".<pid>-<n>.part"
// (pid 1 or more, n 0 or more, no leading zeros, no signs). The pid when it has.
bool parseName(QByteArrayView fileName, qint64 *pid = nullptr);

// Whether a process with that id runs (one of another user counts as running).
bool isLiveProcess(qint64 pid);

// Removes from the folder (one listing, its own entries only) the regular files named as parts
// whose process does not run; links and anything else are left alone. Answers how many went.
int removeAbandoned(const QString &folder);

} // namespace KVDownloadParts
