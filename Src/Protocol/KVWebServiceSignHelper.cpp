/*
 * Collects a request's parameters, joins them as key=value pairs and returns them with a
 * signature, URL-encoded. Callers add everything first, the timestamp included, since
 * getEncodeSignParamsAPI() signs what m_params holds at that moment. The clock behind the
 * timestamp is shared by all helpers and can be fixed for tests.
 */
#include "Protocol/KVWebServiceSignHelper.h"

#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVDeviceIdiom.h"
#include "Protocol/jEncryptionUtility.h"
#include "Protocol/jString.h"

#include <QLocale>
#include <QMutex>

namespace {

QMutex clockLock;
QDateTime fixedNow; // guarded by clockLock; null: the real clock

QDateTime currentDateTime()
{
    QMutexLocker locker(&clockLock);
    return fixedNow.isNull() ? QDateTime::currentDateTime() : fixedNow;
}

} // namespace

KVWebServiceSignHelper KVWebServiceSignHelper::defaultHelper()
{
    // A new helper each time, so parameters of one request do not reach another.
    return KVWebServiceSignHelper();
}

void KVWebServiceSignHelper::getHeaderParams(const QString &authCode)
{
    const KVKorvelUserInfoPtr profile = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
    // Without a profile the parameter is still added, with a null string. The timestamp is not set
    // here; addCurDateTime() does that.
    addParam(QStringLiteral("usercode"), profile ? profile->userName() : QString());
    addParam(QStringLiteral("authcode"), authCode);
    addParam(QStringLiteral("appid"), KVConfig::shared().appID());
    addParam(QStringLiteral("v"), QStringLiteral("1.1"));
    addParam(QStringLiteral("format"), QStringLiteral("xml"));
    addParam(QStringLiteral("zipenable"), QStringLiteral("false"));
    addParam(QStringLiteral("busiClientType"), kvDeviceKind());
    addParam(QStringLiteral("busiClientVersion"), KVConfig::shared().bundleVersion());
}

void KVWebServiceSignHelper::addParam(const QString &key, const QString &value)
{
    m_params.insert(key, value);
}

void KVWebServiceSignHelper::addCurDateTime()
{
    // The C locale keeps the Gregorian calendar and ASCII digits whatever the user's locale.
    addParam(QStringLiteral("timestamp"),
             QLocale::c().toString(currentDateTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QString KVWebServiceSignHelper::joinedParams() const
{
    QString joined;
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it) {
        if (!joined.isEmpty())
            joined += QLatin1Char('&');
        joined += it.key() + QLatin1Char('=') + it.value();
    }
    return joined;
}

QString KVWebServiceSignHelper::signature(const QString &joinedParams, const QString &signKey)
{
    // A null key is signed as the text "(null)": "a=1" becomes "a=1(null)".
    const QString signedText = joinedParams + (signKey.isNull() ? QStringLiteral("(null)") : signKey);
    return jEncryptionUtility::MD5(jString::httpURLEncode(signedText)).toUpper();
}

QString KVWebServiceSignHelper::getEncodeSignParamsAPI() const
{
    const QString joined = joinedParams();
    // The signature covers the joined text before encoding; the whole line, "&sign=" included, is
    // then encoded once.
    return jString::httpURLEncode(joined + QStringLiteral("&sign=") + signature(joined, m_signKey));
}

void KVWebServiceSignHelper::setCurrentDateTimeForTesting(const QDateTime &fixed)
{
    QMutexLocker locker(&clockLock);
    // A null value brings the real clock back.
    fixedNow = fixed;
}
