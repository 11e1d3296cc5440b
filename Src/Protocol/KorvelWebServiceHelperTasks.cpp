// Filling a transfer task from a get-task reply.
#include "Protocol/KorvelWebServiceHelper.h"

#include "Platform/Core/KVConfig.h"

#include <limits>
#include <optional>

namespace {

QString childText(const QVariantMap *element, const QString &name)
{
    return KorvelReply::text(KorvelReply::child(element, name));
}

// The leading decimal integer of a text (after blanks, with an optional sign); 0 when it
// has no digits; nothing when it does not fit 64 bits.
std::optional<qint64> leadingInteger(const QString &text)
{
    // Traced on "  -42kB": two blanks are skipped, the sign is noted, the digits give 42 and 'k'
    // ends the loop, so the result is -42.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const int digit = text.at(i).unicode() - u'0';
        // Tested before multiplying, because signed overflow is undefined. With value
        // 922337203685477580, digit 7 still fits (the 64-bit maximum), while digit 8 lowers the
        // limit to 922337203685477579 and the text is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Does the work of both public fill methods. Every check that can fail comes before the first
// setter, which is what keeps the task untouched on false.
bool fill(KVNetworkTask &task, const KorvelServiceReply &reply, const QString &rootName, bool isUpload)
{
    // Found in place: the element pointers point into the reply itself, never into a copy.
    const auto root = reply.constFind(rootName);
    const QVariantMap *entry = root == reply.cend()
                                  ? nullptr
                                  : KorvelReply::child(KorvelReply::element(*root), QStringLiteral("task"));
    if (!entry)
        return false;

    QString transferURL = childText(entry, QStringLiteral("transfer_url"));
    const QString host = KVConfig::shared().transferHost();
    // The empty test matters: QString::replace with an empty search text would insert the address
    // between all characters. Uploads keep the server's address as sent.
    if (!isUpload && !host.isEmpty())
        transferURL.replace(host, KVConfig::shared().transferHostAddress());

    const QString fileExist = isUpload ? childText(entry, QStringLiteral("file_exist")) : QString();
    KVNetworkTaskBlockList blocks;
    // For a download fileExist is null, so the size is always read. For an upload only the exact
    // text "true" skips it.
    if (fileExist != QLatin1String("true")) {
        const std::optional<qint64> size = leadingInteger(childText(entry, QStringLiteral("size")));
        // A missing or non-numeric size reads as 0 and passes; only overflow, a negative or a too
        // large number is refused.
        if (!size || *size < 0 || *size > KVNetworkTaskMaxByteCount)
            return false;
        blocks = KVNetworkTaskBlock::split(*size);
    }

    task.setID(childText(entry, QStringLiteral("tid")));
    task.setTask_no(childText(entry, QStringLiteral("task_no")));
    task.setTransferURL(transferURL);
    if (isUpload)
        task.setFile_exist(fileExist);
    task.setBlocks(std::move(blocks));
    return true;
}

} // namespace

bool KorvelWebServiceHelper::fillFromDownloadTaskReply(KVNetworkTask &task, const KorvelServiceReply &reply)
{
    return fill(task, reply, QStringLiteral("qorta_api_file_download_task_id"), false);
}

bool KorvelWebServiceHelper::fillFromUploadTaskReply(KVNetworkTask &task, const KorvelServiceReply &reply,
                                                     const QString &cachedDataFilePath)
{
    if (!fill(task, reply, QStringLiteral("qorta_api_file_upload_task_id"), true))
        return false;
    task.setCachedDataFilePath(cachedDataFilePath);
    return true;
}

