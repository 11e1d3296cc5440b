#pragma once
// Fault injection: rules that make chosen requests fail in chosen ways, set on the command
// line (--fault) or through the control endpoint (POST /_control).
//
// A rule is one line: the request it matches, then actions, separated by blanks:
//   MATCH [delay=MS] [drop=before|during] [status=CODE] [body=short|long]
//         [error=CODE] [msg=TEXT] [times=N]
// MATCH is a web-API method ("qorta_api_file_list_id"), "login", "up" or "down" (transfer
// blocks), "endup", "bc" (analytics), "thumb" or "media" (plain GETs), or "*" for any.
// body=short sends half the body, body=long one byte more, each with a Content-Length that
// matches what is sent; drop=during closes after half the request body (when there is one)
// or half the reply. msg is percent-decoded, so "%20" gives a blank. times=N applies the rule to the next N
// matching requests and then drops it (N times wrong, then right); without it the rule stays.
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

struct DevFault
{
    enum class Drop { None, Before, During };
    enum class Body { Normal, Short, Long };

    QString match;
    int delayMs = 0;
    Drop drop = Drop::None;
    int status = 0;
    Body body = Body::Normal;
    QString errorCode, errorMsg;
    int times = -1; // -1 = until cleared
    QString text;

    static std::optional<DevFault> parse(const QString &line, QString *error);
};

class DevFaults
{
public:
    bool add(const QString &line, QString *error);
    void clear();
    QStringList rules() const;
    // The first rule for this request, counted as used once.
    std::optional<DevFault> take(const QString &requestName);

private:
    mutable QMutex m_lock;
    QList<DevFault> m_rules;
};
