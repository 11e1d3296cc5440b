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
        m_tree->names.reserve(32);
        // A listing entry takes about 120 bytes of XML per element.
        m_tree->elements.reserve(size_t(data.size() / 120 + 4));
    }

    KorvelServiceReply read(QString *error)
    {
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
        if (m_reader.hasError() || m_tree->elements.empty()) {
            if (error)
                *error = m_reader.hasError() ? m_reader.errorString() : QStringLiteral("No root element.");
            return KorvelServiceReply();
        }
        return KorvelServiceReply(std::move(m_tree));
    }

private:
    struct Open
    {
        int element;
        int lastChild; // -1: none yet
    };

    void startElement()
    {
        if (m_open.size() >= size_t(jXMLToDictionaryReader::maximumDepth)) {
            m_reader.raiseError(QStringLiteral("The document nests too deeply."));
            return;
        }
        auto &elements = m_tree->elements;
        const int index = int(elements.size());
        KorvelReplyTree::Element element;
        element.name = name(m_reader.qualifiedName());
        element.firstAttribute = int(m_tree->attributes.size());
        const QXmlStreamAttributes attributes = m_reader.attributes();
        for (const QXmlStreamAttribute &attribute : attributes)
            m_tree->attributes.push_back({name(attribute.qualifiedName()), attribute.value().toString()});
        element.attributeCount = int(attributes.size());
        elements.push_back(std::move(element));
        if (!m_open.empty()) {
            Open &parent = m_open.back();
            if (parent.lastChild < 0)
                elements[size_t(parent.element)].firstChild = index;
            else
                elements[size_t(parent.lastChild)].nextSibling = index;
            parent.lastChild = index;
        }
        m_open.push_back({index, -1});
    }

    void endElement()
    {
        const int index = m_open.back().element;
        m_open.pop_back();
        if (!m_text.isEmpty()) {
            m_tree->elements[size_t(index)].text = shared(QStringView(m_text).trimmed());
            m_text.resize(0);
        }
    }

    // Element and attribute names repeat all through a reply: each is kept once per document.
    int name(QStringView qualifiedName)
    {
        auto &names = m_tree->names;
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == qualifiedName)
                return int(i);
        }
        names.push_back(qualifiedName.toString());
        return int(names.size() - 1);
    }

    // Listings repeat many texts ("false", a disk id, rights): a recently made one with the same
    // text is shared rather than made again.
    QString shared(QStringView text)
    {
        if (text.isEmpty())
            return QLatin1String("");
        QString &recent = m_recentTexts[qHash(text) % m_recentTexts.size()];
        if (recent.isNull() || recent != text)
            recent = text.toString();
        return recent;
    }

    QXmlStreamReader m_reader;
    std::shared_ptr<KorvelReplyTree> m_tree = std::make_shared<KorvelReplyTree>();
    std::vector<Open> m_open;
    QString m_text;
    std::array<QString, 61> m_recentTexts;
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
