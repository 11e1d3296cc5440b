#pragma once
// How screens read a web-API reply: the typed outcome of a request (the four cases the screens
// tell apart), a handle on the reply's elements, and the text at a path. Screens read replies only
// through these and the converters of KorvelWebServiceHelper, so the reply's representation can
// change without touching a screen.
#include "Protocol/KorvelServiceReply.h"

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariantMap>

enum class KorvelReplyKind {
    HttpFailure, // the HTTP status was not 200
    Ok,          // the root's status is "ok"
    Error,       // the root's status is "error": see code() and message()
    OtherStatus, // any other status, or none (an answer that did not parse included)
};

class KorvelReplyOutcome
{
public:
    static KorvelReplyOutcome of(int httpStatus, const KorvelServiceReply &reply);

    KorvelReplyKind kind() const { return m_kind; }
    bool isOk() const { return m_kind == KorvelReplyKind::Ok; }
    bool isHttpFailure() const { return m_kind == KorvelReplyKind::HttpFailure; }
    bool isError() const { return m_kind == KorvelReplyKind::Error; }
    bool isOtherStatus() const { return m_kind == KorvelReplyKind::OtherStatus; }

    int httpStatus() const { return m_httpStatus; }
    // The root's status attribute; null for an HTTP failure or a reply without one.
    QString status() const { return m_status; }
    // The text of error_info/code ("" when there is none); "" for an HTTP failure.
    QString code() const { return m_code; }
    bool hasCode(QLatin1String code) const { return m_code == code; }
    // The server's message (the fixed re-login text for "752"); "" when there is none or for an
    // HTTP failure. Read for any answered reply, since some screens show it for other statuses too.
    QString message() const { return m_message; }

private:
    KorvelReplyKind m_kind = KorvelReplyKind::HttpFailure;
    int m_httpStatus = 0;
    QString m_status;
    QString m_code;
    QString m_message;
};

// A handle on one element of a reply; null when the element is missing. It holds its element
// itself (shared, not copied), so it stays valid when the reply goes.
class KorvelReplyNode
{
public:
    KorvelReplyNode() = default;

    // The root element; null for the null reply.
    static KorvelReplyNode root(const KorvelServiceReply &reply);

    bool isNull() const { return m_null; }
    // The single child element of that name; null when absent or repeated.
    KorvelReplyNode child(QStringView name) const;
    // The child elements of that name in document order: one for a single child, none when absent.
    QList<KorvelReplyNode> children(QStringView name) const;
    // An attribute's value; null when absent.
    QString attribute(QStringView name) const;
    // The element's trimmed character content; null when it has none.
    QString text() const;
    // The text of the element at a "/"-separated path below this one; null when missing.
    QString textAt(QStringView path) const;

private:
    explicit KorvelReplyNode(const QVariant &value);

    QVariantMap m_element;
    bool m_null = true;
};

namespace KorvelReply {
// The text of the element at a "/"-separated path below the root ("VideoUrl/highUrl"); null when
// any element on the way is missing.
QString textAt(const KorvelServiceReply &reply, QStringView path);
} // namespace KorvelReply
