#pragma once
// A web API and transfer server for the transfer engines' tests, on KVTestHttpPeer: it answers
// the get-task requests, serves download blocks from a file held in memory by their
// "filerange", keeps uploaded blocks and answers the closing "endup" call. A fault hook may
// answer any request in place of the normal reply (a hang-up, a status, a short body...).
// Points the API base at itself and gives the session an auth code.
#include "common/KVTestHttpPeer.h"

#include <QMap>
#include <functional>
#include <mutex>
#include <optional>

class KVTransferTestPeer
{
public:
    enum class Kind { DownloadTask, UploadTask, DownloadBlock, UploadBlock, EndUp, Other };
    // Called on the server's threads with the request's kind and its number among the requests of
    // that kind (from 1); a reply answers in place of the normal one.
    using Fault =
        std::function<std::optional<KVTestHttpReply>(Kind kind, int number, const KVTestHttpRecord &)>;

    KVTransferTestPeer();

    KVTestHttpPeer &http() { return m_peer; }

    // The file that downloads fetch; the size the download task announces (by default its length).
    void setContent(const QByteArray &content, qint64 announcedSize = -1);
    // The upload task's "file_exist".
    void setFileExists(bool exists);
    void setFault(Fault fault);

    int count(Kind kind) const;
    // Waits, running the main thread's events, until count requests have arrived.
    bool waitForRequests(int count, int timeoutMs = 5000);
    // The uploaded bytes, assembled from the blocks by their ranges.
    QByteArray uploaded() const;
    // The block ranges ("start-end") of the requests of a kind, in arrival order.
    QList<QByteArray> ranges(Kind kind) const;
    QList<KVTestHttpRecord> requests(Kind kind) const;

    static Kind kindOf(const KVTestHttpRecord &record);
    // A parameter of the request's query, percent-decoded.
    static QByteArray queryValue(const KVTestHttpRecord &record, const QByteArray &name);

private:
    KVTestHttpReply answer(const KVTestHttpRecord &record);
    KVTestHttpReply replyFor(const KVTestHttpRecord &record);
    KVTestHttpReply taskReply(const char *root, qint64 size, bool upload) const;

    KVTestHttpPeer m_peer;
    mutable std::mutex m_lock;
    QByteArray m_content;
    qint64 m_announcedSize = 0;
    bool m_fileExists = false;
    Fault m_fault;
    QMap<Kind, int> m_counts;
    QMap<qint64, QByteArray> m_uploadedBlocks;
};
