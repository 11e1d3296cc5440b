#pragma once
// The query of a request: its parameters and its signature.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class DevQuery
{
public:
    // Signed queries leave "&", "=" and "+" unescaped inside values, so "a&b=c" may be one
    // value: in a signed query the keys come sorted, and a piece that does not continue that
    // order (or has no "=") belongs to the value before it.
    static DevQuery parse(const QByteArray &raw, bool signedOrder);

    bool isValid() const { return m_valid; }
    bool has(const QString &key) const;
    // The percent-decoded value; null when absent.
    QString value(const QString &key) const;

    // True when the query ends with "&sign=" and the signature of everything before it under
    // the key (null key = the registration form, signed without a key).
    static bool signatureMatches(const QByteArray &raw, const QString &signKey);

private:
    QList<QPair<QString, QString>> m_params;
    bool m_valid = false;
};
