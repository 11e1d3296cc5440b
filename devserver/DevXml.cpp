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
