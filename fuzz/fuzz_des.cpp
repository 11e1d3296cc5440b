// The password cipher's decoder on arbitrary texts, keys and expansion variants: it answers
// null or text, never crashes; and whatever it encrypts it decrypts back.
#include "Protocol/DesEncode.h"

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
    const QList<QByteArray> parts = input.split('\0');
    const QString variant = QString::fromUtf8(parts.value(0));
    const QByteArray key = parts.value(1);
    const QByteArray text = input.section('\0', 2);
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
