// The development server as a process: its temporary state folder, and its connection limits
// against idle, half-sent and trickling peers (heads and bodies).
#include "common/KVDevServerProcess.h"
#include "common/KVTestHttpClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

// A bare connection that sends what it is told and reads whatever comes back.
class RawConnection
{
public:
    explicit RawConnection(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    bool send(const QByteArray &bytes) { return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size(); }
    // What arrives within the time; stops at the end of the stream (ended set).
    QByteArray read(int timeoutMs, bool *ended)
    {
        QByteArray got;
        *ended = false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(qMax<qint64>(1, timeoutMs - timer.elapsed()))) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                *ended = true;
                break;
            }
            got.append(buffer, n);
        }
        return got;
    }

private:
    int m_fd = -1;
};

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TestDevServerProcess : public QObject
{
    Q_OBJECT

    // Starts the server with the temporary folder of its own; answers the port, 0 on failure.
    static int startWithTemp(QProcess &server, const QString &temp, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", temp);
        server.setProcessEnvironment(environment);
        server.start(QStringLiteral(KORVEL_DEVSERVER_PATH), QStringList{"--port", "0", "--quiet"} + arguments);
        if (!server.waitForReadyRead(10000))
            return 0;
        return QString::fromUtf8(server.readAllStandardOutput()).section(u':', -1).trimmed().toInt();
    }

private slots:
    void temporaryStateFolder()
    {
        QTemporaryDir temp, state;
        {
            QProcess server;
            const int port = startWithTemp(server, temp.path(), {"--state", state.path()});
            QVERIFY(port > 0);
            QCOMPARE(KVTestHttpClient(port).request("GET", "/_control").status, 200);
            QCOMPARE(entriesOf(temp.path()), QStringList()); // a given state: no temporary one
            server.terminate();
            QVERIFY(server.waitForFinished(5000));
        }
        QVERIFY(!entriesOf(state.path()).isEmpty());
        {
            QProcess server;
            const int port = startWithTemp(server, temp.path(), {});
            QVERIFY(port > 0);
            QCOMPARE(KVTestHttpClient(port).request("GET", "/_control").status, 200);
            QCOMPARE(entriesOf(temp.path()).size(), 1);
            server.terminate();
            QVERIFY(server.waitForFinished(5000));
        }
        QCOMPARE(entriesOf(temp.path()), QStringList()); // removed at exit
    }

    // Idle keep-alive connections, half-sent heads and silent ones, 320 in all, leave room for others.
    void manyParallelConnections()
    {
        KVDevServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        std::vector<std::unique_ptr<KVTestHttpClient>> idle;
        for (int i = 0; i < 150; ++i) {
            idle.push_back(std::make_unique<KVTestHttpClient>(server.port()));
            QCOMPARE(idle.back()->request("GET", "/_control").status, 200);
        }
        std::vector<std::unique_ptr<RawConnection>> waiting;
        for (int i = 0; i < 170; ++i) {
            waiting.push_back(std::make_unique<RawConnection>(server.port()));
            QVERIFY(waiting.back()->isOpen());
            if (i % 2 == 0)
                QVERIFY(waiting.back()->send("GET /_control HTTP/1.1\r\nHost: x\r\n"));
        }
        for (int i = 0; i < 20; ++i) {
            KVTestHttpClient other(server.port());
            QCOMPARE(other.request("GET", "/_control").status, 200);
        }
    }

    // A head trickled in byte by byte is cut at its deadline with 408, however often bytes come.
    void slowHeadHasADeadline()
    {
        KVDevServerProcess server;
        KVDevServerProcess::Options options;
        options.extraArguments = QStringList{"--head-deadline", "1500"};
        QVERIFY2(server.start(options), qPrintable(server.errorText()));
        RawConnection slow(server.port());
        QVERIFY(slow.isOpen());
        const QByteArray head = "GET /_control HTTP/1.1\r\nHost: x\r\nX-Padding: " + QByteArray(100, 'a');
        QElapsedTimer timer;
        timer.start();
        QByteArray answer;
        bool ended = false;
        for (const char c : head) {
            if (!slow.send(QByteArray(1, c)))
                break;
            answer += slow.read(200, &ended);
            if (ended || !answer.isEmpty())
                break;
        }
        answer += slow.read(3000, &ended);
        QVERIFY2(answer.startsWith("HTTP/1.1 408"), answer.constData());
        QVERIFY(ended);
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        // A head in one piece is untouched by the deadline.
        QCOMPARE(KVTestHttpClient(server.port()).request("GET", "/_control").status, 200);
    }

    // A body trickled in, or stalled, is cut at its deadline with 408, however often bytes come;
    // while such bodies fill every slot new clients are turned away, and once they are cut the
    // slots serve again.
    void slowBodyHasADeadline()
    {
        KVDevServerProcess server;
        KVDevServerProcess::Options options;
        options.extraArguments = QStringList{"--body-deadline", "1500", "--max-connections", "2"};
        QVERIFY2(server.start(options), qPrintable(server.errorText()));
        const QByteArray head = "POST /_control HTTP/1.1\r\nHost: x\r\nContent-Length: 200\r\n\r\n#";
        RawConnection trickling(server.port()), stalled(server.port());
        QVERIFY(trickling.isOpen() && stalled.isOpen());
        QVERIFY(trickling.send(head));
        QVERIFY(stalled.send(head));
        QElapsedTimer timer;
        timer.start();
        bool ended = false;
        QByteArray answer = trickling.read(100, &ended);
        QVERIFY(answer.isEmpty());
        QCOMPARE(KVTestHttpClient(server.port()).request("GET", "/_control").status, 503);
        for (int i = 0; i < 100 && answer.isEmpty() && !ended && trickling.send("#"); ++i)
            answer += trickling.read(200, &ended);
        answer += trickling.read(3000, &ended);
        QVERIFY2(answer.startsWith("HTTP/1.1 408"), answer.constData());
        QVERIFY(ended);
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        answer = stalled.read(3000, &ended);
        QVERIFY2(answer.startsWith("HTTP/1.1 408"), answer.constData());
        QVERIFY(ended);
        // A body in one piece is untouched by the deadline.
        QTRY_COMPARE(KVTestHttpClient(server.port()).request("POST", "/_control", {}, "# nothing\n").status, 200);
    }

    // Past half the slots, each new connection closes the connection idle for longest.
    void idleConnectionsMakeRoom()
    {
        KVDevServerProcess server;
        KVDevServerProcess::Options options;
        options.extraArguments = QStringList{"--max-connections", "20"};
        QVERIFY2(server.start(options), qPrintable(server.errorText()));
        std::vector<std::unique_ptr<KVTestHttpClient>> clients;
        for (int i = 0; i < 60; ++i) {
            clients.push_back(std::make_unique<KVTestHttpClient>(server.port()));
            QCOMPARE(clients.back()->request("GET", "/_control").status, 200);
        }
        QVERIFY(clients.front()->closedByPeer());
        // The newest are still served on their connections.
        QVERIFY(!clients.back()->closedByPeer(200));
    }
};

QTEST_GUILESS_MAIN(TestDevServerProcess)
#include "tst_process.moc"
