/*
 * Runs the server as a child process and learns its port from its standard output. start() builds
 * the command line around the temporary folder, launches the binary and reads until the ready line
 * arrives. The address getters and control() rest on the port found there, so they are of use only
 * after start() has returned true. The request log lies in the same folder and is read from disk
 * again on each requestLines() call.
 */
#include "KVDevServerProcess.h"

#include "KVTestHttpClient.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#include <sys/prctl.h>

#include <csignal>

KVDevServerProcess::~KVDevServerProcess()
{
    // Must come before the members go: m_state is destroyed ahead of m_process and removes the
    // folder the server writes to.
    stop();
}

bool KVDevServerProcess::start(const Options &options)
{
    // KORVEL_DEVSERVER names another build of the server (a release or sanitizer build).
    const QString binary = qEnvironmentVariable("KORVEL_DEVSERVER", QStringLiteral(KORVEL_DEVSERVER_PATH));
    if (binary.isEmpty() || !m_state.isValid()) {
        m_error = QStringLiteral("the development server is not built");
        return false;
    }
    // Port 0 asks for a free port, so no number is fixed here; the real one comes back in the
    // ready line.
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"),
                          m_state.path() + QStringLiteral("/state"), QStringLiteral("--request-log"),
                          m_state.path() + QStringLiteral("/requests.log"), QStringLiteral("--quiet")};
    if (!options.fixture.isEmpty()) {
        m_fixturePath = m_state.path() + QStringLiteral("/fixture.json");
        QFile file(m_fixturePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(options.fixture) != options.fixture.size()) {
            m_error = QStringLiteral("cannot write the fixture");
            return false;
        }
        arguments << QStringLiteral("--fixture") << m_fixturePath;
    }
    if (options.demo)
        arguments << QStringLiteral("--demo");
    if (options.zip)
        arguments << QStringLiteral("--zip");
    for (const QString &rule : options.faults)
        arguments << QStringLiteral("--fault") << rule;
    arguments << options.extraArguments;

    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that dies takes its server with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(binary, arguments);
    static const QRegularExpression ready(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)"));
    QDeadlineTimer deadline(options.startTimeoutMs);
    QByteArray output;
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        // Output may arrive in pieces, so the match runs on everything read so far.
        output += m_process.readAllStandardOutput();
        const QRegularExpressionMatch match = ready.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return true;
        }
    }
    m_error = QStringLiteral("the development server did not start: ") + QString::fromUtf8(output);
    stop();
    return false;
}

void KVDevServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM gets 5 seconds to work before the kill, which is given up to 5 more.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString KVDevServerProcess::hostPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString KVDevServerProcess::baseURL() const
{
    return QStringLiteral("http://") + hostPort();
}

QString KVDevServerProcess::loginURL() const
{
    return baseURL() + QStringLiteral("/orxauth/rest/user/login");
}

QString KVDevServerProcess::apiBase() const
{
    return baseURL() + QStringLiteral("/orxproxy/rest/api");
}

QStringList KVDevServerProcess::requestLines() const
{
    QFile file(m_state.path() + QStringLiteral("/requests.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

bool KVDevServerProcess::control(const QString &lines)
{
    KVTestHttpClient client(m_port);
    // A failed connection leaves the status at 0, which counts as not accepted.
    return client.request("POST", "/_control", {}, lines.toUtf8()).status == 200;
}
