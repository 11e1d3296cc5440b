#include "Protocol/jXMLToDictionaryReader.h"

#include <QXmlStreamReader>
#include <array>
#include <vector>

namespace {

// One document's reading state: the open elements and the one text buffer, which is emptied
// only when an element ends (so text before a child counts into the child's text).
class ReplyBuilder
{
public:
    explicit ReplyBuilder(const QByteArray &data)
        : m_reader(data)
    {
        m_reader.setNamespaceProcessing(false);
    }

    KorvelServiceReply read(QString *error)
    {
        m_open.push_back(Element{}); // the container that receives the root element
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::StartElement:
                startElement();
                break;
            case QXmlStreamReader::Characters:
                if (!m_reader.isCDATA())
                    m_text.append(m_reader.text());
                break;
            case QXmlStreamReader::EndElement:
                endElement();
                break;
            case QXmlStreamReader::DTD:
                m_reader.raiseError(QStringLiteral("Document type declarations are not accepted."));
                break;
            default:
                break;
            }
        }
        if (m_reader.hasError()) {
            if (error)
                *error = m_reader.errorString();
            return KorvelServiceReply();
        }
        return std::move(m_open.front().attributesAndChildren);
    }

private:
    struct Element
    {
        QString name;
        QVariantMap attributesAndChildren;
    };

    void startElement()
    {
        if (m_open.size() > size_t(jXMLToDictionaryReader::maximumDepth)) {
            m_reader.raiseError(QStringLiteral("The document nests too deeply."));
            return;
        }
        Element element{name(m_reader.qualifiedName()), {}};
        for (const QXmlStreamAttribute &attribute : m_reader.attributes())
            element.attributesAndChildren.insert(name(attribute.qualifiedName()),
                                                 attribute.value().toString());
        m_open.push_back(std::move(element));
    }

    void endElement()
    {
        Element element = std::move(m_open.back());
        m_open.pop_back();
        if (!m_text.isEmpty()) {
            const QStringView text = QStringView(m_text).trimmed();
            if (element.attributesAndChildren.isEmpty())
                element.attributesAndChildren = leaf(text);
            else
                element.attributesAndChildren.insert(textKey(), text.toString());
            m_text.resize(0);
        }
        addChild(m_open.back().attributesAndChildren, element.name, std::move(element.attributesAndChildren));
    }

    static const QString &textKey()
    {
        static const QString key = QStringLiteral("text");
        return key;
    }

    // Element and attribute names repeat all through a reply: each is made once per document.
    QString name(QStringView qualifiedName)
    {
        for (const QString &known : m_names) {
            if (known == qualifiedName)
                return known;
        }
        QString made = qualifiedName.toString();
        if (m_names.size() < 64)
            m_names.push_back(made);
        return made;
    }

    // An element with nothing but text. Listings repeat many of those ("false", a disk id,
    // rights), so a recently made one with the same text is shared rather than made again.
    QVariantMap leaf(QStringView text)
    {
        Leaf &recent = m_leaves[qHash(text) % m_leaves.size()];
        if (recent.text.isNull() || recent.text != text) {
            recent.text = text.toString();
            recent.element = QVariantMap{{textKey(), recent.text}};
        }
        return recent.element;
    }

    // A name seen once holds the element; seen again, a list of all of them in order (an
    // attribute of the same name becomes the list's first item).
    static void addChild(QVariantMap &parent, const QString &name, QVariantMap &&child)
    {
        const auto it = parent.lowerBound(name);
        if (it == parent.end() || it.key() != name)
            parent.insert(it, name, QVariant(std::move(child)));
        else if (it->metaType().id() == QMetaType::QVariantList)
            static_cast<QVariantList *>(it->data())->append(QVariant(std::move(child)));
        else
            *it = QVariantList{std::move(*it), QVariant(std::move(child))};
    }

    QXmlStreamReader m_reader;
    struct Leaf
    {
        QString text;
        QVariantMap element;
    };

    std::vector<Element> m_open;
    QString m_text;
    std::vector<QString> m_names;
    std::array<Leaf, 61> m_leaves;
};

} // namespace

KorvelServiceReply jXMLToDictionaryReader::dictionaryForXMLData(const QByteArray &data, QString *error)
{
    return ReplyBuilder(data).read(error);
}

KorvelServiceReply jXMLToDictionaryReader::dictionaryForXMLString(const QString &string, QString *error)
{
    return dictionaryForXMLData(string.toUtf8(), error);
}
