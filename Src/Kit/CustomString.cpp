/*
 * Stateless helpers on Qt strings; md5 hands the UTF-8 bytes to OpenSSL's EVP interface.
 */
#include "Kit/CustomString.h"

#include <openssl/evp.h>

namespace CustomString {

QString md5(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // The digest stops before the first NUL, so "ab", NUL, "cd" gives the same digest as "ab".
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_md5(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

QString trim(const QString &text)
{
    return text.trimmed();
}

QString ext(const QString &text)
{
    QStringView name(text);
    const qsizetype slash = name.lastIndexOf(u'/');
    if (slash >= 0)
        name = name.mid(slash + 1);
    // The folders are already cut off, so "a.b/c" has no extension although its path holds a
    // point.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return QLatin1String("");
    return name.mid(dot + 1).toString().toLower();
}

bool isEmpty(const QString &text)
{
    return !text.isNull() && text.isEmpty();
}

} // namespace CustomString
