#pragma once
// The usage records waiting for upload: "analytics.db" in the documents folder, table
// `analytics`. Every operation opens and closes its own connection, so any thread may call it.
#include <QList>
#include <QString>

// One usage record, all texts.
struct KVAnalyticsItem
{
    QString user;       // the session user's id
    QString version;    // the build version
    QString event;      // KVAnalyticsEventName
    QString eventparam; // "@ext:<parameter>", or "(null)"
    QString createtime; // local time, "yyyy-MM-dd HH:mm:ss"
};

// A stored record and its row id, which tells the rows of one batch from later ones.
struct KVAnalyticsRow
{
    qint64 rowID = 0;
    KVAnalyticsItem item;
};

class DBAnalytics
{
public:
    static DBAnalytics &sharedDBAnalytics();

    DBAnalytics(const DBAnalytics &) = delete;
    DBAnalytics &operator=(const DBAnalytics &) = delete;

    static QString dbPath();

    // True when the file exists or was created.
    bool createDBIfNotExist();
    // A new file with the empty table; any old file is deleted first.
    bool createDB();
    // Stores one record, its values bound as parameters.
    bool saveAlanytics(const KVAnalyticsItem &item);
    // Every stored record, in the order they were stored.
    QList<KVAnalyticsRow> loadAnalytics();
    // 0 when the table cannot be read.
    int getAlanyticCount();
    // Deletes the records up to and including that row: those of a batch that was accepted.
    bool delAnalytics(qint64 lastRowID);

private:
    DBAnalytics() = default;
};
