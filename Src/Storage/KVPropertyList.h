#pragma once
// Property-list files in their XML form: a dictionary of keys to booleans, numbers, texts,
// arrays and dictionaries. Used for the small settings files of the caches.
#include <QString>
#include <QVariantMap>
#include <optional>

namespace KVPropertyList {

// The file's top dictionary; nothing when the file is missing or is not such a property list.
std::optional<QVariantMap> readDictionary(const QString &path);
// Writes atomically; values are bool, integers, double, QString, QVariantList or QVariantMap.
bool writeDictionary(const QString &path, const QVariantMap &dictionary);

// The same on bytes in memory.
std::optional<QVariantMap> parseDictionary(const QByteArray &xml);
QByteArray serializeDictionary(const QVariantMap &dictionary);

} // namespace KVPropertyList
