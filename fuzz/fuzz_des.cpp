// The password cipher's decoder on arbitrary texts, keys and expansion variants: it answers
// null or text, never crashes; and whatever it encrypts it decrypts back.
#include "Protocol/DesEncode.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

// Input: the variant text, NUL, the key, NUL, the cipher text (also used as plain bytes).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype first = input.indexOf('\0');
    const qsizetype second = first < 0 ? -1 : input.indexOf('\0', first + 1);
    const QString variant = QString::fromUtf8(first < 0 ? input : input.left(first));
    const QByteArray key = first < 0 ? QByteArray() : input.mid(first + 1, second < 0 ? -1 : second - first - 1);
    const QByteArray text = second < 0 ? QByteArray() : input.mid(second + 1);
    const DesEncode des(variant);
    des.decryptUseDES(QString::fromUtf8(text), QString::fromUtf8(key));
    des.decrypt(text, key);
    const QByteArray sealed = des.encrypt(text, key);
    if (des.isValid() && des.decrypt(sealed, key).left(text.size()) != text)
        std::abort();
    if (!des.isValid() && !sealed.isNull())
        std::abort();
    return 0;
}
