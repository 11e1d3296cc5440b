#pragma once
// A parsed web-API reply: a map with one key, the root element's name, whose value is the
// root element. An element is a QVariantMap of its attributes (strings), its children by
// name (a repeated name holds a QVariantList in document order) and its trimmed character
// content under "text". An empty map is the null reply (a document that did not parse):
// a well-formed document always has a root element.
#include <QLatin1String>
#include <QString>
#include <QVariant>
#include <QVariantMap>

using KorvelServiceReply = QVariantMap;

// The server error codes (texts of error_info/code) the client acts on.
namespace KorvelServiceErrorCode {
inline constexpr QLatin1String AccountExpired("610");
inline constexpr QLatin1String ZRBNotBound("700"); // clears bindZRB and offers the binding screen
inline constexpr QLatin1String TVNotBound("701");  // clears bindTV and offers the binding screen
inline constexpr QLatin1String NoDirRights("751");
inline constexpr QLatin1String NetworkChanged("752"); // always asks for a new login
} // namespace KorvelServiceErrorCode

// Walking a reply. Anything that is not a single element (absent, a plain attribute string
// or a list of repeated elements) reads as a missing element.
namespace KorvelReply {

// The element a value holds, or null. The pointer lives as long as `value`: for a reply's root
// take child(&reply, name), not element(reply.value(name)).
inline const QVariantMap *element(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QVariantMap
               ? static_cast<const QVariantMap *>(value.constData())
               : nullptr;
}

// The root element, or null for the null reply.
inline const QVariantMap *root(const KorvelServiceReply &reply)
{
    return reply.isEmpty() ? nullptr : element(reply.first());
}

// The value under a name (an attribute, a child, a list of children), or an invalid QVariant.
inline QVariant value(const QVariantMap *element, const QString &name)
{
    return element ? element->value(name) : QVariant();
}

// The single child element of that name, or null.
inline const QVariantMap *child(const QVariantMap *parent, const QString &name)
{
    if (!parent)
        return nullptr;
    const auto it = parent->constFind(name);
    return it == parent->cend() ? nullptr : element(*it);
}

// A string held under a name (an attribute, or the "text" of an element); null when absent.
inline QString string(const QVariantMap *element, const QString &name)
{
    if (!element)
        return QString();
    const auto it = element->constFind(name);
    if (it == element->cend() || it->metaType().id() != QMetaType::QString)
        return QString();
    return *static_cast<const QString *>(it->constData());
}

// The element's character content; null when it has none.
inline QString text(const QVariantMap *element)
{
    return string(element, QStringLiteral("text"));
}

} // namespace KorvelReply
