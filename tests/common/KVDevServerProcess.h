#pragma once
// Starts the development server (the binary at KORVEL_DEVSERVER_PATH, or the environment's
// KORVEL_DEVSERVER) for a test: a free
// port, a temporary state folder, an optional fixture, fault rules and a request log; stops
// it when destroyed.
//
//   KVDevServerProcess server;
//   QVERIFY2(server.start({.fixture = json}), qPrintable(server.errorText()));
//   KorvelWebServiceHelper::setCommCtrlURL(server.loginURL()); ... server.requestLines() ...
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct KVDevServerOptions
{
    QByteArray fixture;   // JSON fixture (see devserver/DevFixture.h); empty: none
    bool demo = false;    // the demo accounts and generated sample content
    QStringList faults;   // fault rules given at start
    bool zip = false;     // replies in the compressed container
    QStringList extraArguments;
    int startTimeoutMs = 15000; // a large fixture takes longer to load
};

class KVDevServerProcess
{
public:
    using Options = KVDevServerOptions;

    KVDevServerProcess() = default;
    ~KVDevServerProcess();
    KVDevServerProcess(const KVDevServerProcess &) = delete;
    KVDevServerProcess &operator=(const KVDevServerProcess &) = delete;

    // Starts the server and waits until it listens (at most 15 s). False with errorText() set.
    bool start() { return start(Options()); }
    bool start(const Options &options);
    void stop();

    int port() const { return m_port; }
    QString hostPort() const;  // "127.0.0.1:PORT": the server address the client is given
    QString baseURL() const;   // "http://127.0.0.1:PORT"
    QString loginURL() const;  // the login address
    QString apiBase() const;   // the API base the login reply's proxy entry leads to
    QString stateFolder() const { return m_state.path(); }
    QString errorText() const { return m_error; }

    // Every request line received so far, with the block headers after tabs.
    QStringList requestLines() const;
    // Sends control lines (fault rules, "clear", "zip on|off"); true when accepted.
    bool control(const QString &lines);

private:
    QProcess m_process;
    QTemporaryDir m_state;
    QString m_fixturePath;
    QString m_error;
    int m_port = 0;
};
