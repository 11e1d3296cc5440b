// The reply reader on arbitrary documents, and the accessors and converters on whatever it
// makes of them: nothing may crash, hang or throw. Whatever the common-case reading accepts, the
// general reading must accept and build the same tree from.
#include "Protocol/KorvelWebServiceHelper.h"
#include "Protocol/jXMLToDictionaryReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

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
    const QByteArray document = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const KorvelServiceReply common = jXMLToDictionaryReader::readCommonCase(document);
    if (!common.isNull()) {
        const KorvelServiceReply general = jXMLToDictionaryReader::readGenerally(document);
        if (general.isNull() || !common.tree()->sameAs(*general.tree())) {
            std::fprintf(stderr, "the common-case reading differs from the general one\n");
            std::abort();
        }
    }

    QString error;
    const KorvelServiceReply reply = jXMLToDictionaryReader::dictionaryForXMLData(document, &error);
    walk(KorvelReplyNode::root(reply));
    KorvelWebServiceHelper::getErrorStatus(reply);
    KorvelWebServiceHelper::getErrorCode(reply);
    KorvelWebServiceHelper::getErrorMsg(reply);
    KorvelWebServiceHelper::parseGetFileListResult(reply);
    KorvelWebServiceHelper::parseGetTVListResult(reply);
    KorvelWebServiceHelper::parseGetTVTaskResult(reply);
    return 0;
}
