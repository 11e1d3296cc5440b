/*
 * Runs a small blocking HTTP server on plain sockets. The constructor binds the listening socket
 * and starts acceptLoop, which gives each connection a thread in serve; serve cuts requests out of
 * a byte buffer, gets the answer from replyFor and writes it back. m_lock guards the script,
 * handler, records, request count, descriptors and thread list, while the stop flag and connection
 * counter are atomic. m_changed wakes both tests waiting for requests and replies being held back
 * by a delay. Destruction depends on order: raise the flag, shut the sockets down to unblock the
 * threads, then join them.
 */
#include "KVTestHttpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

constexpr qsizetype kReadChunk = 256 * 1024;

const char *reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Hands head and body to writev together, so the body is not copied into a joined buffer. A write
// may stop anywhere, so the two parts are moved forward until both are used up.
bool sendAll(int fd, const QByteArray &head, const QByteArray &body)
{
    iovec parts[2] = {{const_cast<char *>(head.constData()), size_t(head.size())},
                      {const_cast<char *>(body.constData()), size_t(body.size())}};
    int first = 0;
    while (first < 2) {
        const ssize_t n = ::writev(fd, parts + first, 2 - first);
        if (n <= 0)
            return false;
        size_t left = size_t(n);
        // With a head of 100 bytes, a body of 50 and n = 120, the head is passed, left becomes 20,
        // and the body part goes on 20 bytes in with 30 to send. An empty body is passed here as
        // well, since 0 >= 0.
        while (first < 2 && left >= parts[first].iov_len) {
            left -= parts[first].iov_len;
            ++first;
        }
        if (first < 2) {
            parts[first].iov_base = static_cast<char *>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    return true;
}

// Reads from the connection into buffer until it holds at least size bytes.
bool fill(int fd, QByteArray &buffer, qsizetype size)
{
    while (buffer.size() < size) {
        const qsizetype old = buffer.size();
        // Reads ahead by up to kReadChunk, so the buffer may end up holding more than size bytes.
        // Callers must keep the surplus, which can be the start of the body or of the next
        // request.
        buffer.resize(std::max(size, old + kReadChunk));
        const ssize_t n = ::recv(fd, buffer.data() + old, size_t(buffer.size() - old), 0);
        // Cuts off the part recv did not fill; on end of file or an error this restores the old
        // length.
        buffer.resize(old + std::max<ssize_t>(n, 0));
        if (n <= 0)
            return false;
    }
    return true;
}

// Reads until the buffer holds "\r\n\r\n"; answers its position.
qsizetype fillHead(int fd, QByteArray &buffer)
{
    for (qsizetype from = 0;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n", from);
        if (end >= 0)
            return end;
        // The terminator may be split between two reads, so the next search starts three bytes
        // before the end. If 10 bytes end in "\r\n\r", it resumes at 7 and matches there once "\n"
        // arrives.
        from = std::max<qsizetype>(0, buffer.size() - 3);
        if (!fill(fd, buffer, buffer.size() + 1))
            return -1;
    }
}

} // namespace

QByteArray KVTestHttpRecord::header(const QByteArray &name) const
{
    // When a header is repeated, the first one wins; the others can be found only in headers.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

QList<QByteArray> KVTestHttpRecord::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &header : headers)
        names.append(header.first);
    return names;
}

KVTestHttpPeer::KVTestHttpPeer()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0 at bind, so the system picks a free one, and getsockname
    // reads back which it was.
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(m_listenFd, 64) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("KVTestHttpPeer: cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    // Started last, when m_port is set and the lock and lists that acceptLoop uses, declared after
    // m_acceptor, have been constructed.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

KVTestHttpPeer::~KVTestHttpPeer()
{
    // Must be set before the shutdown, as acceptLoop checks it when accept4 fails and would
    // otherwise try again.
    m_stopping = true;
    ::shutdown(m_listenFd, SHUT_RDWR);
    // Once the acceptor has ended, no thread can be added to m_servers behind the swap below.
    m_acceptor.join();
    // The threads are moved out and joined without m_lock, because serve takes that lock on its
    // way out and would deadlock with a join under it.
    std::vector<std::thread> servers;
    {
        std::lock_guard guard(m_lock);
        for (int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
        servers.swap(m_servers);
    }
    m_changed.notify_all();
    for (auto &server : servers)
        server.join();
    ::close(m_listenFd);
}

QByteArray KVTestHttpPeer::url(const QByteArray &pathAndQuery) const
{
    return "http://127.0.0.1:" + QByteArray::number(m_port) + pathAndQuery;
}

void KVTestHttpPeer::enqueue(const KVTestHttpReply &reply)
{
    std::lock_guard guard(m_lock);
    m_script.push_back(reply);
}

void KVTestHttpPeer::setHandler(Handler handler)
{
    std::lock_guard guard(m_lock);
    m_handler = std::move(handler);
}

void KVTestHttpPeer::setRecording(bool on)
{
    std::lock_guard guard(m_lock);
    m_recording = on;
}

QList<KVTestHttpRecord> KVTestHttpPeer::requests() const
{
    std::lock_guard guard(m_lock);
    return m_records;
}

int KVTestHttpPeer::requestCount() const
{
    std::lock_guard guard(m_lock);
    return m_requestCount;
}

bool KVTestHttpPeer::waitForRequests(int count, int timeoutMs) const
{
    std::unique_lock lock(m_lock);
    // Counts from construction, so requests that arrived before the call are included and may
    // satisfy it at once.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_requestCount >= count; });
}

void KVTestHttpPeer::acceptLoop()
{
    while (!m_stopping) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (m_stopping)
                return;
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const int connection = ++m_connections;
        // The descriptor and its thread are entered under one lock, and serve needs the same lock
        // to remove the descriptor, so it cannot do that before it was added.
        std::lock_guard guard(m_lock);
        m_openFds.push_back(fd);
        m_servers.emplace_back([this, fd, connection] { serve(fd, connection); });
    }
}

// Counts and records the request before choosing the answer, so waitForRequests can return while
// the reply is still pending.
KVTestHttpReply KVTestHttpPeer::replyFor(const KVTestHttpRecord &record)
{
    Handler handler;
    {
        std::lock_guard guard(m_lock);
        ++m_requestCount;
        if (m_recording)
            m_records.append(record);
        m_changed.notify_all();
        if (!m_script.empty()) {
            KVTestHttpReply reply = m_script.front();
            m_script.pop_front();
            return reply;
        }
        // The handler is copied and called after the lock is released, so it may itself call
        // methods such as requests() or enqueue(). Handlers for different connections can run at
        // the same time.
        handler = m_handler;
    }
    return handler ? handler(record) : KVTestHttpReply();
}

void KVTestHttpPeer::serve(int fd, int connection)
{
    // Lives as long as the connection: bytes read beyond one request are the beginning of the
    // next.
    QByteArray buffer;
    while (!m_stopping) {
        const qsizetype headEnd = fillHead(fd, buffer);
        if (headEnd < 0)
            break;
        KVTestHttpRecord record;
        record.connection = connection;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        record.requestLine = lines.value(0).chopped(lines.value(0).endsWith('\r') ? 1 : 0);
        const QList<QByteArray> words = record.requestLine.split(' ');
        record.method = words.value(0);
        record.target = words.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            // Lines with no colon or with an empty name are dropped. "Host: a" has its colon at 4
            // and gives "Host" and "a".
            if (colon > 0)
                record.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        buffer.remove(0, headEnd + 4);
        // Without a Content-Length this is 0, so fill returns without reading and the body stays
        // empty.
        const qsizetype length = record.header("Content-Length").toLongLong();
        if (!fill(fd, buffer, length))
            break;
        record.body = buffer.left(length);
        buffer.remove(0, length);

        const KVTestHttpReply reply = replyFor(record);
        if (reply.delayMs > 0) {
            std::unique_lock lock(m_lock);
            // Waiting on the condition instead of sleeping lets the destructor cut a long delay
            // short. Arriving requests also notify m_changed, but the predicate sends the thread
            // back to waiting.
            m_changed.wait_for(lock, std::chrono::milliseconds(reply.delayMs),
                               [this] { return m_stopping.load(); });
        }
        if (reply.closeInstead || m_stopping)
            break;
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        for (const auto &[name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
        if (!sendAll(fd, head, reply.body))
            break;
        // Only the request's own header ends the loop here; a Connection header in the reply is
        // merely sent.
        if (record.header("Connection").compare("close", Qt::CaseInsensitive) == 0)
            break;
    }
    std::lock_guard guard(m_lock);
    // Removed and closed under one lock, so the destructor cannot shut down a descriptor number
    // that has already been closed and reused.
    m_openFds.erase(std::remove(m_openFds.begin(), m_openFds.end(), fd), m_openFds.end());
    ::close(fd);
}
