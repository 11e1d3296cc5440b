/*
 * Turns a QVariantMap into the bytes of an XML property list and back. Reading goes from
 * readDictionary through parseDictionary to readValue, which hands dict and array elements to
 * readContainer, which calls readValue again for the children; a depth count travels along, and
 * one bad value makes the whole parse yield nothing. Writing mirrors this: writeValue picks an
 * element by the variant's type and recurses into maps and lists, and writeDictionary serializes
 * everything before it opens the target.
 */
#include "Storage/KVPropertyList.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Nesting deeper than this is refused, so a hostile file cannot exhaust the stack.
constexpr int maxDepth = 64;

std::optional<QVariant> readValue(QXmlStreamReader &xml, int depth);

// Reads the children of a <dict> or <array> up to its end element.
std::optional<QVariant> readContainer(QXmlStreamReader &xml, bool isDict, int depth)
{
    QVariantMap map;
    QVariantList list;
    QString key;
    bool haveKey = false;
    // The loop ends at the container's end element, but also on malformed XML, which is why the
    // error is checked after it.
    while (xml.readNextStartElement()) {
        // In a dict the children alternate: key a, integer 1, key b, true gives {a: 1, b: true}. A
        // value without a key fails here; a second key in a row goes to readValue, which refuses
        // that element name.
        if (isDict && !haveKey) {
            if (xml.name() != QLatin1String("key"))
                return std::nullopt;
            key = xml.readElementText();
            haveKey = true;
            continue;
        }
        std::optional<QVariant> value = readValue(xml, depth + 1);
        if (!value)
            return std::nullopt;
        if (isDict) {
            // A repeated key replaces the earlier value, so the last one wins.
            map.insert(key, *value);
            haveKey = false;
        } else {
            list.append(*value);
        }
    }
    // A key still pending here had no value after it.
    if (xml.hasError() || haveKey)
        return std::nullopt;
    return isDict ? QVariant(map) : QVariant(list);
}

// Reads one value element (the reader stands on its start element).
std::optional<QVariant> readValue(QXmlStreamReader &xml, int depth)
{
    // The top dictionary has depth 0, so a value at depth 64 is still read and one at depth 65 is
    // refused. Plain values count as a level too.
    if (depth > maxDepth)
        return std::nullopt;
    const QStringView name = xml.name();
    if (name == QLatin1String("dict") || name == QLatin1String("array"))
        return readContainer(xml, name == QLatin1String("dict"), depth);
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        const bool value = name == QLatin1String("true");
        // The reader must stand on this element's end, as it does after the other branches.
        // Otherwise the container's loop would take that end element for its own and stop early.
        xml.skipCurrentElement();
        return QVariant(value);
    }
    // The name is a view into the reader, which the next call moves on, so it is copied first.
    const QString elementName = name.toString();
    const QString text = xml.readElementText();
    if (xml.hasError())
        return std::nullopt;
    bool ok = false;
    // Strings keep their surrounding spaces; only numbers are trimmed before conversion.
    if (elementName == QLatin1String("string"))
        return QVariant(text);
    if (elementName == QLatin1String("real")) {
        const double value = text.trimmed().toDouble(&ok);
        return ok ? std::optional<QVariant>(value) : std::nullopt;
    }
    if (elementName == QLatin1String("integer")) {
        // Integers come back as qint64 whatever integer type was written. A number outside that
        // range fails the parse.
        const qint64 value = text.trimmed().toLongLong(&ok);
        return ok ? std::optional<QVariant>(value) : std::nullopt;
    }
    return std::nullopt;
}

// A text element. A carriage return goes as a character reference: written as it is, a reader
// would take it (or a carriage return and line feed) for a plain line feed.
void writeText(QXmlStreamWriter &xml, const QString &element, const QString &text)
{
    xml.writeStartElement(element);
    // "a\rb" splits into "a" and "b" with one reference written between them; text without a
    // carriage return is a single piece.
    const QStringList lines = text.split(u'\r');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            xml.writeEntityReference(QStringLiteral("#13"));
        xml.writeCharacters(lines[i]);
    }
    xml.writeEndElement();
}

void writeValue(QXmlStreamWriter &xml, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toLongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits are enough to read the same double back: 0.1 is written as
        // 0.10000000000000001.
        xml.writeTextElement(QStringLiteral("real"), QString::number(value.toDouble(), 'g', 17));
        break;
    case QMetaType::QVariantMap: {
        xml.writeStartElement(QStringLiteral("dict"));
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            writeText(xml, QStringLiteral("key"), it.key());
            writeValue(xml, it.value());
        }
        xml.writeEndElement();
        break;
    }
    case QMetaType::QVariantList:
        xml.writeStartElement(QStringLiteral("array"));
        for (const QVariant &item : value.toList())
            writeValue(xml, item);
        xml.writeEndElement();
        break;
    default:
        // Other types are stored as their text and so read back as strings.
        writeText(xml, QStringLiteral("string"), value.toString());
        break;
    }
}

} // namespace

namespace KVPropertyList {

std::optional<QVariantMap> parseDictionary(const QByteArray &bytes)
{
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist") || !xml.readNextStartElement() ||
        xml.name() != QLatin1String("dict"))
        return std::nullopt;
    std::optional<QVariant> dictionary = readValue(xml, 0);
    if (!dictionary)
        return std::nullopt;
    return dictionary->toMap();
}

QByteArray serializeDictionary(const QVariantMap &dictionary)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(-1); // one tab
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writeValue(xml, dictionary);
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

std::optional<QVariantMap> readDictionary(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseDictionary(file.readAll());
}

bool writeDictionary(const QString &path, const QVariantMap &dictionary)
{
    QSaveFile file(path);
    const QByteArray bytes = serializeDictionary(dictionary);
    // QSaveFile writes to a temporary file and replaces the target at commit. A failed open or
    // short write ends the chain before commit, and the old file stays as it was.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace KVPropertyList
