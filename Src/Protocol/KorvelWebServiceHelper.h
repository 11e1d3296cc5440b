#pragma once
// The web API's helper: reads replies and turns their entries into records, and builds the
// URL of every operation with the process-wide API, login and transfer addresses.
#include "Model/KVFileListItemDesc.h"
#include "Protocol/KVTVListItemDesc.h"
#include "Protocol/KVTVTaskItemDesc.h"
#include "Protocol/KorvelServiceReply.h"

#include <QList>
#include <QString>
#include <QVariant>

class KorvelWebServiceHelper
{
public:
    KorvelWebServiceHelper() = delete;

    // Reading replies (KorvelWebServiceHelper.cpp). None of these fails: missing parts of a
    // reply read as null or "".

    // The root's "status" attribute ("ok", "error"); null when the reply or the attribute is missing.
    static QString getErrorStatus(const KorvelServiceReply &reply);
    // The text of the root's error_info/code; "" when any of those is missing, null when the
    // code element has no text.
    static QString getErrorCode(const KorvelServiceReply &reply);
    // The server's message (error_info or result_info, then msg or error); the fixed re-login
    // text for the code "752"; "" when there is none.
    static QString getErrorMsg(const KorvelServiceReply &reply);

    // One entry element to a new record; null when the entry is not an element.
    static KVFileListItemDescPtr convertFileListItem2Desc(const QVariant &entry);
    static KVTVListItemDescPtr convertTVListItem2Desc(const QVariant &entry);
    static KVTVTaskItemDescPtr convertTVTaskItem2Desc(const QVariant &entry);

    // The records of a listing, search or single-file reply, of the TV list reply and of the TV
    // task reply, in document order; empty when the reply holds none (or is the null reply).
    static QList<KVFileListItemDescPtr> parseGetFileListResult(const KorvelServiceReply &reply);
    static QList<KVTVListItemDescPtr> parseGetTVListResult(const KorvelServiceReply &reply);
    static QList<KVTVTaskItemDescPtr> parseGetTVTaskResult(const KorvelServiceReply &reply);

    // Building URLs
};
