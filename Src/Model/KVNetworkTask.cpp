/*
 * Turns the web API's get-task reply into a transfer task. Both public methods go through fill(),
 * told apart by the root element they expect and by direction: only uploads read file_exist, and
 * only downloads have the transfer host swapped for its address. The checks come before the first
 * setter, so a refused reply leaves the task as it was.
 */
#include "Model/KVNetworkTask.h"

#include "Platform/Core/KVConfig.h"
#include "Protocol/KorvelReplyOutcome.h"

#include <limits>
#include <optional>

namespace {

QString childText(const KorvelReplyNode &element, QStringView name)
{
    return element.child(name).text();
}

// The leading decimal integer of a text (after blanks, with an optional sign); 0 when it
// has no digits; nothing when it does not fit 64 bits.
std::optional<qint64> leadingInteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const int digit = text.at(i).unicode() - u'0';
        // Tested before multiplying, so value cannot overflow: after 922337203685477580 a 7 still
        // fits and an 8 is refused. The sign plays no part, so the lowest 64-bit number is refused
        // too.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

} // namespace

bool KVNetworkTask::fillFromDownloadTaskReply(const KorvelServiceReply &reply)
{
    return fill(reply, QStringLiteral("qorta_api_file_download_task_id"), false);
}

bool KVNetworkTask::fillFromUploadTaskReply(const KorvelServiceReply &reply,
                                            const QString &cachedDataFilePath)
{
    if (!fill(reply, QStringLiteral("qorta_api_file_upload_task_id"), true))
        return false;
    setCachedDataFilePath(cachedDataFilePath);
    return true;
}

bool KVNetworkTask::fill(const KorvelServiceReply &reply, const QString &rootName, bool isUpload)
{
    const KorvelReplyNode root = KorvelReplyNode::root(reply);
    const KorvelReplyNode task = root.name() == rootName ? root.child(u"task") : KorvelReplyNode();
    if (task.isNull())
        return false;

    QString transferURL = childText(task, u"transfer_url");
    const QString host = KVConfig::shared().transferHost();
    // An empty host would match at every position of the URL, hence the check.
    if (!isUpload && !host.isEmpty())
        transferURL.replace(host, KVConfig::shared().transferHostAddress());

    const QString fileExist = isUpload ? childText(task, u"file_exist") : QString();
    QList<KVNetworkTaskBlockPtr> blocks;
    // A file the server already holds needs no blocks, so its size is not even read. Downloads
    // leave fileExist null and get here every time. A missing size reads as 0 and gives an empty
    // list; "-5" refuses the reply.
    if (fileExist != QLatin1String("true")) {
        const std::optional<qint64> size = leadingInteger(childText(task, u"size"));
        if (!size || *size < 0 || *size > KVNetworkTaskMaxByteCount)
            return false;
        blocks = KVNetworkTaskBlock::split(*size);
    }

    setID(childText(task, u"tid"));
    setTask_no(childText(task, u"task_no"));
    setTransferURL(transferURL);
    if (isUpload)
        setFile_exist(fileExist);
    setBlocks(std::move(blocks));
    return true;
}
