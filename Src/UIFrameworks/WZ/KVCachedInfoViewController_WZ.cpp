#include "UIFrameworks/WZ/KVCachedInfoViewController_WZ.h"

#include "Kit/KVCachedFileBuilder.h"
#include "Kit/UI/KVImage.h"
#include "Platform/Core/KVPaths.h"
#include "Kit/UI/TnProgressHUD.h"
#include "Kit/UI/jLibAdditions.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/View.h"
#include "Storage/KVLocalDiskManager.h"
#include "Storage/KVTasksDBHelper.h"
#include "Storage/KorvelDBHelper.h"
#include "UIFrameworks/WZ/KVHelper_WZ.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {
const QString unknown = QStringLiteral("--");

QString sizeText(std::optional<qint64> bytes)
{
    return bytes ? KVHelper_WZ::bytesToString(*bytes) : unknown;
}

// Removes the thumbnail grid's pictures from the cache folder: the files whose names have no
// extension and that no row of the task store or of the local store (of any user) names. A ".part"
// (a thumbnail still arriving) has an extension and stays. Nothing is removed when either store
// cannot be read.
void removeGridThumbnails()
{
    jLocalDisk *disk = KVLocalDiskManager::sharedKVLocalDiskManager().localDisk();
    QSet<QString> named;
    QStringList linkPaths;
    if (!disk || !disk->allLinkPaths(&linkPaths) ||
        !KVTasksDBHelper::sharedKVTasksDBHelper().allNamedFileNames(&named))
        return;
    for (const QString &linkPath : std::as_const(linkPaths))
        named.insert(QFileInfo(linkPath).fileName());
    // Download copies of files without an extension are named the same way: only the rows tell
    // them apart, so a name any row gives stays.
    const QDir folder(KVCachedDataFolder());
    for (const QString &name : folder.entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
        if (name.contains(u'.') || named.contains(name))
            continue;
        QFile::remove(folder.filePath(name));
    }
}
} // namespace

KVCachedInfoViewController_WZ::KVCachedInfoViewController_WZ(QObject *parent)
    : TableViewController(TableView::Grouped, parent)
{}

KVCachedInfoViewController_WZ::~KVCachedInfoViewController_WZ()
{
    // The pointer is a QPointer, so it is null when the alert has already been destroyed and the
    // delete then does nothing. An alert still alive goes here, before the members and bases of
    // this object are torn down.
    delete m_cleanAlert;
}

void KVCachedInfoViewController_WZ::viewDidLoad()
{
    tableView()->setBackgroundColor(QColor::fromRgbF(0.8627, 0.9176, 0.9647));
    if (NavigationController *navigation = navigationController())
        jLibAdditions::setNavigationBarBackgroundImage(navigation, KVImage::named(QStringLiteral("wz_leftnav_bg")),
                                                       320, 44);
    jLibAdditions::setNavTitle(this, QStringLiteral("存储信息"), Qt::white);
    jLibAdditions::setLeftNavBtnItemBackgroundImage(this, KVImage::named(QStringLiteral("wz_nav_leftbtn.png")), 0,
                                                    QStringLiteral("返回"), [this] { onBackBtnItemClick(); });
    askForSums();
}

void KVCachedInfoViewController_WZ::onBackBtnItemClick()
{
    if (NavigationController *navigation = navigationController())
        navigation->popViewController(true);
}

// The two answers may come in either order, since each handler stores only its own sum and
// redraws.
void KVCachedInfoViewController_WZ::askForSums()
{
    // A device that never kept a file has neither the folder nor the store yet: both hold 0 bytes,
    // and the sums can say so.
    KVPaths::ensure(KVCachedDataFolder());
    KVLocalDiskManager::sharedKVLocalDiskManager();
    KVHelper_WZ &helper = KVHelper_WZ::sharedKVHelper_WZ();
    helper.getSumOfCachedFilesSize(this, [this](qint64 sum) { showSumOfCachedFile(sum); });
    helper.getSumOfSavedFilesSize(this, [this](qint64 sum) { showSumOfSavedFile(sum); });
}

// The whole table is reloaded because this sum feeds two rows in different sections: the total,
// and the difference in the first row of section 1.
void KVCachedInfoViewController_WZ::showSumOfCachedFile(qint64 sum)
{
    m_sumOfCachedFilesSize = sum;
    tableView()->reloadData();
}

void KVCachedInfoViewController_WZ::showSumOfSavedFile(qint64 sum)
{
    m_sumOfSavedFilesSize = sum;
    tableView()->reloadData();
}

QString KVCachedInfoViewController_WZ::titleForHeaderInSection(TableView *, int section)
{
    return section == 1 ? QStringLiteral("具体存储") : QString();
}

// Section 2 is the button, section 0 the total, and section 1 holds the difference and the
// favourites. A new cell is made on each call, so no colour or text of an earlier row has to be
// reset.
TableViewCell *KVCachedInfoViewController_WZ::cellForRowAtIndexPath(TableView *, const IndexPath &path)
{
    if (path.section == 2) {
        auto *cell = new TableViewCell(TableViewCell::Default);
        cell->textLabel()->setText(QStringLiteral("清空缓存"));
        cell->textLabel()->setAlignment(Qt::AlignCenter);
        cell->textLabel()->setTextColor(Qt::white);
        cell->setBackgroundColor(QColor(0xe5, 0x48, 0x4d));
        cell->setSelectionStyle(TableViewCell::SelectionGray);
        return cell;
    }
    auto *cell = new TableViewCell(TableViewCell::Value1);
    cell->setSelectionStyle(TableViewCell::SelectionNone);
    QString text, detail;
    if (path.section == 0) {
        text = QStringLiteral("本地占用存储");
        detail = sizeText(m_sumOfCachedFilesSize);
    } else if (path.row == 0) {
        text = QStringLiteral("缓存文件");
        // The difference needs both sums, so one alone still gives the placeholder. With 5000
        // bytes in the folder and 2000 in favourites, the row shows the text for 3000 bytes.
        detail = m_sumOfCachedFilesSize && m_sumOfSavedFilesSize
                     ? KVHelper_WZ::bytesToString(*m_sumOfCachedFilesSize - *m_sumOfSavedFilesSize)
                     : unknown;
    } else {
        text = QStringLiteral("本地收藏");
        detail = sizeText(m_sumOfSavedFilesSize);
    }
    cell->textLabel()->setText(text);
    cell->detailTextLabel()->setText(detail);
    return cell;
}

void KVCachedInfoViewController_WZ::didSelectRowAtIndexPath(TableView *table, const IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    if (path.section != 2)
        return;
    // An alert left from an earlier tap is removed first, so there is one at a time and the
    // pointer compared on dismissal is that of the latest.
    delete m_cleanAlert;
    m_cleanAlert = new AlertView(QStringLiteral("提醒"), QStringLiteral("是否真要删除缓存文件?"), this,
                                 QStringLiteral("取消"), {QStringLiteral("确定")}, this);
    m_cleanAlert->show();
}

// The cancel button has index 0 and the confirming one index 1, so any other way out leaves the
// cache alone. The pointer test keeps another alert from starting the cleaning.
void KVCachedInfoViewController_WZ::didDismissWithButtonIndex(AlertView *alert, int buttonIndex)
{
    if (alert == m_cleanAlert && buttonIndex == 1)
        cleanCache();
}

// The alert asks about cache files only: the favourites stay (log-out is what removes them).
void KVCachedInfoViewController_WZ::cleanCache()
{
    TnProgressHUD *hud = TnProgressHUD::showHUDAddedTo(view(), true);
    hud->setRemoveFromSuperViewOnHide(true);
    KVLocalDiskManager::sharedKVLocalDiskManager().cleanCurUserCachedOnlyFiles();
    removeGridThumbnails();
    KorvelDBHelper::cleanCurUserDirCacheInfo();
    hud->hide(true);
    // The old sums stay shown until the new ones arrive.
    askForSums();
}

bool KVCachedInfoViewController_WZ::shouldAutorotateToInterfaceOrientation(int orientation)
{
    return orientation == Device::Portrait;
}

// Gives the same answer as the method above, as a mask instead of a test of one orientation;
// change the two together.
int KVCachedInfoViewController_WZ::supportedInterfaceOrientations()
{
    return Device::MaskPortrait;
}
