/*
 * Turns the nested variant values of a reply into a typed outcome and into element handles that
 * tolerate missing parts. The outcome is judged by the HTTP status first and by the root's status
 * text second. Handles are walked downwards from the root: a lookup on a null handle gives another
 * null handle, a null string or an empty list, so callers can chain lookups and test the last
 * result.
 */
#include "Protocol/KorvelReplyOutcome.h"

#include "Protocol/KorvelWebServiceHelper.h"

KorvelReplyOutcome KorvelReplyOutcome::of(int httpStatus, const KorvelServiceReply &reply)
{
    KorvelReplyOutcome outcome;
    outcome.m_httpStatus = httpStatus;
    // A fresh outcome already says HttpFailure, so any status but 200 returns with its texts unset
    // and the reply unread; 404 and 0 end up alike.
    if (httpStatus != 200)
        return outcome;
    outcome.m_status = KorvelWebServiceHelper::getErrorStatus(reply);
    outcome.m_code = KorvelWebServiceHelper::getErrorCode(reply);
    outcome.m_message = KorvelWebServiceHelper::getErrorMsg(reply);
    if (outcome.m_status == QLatin1String("ok"))
        outcome.m_kind = KorvelReplyKind::Ok;
    else if (outcome.m_status == QLatin1String("error"))
        outcome.m_kind = KorvelReplyKind::Error;
    else
        outcome.m_kind = KorvelReplyKind::OtherStatus;
    return outcome;
}

KorvelReplyNode::KorvelReplyNode(const QVariant &value)
{
    if (const QVariantMap *element = KorvelReply::element(value)) {
        m_element = *element;
        m_null = false;
    }
}

KorvelReplyNode KorvelReplyNode::root(const KorvelServiceReply &reply)
{
    return reply.isEmpty() ? KorvelReplyNode() : KorvelReplyNode(reply.first());
}

KorvelReplyNode KorvelReplyNode::child(QStringView name) const
{
    if (m_null)
        return {};
    const auto it = m_element.constFind(name.toString());
    return it == m_element.cend() ? KorvelReplyNode() : KorvelReplyNode(*it);
}

QList<KorvelReplyNode> KorvelReplyNode::children(QStringView name) const
{
    QList<KorvelReplyNode> found;
    if (m_null)
        return found;
    const auto it = m_element.constFind(name.toString());
    if (it == m_element.cend())
        return found;
    // Repeated elements are stored as a list and a single one directly, so both forms are read.
    if (it->metaType().id() == QMetaType::QVariantList) {
        // An attribute of the same name may stand first in the list: only elements count.
        for (const QVariant &entry : *static_cast<const QVariantList *>(it->constData())) {
            KorvelReplyNode node(entry);
            if (!node.isNull())
                found.append(std::move(node));
        }
    } else if (KorvelReplyNode node(*it); !node.isNull()) {
        found.append(std::move(node));
    }
    return found;
}

QString KorvelReplyNode::attribute(QStringView name) const
{
    return m_null ? QString() : KorvelReply::string(&m_element, name.toString());
}

QString KorvelReplyNode::text() const
{
    return m_null ? QString() : KorvelReply::text(&m_element);
}

QString KorvelReplyNode::textAt(QStringView path) const
{
    KorvelReplyNode node = *this;
    // Empty parts are skipped: "a//b" reads as "a/b", and an empty path gives this element's own
    // text.
    for (QStringView name : path.tokenize(u'/', Qt::SkipEmptyParts)) {
        node = node.child(name);
        if (node.isNull())
            return QString();
    }
    return node.text();
}

QString KorvelReply::textAt(const KorvelServiceReply &reply, QStringView path)
{
    return KorvelReplyNode::root(reply).textAt(path);
}
