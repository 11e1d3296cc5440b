#include "Protocol/KorvelReplyOutcome.h"

#include "Protocol/KorvelWebServiceHelper.h"

#include <QDebug>

namespace {

void describe(const KorvelReplyNode &node, QString &out)
{
    const QString status = node.attribute(u"status");
    out += u'<' + node.name() + (status.isNull() ? QString() : QStringLiteral(" status=\"%1\"").arg(status)) +
           u'>';
    out += node.text();
    for (KorvelReplyNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        describe(child, out);
    out += QStringLiteral("</") + node.name() + u'>';
}

} // namespace

QDebug operator<<(QDebug debug, const KorvelServiceReply &reply)
{
    QString text;
    if (reply.isNull())
        text = QStringLiteral("(null reply)");
    else
        describe(KorvelReplyNode::root(reply), text);
    debug << text;
    return debug;
}

KorvelReplyOutcome KorvelReplyOutcome::of(int httpStatus, const KorvelServiceReply &reply)
{
    KorvelReplyOutcome outcome;
    outcome.m_httpStatus = httpStatus;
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

KorvelReplyNode KorvelReplyNode::root(const KorvelServiceReply &reply)
{
    return reply.isNull() ? KorvelReplyNode() : KorvelReplyNode(reply.tree(), 0);
}

QString KorvelReplyNode::name() const
{
    return m_tree ? m_tree->names[size_t(element().name)] : QString();
}

int KorvelReplyNode::nameIndex(QStringView name) const
{
    const auto &names = m_tree->names;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return int(i);
    }
    return -1;
}

int KorvelReplyNode::singleChild(int nameIndex) const
{
    int found = -1;
    const auto &elements = m_tree->elements;
    for (int i = element().firstChild; i >= 0; i = elements[size_t(i)].nextSibling) {
        if (elements[size_t(i)].name != nameIndex)
            continue;
        if (found >= 0)
            return -1; // repeated
        found = i;
    }
    return found;
}

KorvelReplyNode KorvelReplyNode::child(QStringView name) const
{
    if (!m_tree)
        return {};
    const int wanted = nameIndex(name);
    const int found = wanted < 0 ? -1 : singleChild(wanted);
    return found < 0 ? KorvelReplyNode() : KorvelReplyNode(m_tree, found);
}

QList<KorvelReplyNode> KorvelReplyNode::children(QStringView name) const
{
    QList<KorvelReplyNode> found;
    if (!m_tree)
        return found;
    const int wanted = nameIndex(name);
    if (wanted < 0)
        return found;
    const auto &elements = m_tree->elements;
    for (int i = element().firstChild; i >= 0; i = elements[size_t(i)].nextSibling) {
        if (elements[size_t(i)].name == wanted)
            found.append(KorvelReplyNode(m_tree, i));
    }
    return found;
}

KorvelReplyNode KorvelReplyNode::firstChild() const
{
    if (!m_tree || element().firstChild < 0)
        return {};
    return KorvelReplyNode(m_tree, element().firstChild);
}

KorvelReplyNode KorvelReplyNode::nextSibling() const
{
    if (!m_tree || element().nextSibling < 0)
        return {};
    return KorvelReplyNode(m_tree, element().nextSibling);
}

QString KorvelReplyNode::attribute(QStringView name) const
{
    if (!m_tree)
        return QString();
    const KorvelReplyTree::Element &e = element();
    for (int i = e.firstAttribute; i < e.firstAttribute + e.attributeCount; ++i) {
        const KorvelReplyTree::Attribute &a = m_tree->attributes[size_t(i)];
        if (m_tree->names[size_t(a.name)] == name)
            return a.value;
    }
    return QString();
}

QString KorvelReplyNode::text() const
{
    return m_tree ? element().text : QString();
}

QString KorvelReplyNode::textAt(QStringView path) const
{
    KorvelReplyNode node = *this;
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
