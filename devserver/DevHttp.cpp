/*
 * Serves HTTP/1.x on the loopback interface with blocking sockets and one thread for each accepted
 * connection. The accept loop counts connections, makes room by ending idle ones and hands each
 * socket to a DevConnection, whose serve loop reads a head, parses it, calls the handler with a
 * body reader and writes the reply. Head and body share one buffer, so bytes received beyond a
 * head become the start of the body or the next request. The idle list is the state that
 * connection threads and the accept loop share, under its own lock. The calling order is listen,
 * then run, which blocks until stop is called from elsewhere.
 */
#include "DevHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The limit includes the closing blank line: a head of 65536 bytes passes, one of 65537 is
// answered with 431.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
// Holds a whole head; bodies past what it holds are read straight into the handler's buffer.
constexpr qsizetype kBufferSize = kMaxHeaderBytes + 16 * 1024;
// Unread request bodies up to this size are skipped to keep the connection; larger ones close it.
constexpr qint64 kMaxDrain = 64 * 1024 * 1024;

const char *reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that has gone
// into a false result instead of a SIGPIPE that would end the process.
bool sendAll(int fd, const char *data, qint64 length)
{
    while (length > 0) {
        const ssize_t sent = ::send(fd, data, size_t(length), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        length -= sent;
    }
    return true;
}

// sendfile advances position itself and leaves the descriptor's own offset alone. It returns 0
// when the file ends before the region does; that counts as failure, because the Content-Length
// already sent can no longer be met.
bool sendFileRegion(int socket, int file, qint64 offset, qint64 length)
{
    off_t position = off_t(offset);
    while (length > 0) {
        const ssize_t sent = ::sendfile(socket, file, &position, size_t(qMin<qint64>(length, 1 << 30)));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        length -= sent;
    }
    return true;
}

// Waits until the socket is readable: 1, 0 when the time ran out, -1 on error.
int waitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        // poll takes a negative timeout as "wait for ever", so it is raised to 0. A hang-up or
        // socket error also counts as ready, and the recv that follows reports it.
        const int ready = ::poll(&p, 1, qMax(timeoutMs, 0));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready < 0 ? -1 : ready;
    }
}

} // namespace

// The connections waiting for their next request, so that they can be closed when slots run short.
class DevIdleConnections
{
public:
    void enter(const void *connection, int fd)
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_waiting[connection] = {fd, Clock::now()};
    }
    void leave(const void *connection)
    {
        std::lock_guard<std::mutex> locker(m_lock);
        // The entry may be gone already, taken out by closeLongestIdle or by an earlier leave;
        // erasing a missing key does nothing.
        m_waiting.erase(connection);
    }
    // Ends the wait of the connection idle for longest (its thread sees the end of the stream and
    // goes); false when none waits. The descriptor stays open until its thread has left the list.
    bool closeLongestIdle()
    {
        // The lock is held across the shutdown as well, so the owning thread cannot get through
        // leave and close the descriptor in between.
        std::lock_guard<std::mutex> locker(m_lock);
        auto oldest = m_waiting.end();
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if (oldest == m_waiting.end() || it->second.since < oldest->second.since)
                oldest = it;
        }
        if (oldest == m_waiting.end())
            return false;
        ::shutdown(oldest->second.fd, SHUT_RDWR);
        // With the entry removed, a second call picks another connection even if this one's thread
        // has not woken yet.
        m_waiting.erase(oldest);
        return true;
    }

private:
    struct Waiting
    {
        int fd;
        Clock::time_point since;
    };
    std::mutex m_lock;
    std::map<const void *, Waiting> m_waiting;
};

// One accepted socket and its read buffer.
class DevConnection
{
public:
    // Takes ownership of fd, which the destructor closes. The limits and the idle list are kept by
    // reference and must outlive the connection.
    DevConnection(int fd, const DevHttpServer::Limits &limits, DevIdleConnections &idle)
        : m_fd(fd), m_limits(limits), m_idle(idle), m_buffer(kBufferSize, Qt::Uninitialized)
    {}
    ~DevConnection()
    {
        // Leaving comes before closing: a closed descriptor number can be reused at once, and
        // closeLongestIdle would then shut down a stranger's socket.
        m_idle.leave(this);
        ::close(m_fd);
    }

    void serve(const DevHandler &handler);

    // Body bytes: first what the buffer holds, then straight from the socket, within the body's
    // deadline (which starts at its first read). -1 once the deadline has passed.
    qint64 readRaw(char *out, qint64 max)
    {
        if (m_bodyTimedOut)
            return -1;
        if (!m_bodyDeadline)
            m_bodyDeadline = Clock::now() + std::chrono::milliseconds(m_limits.bodyDeadlineMs);
        // Bytes already in the buffer are handed out without looking at the time left; the
        // deadline matters only for waiting on the socket.
        if (m_begin < m_end) {
            const qint64 n = qMin<qint64>(max, m_end - m_begin);
            std::memcpy(out, m_buffer.constData() + m_begin, size_t(n));
            m_begin += n;
            return n;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_bodyDeadline - Clock::now());
        const int ready = left.count() > 0 ? waitReadable(m_fd, int(left.count())) : 0;
        // Only a timeout sets the flag, which makes serve answer 408. A socket error gives -1
        // without it.
        if (ready == 0)
            m_bodyTimedOut = true;
        if (ready <= 0)
            return -1;
        return recvSome(out, max);
    }

private:
    // Linux does not keep TCP_QUICKACK switched on for good, so it is set again after each
    // receive.
    ssize_t recvSome(char *out, qint64 max)
    {
        for (;;) {
            const ssize_t got = ::recv(m_fd, out, size_t(max), 0);
            if (got < 0 && errno == EINTR)
                continue;
            // Delayed ACKs would stall a peer that sends its body in small pieces.
            const int one = 1;
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            return got;
        }
    }
    // Fills the buffer until it holds a whole header block; answers its length (with the
    // blank line), 0 when the peer closed cleanly or the connection stayed idle too long (or was
    // closed for want of slots), -1 on error, -2 when it is too large, -3 when it came too slowly.
    qsizetype readHeaderBlock();
    // Takes the head out of the buffer, even when it turns out malformed. errorStatus has a
    // meaning only when the result is false.
    bool parse(qsizetype headerLength, DevRequest &request, int &errorStatus);
    bool writeResponse(const DevResponse &response, bool keepAlive);

    int m_fd;
    const DevHttpServer::Limits &m_limits;
    DevIdleConnections &m_idle;
    QByteArray m_buffer;
    // Unread bytes lie in [m_begin, m_end) of m_buffer, with m_begin <= m_end <= the buffer's
    // size.
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
    // Of the current request's body.
    std::optional<Clock::time_point> m_bodyDeadline;
    // Needs no reset between requests, since serve ends the connection after a timeout, both in
    // the handler and while skipping a body.
    bool m_bodyTimedOut = false;
};

// Reads are capped at what is left of this body, so a following request in the same stream is not
// swallowed. 0 means the body is complete; a peer that closes too early gives -1, not 0.
qint64 DevBodyReader::read(char *buffer, qint64 max)
{
    if (m_left <= 0)
        return 0;
    const qint64 got = m_connection.readRaw(buffer, qMin(max, m_left));
    if (got <= 0)
        return -1;
    m_left -= got;
    return got;
}

// A null array means too large or broken off, an empty non-null one means an empty body. A body
// over the limit is not touched, so serve still sees all of it as remaining.
QByteArray DevBodyReader::readAll(qint64 limit)
{
    if (m_left > limit)
        return QByteArray();
    QByteArray all(m_left, Qt::Uninitialized);
    qint64 done = 0;
    while (m_left > 0) {
        const qint64 got = read(all.data() + done, m_left);
        if (got <= 0)
            return QByteArray();
        done += got;
    }
    return all.isEmpty() ? QByteArray("") : all;
}

// Names are compared exactly because parse stores them in lower case. Of repeated headers the
// first one counts.
QByteArray DevRequest::header(const QByteArray &lowerName) const
{
    for (const auto &h : headers) {
        if (h.first == lowerName)
            return h.second;
    }
    return QByteArray();
}

// Tells an empty value from a missing header: "Content-Length:" without a number is present, so
// parse refuses it instead of assuming no body.
bool DevRequest::hasHeader(const QByteArray &lowerName) const
{
    for (const auto &h : headers) {
        if (h.first == lowerName)
            return true;
    }
    return false;
}

// The assignment looks at this object's fileFd before overwriting it, so that field needs a
// negative default.
DevResponse::DevResponse(DevResponse &&other) noexcept
{
    *this = std::move(other);
}

// A response owns its file descriptor. The old one is closed first, and the source is left with -1
// so that its destructor does not close the one handed over.
DevResponse &DevResponse::operator=(DevResponse &&other) noexcept
{
    if (this != &other) {
        if (fileFd >= 0)
            ::close(fileFd);
        status = other.status;
        headers = std::move(other.headers);
        body = std::move(other.body);
        fileFd = std::exchange(other.fileFd, -1);
        fileOffset = other.fileOffset;
        fileLength = other.fileLength;
        drop = other.drop;
    }
    return *this;
}

DevResponse::~DevResponse()
{
    if (fileFd >= 0)
        ::close(fileFd);
}

DevResponse DevResponse::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    DevResponse response;
    response.status = status;
    response.body = body;
    response.setHeader("Content-Type", contentType);
    return response;
}

// Replaces a header whose name differs only in case, keeping the first spelling, so a name set
// through here appears once.
void DevResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

qsizetype DevConnection::readHeaderBlock()
{
    // The whole head has one deadline, from its first byte: a peer that trickles it in keeps
    // its slot no longer than that.
    std::optional<Clock::time_point> deadline;
    for (;;) {
        // The buffer is searched before any receive, so a request that arrived along with the
        // previous one is served without waiting. Searching again from m_begin also finds a blank
        // line split between two receives.
        const qsizetype found =
            QByteArrayView(m_buffer.constData() + m_begin, m_end - m_begin).indexOf("\r\n\r\n");
        if (found >= 0)
            return found + 4 > kMaxHeaderBytes ? -2 : found + 4;
        if (m_end - m_begin >= kMaxHeaderBytes)
            return -2;
        if (m_begin > 0 && m_end == m_begin) {
            m_begin = m_end = 0;
        } else if (m_end == m_buffer.size()) {
            // Fewer than 64 KiB are unread here and the buffer holds 80 KiB, so moving them to the
            // front frees more than 16 KiB. Without that room recv would be asked for 0 bytes, and
            // its result of 0 would look like a closed peer.
            std::memmove(m_buffer.data(), m_buffer.constData() + m_begin, size_t(m_end - m_begin));
            m_end -= m_begin;
            m_begin = 0;
        }
        const bool idle = m_end == m_begin;
        if (!idle && !deadline)
            deadline = Clock::now() + std::chrono::milliseconds(m_limits.headDeadlineMs);
        int ready = 0;
        if (idle) {
            // The connection is listed only around this wait; one that is receiving a body or
            // running its handler is not offered for closing.
            m_idle.enter(this, m_fd);
            ready = waitReadable(m_fd, m_limits.idleTimeoutMs);
            m_idle.leave(this);
        } else {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            ready = left.count() > 0 ? waitReadable(m_fd, int(left.count())) : 0;
        }
        if (ready == 0)
            return idle ? 0 : -3;
        if (ready < 0)
            return -1;
        const ssize_t got = recvSome(m_buffer.data() + m_end, m_buffer.size() - m_end);
        // The end of the stream is a clean close only between requests; after part of a head it is
        // an error.
        if (got == 0)
            return m_end == m_begin ? 0 : -1;
        if (got < 0)
            return -1;
        m_end += got;
    }
}

bool DevConnection::parse(qsizetype headerLength, DevRequest &request, int &errorStatus)
{
    const QByteArray block = m_buffer.mid(m_begin, headerLength - 4);
    // From here m_begin points at the first body byte, which is where readRaw goes on.
    m_begin += headerLength;
    const QList<QByteArray> lines = block.split('\n');
    // "GET /a?b=1 HTTP/1.1" gives three parts, then path "/a" and query "b=1", neither of them
    // percent-decoded. A doubled blank makes an empty fourth part and is refused.
    const QList<QByteArray> parts = lines.value(0).trimmed().split(' ');
    errorStatus = 400;
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.") || parts[0].isEmpty() || !parts[1].startsWith('/'))
        return false;
    request.requestLine = lines.value(0).trimmed();
    request.method = parts[0];
    request.target = parts[1];
    const qsizetype question = request.target.indexOf('?');
    request.path = question < 0 ? request.target : request.target.left(question);
    request.query = question < 0 ? QByteArray() : request.target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        request.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    // Bodies are delimited by Content-Length alone, so the end of a chunked one could not be
    // found.
    if (request.hasHeader("transfer-encoding")) {
        errorStatus = 501;
        return false;
    }
    if (request.hasHeader("content-length")) {
        bool ok = false;
        const QByteArray text = request.header("content-length");
        request.contentLength = text.toLongLong(&ok);
        // The sign is checked in the text because toLongLong accepts "+5" and turns "-0" into 0.
        if (!ok || request.contentLength < 0 || text.startsWith('+') || text.startsWith('-'))
            return false;
    }
    // HTTP/1.0 connections close unless the client asks for keep-alive; HTTP/1.1 ones stay open
    // unless it says close.
    const bool http10 = parts[2] == "HTTP/1.0";
    const QByteArray connection = request.header("connection").toLower();
    request.keepAlive = http10 ? connection == "keep-alive" : connection != "close";
    return true;
}

bool DevConnection::writeResponse(const DevResponse &response, bool keepAlive)
{
    const qint64 length = response.bodyLength();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) +
                      "\r\nContent-Length: " +
                      QByteArray::number(length) +
                      "\r\nConnection: " + (keepAlive ? "keep-alive" : "close") + "\r\n";
    // Content-Length and Connection are written above, so a handler that sets either itself would
    // send it twice.
    for (const auto &h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "\r\n";
    // The head still announces the full length: of a 1001-byte body 500 bytes go out, and the peer
    // notices the cut when serve closes the connection.
    const qint64 sendLength = response.drop == DevDrop::DuringBody ? length / 2 : length;
    if (response.fileFd < 0) {
        // A body in memory joins the head in one buffer, so both can leave in a single send.
        head.append(response.body.constData(), sendLength);
        return sendAll(m_fd, head.constData(), head.size());
    }
    return sendAll(m_fd, head.constData(), head.size()) &&
           sendFileRegion(m_fd, response.fileFd, response.fileOffset, sendLength);
}

void DevConnection::serve(const DevHandler &handler)
{
    for (;;) {
        const qsizetype headerLength = readHeaderBlock();
        if (headerLength == -2) {
            writeResponse(DevResponse::text(431, "header block too large\n"), false);
            return;
        }
        if (headerLength == -3) {
            writeResponse(DevResponse::text(408, "request head too slow\n"), false);
            return;
        }
        // The peer has closed, stayed idle or failed, so there is no request to answer.
        if (headerLength <= 0)
            return;
        DevRequest request;
        int errorStatus = 400;
        if (!parse(headerLength, request, errorStatus)) {
            writeResponse(DevResponse::text(errorStatus, "malformed request\n"), false);
            return;
        }
        // Such a client holds its body back until it sees this interim reply, so it has to go out
        // before the handler reads. 25 is the length of the text.
        if (request.contentLength > 0 && request.header("expect").toLower() == "100-continue" &&
            !sendAll(m_fd, "HTTP/1.1 100 Continue\r\n\r\n", 25))
            return;
        DevBodyReader body(*this, request.contentLength);
        // Otherwise the deadline of the previous request's body would still be running for this
        // one.
        m_bodyDeadline.reset();
        DevResponse response = handler(request, body);
        if (m_bodyTimedOut) {
            // The handler saw the body end early; what it made of that is not the answer.
            writeResponse(DevResponse::text(408, "request body too slow\n"), false);
            return;
        }
        if (response.drop == DevDrop::BeforeReply)
            return;
        bool keepAlive = request.keepAlive && response.drop == DevDrop::None;
        if (body.remaining() > kMaxDrain)
            keepAlive = false;
        if (!writeResponse(response, keepAlive) || !keepAlive)
            return;
        char scratch[64 * 1024];
        // Whatever the handler left unread has to go, or the next round would parse body bytes as
        // a request head. The reply is already sent, and the body deadline applies here too.
        while (body.remaining() > 0) {
            if (body.read(scratch, sizeof scratch) <= 0)
                return;
        }
    }
}

DevHttpServer::DevHttpServer(DevHandler handler, Limits limits)
    : m_handler(std::move(handler)), m_limits(limits), m_idle(std::make_unique<DevIdleConnections>())
{}

DevHttpServer::~DevHttpServer()
{
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

// Returns the port in use, or -1. Port 0 lets the system choose a free one, which getsockname then
// reports. After a failure the socket stays in m_listenFd for the destructor to close.
int DevHttpServer::listen(int port)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0 ||
        ::listen(m_listenFd, 128) < 0)
        return -1;
    socklen_t length = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

void DevHttpServer::run()
{
    while (!m_stopping) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) {
                // Out of descriptors: make room rather than spin on the waiting connection.
                m_idle->closeLongestIdle();
                // The woken thread needs a moment to close its descriptor before accept can
                // succeed.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Ends up here after stop, whose shutdown makes accept fail, and on other errors that
            // are not retried.
            return;
        }
        // The head of a file reply is sent apart from its contents; without TCP_NODELAY small
        // pieces could be held back until earlier data is acknowledged.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int active = m_connections.fetch_add(1) + 1;
        // Slots run short: idle connections make room, longest idle first.
        const bool madeRoom = active > m_limits.maxConnections / 2 && m_idle->closeLongestIdle();
        // With maxConnections at 100, each arrival from the 51st active connection on ends one
        // idle wait, and the 101st is refused only when none was idle. The count may pass the
        // limit briefly, until the ended connection's thread has gone.
        if (active > m_limits.maxConnections && !madeRoom) {
            const char busy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            sendAll(fd, busy, sizeof busy - 1);
            ::close(fd);
            --m_connections;
            continue;
        }
        // The thread is detached and uses this server's handler, limits, idle list and counter, so
        // the server object has to outlive it.
        std::thread([this, fd] {
            {
                // The inner scope closes the socket before the counter goes down, so a slot is not
                // counted as free while its descriptor is still open.
                DevConnection connection(fd, m_limits, *m_idle);
                connection.serve(m_handler);
            }
            --m_connections;
        }).detach();
    }
}

// The flag is set before the shutdown wakes the blocked accept, so run finds it set. Connections
// already accepted carry on; the listening descriptor is closed by the destructor.
void DevHttpServer::stop()
{
    m_stopping = true;
    if (m_listenFd >= 0)
        ::shutdown(m_listenFd, SHUT_RDWR);
}
