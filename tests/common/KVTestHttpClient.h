#pragma once
// A blocking HTTP/1.1 client over one kept-alive connection to 127.0.0.1, for tests that
// talk to the development server directly; it also sends raw, deliberately malformed bytes.
#include <QByteArray>
#include <QList>
#include <QPair>

struct KVTestHttpResponse
{
    int status = 0; // 0: no response (connection closed or timed out)
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const; // case-insensitive; null when absent
};

class KVTestHttpClient
{
public:
    explicit KVTestHttpClient(int port) : m_port(port) {}
    ~KVTestHttpClient();

    KVTestHttpResponse request(const QByteArray &method, const QByteArray &target,
                               const QList<QPair<QByteArray, QByteArray>> &headers = {},
                               const QByteArray &body = QByteArray());
    // Sends the bytes as they are and reads one response.
    KVTestHttpResponse raw(const QByteArray &bytes);
    // True when the server closed the connection (read gives end of file within the time).
    bool closedByPeer(int timeoutMs = 2000);

private:
    bool ensureConnected();
    KVTestHttpResponse readResponse();
    void disconnect();

    int m_port;
    int m_fd = -1;
    QByteArray m_pending;
};
