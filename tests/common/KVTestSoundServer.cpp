/*
 * Starts a pulseaudio process with its runtime folder in a temporary directory and directs the
 * current process to it. start launches the server, polls it through pactl until it answers, and
 * only then sets PULSE_SERVER; the destructor stops it.
 */
#include "KVTestSoundServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

KVTestSoundServer::~KVTestSoundServer()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        // If it ignores the request for three seconds it is killed. m_server is declared after
        // m_runtime, so the process is gone before its folder is deleted.
        if (!m_server.waitForFinished(3000))
            m_server.kill();
    }
}

bool KVTestSoundServer::start(const QStringList &modules)
{
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty() || QStandardPaths::findExecutable("pactl").isEmpty() ||
        !m_runtime.isValid())
        return false;
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", m_runtime.path());
    environment.remove("PULSE_SERVER");
    m_server.setProcessEnvironment(environment);
    QStringList arguments = {"--daemonize=no", "--exit-idle-time=-1", "-n", "--system=false",
                             "--load=module-native-protocol-unix"};
    for (const QString &module : modules)
        arguments << "--load=" + module;
    m_server.start("pulseaudio", arguments);
    if (!m_server.waitForStarted())
        return false;
    const QString socket = m_runtime.filePath("pulse/native");
    m_address = "unix:" + socket;
    QElapsedTimer clock;
    clock.start();
    // A started process may not be listening yet, so this asks every 50 ms, giving up after about
    // five seconds or once the server exits.
    while (!pactl({"info"})) {
        if (clock.elapsed() > 5000 || m_server.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(50);
    }
    // Left until the server answers, so a failed start does not change this process's environment.
    qputenv("PULSE_SERVER", m_address.toUtf8());
    return true;
}

bool KVTestSoundServer::pactl(const QStringList &arguments)
{
    QProcess tool;
    tool.start("pactl", QStringList{"-s", m_address} + arguments);
    return tool.waitForFinished(5000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}
