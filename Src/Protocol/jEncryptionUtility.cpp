/*
 * Answers empty text itself and leaves hashing to CustomString::md5.
 */
#include "Protocol/jEncryptionUtility.h"

#include "Kit/CustomString.h"

QString jEncryptionUtility::MD5(const QString &text)
{
    if (text.isEmpty())
        return {};
    return CustomString::md5(text);
}
