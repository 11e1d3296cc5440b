#pragma once
// The process-wide utility service: network tests, text and rights tests, the transfer
// utilities and the stock alerts (the cellular confirmation of the upload queue among them).
#include "Model/KVNetworkTaskBlock.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

class QFile;

class Function
{
public:
    static Function &sharedFunction();

    Function(const Function &) = delete;
    Function &operator=(const Function &) = delete;

    // Both safe from any thread; NO when the link state cannot be read.
    bool checkInternet() const;
    bool isWifi() const;

    // YES for nil and for a text that is empty once trimmed.
    bool isEmptyOrNil(const QString &text) const;
    // "" for nil and for a text whose trimmed form is "(null)"; otherwise the text untrimmed.
    QString doEmpty(const QString &text) const;
    // A nil rights string allows everything; otherwise "1" at the zero-based position allows.
    // A string too short for the position refuses.
    bool hasRights(const QString &rights, int type) const;

    // Enables the main shell's disabled tab items again once the network is back.
    bool changeToOnlineUI();

    KVNetworkTaskBlockList getBlock(qint64 byteCount) const; // made as they are asked for
    // The whole file's MD5 as 32 lower-case hex digits; null when it cannot be read.
    // A digest made ahead (prepareMD5Data) of the same unchanged file is answered without reading it.
    QString getMD5Data(const QString &path) const;
    // Reads the file's digest now, for a getMD5Data of it that follows; the file counts as unchanged
    // while its inode, size and modification and change times stay the same. Keeps one digest, and
    // none of a file changed just before, whose next change could keep the same times.
    void prepareMD5Data(const QString &path);

    // The stock alerts, on the main thread only.
    void AlertView(const QString &message);
    // The cellular confirmation: "取消" (index 0) and "继续使用" (index 1), tag 2.
    void AlertViewConfirm(const QString &message);
    // A button of an alert shown by this service was pressed.
    void alertView(int alertTag, int buttonIndex);

    // The cellular confirmation is armed: the upload worker asks only while it is YES.
    bool isAlertTrue() const { return m_isAlertTrue.load(); }
    void setIsAlertTrue(bool armed) { m_isAlertTrue.store(armed); }

    // The upload queue engine installs how the confirmation sets its status
    // (0 stopped, 1 running); without one the answer only clears the flag.
    void setUploadQueueStatusHandler(std::function<void(int status)> handler);

private:
    Function() = default;

    std::atomic<bool> m_isAlertTrue{true};
    std::mutex m_handlerLock;
    std::function<void(int)> m_setUploadQueueStatus;

    // A file's identity as far as its contents go.
    struct FileState
    {
        quint64 device = 0, inode = 0;
        qint64 size = -1, modifiedNs = 0, changedNs = 0;
        bool operator==(const FileState &) const = default;
    };
    static bool stateOf(int fd, FileState &state);
    static QString digestOf(QFile &file);

    mutable std::mutex m_preparedLock;
    QString m_preparedPath;
    FileState m_preparedState;
    QString m_preparedDigest;
};
