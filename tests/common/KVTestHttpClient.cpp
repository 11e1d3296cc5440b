/*
 * A small blocking HTTP client over one loopback socket that is opened on demand and kept between
 * requests. request() formats the bytes, raw() sends them, and readResponse() cuts one reply out
 * of m_pending, leaving any surplus for the next. A failure shows as status 0 or a short body and
 * closes the socket, so the following request connects anew.
 */
#include "KVTestHttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Limits each wait for more bytes, not the whole reply.
constexpr int kTimeoutMs = 10000;

} // namespace

// The first match wins; a missing header and an empty one both give an empty array.
QByteArray KVTestHttpResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

KVTestHttpClient::~KVTestHttpClient()
{
    disconnect();
}

void KVTestHttpClient::disconnect()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // Leftover bytes belong to the old connection and would otherwise be read as the start of the
    // next reply.
    m_pending.clear();
}

bool KVTestHttpClient::ensureConnected()
{
    if (m_fd >= 0)
        return true;
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0) {
        disconnect();
        return false;
    }
    return true;
}

KVTestHttpResponse KVTestHttpClient::request(const QByteArray &method, const QByteArray &target,
                                             const QList<QPair<QByteArray, QByteArray>> &headers,
                                             const QByteArray &body)
{
    QByteArray bytes = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto &h : headers)
        bytes += h.first + ": " + h.second + "\r\n";
    // The length is sent even for an empty body; a body of "clear" gives Content-Length: 5.
    bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return raw(bytes);
}

// Sends the bytes unchanged, so a test can also send a request that request() would not form.
KVTestHttpResponse KVTestHttpClient::raw(const QByteArray &bytes)
{
    if (!ensureConnected())
        return {};
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error instead of a SIGPIPE that would end the test.
        const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break; // the server may answer and close before reading everything
        sent += n;
    }
    return readResponse();
}

bool KVTestHttpClient::closedByPeer(int timeoutMs)
{
    if (m_fd < 0)
        return true;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    char byte;
    // MSG_PEEK leaves a waiting byte in the socket for readResponse(); 0 means the peer closed.
    const bool closed = ::recv(m_fd, &byte, 1, MSG_PEEK) <= 0;
    if (closed)
        disconnect();
    return closed;
}

KVTestHttpResponse KVTestHttpClient::readResponse()
{
    KVTestHttpResponse response;
    const auto fill = [this]() {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, kTimeoutMs) <= 0)
            return false;
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        m_pending.append(buffer, n);
        return true;
    };
    qsizetype end;
    while ((end = m_pending.indexOf("\r\n\r\n")) < 0) {
        if (!fill()) {
            disconnect();
            return response;
        }
    }
    const QList<QByteArray> lines = m_pending.left(end).split('\n');
    m_pending.remove(0, end + 4);
    // "HTTP/1.1 200 OK" gives 200; a line without a second word gives 0.
    response.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // A missing length counts as 0 and gives an empty body. With length 5 and 8 bytes pending, 5
    // become the body and 3 stay.
    const qint64 length = response.header("Content-Length").toLongLong();
    while (m_pending.size() < length) {
        if (!fill()) { // a short body: hand over what came
            response.body = m_pending;
            disconnect();
            return response;
        }
    }
    response.body = m_pending.left(length);
    m_pending.remove(0, length);
    if (response.header("Connection").compare("close", Qt::CaseInsensitive) == 0)
        disconnect();
    return response;
}
