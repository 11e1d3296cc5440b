// The reply reader on arbitrary documents, and the accessors and converters on whatever it
// makes of them: nothing may crash, hang or throw.
#include "Protocol/KorvelWebServiceHelper.h"
#include "Protocol/jXMLToDictionaryReader.h"

#include <cstdint>

namespace {

qsizetype walk(const KorvelReplyNode &node)
{
    qsizetype n = node.name().size() + node.text().size() + node.attribute(u"status").size();
    for (KorvelReplyNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        n += walk(child) + node.children(child.name()).size() + node.textAt(child.name()).size();
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    const KorvelServiceReply reply = jXMLToDictionaryReader::dictionaryForXMLData(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)), &error);
    walk(KorvelReplyNode::root(reply));
    KorvelWebServiceHelper::getErrorStatus(reply);
    KorvelWebServiceHelper::getErrorCode(reply);
    KorvelWebServiceHelper::getErrorMsg(reply);
    KorvelWebServiceHelper::parseGetFileListResult(reply);
    KorvelWebServiceHelper::parseGetTVListResult(reply);
    KorvelWebServiceHelper::parseGetTVTaskResult(reply);
    return 0;
}
