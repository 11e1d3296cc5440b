/*
 * Builds ready-made table rows for remote files, TV lists and TV tasks, keeps the cached copy and
 * its store row in step when a file is renamed, and adds up storage sizes on background threads.
 * The row builders share one pattern: take a reusable cell, reset what its last use left, empty
 * its content view, then add picture, texts and selection colour. The two sums copy what they need
 * on the calling thread and send the result back through one main-thread hand-over. The viewer
 * operations hold no state and pass their arguments on to the opener.
 */
#include "UIFrameworks/WZ/KVHelper_WZ.h"

#include "Browse/KVFileViewers.h"
#include "Browse/KVPreviewFileTypes.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Kit/KVSizeText.h"
#include "Kit/Setting.h"
#include "Kit/UI/AsyncImageView.h"
#include "Kit/UI/KVFileIcons.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/jLibAdditions.h"
#include "Kit/UI/jiOSUIHelper.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVMainThread.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/View.h"
#include "Storage/KVLocalDiskManager.h"
#include "Storage/jLocalDisk.h"
#include "Storage/jLocalDiskManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <thread>

// The factor 0.8470588 is 216 of 255 on each channel, an even light grey.
const QColor KVHelper_WZ::placeholderGrey = QColor::fromRgbF(0.8470588f, 0.8470588f, 0.8470588f, 1.0f);
const QColor KVHelper_WZ::selectionBlue = QColor::fromRgbF(0.09f, 0.5569f, 0.8588f, 1.0f);

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// An invalid date formats to an empty string, so callers that can do without a date test isValid
// first and leave the separator out as well.
QString dateText(const QDateTime &date)
{
    return date.toString(kDateFormat);
}

// Every view of the row's content area goes, so a reused row starts empty.
void emptyContent(TableViewCell *cell)
{
    for (QWidget *child : View::subviews(cell->contentView()))
        View::removeFromSuperview(child);
}

// Made anew on each call instead of being dequeued, so its centred grey text never has to be
// undone on a row that later shows a file or a folder.
TableViewCell *placeholderCell()
{
    auto *cell = new TableViewCell(TableViewCell::Default, QString());
    cell->textLabel()->setText(QStringLiteral("无内容"));
    cell->textLabel()->setAlignment(Qt::AlignCenter);
    cell->textLabel()->setTextColor(KVHelper_WZ::placeholderGrey);
    return cell;
}

// The detail line of a file row: its longest text, a date and a four-digit size behind the favourite
// mark, fits a 320-point phone row beside the icon and the detail button.
constexpr int fileDetailFontSize = 12;

// The three row builders share this identifier, and a dequeued cell still carries the texts,
// accessory and content views of its last use. Each caller must therefore set or clear all of
// these itself.
TableViewCell *fileCell(TableView *tableView)
{
    const QString identifier = QStringLiteral("Cell_File");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    return cell ? cell : new TableViewCell(TableViewCell::Subtitle, identifier);
}

void setSelectionBackground(TableViewCell *cell)
{
    auto *background = new QWidget;
    View::setBackgroundColor(background, KVHelper_WZ::selectionBlue);
    cell->setSelectedBackgroundView(background);
}

// The 34-point picture at the row's left, holding the type icon of the name.
AsyncImageView *addPicture(TableViewCell *cell)
{
    // The picture is a child of the content view, so it has to be added after emptyContent, which
    // would otherwise take it away again.
    auto *picture = new AsyncImageView(cell->contentView());
    View::setFrame(picture, {5, 5, 34, 34});
    View::setBackgroundColor(picture, Qt::transparent);
    return picture;
}

// The icon is sized from the picture's bounds, so the picture must already have its frame, as
// addPicture gives it.
void addIcon(AsyncImageView *picture, const QString &name, bool isDir)
{
    auto *icon = new ImageView(KVFileIcons::getImageIconFromFileName(name, isDir), picture);
    View::setFrame(icon, View::bounds(picture));
}

QString currentUserName()
{
    const KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
    return user ? user->userName() : QString();
}

// Hands a sum to the receiver on the main thread, unless its context went meanwhile.
void report(const QPointer<const QObject> &context, const std::function<void(qint64)> &receiver, qint64 sum)
{
    // The context is tested inside the posted call, on the main thread, directly before the
    // receiver runs. A test on the worker thread could be out of date by the time the call is
    // delivered, because the screen may close in between.
    runOnMain([context, receiver, sum] {
        if (context && receiver)
            receiver(sum);
    });
}

} // namespace

KVHelper_WZ &KVHelper_WZ::sharedKVHelper_WZ()
{
    // Created on first use and never deleted, so it stays valid for callers that run while the
    // process shuts down.
    static KVHelper_WZ *helper = new KVHelper_WZ;
    return *helper;
}

QString KVHelper_WZ::bytesToString(qint64 count)
{
    return KVSizeText::bytesToString(count);
}

TableViewCell *KVHelper_WZ::showFileListItemCell(const QList<KVFileListItemDescPtr> &items,
                                                 TableView *tableView, const IndexPath &indexPath)
{
    if (items.isEmpty())
        return placeholderCell();
    // value() yields a null pointer for a row outside the list, so a table that asks for a stale
    // row gets the placeholder instead of an out-of-range access.
    const KVFileListItemDescPtr item = items.value(indexPath.row);
    if (!item)
        return placeholderCell();

    TableViewCell *cell;
    // Folders and files need separate identifiers because the cell style is fixed at creation: a
    // folder row has one line, a file row also has the detail line. With one shared identifier a
    // file could be handed a cell without it.
    if (item->isFolder()) {
        const QString identifier = QStringLiteral("Cell_Dir");
        cell = tableView->dequeueReusableCellWithIdentifier(identifier);
        if (!cell)
            cell = new TableViewCell(TableViewCell::Default, identifier);
        // This choice, like the one for files below, lasts only on a tablet; elsewhere the detail
        // button replaces it further down.
        cell->setAccessoryType(TableViewCell::DisclosureIndicator);
    } else {
        cell = fileCell(tableView);
        cell->setAccessoryType(TableViewCell::AccessoryNone);
    }
    // Must run before the favourite mark and the picture are added. Without it a reused row would
    // pile a new picture on the old one and could keep the mark of another file.
    emptyContent(cell);

    if (!item->isFolder()) {
        const QString size = bytesToString(item->size());
        const QDateTime modified = item->modifedDate();
        // The leading blanks move the text clear of what is drawn at the left. A file of 1536
        // bytes with a valid date reads as blanks, date, ", 1.50 Kb"; without a valid date it is
        // the blanks and the size alone.
        const auto detail = [&](int blanks) {
            const QString lead(blanks, QLatin1Char(' '));
            return modified.isValid() ? QStringLiteral("%1%2, %3").arg(lead, dateText(modified), size)
                                      : lead + size;
        };
        cell->detailTextLabel()->setFont(View::systemFont(fileDetailFontSize));
        cell->detailTextLabel()->setText(detail(10));
        View::setBackgroundColor(cell->detailTextLabel(), Qt::transparent);
        // The mark covers x 50 to 62, where the text with ten blanks would begin, so the detail is
        // set again with fourteen.
        if (KVLocalDiskManager::sharedKVLocalDiskManager().isShow(item)) {
            auto *mark = new ImageView(KVImage::named(QStringLiteral("cookie.png")), cell->contentView());
            View::setFrame(mark, {50, 27, 12, 12});
            cell->detailTextLabel()->setText(detail(14));
        }
    }
    // Comes after the folder and file branches on purpose, since it overrides the accessory both
    // of them set.
    if (!jiOSUIHelper::isiPadDevice())
        cell->setAccessoryType(TableViewCell::DetailDisclosureButton);

    cell->textLabel()->setText(QStringLiteral("        %1").arg(item->itemName()));
    View::setBackgroundColor(cell->textLabel(), Qt::transparent);

    AsyncImageView *picture = addPicture(cell);
    // A thumbnail takes precedence over the type icon. The icon needs a name to choose by, so an
    // item with a null name and no thumbnail keeps an empty picture.
    if (!item->thumbURL().isEmpty())
        picture->loadImageFromURL(item->thumbURL());
    else if (!item->itemName().isNull())
        addIcon(picture, item->itemName(), item->isFolder());

    setSelectionBackground(cell);
    return cell;
}

TableViewCell *KVHelper_WZ::showTVListItemCell(const QList<KVTVListItemDescPtr> &items, TableView *tableView,
                                               const IndexPath &indexPath)
{
    // An empty list needs no test of its own here: value() gives null for it too, and the
    // placeholder is returned.
    const KVTVListItemDescPtr item = items.value(indexPath.row);
    if (!item)
        return placeholderCell();
    TableViewCell *cell = fileCell(tableView);
    cell->detailTextLabel()->setText(QStringLiteral("          %1").arg(dateText(item->createTime())));
    View::setBackgroundColor(cell->detailTextLabel(), Qt::transparent);
    cell->setAccessoryType(TableViewCell::AccessoryNone);
    emptyContent(cell);
    cell->textLabel()->setText(QStringLiteral("        %1").arg(item->contentName()));
    View::setBackgroundColor(cell->textLabel(), Qt::transparent);
    addIcon(addPicture(cell), item->contentName(), false);
    setSelectionBackground(cell);
    return cell;
}

TableViewCell *KVHelper_WZ::showTVTaskItemCell(const QList<KVTVTaskItemDescPtr> &items, TableView *tableView,
                                               const IndexPath &indexPath)
{
    const KVTVTaskItemDescPtr item = items.value(indexPath.row);
    if (!item)
        return placeholderCell();
    TableViewCell *cell = fileCell(tableView);
    // This row draws its own labels in the content view, so the cell's built-in ones are blanked;
    // a reused cell would otherwise show old text behind them.
    cell->textLabel()->setText(QString());
    cell->detailTextLabel()->setText(QString());
    View::setBackgroundColor(cell->textLabel(), Qt::transparent);
    View::setBackgroundColor(cell->detailTextLabel(), Qt::transparent);
    cell->setAccessoryType(TableViewCell::AccessoryNone);
    emptyContent(cell);
    addIcon(addPicture(cell), item->fileName(), false);

    // The labels are children of the content view, so emptyContent clears them when the cell is
    // used again.
    const auto addLabel = [cell](const QRect &frame, const QString &text, const QFont &font) {
        auto *label = new Label(text, cell->contentView());
        label->setFont(font);
        View::setFrame(label, frame);
        return label;
    };
    QFont bold(QStringLiteral("Helvetica"));
    bold.setBold(true);
    bold.setPixelSize(18);
    // The name spans x 40 to 205 and the state text 210 to 310, so a long name is held to its own
    // column and does not run into the state.
    addLabel({40, 4, 165, 20}, item->fileName(), bold);
    addLabel({210, 4, 100, 20}, item->syncMsg(), QFont());
    QFont small(QStringLiteral("Helvetica"));
    small.setPixelSize(14);
    Label *when = addLabel(
        {40, 25, 280, 15},
        QStringLiteral("%1, %2").arg(dateText(item->createTime()), bytesToString(item->fileSize())), small);
    when->setTextColor(Qt::gray);
    setSelectionBackground(cell);
    return cell;
}

// The order matters. The old path is looked up while the item still has its old name, and the new
// path is worked out after the rename because it is derived from the item. QFile's rename and copy
// both refuse to overwrite, so an existing file at the new path ends in false with the old copy
// untouched.
bool KVHelper_WZ::resetCachedFile(const KVFileListItemDescPtr &item, const QString &newName)
{
    KVLocalDiskManager &store = KVLocalDiskManager::sharedKVLocalDiskManager();
    const QString oldPath = store.getDataLink(item);
    // The item keeps the new name on each false return below, since the server has already
    // accepted it; only the file and the row are held back.
    item->setItemName(newName);
    const QString newPath = Setting::sharedSetting().getFileHashPathName(item);
    // A null old path means there is no cached copy to move.
    if (oldPath.isNull() || newPath.isNull())
        return false;
    // Another account on this device may keep the same copy: its row must go on naming a file, so
    // this user gets a copy of its own under the new name rather than the file itself.
    const bool shared = store.isCopyUsedByOtherUsers(oldPath);
    // The row names the copy, so it may only follow a copy that really moved (or was made).
    if (shared ? !QFile::copy(oldPath, newPath) : !QFile::rename(oldPath, newPath))
        return false;
    // When the row cannot be updated the file step is undone: a copy made for this user is
    // removed, a moved file goes back. The row then still names a file that exists.
    if (!store.updateRename(item->dirID(), item->modifedDate(), newName, newPath)) {
        if (shared)
            QFile::remove(newPath);
        else
            QFile::rename(newPath, oldPath);
        return false;
    }
    return true;
}

void KVHelper_WZ::getSumOfSavedFilesSize(const QObject *context,
                                         std::function<void(qint64)> showSumOfSavedFile)
{
    // The user name and folder are read here, on the caller's thread, and captured by value, so
    // the worker does not touch the account object.
    const QString userName = currentUserName();
    const QString folder = KVCachedDataFolder();
    std::thread([context = QPointer<const QObject>(context), receiver = std::move(showSumOfSavedFile),
                 userName, folder] {
        const jLocalDiskManager &manager = jLocalDiskManager::sharedjLocalDiskManager();
        if (!manager.isExist(KVLocalDiskDBName))
            return;
        std::unique_ptr<jLocalDisk> disk = manager.open(KVLocalDiskDBName);
        if (!disk)
            return;
        qint64 sum = 0;
        // findFileEnd is paired with a successful begin only. When the search does not begin, the
        // sum stays 0 and is still reported, unlike the early returns above, which make no call.
        if (disk->findFileBeginInShowStatus(userName)) {
            while (const KVFileListItemDescPtr row = disk->findNextFile()) {
                // Only the last part of the row's path is used, joined to the cache folder: a row
                // holding "a/b.jpg" is measured as b.jpg in that folder. A file that is no longer
                // there adds nothing.
                const QFileInfo file(folder + QLatin1Char('/') + QFileInfo(row->fullPath()).fileName());
                if (file.isFile())
                    sum += file.size();
            }
            disk->findFileEnd();
        }
        disk->close();
        report(context, receiver, sum);
    }).detach();
}

void KVHelper_WZ::getSumOfCachedFilesSize(const QObject *context,
                                          std::function<void(qint64)> showSumOfCachedFile)
{
    const QString folder = KVCachedDataFolder();
    std::thread([context = QPointer<const QObject>(context), receiver = std::move(showSumOfCachedFile),
                 folder] {
        const QDir dir(folder);
        if (!dir.exists())
            return;
        qint64 sum = 0;
        // The listing does not descend into subfolders, and it includes hidden and system files. A
        // folder without files reports 0, whereas a folder that does not exist makes no call at
        // all.
        for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            sum += entry.size();
        report(context, receiver, sum);
    }).detach();
}

void KVHelper_WZ::downloadAndPreViewFile(const KVFileListItemDescPtr &item, QObject *target,
                                         const KVFileOpener::PhoneFinished &downloadFinished,
                                         const KVFileOpener::PhoneFailed &downloadError, const QString &,
                                         NavigationController *navCtrl, bool useCachedFile)
{
    KVFileOpener::routeOnPhone(item, target, downloadFinished, downloadError, navCtrl, useCachedFile);
}

QString KVHelper_WZ::favouriteFilePath(const KVFileListItemDescPtr &item)
{
    return KVFileOpener::favouriteFilePath(item);
}

void KVHelper_WZ::finishedDownloadPicNormalProcess(NavigationController *navCtrl,
                                                   const QList<KVFileListItemDescPtr> &descs, int index)
{
    // Pictures hand over the whole list with the index of the chosen one. The music, video and
    // document variants below wrap their single item as a list and use index 0.
    KVFileOpener::openFetched(navCtrl, KVPreviewFileTypes::image, descs, index);
}

void KVHelper_WZ::finishedDownloadMusicNormalProcess(NavigationController *navCtrl,
                                                     const KVFileListItemDescPtr &downloadDesc, bool isShowDetailOnly)
{
    KVFileOpener::openFetched(navCtrl, KVPreviewFileTypes::music, {downloadDesc}, 0, isShowDetailOnly);
}

void KVHelper_WZ::finishedDownloadVideoNormalProcess(NavigationController *navCtrl,
                                                     const KVFileListItemDescPtr &downloadDesc, bool isShowDetailOnly)
{
    KVFileOpener::openFetched(navCtrl, KVPreviewFileTypes::video, {downloadDesc}, 0, isShowDetailOnly);
}

void KVHelper_WZ::finishedDownloadDocNormalProcess(NavigationController *navCtrl,
                                                   const KVFileListItemDescPtr &downloadDesc, bool isShowDetailOnly)
{
    KVFileOpener::openFetched(navCtrl, KVPreviewFileTypes::doc, {downloadDesc}, 0, isShowDetailOnly);
}

void KVHelper_WZ::previewLocalFile(NavigationController *navCtrl, const QList<KVFileListItemDescPtr> &descs,
                                   int index)
{
    KVFileOpener::openLocal(navCtrl, descs, index);
}

// A missing table, item or navigation controller makes this do nothing, and so does an item that
// is neither a folder nor a file.
void KVHelper_WZ::accessoryButtonTappedNormalProcess(TableView *tableView, const KVFileListItemDescPtr &desc,
                                                     NavigationController *navCtrl, const QString &lableTitle)
{
    if (!tableView || !desc || !navCtrl)
        return;
    KVFileDetail detail;
    detail.item = desc;
    detail.styleMode = KVFilePreviewStyleModeDetailsOnly;
    if (desc->type() == KVFileListItemTypeFolder) {
        detail.isDir = true;
    } else if (desc->type() == KVFileListItemTypeFile) {
        // A server path that would leave the cache folder names no local file.
        detail.path = KVFileOpener::insideCachedDataFolder(desc->fullPath());
    } else {
        return;
    }
    // A null title or a single blank means there is no parent to show, and the path label stays
    // unset. With the title "Photos" and the item "a.jpg" it becomes "Photos->a.jpg".
    if (!lableTitle.isNull() && lableTitle != QLatin1String(" "))
        detail.fullPathLabel = QStringLiteral("%1->%2").arg(lableTitle, desc->itemName());
    detail.labelDetail1 = desc->itemName();
    if (desc->modifedDate().isValid())
        detail.labelDetail2 = dateText(desc->modifedDate());
    KVFileViewers::current().pushDetail(navCtrl, detail);
}
