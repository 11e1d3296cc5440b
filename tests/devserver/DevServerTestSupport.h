/*
 * Builds the requests the development server's tests send and reads the replies. Session::login()
 * makes two calls: the account login yields a sid, and the Connect call trades it for the
 * authCode. callRaw() puts that authCode into each query signed by signedQuery(), and call() and
 * list() build on callRaw(), so they need a login() that succeeded.
 */
#pragma once
// What the development server's own tests share: a logged-in session over plain HTTP,
// signed queries made with the client's own signer, and reply reading with its reader.
#include "common/KVDevServerProcess.h"
#include "common/KVTestHttpClient.h"

#include "Platform/Core/KVConfig.h"
#include "Protocol/DesEncode.h"
#include "Protocol/KVWebServiceSignHelper.h"
#include "Protocol/KorvelReplyOutcome.h"
#include "Protocol/KorvelServiceReply.h"
#include "Protocol/jXMLToDictionaryReader.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QUrl>

namespace DevTest {

inline KorvelServiceReply parse(const QByteArray &body)
{
    return jXMLToDictionaryReader::dictionaryForXMLData(body);
}

// The text at a path of element names from the root ("qorta_login", "result_info", "success").
inline QString textAt(const KorvelServiceReply &reply, const QStringList &path)
{
    KorvelReplyNode element = KorvelReplyNode::root(reply);
    // The first name must be that of the root element, so a reply of another kind reads as empty
    // text instead of matching by chance.
    if (element.name() != path.value(0))
        return QString();
    for (qsizetype i = 1; i < path.size() && !element.isNull(); ++i)
        element = element.child(path[i]);
    return element.text();
}

inline QString status(const KorvelServiceReply &reply)
{
    return KorvelReplyNode::root(reply).attribute(u"status");
}

// Empty when the reply carries no error_info, which lets tests compare against "" for success.
inline QString errorCode(const KorvelServiceReply &reply)
{
    return KorvelReplyNode::root(reply).textAt(u"error_info/code");
}

inline QString md5(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// The query of a signed call: the common parameters, the method, its parameters, a timestamp.
inline QByteArray signedQuery(const QString &authCode, const QString &method,
                              const QList<QPair<QString, QString>> &params,
                              const QString &key = KVConfig::shared().signingKey())
{
    // The key is set before getEncodeSignParamsAPI() builds the signed query from the parameters
    // gathered so far. Passing another key produces a query with a wrong signature.
    KVWebServiceSignHelper helper = KVWebServiceSignHelper::defaultHelper();
    helper.getHeaderParams(authCode);
    helper.addParam(QStringLiteral("method"), method);
    for (const auto &p : params)
        helper.addParam(p.first, p.second);
    helper.addCurDateTime();
    helper.setSignKey(key);
    return helper.getEncodeSignParamsAPI().toUtf8();
}

inline QByteArray loginTarget(const QString &name, const QString &password)
{
    const KVConfig &config = KVConfig::shared();
    // The password travels DES-encrypted under the configured key. Unlike the calls of
    // signedQuery(), the login carries no signature.
    const QString pwd = DesEncode(config.desExpansionVariant()).encryptUseDES(password, config.passwordKey());
    return "/orxauth/rest/user/login?loginName=" + QUrl::toPercentEncoding(name) + "&pwd=" + pwd.toLatin1() +
           "&loginType=iphone";
}

// One logged-in account on one connection.
class Session
{
public:
    explicit Session(int port) : http(port) {}

    bool login(const QString &name, const QString &password)
    {
        const KorvelServiceReply reply = parse(http.request("POST", loginTarget(name, password)).body);
        const QString sid = textAt(reply, {"qorta_login", "result_info", "code"});
        // A refused login ends here and leaves authCode as it was.
        if (textAt(reply, {"qorta_login", "result_info", "success"}) != QLatin1String("true"))
            return false;
        const KorvelServiceReply connect =
            parse(http.request("POST", "/orxproxy/rest/api?sid=" + sid.toLatin1() + "&method=qorta_api_connect").body);
        authCode = textAt(connect, {"qorta_api_connect", "user_info", "connect_code"});
        // Connect gave no code if this is empty, and then no signed call can succeed.
        return !authCode.isEmpty();
    }

    // Gives the undecoded response, for tests that look at headers or at a zipped body.
    KVTestHttpResponse callRaw(const QString &method, const QList<QPair<QString, QString>> &params)
    {
        return http.request("POST", "/orxproxy/rest/api?" + signedQuery(authCode, method, params));
    }

    KorvelServiceReply call(const QString &method, const QList<QPair<QString, QString>> &params = {})
    {
        return parse(callRaw(method, params).body);
    }

    // The entries of a folder listing or search, by name.
    static QMap<QString, KorvelReplyNode> listingEntries(const KorvelServiceReply &reply)
    {
        // The map sorts by name, so keys() comes out in alphabetical order whatever order the
        // server used. Of two entries with one name the later wins.
        QMap<QString, KorvelReplyNode> entries;
        for (const KorvelReplyNode &entry : KorvelReplyNode::root(reply).child(u"entries").children(u"entry"))
            entries.insert(entry.textAt(u"name"), entry);
        return entries;
    }

    // Maps each entry's name to its id, since the other methods address items by id. The whole
    // reply stays readable through lastListing() until the next list().
    QMap<QString, QString> list(const QString &dirID)
    {
        m_lastListing = call("qorta_api_file_list_id", {{"dirid", dirID}, {"thumbtype", "2"}});
        QMap<QString, QString> ids;
        const auto entries = listingEntries(m_lastListing);
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            ids.insert(it.key(), it.value().textAt(u"id"));
        return ids;
    }
    const KorvelServiceReply &lastListing() const { return m_lastListing; }

    KVTestHttpClient http;
    QString authCode;

private:
    KorvelServiceReply m_lastListing;
};

} // namespace DevTest
