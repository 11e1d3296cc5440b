#pragma once
// Builds the XML replies: a root element named after the method with a status attribute,
// children with text.
#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>

class DevXml
{
public:
    DevXml(const QString &root, const QString &status);

    DevXml &begin(const QString &name);
    DevXml &end();
    DevXml &text(const QString &name, const QString &value);
    QByteArray finish();

    static QByteArray ok(const QString &root) { return DevXml(root, QStringLiteral("ok")).finish(); }
    static QByteArray error(const QString &root, const QString &code, const QString &message);
    static QByteArray error(const QString &root, const char *code, const QString &message)
    {
        return error(root, QLatin1String(code), message);
    }

    // Whether the text holds only characters XML 1.0 can carry (no control characters but tab
    // and line ends, no U+FFFE or U+FFFF, no lone surrogate).
    static bool canCarry(const QString &text);

private:
    QByteArray m_bytes;
    QXmlStreamWriter m_writer;
};
