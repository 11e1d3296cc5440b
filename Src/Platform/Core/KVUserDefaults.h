#pragma once
// The platform's user defaults: a settings file under Library/Preferences of the home.
#include <QString>
#include <QVariant>

namespace KVUserDefaults {

QVariant value(const QString &key);
QString string(const QString &key); // null when the key is missing
void setValue(const QString &key, const QVariant &value);
void remove(const QString &key);

} // namespace KVUserDefaults
