#pragma once
// The query of a request: its parameters and its signature.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The families of signed queries; each method of a family carries its own parameter names.
enum class DevSignedFamily {
    Account, // registration and password reset: the method and its own parameters
    Api,     // the web API: the common parameters, the method, its own, the timestamp
    Endup,   // the closing call of an upload, on the transfer server
};

class DevQuery
{
public:
    // A plain query ("a=1&b=2"), whose values are percent-encoded whole.
    static DevQuery parse(const QByteArray &raw);

    // A signed query. Its values leave "&", "=" and "+" unescaped, so "a&b=c" may be one
    // value: a value ends only where the next parameter name that the method carries begins
    // (they come sorted, each once). Where a value could end at more than one place, the
    // reading whose fixed-form values (numbers, ids, the timestamp, "format"...) are well
    // formed is taken; a query that stays ambiguous, or that no reading fits, is not valid.
    // The trailing "&sign=" is the signature.
    static DevQuery parseSigned(const QByteArray &raw, DevSignedFamily family);

    enum class Fault { None, Malformed, Ambiguous };
    bool isValid() const { return m_fault == Fault::None; }
    Fault fault() const { return m_fault; }
    bool has(const QString &key) const;
    // The percent-decoded value; null when absent.
    QString value(const QString &key) const;
    // The method a signed query names, also when it does not read (a parameter missing, say), so
    // that its error reply can carry the method's root; null when it names none, or several.
    QString namedMethod() const { return m_namedMethod; }

    // The query with the values of the given keys (any case) as "***" and every other byte as
    // sent. A signed query of the family is cut where parseSigned reads it; one that does not
    // read, from such a key to the next piece that starts one of the family's parameter names.
    // Without a family the query is plain: its values end at the next "&".
    static QByteArray masked(const QByteArray &raw, std::optional<DevSignedFamily> family,
                             const QStringList &keys);

    // True when the query ends with "&sign=" and the signature of everything before it under
    // the key (null key = the registration form, signed without a key).
    static bool signatureMatches(const QByteArray &raw, const QString &signKey);

private:
    QList<QPair<QString, QString>> m_params;
    // The reading as sent: each parameter's text before decoding, and the signature's.
    QList<QPair<QString, QByteArray>> m_rawParams;
    QByteArray m_rawSignature;
    bool m_signed = false; // ends with "&sign="
    QString m_namedMethod;
    Fault m_fault = Fault::Malformed;
};
