#pragma once
// What the benchmarks share: the development server and the client's login to it, curl as the
// reference client, the content they move, the timing of runs and the main thread's gaps.
#include "Model/KVNetworkTask.h"
#include "Protocol/KorvelServiceReply.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

#include <sys/resource.h>

class KVTestHttpPeer;
class QTextStream;

namespace Bench {

// The development server of this build, loaded with a JSON fixture, its state in a folder of its
// own; stopped when destroyed.
class DevServer
{
public:
    ~DevServer();
    // Starts it in folder and waits until it listens; false when it did not.
    bool start(const QString &folder, const QByteArray &fixture);
    QString host() const { return m_host; } // "127.0.0.1:PORT"

private:
    QProcess m_process;
    QString m_host;
};

// Logs in as the client does and points its calls at the server; the auth code.
QString logIn(const QString &host, const QString &name, const QString &password);
// Points the client's web-API calls at the server, under an auth code.
void useServer(const QString &host, const QString &authCode);
// One web-API call through curl, decoded.
KorvelServiceReply post(const QString &url);
// The text of the element at path below the reply's root.
QString textAt(const KorvelServiceReply &reply, const QStringList &path);

// A pattern that repeats no block.
QByteArray pattern(qint64 size);
// Writes each block of content to a file of its own in folder; their paths.
QStringList writeBlockFiles(const QString &folder, const QByteArray &content);
// The blocks as one curl config, so that one process sends them on one connection; upload bodies
// cycle through blockFiles (streamed from them), and none make it a download. Downloaded blocks are discarded, or
// stored each in a file of its own under downloadFolder when one is given.
QString curlConfig(const QString &path, const KVNetworkTaskPtr &task,
                   const QList<KVNetworkTaskBlockPtr> &blocks, const QStringList &blockFiles,
                   const QString &downloadFolder = QString());
// The blocks' entries of such a config, "next" between them (none after the last), for a config
// that holds more than one task's blocks.
void writeCurlBlocks(QTextStream &out, const KVNetworkTaskPtr &task, const QList<KVNetworkTaskBlockPtr> &blocks,
                     const QStringList &blockFiles, const QString &downloadFolder = QString());
// Every block of a task's list, in order.
inline QList<KVNetworkTaskBlockPtr> listOf(const KVNetworkTaskBlockList &blocks)
{
    QList<KVNetworkTaskBlockPtr> all;
    for (const KVNetworkTaskBlockPtr &block : blocks)
        all.append(block);
    return all;
}
// curlConfig for every block of a task's list.
inline QString curlConfig(const QString &path, const KVNetworkTaskPtr &task, const KVNetworkTaskBlockList &blocks,
                          const QStringList &blockFiles, const QString &downloadFolder = QString())
{
    return curlConfig(path, task, listOf(blocks), blockFiles, downloadFolder);
}
// The reference peer's answers: downloadBody to every download block, an empty reply to uploads.
void serveBlocks(KVTestHttpPeer &peer, const QByteArray &downloadBody);

// Seconds a program takes to finish successfully, or a negative number.
double timeProcess(const QString &program, const QStringList &arguments);
// Prints the client's rate and the reference's over mib MiB, and how much faster the client was:
// "<figure>_client_mib_per_s", "<figure>_<reference>_mib_per_s", "<figure>_ratio".
void printRates(const QString &figure, const QString &reference, double mib, double client,
                double referenceSeconds);
// The fastest of a number of runs (once is given the run's number); negative when one failed.
double fastest(int runs, const std::function<double(int run)> &once);

// Runs of the client and of the reference taken in pairs, the order alternating from pair to pair,
// so that a change of the machine's load falls on both sides of a pair.
struct Paired
{
    double client = -1;    // median seconds (or any unit the runs answer in)
    double reference = -1; // median
    double ratio = -1;     // median of reference / client over the pairs: higher is better
    bool failed() const { return client < 0 || reference < 0; }
};
// Negative figures when a run failed (a negative answer).
Paired paired(int pairs, const std::function<double(int pair)> &client,
              const std::function<double(int pair)> &reference);
double median(std::vector<double> values);
// Prints the machine's load average over the last minute, as "load_average_1min".
void printLoad();
// The longest stretch the main thread was kept from its event loop, as a 1 ms timer on it sees it:
// the time between two of its ticks, the first from start().
class MainThreadGaps
{
public:
    MainThreadGaps();
    // Clears the figure, starts the clock and the timer.
    void start();
    void stop() { m_tick.stop(); }
    // Counts the stretch from the last tick up to now too (one no tick has closed yet).
    void closeStretch();
    qint64 elapsedNs() const { return m_clock.nsecsElapsed(); } // since start()
    qint64 longestNs() const { return m_longestNs; }
    // Called on each tick with its time since start(), after the stretch it closed is counted.
    std::function<void(qint64 nowNs)> onTick;

private:
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_lastTickNs = 0;
    qint64 m_longestNs = 0;
};

// User and system CPU seconds so far of this process (RUSAGE_SELF, every thread) or of its ended
// children (RUSAGE_CHILDREN).
double cpuSeconds(int who = RUSAGE_SELF);
// Prints why a benchmark could not run; its exit code.
int fail(const QString &why);

} // namespace Bench
