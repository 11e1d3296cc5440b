#pragma once
// The parameter collector of one request URL: common parameters, the operation's own,
// a timestamp, then the signed and percent-encoded query. Every URL builder takes a
// fresh one from defaultHelper(); none is ever shared between requests.
//
// Query: the pairs "key=value" in code-unit order of the keys, joined by "&" (Q), then
// "&sign=" and the upper-case MD5 of the encoded text of Q followed by the signing key;
// the whole text percent-encoded (jString::httpURLEncode).
#include <QDateTime>
#include <QMap>
#include <QString>

class KVWebServiceSignHelper
{
public:
    static KVWebServiceSignHelper defaultHelper();

    // usercode, authcode, appid, v, format, zipenable, busiClientType, busiClientVersion.
    void getHeaderParams(const QString &authCode);
    // A later value of the same key replaces the earlier one.
    void addParam(const QString &key, const QString &value);
    // "timestamp": the local date and time as "yyyy-MM-dd HH:mm:ss".
    void addCurDateTime();

    void setSignKey(const QString &signKey) { m_signKey = signKey; }
    QString signKey() const { return m_signKey; }

    // The finished query, without the leading "?".
    QString getEncodeSignParamsAPI() const;

    // The signature of a joined parameter text Q (keys and values as they are, not
    // encoded): 32 upper-case hex digits. A null key signs with the text "(null)" in its
    // place, as registration and password reset do. A server checks a received query by
    // percent-decoding the part before "&sign=" (never turning "+" into a space) and
    // comparing its signature with the one after it.
    static QString signature(const QString &joinedParams, const QString &signKey);

    // Tests fix the clock of the timestamp; a null date-time brings the real clock back.
    static void setCurrentDateTimeForTesting(const QDateTime &fixed);

private:
    KVWebServiceSignHelper() = default;
    QString joinedParams() const;

    QMap<QString, QString> m_params; // QString's order is the code-unit order
    QString m_signKey;
};
