#include "Protocol/jXMLToDictionaryReader.h"

#include <QStringDecoder>
#include <QXmlStreamReader>
#include <array>
#include <vector>

namespace {

// Builds one document's tree from its reading events. The one text buffer is emptied only when an
// element ends, so text before a child counts into the child's text.
class TreeBuilder
{
public:
    explicit TreeBuilder(qsizetype documentSize)
    {
        m_tree->names.reserve(32);
        // A listing entry takes about 120 bytes of XML per element.
        m_tree->elements.reserve(size_t(documentSize / 120 + 4));
    }

    // False when the element would nest deeper than replies may.
    bool open(QStringView name)
    {
        if (m_open.size() >= size_t(jXMLToDictionaryReader::maximumDepth))
            return false;
        auto &elements = m_tree->elements;
        const int index = int(elements.size());
        KorvelReplyTree::Element element;
        element.name = nameIndex(name);
        element.firstAttribute = int(m_tree->attributes.size());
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
        return true;
    }

    // An attribute of the element opened last; false when it already has one of that name.
    bool addAttribute(QStringView name, QString value)
    {
        KorvelReplyTree::Element &element = m_tree->elements[size_t(m_open.back().element)];
        const int index = nameIndex(name);
        auto &attributes = m_tree->attributes;
        for (size_t i = size_t(element.firstAttribute); i < attributes.size(); ++i) {
            if (attributes[i].name == index)
                return false;
        }
        attributes.push_back({index, std::move(value)});
        ++element.attributeCount;
        return true;
    }

    void appendText(QStringView text) { m_text.append(text); }
    void appendText(QChar c) { m_text.append(c); }

    void close()
    {
        const int index = m_open.back().element;
        m_open.pop_back();
        if (!m_text.isEmpty()) {
            m_tree->elements[size_t(index)].text = shared(QStringView(m_text).trimmed());
            m_text.resize(0);
        }
    }

    size_t depth() const { return m_open.size(); }
    QStringView openName() const
    {
        return m_tree->names[size_t(m_tree->elements[size_t(m_open.back().element)].name)];
    }
    bool isEmpty() const { return m_tree->elements.empty(); }

    KorvelServiceReply finish() { return KorvelServiceReply(std::move(m_tree)); }

private:
    struct Open
    {
        int element;
        int lastChild; // -1: none yet
    };

    // Element and attribute names repeat all through a reply: each is kept once per document.
    int nameIndex(QStringView name)
    {
        auto &names = m_tree->names;
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name)
                return int(i);
        }
        names.push_back(name.toString());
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

    std::shared_ptr<KorvelReplyTree> m_tree = std::make_shared<KorvelReplyTree>();
    std::vector<Open> m_open;
    QString m_text;
    std::array<QString, 61> m_recentTexts;
};

// Any document, through Qt's general XML reader, which also gives the messages of documents that
// are not well-formed.
KorvelServiceReply readWithStreamReader(const QByteArray &data, QString *error)
{
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(false);
    TreeBuilder builder(data.size());
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (!builder.open(reader.qualifiedName())) {
                reader.raiseError(QStringLiteral("The document nests too deeply."));
                break;
            }
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute &attribute : attributes)
                builder.addAttribute(attribute.qualifiedName(), attribute.value().toString());
            break;
        }
        case QXmlStreamReader::Characters:
            if (!reader.isCDATA())
                builder.appendText(reader.text());
            break;
        case QXmlStreamReader::EndElement:
            builder.close();
            break;
        case QXmlStreamReader::DTD:
            reader.raiseError(QStringLiteral("Document type declarations are not accepted."));
            break;
        default:
            break;
        }
    }
    if (reader.hasError() || builder.isEmpty()) {
        if (error)
            *error = reader.hasError() ? reader.errorString() : QStringLiteral("No root element.");
        return KorvelServiceReply();
    }
    return builder.finish();
}

// Reads the documents replies are made of straight from their text, several times faster than the
// general reader: UTF-8, version 1.0, names of ASCII letters, digits, '_', '-' and '.', the five
// predefined entities, character references, comments and CDATA sections. It accepts only
// well-formed documents and declines everything else (a processing instruction, a DTD, a prefixed
// or non-ASCII name, another encoding, any fault), which then goes to the general reader; what it
// builds is what the general reader builds from the same document.
class CommonCaseReader
{
public:
    CommonCaseReader(QStringView text, TreeBuilder &builder)
        : m_text(text)
        , m_builder(builder)
    {}

    bool read()
    {
        if (m_text.startsWith(u"<?") && !declaration())
            return false;
        if (!skipMisc() || !at(u'<') || !element())
            return false;
        while (m_builder.depth() > 0) {
            if (!characters() || atEnd())
                return false;
            // At a '<'.
            if (startsWith(u"</")) {
                if (!endTag())
                    return false;
            } else if (startsWith(u"<!--")) {
                if (!comment())
                    return false;
            } else if (startsWith(u"<![CDATA[")) {
                if (!cdata())
                    return false;
            } else if (!element()) {
                return false;
            }
        }
        return skipMisc() && atEnd();
    }

private:
    static bool isNameStart(char16_t c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    }
    static bool isNameChar(char16_t c)
    {
        return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
    }
    static bool isSpace(char16_t c) { return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r'; }
    // Of the characters XML allows, those the text of a valid UTF-8 document can hold as one unit
    // (surrogates come in pairs from valid UTF-8).
    static bool isAllowed(char16_t c) { return c >= 0x20 ? c < 0xFFFE : (c == u'\t' || c == u'\n' || c == u'\r'); }
    static bool isAllowedScalar(char32_t c)
    {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
               (c >= 0x10000 && c <= 0x10FFFF);
    }

    static int digitValue(char16_t c, int base)
    {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (base == 16 && c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (base == 16 && c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    bool at(char16_t c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
    bool startsWith(QStringView s) const { return m_text.sliced(m_pos).startsWith(s); }
    bool skip(QStringView s)
    {
        if (!startsWith(s))
            return false;
        m_pos += s.size();
        return true;
    }
    bool skipSpace()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && isSpace(m_text[m_pos].unicode()))
            ++m_pos;
        return m_pos > start;
    }
    QStringView name()
    {
        const qsizetype start = m_pos;
        if (m_pos < m_text.size() && isNameStart(m_text[m_pos].unicode())) {
            ++m_pos;
            while (m_pos < m_text.size() && isNameChar(m_text[m_pos].unicode()))
                ++m_pos;
        }
        return m_text.sliced(start, m_pos - start);
    }
    bool equals()
    {
        skipSpace();
        if (!at(u'='))
            return false;
        ++m_pos;
        skipSpace();
        return true;
    }
    // A quoted value of the declaration, one of `allowed` (compared without case when asked).
    bool declarationValue(std::initializer_list<QStringView> allowed, Qt::CaseSensitivity cs)
    {
        if (!equals() || !(at(u'"') || at(u'\'')))
            return false;
        const QChar quote = m_text[m_pos++];
        const qsizetype end = m_text.indexOf(quote, m_pos);
        if (end < 0)
            return false;
        const QStringView value = m_text.sliced(m_pos, end - m_pos);
        m_pos = end + 1;
        for (QStringView candidate : allowed) {
            if (value.compare(candidate, cs) == 0)
                return true;
        }
        return false;
    }

    bool declaration()
    {
        if (!skip(u"<?xml") || !skipSpace() || !skip(u"version") || !declarationValue({u"1.0"}, Qt::CaseSensitive))
            return false;
        bool space = skipSpace();
        if (space && skip(u"encoding")) {
            if (!declarationValue({u"UTF-8"}, Qt::CaseInsensitive))
                return false;
            space = skipSpace();
        }
        if (space && skip(u"standalone")) {
            if (!declarationValue({u"yes", u"no"}, Qt::CaseSensitive))
                return false;
            skipSpace();
        }
        return skip(u"?>");
    }

    // Whitespace and comments outside the root element.
    bool skipMisc()
    {
        for (;;) {
            skipSpace();
            if (!startsWith(u"<!--"))
                return true;
            if (!comment())
                return false;
        }
    }

    bool allAllowed(qsizetype from, qsizetype to) const
    {
        for (qsizetype i = from; i < to; ++i) {
            if (!isAllowed(m_text[i].unicode()))
                return false;
        }
        return true;
    }

    bool comment()
    {
        m_pos += 4;
        const qsizetype end = m_text.indexOf(u"--", m_pos);
        if (end < 0 || end + 2 >= m_text.size() || m_text[end + 2] != u'>' || !allAllowed(m_pos, end))
            return false;
        m_pos = end + 3;
        return true;
    }

    // Not collected into texts, as the general reading has it.
    bool cdata()
    {
        m_pos += 9;
        const qsizetype end = m_text.indexOf(u"]]>", m_pos);
        if (end < 0 || !allAllowed(m_pos, end))
            return false;
        m_pos = end + 3;
        return true;
    }

    // A start tag (at its '<'); an empty-element tag opens and closes its element.
    bool element()
    {
        ++m_pos;
        const QStringView elementName = name();
        if (elementName.isEmpty() || !m_builder.open(elementName))
            return false;
        for (;;) {
            const bool space = skipSpace();
            if (at(u'>')) {
                ++m_pos;
                return true;
            }
            if (skip(u"/>")) {
                m_builder.close();
                return true;
            }
            if (!space)
                return false;
            const QStringView attributeName = name();
            QString value;
            if (attributeName.isEmpty() || !equals() || !attributeValue(&value) ||
                !m_builder.addAttribute(attributeName, std::move(value)))
                return false;
        }
    }

    bool endTag()
    {
        m_pos += 2;
        if (name() != m_builder.openName())
            return false;
        skipSpace();
        if (!at(u'>'))
            return false;
        ++m_pos;
        m_builder.close();
        return true;
    }

    // A reference (at its '&'), appended as the character it stands for.
    template<typename Append>
    bool reference(Append append)
    {
        static constexpr std::pair<QStringView, char16_t> predefined[] = {
            {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}, {u"&apos;", u'\''}, {u"&quot;", u'"'}};
        for (const auto &[entity, character] : predefined) {
            if (skip(entity)) {
                append(QChar(character));
                return true;
            }
        }
        if (!skip(u"&#"))
            return false;
        const int base = skip(u"x") ? 16 : 10;
        char32_t value = 0;
        const qsizetype start = m_pos;
        for (; m_pos < m_text.size() && m_text[m_pos] != u';'; ++m_pos) {
            const int digit = digitValue(m_text[m_pos].unicode(), base);
            if (digit < 0)
                return false;
            value = value * char32_t(base) + char32_t(digit);
            if (value > 0x10FFFF)
                return false;
        }
        if (m_pos == start || atEnd() || !isAllowedScalar(value))
            return false;
        ++m_pos; // ';'
        const char32_t scalar[] = {value};
        append(QStringView(QString::fromUcs4(scalar, 1)));
        return true;
    }

    // An attribute's quoted value (at its quote), its whitespace characters made blanks.
    bool attributeValue(QString *value)
    {
        if (!(at(u'"') || at(u'\'')))
            return false;
        const char16_t quote = m_text[m_pos++].unicode();
        qsizetype run = m_pos;
        auto flush = [&] { value->append(m_text.sliced(run, m_pos - run)); };
        while (m_pos < m_text.size()) {
            const char16_t c = m_text[m_pos].unicode();
            if (c == quote) {
                if (value->isNull())
                    *value = m_text.sliced(run, m_pos - run).toString(); // the common case, in one piece
                else
                    flush();
                ++m_pos;
                return true;
            }
            if (c == u'<' || !isAllowed(c))
                return false;
            if (c == u'&') {
                flush();
                if (!reference([&](auto text) { value->append(text); }))
                    return false;
                run = m_pos;
            } else if (isSpace(c)) {
                flush();
                value->append(u' ');
                m_pos += c == u'\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'\n' ? 2 : 1;
                run = m_pos;
            } else {
                ++m_pos;
            }
        }
        return false;
    }

    // Character data up to the next '<' (or the end), line ends made '\n'.
    bool characters()
    {
        qsizetype run = m_pos;
        auto flush = [&] {
            if (m_pos > run)
                m_builder.appendText(m_text.sliced(run, m_pos - run));
        };
        while (m_pos < m_text.size()) {
            const char16_t c = m_text[m_pos].unicode();
            if (c == u'<')
                break;
            if (c >= 0x20 && c < 0xFFFE && c != u'&' && c != u']') {
                ++m_pos;
                continue;
            }
            if (c == u'\n' || c == u'\t') {
                ++m_pos;
            } else if (c == u']') {
                if (startsWith(u"]]>"))
                    return false;
                ++m_pos;
            } else if (c == u'&') {
                flush();
                if (!reference([&](auto text) { m_builder.appendText(text); }))
                    return false;
                run = m_pos;
            } else if (c == u'\r') {
                flush();
                m_builder.appendText(u'\n');
                m_pos += m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'\n' ? 2 : 1;
                run = m_pos;
            } else {
                return false; // a character XML does not allow
            }
        }
        flush();
        return true;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
    TreeBuilder &m_builder;
};

} // namespace

KorvelServiceReply jXMLToDictionaryReader::dictionaryForXMLData(const QByteArray &data, QString *error)
{
    const KorvelServiceReply reply = readCommonCase(data);
    return reply.isNull() ? readGenerally(data, error) : reply;
}

KorvelServiceReply jXMLToDictionaryReader::dictionaryForXMLString(const QString &string, QString *error)
{
    return dictionaryForXMLData(string.toUtf8(), error);
}

KorvelServiceReply jXMLToDictionaryReader::readCommonCase(const QByteArray &data)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8.decode(data);
    if (utf8.hasError())
        return KorvelServiceReply();
    TreeBuilder builder(data.size());
    if (!CommonCaseReader(text, builder).read())
        return KorvelServiceReply();
    return builder.finish();
}

KorvelServiceReply jXMLToDictionaryReader::readGenerally(const QByteArray &data, QString *error)
{
    return readWithStreamReader(data, error);
}
