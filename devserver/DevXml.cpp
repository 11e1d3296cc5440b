/*
 * Writes a reply through a stream writer into a byte array, with calls that chain. The constructor
 * opens the root, begin and end must pair up around nested elements, and finish closes what is
 * still open and returns the bytes.
 */
#include "DevXml.h"

DevXml::DevXml(const QString &root, const QString &status) : m_writer(&m_bytes)
{
    m_writer.writeStartDocument();
    m_writer.writeStartElement(root);
    m_writer.writeAttribute(QStringLiteral("status"), status);
}

DevXml &DevXml::begin(const QString &name)
{
    m_writer.writeStartElement(name);
    return *this;
}

DevXml &DevXml::end()
{
    m_writer.writeEndElement();
    return *this;
}

DevXml &DevXml::text(const QString &name, const QString &value)
{
    m_writer.writeTextElement(name, value);
    return *this;
}

QByteArray DevXml::finish()
{
    m_writer.writeEndDocument();
    return m_bytes;
}

QByteArray DevXml::error(const QString &root, const QString &code, const QString &message)
{
    return DevXml(root, QStringLiteral("error"))
        .begin(QStringLiteral("error_info"))
        .text(QStringLiteral("code"), code)
        .text(QStringLiteral("msg"), message)
        .end()
        .finish();
}

bool DevXml::canCarry(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // A proper pair is one character above U+FFFF, so both halves are skipped together. A lone
        // half falls through and fails, as D800 to DFFF lies in neither range below.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD);
        if (!allowed)
            return false;
    }
    return true;
}
