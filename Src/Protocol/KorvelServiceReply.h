#pragma once
// A parsed web-API reply: one compact, immutable tree per document (a vector of elements, each
// with its name, its attributes, its trimmed text and links to its first child and next sibling),
// shared by every copy of the reply and every node handle on it. A default-made reply is the null
// reply (a document that did not parse): a well-formed document always has a root element.
//
// Read it through KorvelReplyNode and KorvelReply::textAt (KorvelReplyOutcome.h) and the
// converters of KorvelWebServiceHelper. Replies are values: copies share the tree, which nothing
// changes once it is built, so any thread may read it.
#include <QLatin1String>
#include <QString>

#include <algorithm>
#include <memory>
#include <vector>

// The server error codes (texts of error_info/code) the client acts on.
namespace KorvelServiceErrorCode {
inline constexpr QLatin1String AccountExpired("610");
inline constexpr QLatin1String ZRBNotBound("700"); // clears bindZRB and offers the binding screen
inline constexpr QLatin1String TVNotBound("701");  // clears bindTV and offers the binding screen
inline constexpr QLatin1String NoDirRights("751");
inline constexpr QLatin1String NetworkChanged("752"); // always asks for a new login
} // namespace KorvelServiceErrorCode

// What the client says wherever a request got no answer from the server (HTTP status not 200).
inline QString KorvelNoNetworkMessage()
{
    return QStringLiteral("无法连接到网络,请检查相关网络配置");
}

// The elements of one document, in document order (the root first). Made by the reply reader.
struct KorvelReplyTree
{
    struct Attribute
    {
        int name; // into names
        QString value;
    };
    struct Element
    {
        int name;             // into names
        int firstChild = -1;  // -1: none
        int nextSibling = -1; // -1: the last child of its parent
        int firstAttribute = 0;
        int attributeCount = 0;
        QString text; // trimmed character content; null when the element had none
    };

    // Element and attribute names, each once.
    std::vector<QString> names;
    std::vector<Element> elements;
    std::vector<Attribute> attributes;

    // The same document, a null text and an empty one told apart.
    bool sameAs(const KorvelReplyTree &other) const
    {
        auto sameText = [](const QString &a, const QString &b) { return a == b && a.isNull() == b.isNull(); };
        auto sameElement = [&](const Element &a, const Element &b) {
            return a.name == b.name && a.firstChild == b.firstChild && a.nextSibling == b.nextSibling &&
                   a.firstAttribute == b.firstAttribute && a.attributeCount == b.attributeCount &&
                   sameText(a.text, b.text);
        };
        auto sameAttribute = [](const Attribute &a, const Attribute &b) {
            return a.name == b.name && a.value == b.value;
        };
        return names == other.names &&
               std::equal(elements.begin(), elements.end(), other.elements.begin(), other.elements.end(),
                          sameElement) &&
               std::equal(attributes.begin(), attributes.end(), other.attributes.begin(),
                          other.attributes.end(), sameAttribute);
    }
};

// What the decoding thread converted ahead for the main thread (a listing's records); defined by
// the converters, which take it once.
struct KorvelReplyPrepared;

class KorvelServiceReply
{
public:
    KorvelServiceReply() = default;
    explicit KorvelServiceReply(std::shared_ptr<const KorvelReplyTree> tree)
        : m_tree(std::move(tree))
    {}

    // The null reply: nothing parsed.
    bool isNull() const { return !m_tree || m_tree->elements.empty(); }
    bool isEmpty() const { return isNull(); }

    const std::shared_ptr<const KorvelReplyTree> &tree() const { return m_tree; }

    const std::shared_ptr<KorvelReplyPrepared> &prepared() const { return m_prepared; }
    void setPrepared(std::shared_ptr<KorvelReplyPrepared> prepared) { m_prepared = std::move(prepared); }

private:
    std::shared_ptr<const KorvelReplyTree> m_tree;
    std::shared_ptr<KorvelReplyPrepared> m_prepared;
};
