#include "BenchSupport.h"

#include "../../tests/common/KVTestHttpPeer.h"
#include "Model/KVAccountInfo.h"
#include "Protocol/KorvelReplyOutcome.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Protocol/jXMLToDictionaryReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace Bench {

DevServer::~DevServer()
{
    // If the server has not exited within five seconds, the destructor of m_process, which runs
    // after this body, kills it.
    m_process.terminate();
    m_process.waitForFinished(5000);
}

bool DevServer::start(const QString &folder, const QByteArray &fixture)
{
    QFile file(folder + "/fixture.json");
    if (!file.open(QIODevice::WriteOnly) || file.write(fixture) != fixture.size())
        return false;
    file.close();
    m_process.start(QCoreApplication::applicationDirPath() + "/../korvel-devserver",
                    {"--port", "0", "--quiet", "--state", folder + "/state", "--fixture", file.fileName()});
    // Loading a large fixture takes a while, and the line may come in pieces.
    static const QRegularExpression listeningLine("listening on (127\\.0\\.0\\.1:\\d+)");
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    QRegularExpressionMatch listening;
    // Ends on a match, on the server exiting or after five minutes; without a match the host
    // captured below is empty and the result false.
    while (!listening.hasMatch() && m_process.state() != QProcess::NotRunning && waited.elapsed() < 300000) {
        m_process.waitForReadyRead(1000);
        output += m_process.readAllStandardOutput();
        listening = listeningLine.match(QString::fromUtf8(output));
    }
    m_host = listening.captured(1);
    return listening.hasMatch();
}

QString logIn(const QString &host, const QString &name, const QString &password)
{
    KorvelWebServiceHelper::setCommCtrlURL("http://" + host + "/orxauth/rest/user/login");
    KorvelWebServiceHelper::setProxyURL("http://" + host + "/orxproxy/rest/api");
    const QString sid =
        textAt(post(KorvelWebServiceHelper::URL_LoginWZ(name, password)), {"result_info", "code"});
    const QString auth =
        textAt(post(KorvelWebServiceHelper::URL_Connect(sid)), {"user_info", "connect_code"});
    useServer(host, auth);
    return auth;
}

void useServer(const QString &host, const QString &authCode)
{
    KorvelWebServiceHelper::setProxyURL("http://" + host + "/orxproxy/rest/api");
    KVAccountInfo::sharedKVAccountInfo().setAuthCode(authCode);
}

KorvelServiceReply post(const QString &url)
{
    QProcess curl;
    curl.start("curl", {"-s", "-X", "POST", url});
    curl.waitForFinished(60000);
    return jXMLToDictionaryReader::dictionaryForXMLData(curl.readAllStandardOutput());
}

QString textAt(const KorvelServiceReply &reply, const QStringList &path)
{
    KorvelReplyNode element = KorvelReplyNode::root(reply);
    for (const QString &name : path)
        element = element.child(name);
    return element.text();
}

QByteArray pattern(qint64 size)
{
    QByteArray content(size, Qt::Uninitialized);
    // The product alone would repeat after 256 bytes; the quotient grows by one per 4,093 bytes
    // and shifts it. At i = 262144, the second block's start, the product's low byte is 0 and the
    // quotient 64, so that block opens with 64 where the first opens with 0.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 31 + i / 4093);
    return content;
}

QStringList writeBlockFiles(const QString &folder, const QByteArray &content)
{
    QStringList paths;
    // The last piece may be shorter: with blocks of 262,144 bytes, 600,000 bytes become files of
    // 262,144, 262,144 and 75,712. Empty content gives no paths, which curlConfig takes for a
    // download.
    for (qint64 start = 0; start < content.size(); start += KVNetworkTaskBlockSize) {
        paths << folder + QString("/block%1").arg(paths.size());
        QFile part(paths.last());
        part.open(QIODevice::WriteOnly);
        part.write(content.mid(start, KVNetworkTaskBlockSize));
    }
    return paths;
}

QString curlConfig(const QString &path, const KVNetworkTaskPtr &task,
                   const QList<KVNetworkTaskBlockPtr> &blocks, const QStringList &blockFiles,
                   const QString &downloadFolder)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QTextStream out(&file);
    out << "silent\nshow-error\nfail\n";
    writeCurlBlocks(out, task, blocks, blockFiles, downloadFolder);
    return path;
}

void writeCurlBlocks(QTextStream &out, const KVNetworkTaskPtr &task, const QList<KVNetworkTaskBlockPtr> &blocks,
                     const QStringList &blockFiles, const QString &downloadFolder)
{
    const bool download = blockFiles.isEmpty();
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const QString output = download && !downloadFolder.isEmpty()
                                   ? QString("%1/block-%2").arg(downloadFolder).arg(i)
                                   : QStringLiteral("/dev/null");
        out << "url = \"" << task->transferURL() << "\"\n"
            << "request = \"POST\"\noutput = \"" << output << "\"\nheader = \"Expect:\"\n"
            << "header = \"method: " << (download ? "down" : "up") << "\"\n"
            << "header = \"taskNo: " << task->task_no() << "\"\n"
            << "header = \"filerange: " << blocks[i]->start() << '-' << blocks[i]->end() << "\"\n"
            << "header = \"stid: " << task->ID() << "\"\n";
        // Streamed from the file, as the client sends it ("data-binary" would read and copy the
        // whole file into memory for every request).
        if (!download)
            out << "upload-file = \"" << blockFiles[i % blockFiles.size()] << "\"\n";
        if (i + 1 < blocks.size())
            out << "next\n";
    }
}

void serveBlocks(KVTestHttpPeer &peer, const QByteArray &downloadBody)
{
    peer.setRecording(false);
    // Captured by value, so the handler can outlive a temporary passed as downloadBody.
    peer.setHandler([downloadBody](const KVTestHttpRecord &r) {
        return r.header("method") == "down" ? KVTestHttpReply::withBody(downloadBody) : KVTestHttpReply();
    });
}

double timeProcess(const QString &program, const QStringList &arguments)
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // A program that cannot start, runs past ten minutes or exits with a code other than 0 counts
    // as failed. The time includes starting the process.
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

void printRates(const QString &figure, const QString &reference, double mib, double client,
                double referenceSeconds)
{
    std::printf("%s_client_mib_per_s: %.1f\n", qPrintable(figure), mib / client);
    std::printf("%s_%s_mib_per_s: %.1f\n", qPrintable(figure), qPrintable(reference), mib / referenceSeconds);
    // Above 1 the client was faster: for 256 MiB in 2 s against 3 s, the lines read 128.0, 85.3
    // and 1.500.
    std::printf("%s_ratio: %.3f\n", qPrintable(figure), referenceSeconds / client);
}

double fastest(int runs, const std::function<double(int run)> &once)
{
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const double seconds = once(run);
        if (seconds < 0)
            return -1;
        best = std::min(best, seconds);
    }
    return best;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Paired paired(int pairs, const std::function<double(int pair)> &client,
              const std::function<double(int pair)> &reference)
{
    std::vector<double> clients, references, ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        double ours, theirs;
        // The sides swap places from pair to pair, so that going first, or load drifting over
        // time, does not favour one of them throughout.
        if (pair % 2 == 0) {
            ours = client(pair);
            theirs = reference(pair);
        } else {
            theirs = reference(pair);
            ours = client(pair);
        }
        if (ours < 0 || theirs < 0)
            return {};
        clients.push_back(ours);
        references.push_back(theirs);
        ratios.push_back(theirs / ours);
    }
    // The ratio is the median over pairs, not the quotient of the medians: clients of 1, 2, 4 s
    // and references of 3, 2, 4 s give ratios 3, 1, 1 and so 1, where the medians 2 and 3 would
    // give 1.5.
    return {median(clients), median(references), median(ratios)};
}

void printLoad()
{
    QFile file("/proc/loadavg");
    file.open(QIODevice::ReadOnly);
    std::printf("load_average_1min: %s\n", file.readAll().split(' ').value(0, "?").constData());
}

MainThreadGaps::MainThreadGaps()
{
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(1);
    QObject::connect(&m_tick, &QTimer::timeout, [this] {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestNs = std::max(m_longestNs, now - m_lastTickNs);
        m_lastTickNs = now;
        if (onTick)
            onTick(now);
    });
}

void MainThreadGaps::start()
{
    m_longestNs = 0;
    m_clock.start();
    m_lastTickNs = 0;
    m_tick.start();
}

void MainThreadGaps::closeStretch()
{
    m_longestNs = std::max(m_longestNs, m_clock.nsecsElapsed() - m_lastTickNs);
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int fail(const QString &why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    std::fflush(stderr);
    return 1;
}

} // namespace Bench
