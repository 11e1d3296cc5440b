#pragma once
// The string helpers every part of the app reads names and digests with.
#include <QString>

namespace CustomString {

// MD5 of the UTF-8 bytes up to the first NUL, as 32 lower-case hex digits.
QString md5(const QString &text);
// Without leading and trailing white space and line breaks.
QString trim(const QString &text);
// Lower-case extension of the last path component ("" when there is none).
QString ext(const QString &text);
// True only for "": a null string is not empty here.
bool isEmpty(const QString &text);

} // namespace CustomString
