#pragma once
// The shared helper of the file screens: the rows of the folder lists and of the TV lists, size
// texts, the move of a cached file after a rename, the storage sums; and, on a phone, the named
// operations that route a tapped file to its viewer and open the viewers, each a call into the
// opener (KVFileOpener). The type icons are KVFileIcons'. Main thread only, but for the sums' own
// threads.
#include "Browse/KVFileOpener.h"
#include "Model/KVFileListItemDesc.h"
#include "Protocol/KVTVListItemDesc.h"
#include "Protocol/KVTVTaskItemDesc.h"

#include <QColor>
#include <QList>
#include <functional>

class NavigationController;
class TableView;
class TableViewCell;
struct IndexPath;

class KVHelper_WZ
{
public:
    static KVHelper_WZ &sharedKVHelper_WZ();
    KVHelper_WZ(const KVHelper_WZ &) = delete;
    KVHelper_WZ &operator=(const KVHelper_WZ &) = delete;

    static const QColor placeholderGrey;
    static const QColor selectionBlue;

    // Binary units: "%d b", "%.2f Kb", "%.2f Mb", "%.2f Gb" (1 GiB and more, and negative counts);
    // KVSizeText's.
    static QString bytesToString(qint64 count);

    static TableViewCell *showFileListItemCell(const QList<KVFileListItemDescPtr> &items,
                                               TableView *tableView, const IndexPath &indexPath);
    static TableViewCell *showTVListItemCell(const QList<KVTVListItemDescPtr> &items, TableView *tableView,
                                             const IndexPath &indexPath);
    static TableViewCell *showTVTaskItemCell(const QList<KVTVTaskItemDescPtr> &items, TableView *tableView,
                                             const IndexPath &indexPath);

    // After the server accepted a new name: the item takes it and its cached copy moves to the new
    // cache path (is copied there, when another user's row names it too). This user's store row
    // follows only a copy that moved or was made; true when it did.
    static bool resetCachedFile(const KVFileListItemDescPtr &item, const QString &newName);

    // The sizes of the user's favourite files and of the whole cache folder, summed on a thread of
    // their own and handed to the receiver on the main thread while context lives. No call when the
    // store or the folder cannot be read.
    void getSumOfSavedFilesSize(const QObject *context, std::function<void(qint64)> showSumOfSavedFile);
    void getSumOfCachedFilesSize(const QObject *context, std::function<void(qint64)> showSumOfCachedFile);

    // Routing of a tapped remote file (the phone file rows; the detail screen calls the opener
    // itself). fullPathName is not used.
    void downloadAndPreViewFile(const KVFileListItemDescPtr &item, QObject *target,
                                const KVFileOpener::PhoneFinished &downloadFinished,
                                const KVFileOpener::PhoneFailed &downloadError,
                                const QString &fullPathName, NavigationController *navCtrl,
                                bool useCachedFile);
    void finishedDownloadPicNormalProcess(NavigationController *navCtrl,
                                          const QList<KVFileListItemDescPtr> &descs, int index);
    void finishedDownloadMusicNormalProcess(NavigationController *navCtrl,
                                            const KVFileListItemDescPtr &downloadDesc, bool isShowDetailOnly);
    void finishedDownloadVideoNormalProcess(NavigationController *navCtrl,
                                            const KVFileListItemDescPtr &downloadDesc, bool isShowDetailOnly);
    void finishedDownloadDocNormalProcess(NavigationController *navCtrl,
                                          const KVFileListItemDescPtr &downloadDesc, bool isShowDetailOnly);
    // A favourite file on a phone: nothing is downloaded.
    void previewLocalFile(NavigationController *navCtrl, const QList<KVFileListItemDescPtr> &descs,
                          int index);
    // The details-only screen of a row's detail-disclosure button.
    void accessoryButtonTappedNormalProcess(TableView *tableView, const KVFileListItemDescPtr &desc,
                                            NavigationController *navCtrl, const QString &lableTitle);

    // The local file of a favourite: its name (held in fullPath) inside the cache folder. Null when
    // the name would leave the folder.
    static QString favouriteFilePath(const KVFileListItemDescPtr &item);

private:
    KVHelper_WZ() = default;
};
