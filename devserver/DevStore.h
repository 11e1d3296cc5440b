#pragma once
// The server's state: SQLite metadata (accounts, items, TV records, transfer tasks,
// analytics rows) and one file per stored object, all inside one state folder.
// Objects are named by their MD5, uploads in progress by their task number: no name
// that a client sends ever becomes part of a path.
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>

struct sqlite3;

struct DevAccount
{
    qint64 id = 0;
    QString name, password, userID, userName, mobile, email;
    QString selvane, tv; // bound accounts; empty = not bound
    QString diskID;
    qint64 capacity = 0;
    bool expired = false;
    QString errorCode, errorMsg; // answered to every web-API call of the account when set
    QString sessionID, authCode;
};

struct DevItem
{
    qint64 id = 0;
    qint64 accountID = 0;
    qint64 parentID = 0; // 0 = the root folder
    QString name;
    bool isDir = false;
    qint64 size = 0;
    QString md5; // lower-case hex; names the object file
    QString created, modified; // "yyyy-MM-dd HH:mm:ss"
    QString rights;            // null = none sent
    QString errorCode, errorMsg; // answered to every call that names the item when set
};

struct DevTask
{
    QString taskNo, tid;
    bool upload = false;
    qint64 accountID = 0;
    qint64 itemID = 0; // download: the file; upload: the target folder
    QString name, md5;
    qint64 size = 0;
};

struct DevTVRecord
{
    QString orderCode, channelID, channelName, programID, programName, contentName;
    int recordType = 0, status = 0;
    qint64 size = 0;
    QString beginTime, endTime, createTime, updateTime;
};

struct DevTVTask
{
    QString id, taskNo, fileID, fileName, filePath, fileFullPath, syncMsg, createTime, lastModified;
    qint64 fileSize = 0;
    int syncStatus = 0;
};

class DevStore
{
public:
    ~DevStore();

    // Opens (creating when needed) the state folder. Answers false with a reason.
    bool open(const QString &folder, QString *error);
    bool isEmpty();

    QString objectPath(const QString &md5) const;
    QString uploadPath(const QString &taskNo) const;
    QString thumbPath(const QString &md5, const QString &type) const;
    bool hasObject(const QString &md5, qint64 size) const;
    // Moves a finished upload into the object store under its MD5.
    bool adoptObject(const QString &sourcePath, const QString &md5);

    qint64 addAccount(const DevAccount &account);
    bool account(const QString &column, const QString &value, DevAccount *out);
    void updateAccount(const DevAccount &account);

    qint64 addItem(const DevItem &item);
    bool item(qint64 accountID, qint64 id, DevItem *out); // accountID 0: of any account
    QList<DevItem> children(qint64 accountID, qint64 parentID);
    bool childByName(qint64 accountID, qint64 parentID, const QString &name, DevItem *out);
    void updateItem(const DevItem &item);
    void removeItem(qint64 accountID, qint64 id); // with everything below it
    qint64 usedBytes(qint64 accountID);
    QString fullPath(const DevItem &item);

    void addTask(const DevTask &task);
    bool task(const QString &taskNo, DevTask *out);
    void removeTask(const QString &taskNo);
    void addRange(const QString &taskNo, qint64 start, qint64 end);
    // True when the received ranges cover [0, size).
    bool rangesCover(const QString &taskNo, qint64 size);

    void addTVRecord(qint64 accountID, const DevTVRecord &record);
    QList<DevTVRecord> tvRecords(qint64 accountID);
    void addTVTask(qint64 accountID, const DevTVTask &task);
    QList<DevTVTask> tvTasks(qint64 accountID);

    void addAnalytics(const QStringList &fields);

    void setCode(const QString &key, const QString &code);
    QString code(const QString &key);

private:
    class Statement;
    bool exec(const char *sql);

    QMutex m_lock; // one statement at a time over the one connection
    sqlite3 *m_db = nullptr;
    QString m_folder;
};
