#pragma once
// The device id: made once per installation and kept in the user defaults ("MobileUUID").
#include <QMutex>
#include <QString>

class UUID
{
public:
    static UUID &sharedUUID();

    UUID(const UUID &) = delete;
    UUID &operator=(const UUID &) = delete;

    // 36 characters, upper-case hexadecimal groups of 8, 4, 4, 4 and 12 joined by "-".
    QString UUIDString();

private:
    UUID() = default;
    QMutex m_lock; // two first callers must not make two ids
};
