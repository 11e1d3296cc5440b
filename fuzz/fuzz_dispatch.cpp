// Arbitrary replies (status, headers, body) for every request kind, through the web service's
// decoding and dispatch to a delegate that reads everything it is given.
#include "Protocol/KorvelWebService.h"

#include <QVariantList>

#include <cstddef>
#include <cstdint>

namespace {

// Touches every part of a reply tree.
qsizetype walk(const QVariant &value)
{
    // Maps and lists are descended into, and whatever else comes is read as text. The result is a
    // sum of key and text lengths, so {"a": ["xy"]} gives 1 + 2 = 3.
    if (value.metaType().id() == QMetaType::QVariantMap) {
        qsizetype n = 0;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            n += it.key().size() + walk(it.value());
        return n;
    }
    // A list has no keys, so it adds only what its items hold. Depth of recursion follows the
    // depth of the reply tree.
    if (value.metaType().id() == QMetaType::QVariantList) {
        qsizetype n = 0;
        for (const QVariant &item : value.toList())
            n += walk(item);
        return n;
    }
    // A leaf of a type without a text form gives an empty string here and counts 0.
    return value.toString().size();
}

// Reads all of a reply by folding its sizes into one sum. The handlers differ only in what they
// are given: a reply tree, or raw bytes with a block or a key.
class ReadingDelegate : public KorvelWebServiceDelegate
{
public:
    qsizetype seen = 0;
    bool handlesServiceFailures() const override { return true; }
// Pastes the name into the handler's name, and override makes the build fail if the base class has
// no such handler. The reply converts to a QVariant for walk.
#define KV_READ(Name)                                                                                        \
    void onServiceReturn_##Name(int status, const KorvelServiceReply &result, const QVariant &tag) override  \
    {                                                                                                        \
        seen += status + walk(result) + walk(tag);                                                           \
    }
    KV_READ(Login)
    KV_READ(GetFileList)
    KV_READ(Connect)
    KV_READ(FSGetDownloadTask)
    KV_READ(FSGetUploadTast)
    KV_READ(GetTVList)
#undef KV_READ
    void onServiceReturn_FSGetDownloadTaskBlockData(int status, const QByteArray &data,
                                                    const KVNetworkTaskBlockPtr &block,
                                                    const QVariant &) override
    {
        // The block may be null, in which case it adds 0.
        seen += status + data.size() + (block ? block->byteSize() : 0);
    }
    void onServiceReturn_DownloadFile_Queue(int status, const QByteArray &data, const QString &key,
                                            const QVariant &) override
    {
        seen += status + data.size() + key.size();
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The service logs failed requests; a line per input would slow the run down.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

// Input: kind, two bytes of status, header lines ("Name: value\n") up to a NUL byte, then the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The kind and the status take three bytes; what follows them may be empty.
    if (size < 3)
        return 0;
    const int kind = data[0] % 42;
    // Low byte first, then reduced to 0..599: bytes 0x94 0x01 give 404, and 0xFF 0xFF gives 65535
    // % 600 = 135.
    const int status = (data[1] | data[2] << 8) % 600;
    const QByteArray rest(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));
    const qsizetype end = rest.indexOf('\0');
    // Without a NUL there are no headers and the whole rest is the body.
    const QByteArray headerText = end < 0 ? QByteArray() : rest.left(end);
    const QByteArray body = end < 0 ? rest : rest.mid(end + 1);

    KVHttpRequest::Headers headers;
    for (const QByteArray &line : headerText.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Drops lines with no colon (-1) and lines with an empty name (0). The value is trimmed,
        // the name is kept as it is.
        if (colon > 0)
            headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    const auto block = std::make_shared<KVNetworkTaskBlock>();
    block->setByteSize(body.size());
    // The same four entries go with every kind, so an input varies only the kind, status, headers
    // and body.
    const QVariantMap userInfo{{"tag", QStringLiteral("t")},
                               {"url", QStringLiteral("http://127.0.0.1/x")},
                               {"key", QStringLiteral("k")},
                               {"block", QVariant::fromValue(KVNetworkTaskBlockPtr(block))}};

    KorvelWebService service;
    ReadingDelegate delegate;
    service.setDelegate(&delegate);
    const auto request = KVHttpRequest::makeAnswered(kind, userInfo, status, headers, body);
    service.dispatch(*request);
    return 0;
}
