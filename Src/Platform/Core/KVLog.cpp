#include "Platform/Core/KVLog.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QtDebug>

namespace {
Q_LOGGING_CATEGORY(korvelDebug, "korvel.debug", QtInfoMsg)
}

void kvLog(const QString &line)
{
    qInfo().noquote() << line;
}

void kvDebugLog(const QString &line)
{
    qCDebug(korvelDebug).noquote() << line;
}

QString kvMaskSecrets(const QString &text)
{
    // A parameter name, case-insensitive, directly after '?', '&' or the start of the text. The SMS
    // verification codes (binding, registration, reset) open an account like a password does.
    static const QRegularExpression secretParam(
        QStringLiteral("(^|[?&])(authcode|sessionid|session_id|sid|sign|pwd|password|oldpwd|newpwd|"
                       "newpassword|oldpassword|cloudpwd|connect_code|securitycode)=[^&#\\s]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString masked = text;
    masked.replace(secretParam, QStringLiteral("\\1\\2=***"));
    return masked;
}
