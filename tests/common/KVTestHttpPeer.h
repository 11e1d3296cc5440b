#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 (a free port) for tests: records every request as it
// arrived (raw request line, headers in order and case, body) and answers scripted replies.
// It serves on its own threads (one per connection, connections kept alive), so a test may
// block its main thread in a synchronous request.
#include <QByteArray>
#include <QList>
#include <QPair>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct KVTestHttpReply
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers; // Content-Length is added
    QByteArray body;
    int delayMs = 0;           // wait this long before answering
    bool closeInstead = false; // close the connection without answering

    static KVTestHttpReply withBody(const QByteArray &body, int status = 200)
    {
        KVTestHttpReply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    }
    static KVTestHttpReply hangUp()
    {
        KVTestHttpReply reply;
        reply.closeInstead = true;
        return reply;
    }
};

struct KVTestHttpRecord
{
    QByteArray requestLine; // e.g. "POST /a?b=c HTTP/1.1"
    QByteArray method;
    QByteArray target; // the path and query exactly as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int connection = 0; // number of the connection it came on, from 1

    QByteArray header(const QByteArray &name) const; // case-insensitive; null when absent
    QList<QByteArray> headerNames() const;
};

class KVTestHttpPeer
{
public:
    using Handler = std::function<KVTestHttpReply(const KVTestHttpRecord &)>;

    KVTestHttpPeer();
    ~KVTestHttpPeer();
    KVTestHttpPeer(const KVTestHttpPeer &) = delete;
    KVTestHttpPeer &operator=(const KVTestHttpPeer &) = delete;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by pathAndQuery.
    QByteArray url(const QByteArray &pathAndQuery = "/") const;

    // Replies queued here answer the next requests in order; after them the handler answers
    // (by default 200 with an empty body). Handlers run on the server's threads.
    void enqueue(const KVTestHttpReply &reply);
    void setHandler(Handler handler);
    // Without recording (benchmarks) requests are answered but not kept.
    void setRecording(bool on);

    QList<KVTestHttpRecord> requests() const;
    int requestCount() const;
    // Waits until at least count requests have arrived.
    bool waitForRequests(int count, int timeoutMs = 5000) const;
    int connectionCount() const { return m_connections.load(); }

private:
    void acceptLoop();
    void serve(int fd, int connection);
    KVTestHttpReply replyFor(const KVTestHttpRecord &record);

    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptor;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<std::thread> m_servers;
    std::vector<int> m_openFds;
    std::deque<KVTestHttpReply> m_script;
    Handler m_handler;
    bool m_recording = true;
    QList<KVTestHttpRecord> m_records;
    int m_requestCount = 0;
};
