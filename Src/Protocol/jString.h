#pragma once
// The percent-encoding of every signed request. The server checks the signature over this
// exact form, so the set of characters left as they are must not change.
#include <QString>

class jString
{
public:
    // UTF-8 bytes as "%XX" (upper-case hex), except A-Z, a-z, 0-9 and - _ . ~ ' & = +,
    // which stay as they are. Null for a null text.
    static QString httpURLEncode(const QString &text);
};
