/*
 * Plays the server side of a file transfer on top of KVTestHttpPeer. Each request reaches answer
 * on a server thread; replyFor sorts it with kindOf, counts it, offers it to the fault hook and
 * otherwise builds the normal reply. m_lock guards the content, settings, counts and stored
 * blocks, which the test's thread and the server's threads share. The request history itself stays
 * in m_peer.
 */
#include "common/KVTransferTestPeer.h"

#include "Model/KVAccountInfo.h"
#include "Protocol/KorvelWebServiceHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>

KVTransferTestPeer::KVTransferTestPeer()
{
    KorvelWebServiceHelper::setProxyURL(QString::fromUtf8(m_peer.url("/orxproxy/rest/api")));
    KVAccountInfo::sharedKVAccountInfo().setAuthCode(QStringLiteral("AUTH"));
    m_peer.setHandler([this](const KVTestHttpRecord &record) { return answer(record); });
}

void KVTransferTestPeer::setContent(const QByteArray &content, qint64 announcedSize)
{
    std::lock_guard guard(m_lock);
    m_content = content;
    // A negative size means the content's real length. Other values are announced as given: 10
    // bytes of content with a size of 20 announce 20, while the blocks still come from the 10.
    m_announcedSize = announcedSize < 0 ? content.size() : announcedSize;
}

void KVTransferTestPeer::setFileExists(bool exists)
{
    std::lock_guard guard(m_lock);
    m_fileExists = exists;
}

void KVTransferTestPeer::setFault(Fault fault)
{
    std::lock_guard guard(m_lock);
    m_fault = std::move(fault);
}

int KVTransferTestPeer::count(Kind kind) const
{
    std::lock_guard guard(m_lock);
    return m_counts.value(kind);
}

bool KVTransferTestPeer::waitForRequests(int count, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Polls rather than calling the peer's own waitForRequests, which would block this thread and
    // leave its events unprocessed.
    while (m_peer.requestCount() < count && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return m_peer.requestCount() >= count;
}

QByteArray KVTransferTestPeer::uploaded() const
{
    std::lock_guard guard(m_lock);
    QByteArray bytes;
    // The map is sorted by start offset, so arrival order does not matter. Blocks of 4 bytes at 0
    // and at 8 give "gap at 4" in place of the data; an overlap is reported the same way.
    for (auto it = m_uploadedBlocks.begin(); it != m_uploadedBlocks.end(); ++it) {
        if (it.key() != bytes.size())
            return "gap at " + QByteArray::number(bytes.size());
        bytes += it.value();
    }
    return bytes;
}

QList<QByteArray> KVTransferTestPeer::ranges(Kind kind) const
{
    QList<QByteArray> result;
    for (const KVTestHttpRecord &record : requests(kind))
        result << record.header("filerange");
    return result;
}

QList<KVTestHttpRecord> KVTransferTestPeer::requests(Kind kind) const
{
    QList<KVTestHttpRecord> result;
    // Works on a copy of the records, so requests arriving meanwhile do not disturb the loop. It
    // is empty if the peer's recording is off.
    for (const KVTestHttpRecord &record : const_cast<KVTestHttpPeer &>(m_peer).requests())
        if (kindOf(record) == kind)
            result << record;
    return result;
}

// The target is tested before the "method" header, so an endup call counts as EndUp whatever that
// header says.
KVTransferTestPeer::Kind KVTransferTestPeer::kindOf(const KVTestHttpRecord &record)
{
    if (record.target.contains("qorta_api_file_download_task_id"))
        return Kind::DownloadTask;
    if (record.target.contains("qorta_api_file_upload_task_id"))
        return Kind::UploadTask;
    if (record.target.contains("method=endup"))
        return Kind::EndUp;
    if (record.header("method") == "down")
        return Kind::DownloadBlock;
    if (record.header("method") == "up")
        return Kind::UploadBlock;
    return Kind::Other;
}

KVTestHttpReply KVTransferTestPeer::answer(const KVTestHttpRecord &record)
{
    KVTestHttpReply reply = replyFor(record);
    // Each request on a connection of its own: curl sends a request again by itself when a kept-alive
    // connection closes unanswered, which would hide a hang-up from the engines.
    reply.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
    return reply;
}

KVTestHttpReply KVTransferTestPeer::replyFor(const KVTestHttpRecord &record)
{
    const Kind kind = kindOf(record);
    Fault fault;
    int number;
    {
        std::lock_guard guard(m_lock);
        // Counted before the hook runs, so requests that a fault answers are included, and a hook
        // can fail just the first try by checking for number 1.
        number = ++m_counts[kind];
        fault = m_fault;
    }
    // Called on a copy and without m_lock, so the hook may use count() or setFault(). If it gives
    // no reply, the normal one follows.
    if (fault) {
        if (std::optional<KVTestHttpReply> reply = fault(kind, number, record))
            return *reply;
    }
    // The end is exclusive: "100-200" gives mid(100, 100). Without the header both numbers are 0
    // and a download block is empty.
    const QList<QByteArray> range = record.header("filerange").split('-');
    const qint64 start = range.value(0).toLongLong();
    const qint64 end = range.value(1).toLongLong();
    std::lock_guard guard(m_lock);
    switch (kind) {
    case Kind::DownloadTask:
        return taskReply("qorta_api_file_download_task_id", m_announcedSize, false);
    case Kind::UploadTask:
        return taskReply("qorta_api_file_upload_task_id", queryValue(record, "fsize").toLongLong(), true);
    case Kind::DownloadBlock:
        return KVTestHttpReply::withBody(m_content.mid(start, end - start));
    case Kind::UploadBlock:
        // A block sent again with the same start replaces the earlier one. A block that a fault
        // answered never gets here and is not stored.
        m_uploadedBlocks[start] = record.body;
        return KVTestHttpReply::withBody("ok");
    case Kind::EndUp:
        return KVTestHttpReply::withBody("<qorta_api_file_upload_end status=\"ok\"/>");
    case Kind::Other:
        break;
    }
    return KVTestHttpReply::withBody("", 404);
}

QByteArray KVTransferTestPeer::queryValue(const KVTestHttpRecord &record, const QByteArray &name)
{
    // With no "?" indexOf gives -1, so the whole target is searched.
    const QByteArray query = record.target.mid(record.target.indexOf('?') + 1);
    for (const QByteArray &pair : query.split('&'))
        if (pair.startsWith(name + '='))
            return QByteArray::fromPercentEncoding(pair.mid(name.size() + 1));
    return {};
}

// Reads m_fileExists without locking: the caller must already hold m_lock, which is not recursive
// and would deadlock if taken again here.
KVTestHttpReply KVTransferTestPeer::taskReply(const char *root, qint64 size, bool upload) const
{
    QByteArray xml = QByteArray("<") + root + " status=\"ok\"><task><tid>T1</tid><task_no>N1</task_no>" +
                     "<transfer_url>" + m_peer.url("/transfer") + "</transfer_url>" + "<size>" +
                     QByteArray::number(size) + "</size>";
    if (upload)
        xml += QByteArray("<file_exist>") + (m_fileExists ? "true" : "false") + "</file_exist>";
    xml += QByteArray("</task></") + root + ">";
    return KVTestHttpReply::withBody(xml);
}
