#pragma once
// The signed web-API methods: listings, search, items, thumbnails, transfer tasks, disk and
// user information, TV lists and pushes, bindings and the video address. Each answers the
// XML reply whose root is named after the method.
#include "DevStore.h"

#include <QByteArray>
#include <QString>

class DevQuery;

// The server's own error codes, besides the ones the client acts on ("610", "700", "701",
// "751", "752").
namespace DevError {
inline constexpr const char *Signature = "1001";
inline constexpr const char *NotLoggedIn = "1002";
inline constexpr const char *BadParameter = "1003";
inline constexpr const char *NotFound = "1004";
inline constexpr const char *NameTaken = "1005";
inline constexpr const char *NoSpace = "1006";
inline constexpr const char *WrongCode = "1007";
inline constexpr const char *WrongAccount = "1008";
inline constexpr const char *UnknownMethod = "1009";
inline constexpr const char *Incomplete = "1010";
inline constexpr const char *NoRights = "751";
} // namespace DevError

// What the replies need to know about the server itself.
struct DevAddress
{
    QString hostPort;     // "127.0.0.1:PORT"
    QString transferHost; // the host name that download tasks name (the client rewrites it)
};

class DevApi
{
public:
    DevApi(DevStore &store, const DevAddress &address) : m_store(store), m_address(address) {}

    // method is the query's "method"; the account is the one the auth code names.
    QByteArray call(const QString &method, const DevQuery &query, DevAccount &account);

    static QString now();
    // The error reply of a code set on an account, an item or a fault: its message, else the
    // server's own text for the code.
    static QByteArray codeError(const QString &root, const QString &code, const QString &message = QString());
    // Adds a stored object to a folder, or changes the entry of that name; nothing when an
    // entry of that name and MD5 is there already. False when the name is taken by a folder.
    static bool placeFile(DevStore &store, qint64 accountID, qint64 dirID, const QString &name,
                          const QString &md5, qint64 size);
    static bool isImageName(const QString &name);
    // Names are only ever stored as text, but a name that looks like a path, or that a reply
    // could not carry, is refused.
    static bool isValidName(const QString &name);

private:
    QByteArray listing(const QString &method, const DevQuery &query, const DevAccount &account);
    QByteArray search(const QString &method, const DevQuery &query, const DevAccount &account);
    QByteArray getFile(const QString &method, const DevQuery &query, const DevAccount &account);
    QByteArray thumb(const QString &method, const DevQuery &query, const DevAccount &account);
    QByteArray createDir(const QString &method, const DevQuery &query, const DevAccount &account);
    QByteArray rename(const QString &method, const DevQuery &query, const DevAccount &account);
    QByteArray remove(const QString &method, const DevQuery &query, const DevAccount &account);
    QByteArray downloadTask(const QString &method, const DevQuery &query, const DevAccount &account);
    QByteArray uploadTask(const QString &method, const DevQuery &query, const DevAccount &account);
    QByteArray diskInfo(const QString &method, const DevAccount &account);
    QByteArray userInfo(const QString &method, const DevAccount &account);
    QByteArray tvList(const QString &method, const DevAccount &account);
    QByteArray tvTasks(const QString &method, const DevAccount &account);
    QByteArray pushToTV(const QString &method, const DevQuery &query, const DevAccount &account);
    QByteArray videoUrl(const QString &method, const DevQuery &query, const DevAccount &account);
    QByteArray bind(const QString &method, const DevQuery &query, DevAccount &account);

    // Looks up an item (id "0" = the root folder); on failure fills the error reply.
    bool findItem(const QString &method, const QString &id, const DevAccount &account, DevItem *item,
                  QByteArray *errorReply);
    QString thumbURL(const DevItem &item, const QString &type) const;
    void writeEntry(class DevXml &xml, const DevItem &item, const DevAccount &account);

    DevStore &m_store;
    const DevAddress &m_address;
};
