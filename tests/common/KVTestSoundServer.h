#pragma once
// A private pulseaudio server for one test process, with the modules it is started with, so a test
// can change its devices without touching the sound server other tests share. start() must come
// before the first question about audio devices: it points the process at this server.
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class KVTestSoundServer
{
public:
    ~KVTestSoundServer();
    // False when pulseaudio is not installed or does not come up.
    bool start(const QStringList &modules);
    // Runs pactl against this server; true when it succeeded.
    bool pactl(const QStringList &arguments);
    QString folder() const { return m_runtime.path(); }

private:
    QTemporaryDir m_runtime;
    QProcess m_server;
    QString m_address;
};
