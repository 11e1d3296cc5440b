#pragma once
// The server's HTTP/1.1 layer: plain POSIX sockets on 127.0.0.1, one thread per connection,
// keep-alive, TCP_NODELAY, limits against idle and slow peers (Limits). Request bodies are read by the handler as a stream and reply
// bodies may come from a file region, so no whole file is ever held in memory.
#include <QByteArray>
#include <QList>
#include <QPair>

#include <atomic>
#include <functional>
#include <memory>

class DevConnection;

struct DevRequest
{
    QByteArray requestLine;  // as received, e.g. "POST /fs HTTP/1.1"
    QByteArray method;       // "GET", "POST"...
    QByteArray target;       // as sent: path and query
    QByteArray path;         // before '?', not decoded
    QByteArray query;        // after '?', not decoded
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased
    qint64 contentLength = 0;
    bool keepAlive = true;

    QByteArray header(const QByteArray &lowerName) const;
    bool hasHeader(const QByteArray &lowerName) const;
};

// How a reply ends the connection, for fault injection.
enum class DevDrop { None, BeforeReply, DuringBody };

struct DevResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;          // used when fileFd < 0
    int fileFd = -1;          // body from this file region; the response owns and closes it
    qint64 fileOffset = 0;
    qint64 fileLength = 0;
    DevDrop drop = DevDrop::None;

    DevResponse() = default;
    DevResponse(const DevResponse &) = delete;
    DevResponse &operator=(const DevResponse &) = delete;
    DevResponse(DevResponse &&other) noexcept;
    DevResponse &operator=(DevResponse &&other) noexcept;
    ~DevResponse();

    static DevResponse text(int status, const QByteArray &body,
                            const QByteArray &contentType = "text/plain; charset=utf-8");
    void setHeader(const QByteArray &name, const QByteArray &value);
    qint64 bodyLength() const { return fileFd >= 0 ? fileLength : body.size(); }
};

// Reads the request body in pieces; the handler may read all of it, a part, or none
// (the server drains or closes afterwards).
class DevBodyReader
{
public:
    explicit DevBodyReader(DevConnection &connection, qint64 length) : m_connection(connection), m_left(length)
    {}
    qint64 remaining() const { return m_left; }
    // Up to max bytes into buffer; 0 at the end of the body, -1 when the peer went away.
    qint64 read(char *buffer, qint64 max);
    // The whole rest of the body, when it is at most limit bytes; an empty null array otherwise.
    QByteArray readAll(qint64 limit);

private:
    DevConnection &m_connection;
    qint64 m_left;
};

using DevHandler = std::function<DevResponse(const DevRequest &, DevBodyReader &)>;

class DevIdleConnections;

struct DevHttpLimits
{
    // Connections served at once; past it new ones are answered 503, unless an idle one can go.
    int maxConnections = 1024;
    // From the first byte of a request head to its blank line; a slower head is answered 408.
    int headDeadlineMs = 20000;
    // From the first read of a request body to its last byte; a slower body is answered 408
    // (or, when the reply has gone already, the connection is closed).
    int bodyDeadlineMs = 20000;
    // How long a connection may wait for the next request; idle connections also go earlier,
    // longest idle first, once more than half the slots are taken.
    int idleTimeoutMs = 120000;
};

class DevHttpServer
{
public:
    using Limits = DevHttpLimits;

    explicit DevHttpServer(DevHandler handler, Limits limits = Limits());
    ~DevHttpServer();

    // Binds 127.0.0.1:port (0 = a free port). Answers the port, or -1 with errno set.
    int listen(int port);
    // Accepts connections until stop(); each runs on its own thread.
    void run();
    void stop();

private:
    DevHandler m_handler;
    Limits m_limits;
    std::unique_ptr<DevIdleConnections> m_idle;
    int m_listenFd = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
};
