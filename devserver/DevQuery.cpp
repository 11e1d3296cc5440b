#include "DevQuery.h"

#include "Protocol/KVWebServiceSignHelper.h"

#include <QRegularExpression>

namespace {

QString decode(const QByteArray &text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

} // namespace

DevQuery DevQuery::parse(const QByteArray &raw, bool signedOrder)
{
    static const QRegularExpression keyForm(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    DevQuery query;
    QList<QPair<QString, QByteArray>> pieces;
    QByteArray body = raw;
    QByteArray signature;
    const qsizetype at = raw.lastIndexOf("&sign=");
    if (signedOrder && at > 0) { // the signature follows the sorted keys
        body = raw.left(at);
        signature = raw.mid(at + 6);
    }
    for (const QByteArray &piece : body.split('&')) {
        const qsizetype equals = piece.indexOf('=');
        const QString key = equals > 0 ? QString::fromLatin1(piece.left(equals)) : QString();
        const bool startsParam = equals > 0 && keyForm.match(key).hasMatch() &&
                                 (!signedOrder || pieces.isEmpty() || key > pieces.last().first);
        if (startsParam) {
            pieces.append({key, piece.mid(equals + 1)});
        } else if (!pieces.isEmpty() && signedOrder) {
            pieces.last().second += '&' + piece;
        } else if (!piece.isEmpty()) {
            return query; // malformed
        }
    }
    for (const auto &piece : pieces) {
        if (query.has(piece.first))
            return query; // a key twice is not something the client sends
        query.m_params.append({piece.first, decode(piece.second)});
    }
    if (!signature.isNull())
        query.m_params.append({QStringLiteral("sign"), decode(signature)});
    query.m_valid = !query.m_params.isEmpty();
    return query;
}

bool DevQuery::has(const QString &key) const
{
    for (const auto &p : m_params) {
        if (p.first == key)
            return true;
    }
    return false;
}

QString DevQuery::value(const QString &key) const
{
    for (const auto &p : m_params) {
        if (p.first == key)
            return p.second.isNull() ? QStringLiteral("") : p.second;
    }
    return QString();
}

bool DevQuery::signatureMatches(const QByteArray &raw, const QString &signKey)
{
    const qsizetype at = raw.lastIndexOf("&sign=");
    if (at <= 0)
        return false;
    // The query is the encoded form of the joined parameters, "&sign=" and the signature;
    // decoding the part before "&sign=" gives back the joined text that was signed.
    const QString joined = decode(raw.left(at));
    const QByteArray given = raw.mid(at + 6);
    return !given.isEmpty() && given == KVWebServiceSignHelper::signature(joined, signKey).toLatin1();
}
