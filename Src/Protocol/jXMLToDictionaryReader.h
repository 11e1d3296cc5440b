#pragma once
// Reads a reply document into the compact tree of KorvelServiceReply.
// No DTD is accepted (so no entity is declared, expanded or loaded from outside) and
// nothing throws: a document that does not parse gives the null (empty) reply.
#include "Protocol/KorvelServiceReply.h"

#include <QByteArray>
#include <QString>

class jXMLToDictionaryReader
{
public:
    jXMLToDictionaryReader() = delete;

    // The reply of an XML document; the null reply when it is not well-formed, in which case
    // `error`, when given, receives the parser's message.
    static KorvelServiceReply dictionaryForXMLData(const QByteArray &data, QString *error = nullptr);
    // The same for a text, read as its UTF-8 bytes.
    static KorvelServiceReply dictionaryForXMLString(const QString &string, QString *error = nullptr);

    // The two readings that dictionaryForXMLData combines, for the tests and the fuzzer that hold
    // them to each other. The common-case reading is several times faster and declines (gives the
    // null reply for) any document outside the forms replies take; the general one reads any
    // document and gives the messages.
    static KorvelServiceReply readCommonCase(const QByteArray &data);
    static KorvelServiceReply readGenerally(const QByteArray &data, QString *error = nullptr);

    // Replies nest a handful of levels; deeper documents are refused rather than built
    // (and torn down) recursively.
    static constexpr int maximumDepth = 256;
};
