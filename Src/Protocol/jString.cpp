/*
 * Percent-encodes text byte by byte over its UTF-8 form, so one non-ASCII character yields several
 * escapes: "é" is C3 A9 and becomes "%C3%A9".
 */
#include "Protocol/jString.h"

namespace {

bool staysAsIs(unsigned char byte)
{
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9'))
        return true;
    switch (byte) {
    case '-':
    case '_':
    case '.':
    case '~':
    case '\'':
    case '&':
    case '=':
    case '+':
        return true;
    default:
        return false;
    }
}

} // namespace

QString jString::httpURLEncode(const QString &text)
{
    if (text.isNull())
        return {};
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    // Starts empty but not null, so empty text stays distinct from null text.
    QString encoded(QLatin1String(""));
    encoded.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        // Where char is signed, bytes from 0x80 up would be negative and index outside hex.
        const auto byte = static_cast<unsigned char>(c);
        if (staysAsIs(byte)) {
            encoded += QLatin1Char(char(byte));
        } else {
            encoded += QLatin1Char('%');
            encoded += QLatin1Char(hex[byte >> 4]);
            encoded += QLatin1Char(hex[byte & 0x0F]);
        }
    }
    return encoded;
}
