#pragma once
// The digest of request signatures and cached-file names.
#include <QString>

class jEncryptionUtility
{
public:
    // MD5 of the UTF-8 bytes as 32 lower-case hex digits; null for a null or empty text.
    static QString MD5(const QString &text);
};
