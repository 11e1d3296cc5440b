// The file-list helper and the phone routing: size texts, icons, the folder-list rows, the
// routing table by kind with the cached short cut, the openers, the rename move and the sums.
#include "common/KVScreenTestEnvironment.h"

#include "Browse/KVFileDownloadProgressViewController.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Kit/Setting.h"
#include "Kit/UI/AsyncImageView.h"
#include "Kit/UI/KVFileIcons.h"
#include "Kit/UI/KVImage.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/View.h"
#include "Storage/KVLocalDiskManager.h"
#include "UIFrameworks/WZ/KVHelper_WZ.h"

#include <QCryptographicHash>
#include <QScopeGuard>

using namespace KVScreenTest;

namespace {

// Compares pixel by pixel as QImage, because QPixmap has no equality of its own. A null pixmap is
// refused first: two null images compare equal, so a name that yields no picture could otherwise
// match a missing icon.
bool sameImage(const QPixmap &a, const QString &name)
{
    return !a.isNull() && a.toImage() == KVImage::named(name).toImage();
}

// The folder id and MD5 are derived from the name, so two calls with the same name describe the
// same item to the store: file("x.txt", 1) has the id "id-x.txt" and the MD5 "md5-x.txt", which is
// no real hash. Tests that check content against its MD5 must set their own. Without a date the
// item holds an invalid QDateTime.
KVFileListItemDescPtr file(const QString &name, qint64 size, const QDateTime &modified = {})
{
    auto item = std::make_shared<KVFileListItemDesc>();
    item->setType(KVFileListItemTypeFile);
    item->setItemName(name);
    item->setSize(size);
    item->setModifedDate(modified);
    item->setDirID("id-" + name);
    item->setMd5("md5-" + name);
    return item;
}

// Writes the item's cache file and records it in the local store.
void cache(const KVFileListItemDescPtr &item, bool favourite, const QByteArray &content = "x")
{
    // The path is computed from the item's present fields, so a caller that renames the item
    // afterwards must keep the old path itself.
    const QString path = Setting::sharedSetting().getFileHashPathName(item);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(content);
    // Closing flushes QFile's buffer, so the content is on disk before the store gets a row that
    // names it.
    out.close();
    QVERIFY(KVLocalDiskManager::sharedKVLocalDiskManager().addFileToDB(path, item, favourite));
}

// A screen on a navigation stack in a window, and the outcome of its routed files.
struct Host : QObject
{
    Window window;
    NavigationController *nav = new NavigationController(new ViewController);
    QStringList finished;
    QStringList failed;

    Host()
    {
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
    }
    // Each finished file adds its screen's type to the list, each failure its message. The
    // callback reads the type without a null check, so the helper has to pass a screen even on the
    // routes that push none, such as pictures and the cached short cut.
    void route(const KVFileListItemDescPtr &item, bool useCache = true)
    {
        KVHelper_WZ::sharedKVHelper_WZ().downloadAndPreViewFile(
            item, this, [this](KVFileDownloadProgressViewController *screen) { finished << screen->type(); },
            [this](const QString &message) { failed << message; }, QString(), nav, useCache);
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, here in one process with one
// environment. Store rows and cache files therefore stay from test to test, and the last test
// counts on a favourite cached by an earlier one. Keep the order in mind when adding a test that
// caches a favourite.
class TestHelper : public QObject
{
    Q_OBJECT

    KVScreenTestEnvironment m_env;
    // Takes the place of the real viewers and notes what would have been opened. It is shared with
    // KVFileViewers, so the tests read the same object that the helper writes to.
    std::shared_ptr<RecordingViewers> m_viewers = std::make_shared<RecordingViewers>();

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_env.start(&error), qPrintable(error));
        KVFileViewers::setCurrent(m_viewers);
    }

    // Runs before each test function and before each data row. Only the calls are cleared;
    // lastDetail keeps its value from the previous opening.
    void init() { m_viewers->calls.clear(); }

    // The rows sit on both sides of each unit's limit. The unit is chosen from the exact count and
    // only then is the number rounded to two decimals.
    void sizeTexts_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 b";
        QTest::newRow("1023") << qint64(1023) << "1023 b";
        QTest::newRow("1024") << qint64(1024) << "1.00 Kb";
        QTest::newRow("1536") << qint64(1536) << "1.50 Kb";
        // One byte short of a megabyte still counts as Kb: 1048575 / 1024 = 1023.999, which rounds
        // to 1024.00.
        QTest::newRow("1048575") << qint64(1048575) << "1024.00 Kb";
        QTest::newRow("1048576") << qint64(1048576) << "1.00 Mb";
        QTest::newRow("1073741824") << qint64(1073741824) << "1.00 Gb";
        QTest::newRow("2147483647") << qint64(2147483647) << "2.00 Gb";
        // A negative count passes over the smaller units and ends in the largest one; -1 /
        // 1073741824 rounds to zero but keeps its sign.
        QTest::newRow("-1") << qint64(-1) << "-0.00 Gb";
        // 5 * 1073741824 = 5368709120 does not fit in 32 bits, so the first factor is made qint64
        // before multiplying.
        QTest::newRow("5 GiB, no wrap") << qint64(5) * 1073741824 << "5.00 Gb";
    }
    void sizeTexts()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(KVHelper_WZ::bytesToString(count), text);
    }

    // Only the last suffix counts ("archive.tar.gz" is a gz) and its case does not matter. The
    // folder flag wins over any suffix. The two lookups differ for a name without a suffix: the
    // list icon falls back to the normal one, the download picture is null.
    void icons()
    {
        QVERIFY(sameImage(KVFileIcons::getImageIconFromFileName("report.PDF", false), "icon_pdf.png"));
        QVERIFY(sameImage(KVFileIcons::getImageIconFromFileName("archive.tar.gz", false), "icon_gz.png"));
        QVERIFY(sameImage(KVFileIcons::getImageIconFromFileName("notes", false), "icon_normal.png"));
        QVERIFY(sameImage(KVFileIcons::getImageIconFromFileName(QString(), false), "icon_normal.png"));
        QVERIFY(sameImage(KVFileIcons::getImageIconFromFileName("x.unknownkind", false), "icon_normal.png"));
        QVERIFY(sameImage(KVFileIcons::getImageIconFromFileName("book.pdf", true), "icon_dir.png"));
        QVERIFY(sameImage(KVFileIcons::getImageDownloadIconBGFromFileName("photo.JPG"), "download_jpeg.png"));
        QVERIFY(sameImage(KVFileIcons::getImageDownloadIconBGFromFileName("a.flac"), "download_file.png"));
        QVERIFY(KVFileIcons::getImageDownloadIconBGFromFileName("notes").isNull());
        QVERIFY(KVFileIcons::getImageDownloadIconBGFromFileName(QString()).isNull());
    }

    // An empty list still gives a row, the placeholder. It has no reuse identifier and is made
    // anew on each call, so the caller has two separate cells to delete.
    void placeholderRows()
    {
        TableView table;
        TableViewCell *first = KVHelper_WZ::showFileListItemCell({}, &table, {0, 0});
        TableViewCell *second = KVHelper_WZ::showFileListItemCell({}, &table, {0, 0});
        QVERIFY(first != second);
        QCOMPARE(first->textLabel()->text(), QStringLiteral("无内容"));
        QCOMPARE(first->textLabel()->textColor(), KVHelper_WZ::placeholderGrey);
        QVERIFY(first->reuseIdentifier().isEmpty());
        QVERIFY(!first->selectedBackgroundView());
        delete first;
        delete second;
    }

    void fileAndFolderRows_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::newRow("phone") << false;
        QTest::newRow("tablet") << true;
    }
    void fileAndFolderRows()
    {
        QFETCH(bool, tablet);
        // The idiom is global and is read while a cell is built, so it is set before the rows are
        // made and put back to Phone at the end for the tests that follow.
        Device::setIdiom(tablet ? Device::Tablet : Device::Phone);
        auto folder = std::make_shared<KVFileListItemDesc>();
        folder->setType(KVFileListItemTypeFolder);
        folder->setItemName("文档");
        const QDateTime when(QDate(2013, 5, 1), QTime(10, 0));
        const QList<KVFileListItemDescPtr> items{folder, file("a.pdf", 1536, when), file("b.txt", 10)};
        TableView table;
        // The second number of the index path picks the item. The cells are declared after the
        // table and so are destroyed before it.
        std::unique_ptr<TableViewCell> dir(KVHelper_WZ::showFileListItemCell(items, &table, {0, 0}));
        std::unique_ptr<TableViewCell> dated(KVHelper_WZ::showFileListItemCell(items, &table, {0, 1}));
        std::unique_ptr<TableViewCell> undated(KVHelper_WZ::showFileListItemCell(items, &table, {0, 2}));

        QCOMPARE(dir->reuseIdentifier(), QStringLiteral("Cell_Dir"));
        QCOMPARE(dir->style(), TableViewCell::Default);
        QCOMPARE(dir->textLabel()->text(), QStringLiteral("        文档"));
        QCOMPARE(dated->reuseIdentifier(), QStringLiteral("Cell_File"));
        QCOMPARE(dated->style(), TableViewCell::Subtitle);
        // 1536 / 1024 gives 1.50 Kb. The item without a date loses the date and the comma too,
        // leaving only the size after the indent.
        QCOMPARE(dated->detailTextLabel()->text(), QStringLiteral("          2013-05-01 10:00:00, 1.50 Kb"));
        QCOMPARE(undated->detailTextLabel()->text(), QStringLiteral("          10 b"));
        QCOMPARE(dir->accessoryType(),
                 tablet ? TableViewCell::DisclosureIndicator : TableViewCell::DetailDisclosureButton);
        QCOMPARE(dated->accessoryType(),
                 tablet ? TableViewCell::AccessoryNone : TableViewCell::DetailDisclosureButton);

        // Without a thumbnail the picture holds the type icon.
        auto *picture = dated->contentView()->findChild<AsyncImageView *>();
        QVERIFY(picture);
        // With 5 points above and 34 of height, the picture leaves another 5 below in a row 44
        // high.
        QCOMPARE(View::frame(picture), QRect(5, 5, 34, 34));
        auto *icon = picture->findChild<ImageView *>();
        QVERIFY(icon && sameImage(icon->image(), "icon_pdf.png"));
        QVERIFY(dated->selectedBackgroundView());
        QCOMPARE(View::backgroundColor(dated->selectedBackgroundView()), KVHelper_WZ::selectionBlue);
        Device::setIdiom(Device::Phone);
    }

    // The mark comes from the store row written as a favourite, not from the item. The detail line
    // also starts further in than on a plain file row, which leaves room for the mark.
    void favouriteMarkAndReuse()
    {
        const KVFileListItemDescPtr kept =
            file("kept.txt", 2048, QDateTime(QDate(2013, 1, 2), QTime(3, 4, 5)));
        // The file written holds the default single byte, although the item says 2048. The row
        // shows the item's size, while the sum of saved files tested at the end counts the one
        // byte.
        cache(kept, true);
        TableView table;
        std::unique_ptr<TableViewCell> cell(KVHelper_WZ::showFileListItemCell({kept}, &table, {0, 0}));
        QCOMPARE(cell->detailTextLabel()->text(),
                 QStringLiteral("              2013-01-02 03:04:05, 2.00 Kb"));
        // The type icon is an ImageView too, but it lies inside the AsyncImageView. Looking at
        // direct children only leaves the favourite mark.
        const QList<ImageView *> marks =
            cell->contentView()->findChildren<ImageView *>(Qt::FindDirectChildrenOnly);
        QCOMPARE(marks.size(), 1);
        // The mark stands right of the type icon, which ends at x = 39, and shares its lower edge:
        // 27 + 12 = 39 = 5 + 34.
        QCOMPARE(View::frame(marks[0]), QRect(50, 27, 12, 12));
        QVERIFY(sameImage(marks[0]->image(), "cookie.png"));
    }

    // The longest detail line, a date and a four-digit size, is read in full on the narrowest phone
    // row beside the icon and the detail button, also behind the favourite mark.
    void detailLineFitsThePhoneRow_data()
    {
        QTest::addColumn<bool>("favourite");
        QTest::newRow("plain") << false;
        QTest::newRow("favourite") << true;
    }
    void detailLineFitsThePhoneRow()
    {
        QFETCH(bool, favourite);
        // 1073731011 / 1048576 = 1023.99, nearly the largest size still written in Mb and so the
        // widest number. The data tag is part of the name, and with it of the id, so caching the
        // favourite row's item cannot mark the plain one.
        const KVFileListItemDescPtr item =
            file(QString::fromLatin1(QTest::currentDataTag()) + ".bin", 1073731011, // 1023.99 Mb
                 QDateTime(QDate(2026, 12, 19), QTime(1, 59, 14)));
        if (favourite)
            cache(item, true, QByteArray()); // empty: the favourites' sum below stays one byte
        TableView table;
        std::unique_ptr<TableViewCell> cell(KVHelper_WZ::showFileListItemCell({item}, &table, {0, 0}));
        // The cell is in no table layout here, so it gets the narrow phone size by hand before the
        // label's width is read.
        cell->resize(320, 44);
        const Label *detail = cell->detailTextLabel();
        // Only the end is compared, because the indent differs between the plain and the favourite
        // row.
        QVERIFY(detail->text().endsWith(QStringLiteral("2026-12-19 01:59:14, 1023.99 Mb")));
        QVERIFY2(detail->textSize().width() <= detail->width(),
                 qPrintable(
                     QStringLiteral("needs %1 of %2").arg(detail->textSize().width()).arg(detail->width())));
    }

    // A recording uses the cell's own two labels, with the icon taken from its name. A pushed task
    // leaves the main label empty and brings three labels of its own in the content view.
    void tvRows()
    {
        TableView table;
        std::unique_ptr<TableViewCell> none(KVHelper_WZ::showTVTaskItemCell({}, &table, {0, 0}));
        QCOMPARE(none->textLabel()->text(), QStringLiteral("无内容"));
        auto recording = std::make_shared<KVTVListItemDesc>();
        recording->setContentName("节目.mp4");
        recording->setCreateTime(QDateTime(QDate(2013, 6, 1), QTime(20, 0)));
        std::unique_ptr<TableViewCell> row(KVHelper_WZ::showTVListItemCell({recording}, &table, {0, 0}));
        QCOMPARE(row->textLabel()->text(), QStringLiteral("        节目.mp4"));
        QCOMPARE(row->detailTextLabel()->text(), QStringLiteral("          2013-06-01 20:00:00"));
        auto *icon = row->contentView()->findChild<AsyncImageView *>()->findChild<ImageView *>();
        QVERIFY(icon && sameImage(icon->image(), "icon_mp4.png"));

        auto task = std::make_shared<KVTVTaskItemDesc>();
        task->setFileName("a.avi");
        task->setSyncMsg("同步中");
        task->setCreateTime(QDateTime(QDate(2013, 6, 2), QTime(8, 30)));
        // 3 << 30 is 3 GiB, beyond 32 bits, hence the qint64 before the shift.
        task->setFileSize(qint64(3) << 30);
        std::unique_ptr<TableViewCell> pushed(KVHelper_WZ::showTVTaskItemCell({task}, &table, {0, 0}));
        QVERIFY(pushed->textLabel()->text().isEmpty());
        QStringList texts;
        // The comparison is exact, so it also fixes the number of direct labels and their order:
        // name, state, then date with size.
        for (Label *label : pushed->contentView()->findChildren<Label *>(Qt::FindDirectChildrenOnly))
            texts << label->text();
        QCOMPARE(texts, (QStringList{"a.avi", "同步中", "2013-06-02 08:30:00, 3.00 Gb"}));
    }

    void routingByKind()
    {
        Host host;
        const QList<KVFileListItemDescPtr> root = m_env.listing("0");
        // The listing itself makes requests; clearing the log afterwards lets the counts below
        // cover the routing alone.
        m_env.clearLog();

        // A picture (image before doc, so .TIF too) is never fetched here.
        const KVFileListItemDescPtr scan = file("scan.TIF", 10);
        host.route(scan);
        host.route(named(root, "照片.jpg"));
        // Compared without waiting: pictures are reported before route returns, and the stack
        // still holds only its root.
        QCOMPARE(host.finished, (QStringList{"image", "image"}));
        QCOMPARE(host.nav->viewControllers().size(), 1);

        // Kinds that cannot be previewed.
        host.route(named(root, "notes"));
        // The toast is waited for, and as the whole list is compared, exactly one may be visible.
        QTRY_COMPARE(UITest::visibleToasts(), QStringList{"该文件不能预览"});
        host.route(file("data.zip", 10));
        QCOMPARE(host.nav->viewControllers().size(), 1);
        QCOMPARE(m_env.requestsOf("qorta_api_file_download_task_id"), 0);

        // A music file not in the store: the download screen is pushed and fetches it.
        host.route(named(root, "歌.mp3"));
        // The cast gives null if anything but the download screen is on top, so the check after it
        // also proves the push.
        auto *screen = qobject_cast<KVFileDownloadProgressViewController *>(host.nav->topViewController());
        QVERIFY(screen);
        QCOMPARE(screen->type(), QStringLiteral("music"));
        QCOMPARE(screen->navigationItem()->titleView()->property("text").toString(),
                 QStringLiteral("我的文件"));
        // The third entry follows the two pictures; the file without a suffix and the zip added
        // none. The download runs through the event loop, hence the longer wait.
        QTRY_COMPARE_WITH_TIMEOUT(host.finished.size(), 3, 10000);
        QCOMPARE(host.finished.last(), QStringLiteral("music"));
        QCOMPARE(m_env.requestsOf("qorta_api_file_download_task_id"), 1);

        // Opened, it is recorded; a second tap takes the cached short cut: no screen, no request.
        KVHelper_WZ::sharedKVHelper_WZ().finishedDownloadMusicNormalProcess(host.nav, named(root, "歌.mp3"),
                                                                            false);
        QCOMPARE(m_viewers->calls, QStringList{"music 歌.mp3 file"});
        // Back to the root first, so that a stack of one afterwards shows that the short cut
        // pushed nothing.
        host.nav->popToRootViewController(false);
        m_env.clearLog();
        host.route(named(root, "歌.mp3"));
        // Not waited for, unlike the download: the cached file is reported within the route call
        // itself.
        QCOMPARE(host.finished.size(), 4);
        QCOMPARE(host.nav->viewControllers().size(), 1);
        QCOMPARE(m_env.requestsOf("qorta_api_file_download_task_id"), 0);
        // No second store row for the same item and MD5.
        QVERIFY(!KVLocalDiskManager::sharedKVLocalDiskManager().addFileToDB(
            Setting::sharedSetting().getFileHashPathName(named(root, "歌.mp3")), named(root, "歌.mp3"),
            false));
    }

    // Each opener is called directly, as if its download had just ended. The document opener also
    // records the file in the store; this test writes no file for it, so isCached answers from
    // that row.
    void openers()
    {
        NavigationController nav(new ViewController);
        KVHelper_WZ &helper = KVHelper_WZ::sharedKVHelper_WZ();
        const KVFileListItemDescPtr doc = file("a.doc", 100, QDateTime(QDate(2013, 5, 1), QTime(10, 0)));
        helper.finishedDownloadDocNormalProcess(&nav, doc, false);
        QCOMPARE(m_viewers->lastDetail.fullPathLabel, QStringLiteral("文件->a.doc"));
        QCOMPARE(m_viewers->lastDetail.labelDetail1, QStringLiteral("a.doc"));
        // Here a space joins date and size, where the list rows use a comma.
        QCOMPARE(m_viewers->lastDetail.labelDetail2, QStringLiteral("2013-05-01 10:00:00 100 b"));
        QCOMPARE(m_viewers->lastDetail.path, Setting::sharedSetting().getFileHashPathName(doc));
        QVERIFY(KVLocalDiskManager::sharedKVLocalDiskManager().isCached(doc));

        // Without a navigation controller nothing opens, which is why the calls compared below
        // hold no video entry.
        helper.finishedDownloadVideoNormalProcess(nullptr, doc, false);
        // The index 1 selects "p.png", the second of the list, as the picture to start with.
        helper.finishedDownloadPicNormalProcess(&nav, {doc, file("p.png", 1)}, 1);
        QCOMPARE(m_viewers->calls, (QStringList{"detail a.doc 1", "pictures p.png 1"}));

        // Favourites go by kind in their own order: a .TIF is a picture there.
        const KVFileListItemDescPtr local = file("scan.TIF", 1);
        local->setIsLocal(true);
        local->setFullPath("0123.tif");
        helper.previewLocalFile(&nav, {local}, 0);
        const KVFileListItemDescPtr other = file("x.zip", 1);
        helper.previewLocalFile(&nav, {other}, 0);
        QCOMPARE(m_viewers->calls.last(), QStringLiteral("pictures scan.TIF 0"));
        // Two calls from before plus the .TIF make three; the zip opened nothing, so the .TIF is
        // still the last.
        QCOMPARE(m_viewers->calls.size(), 3);
    }

    // The accessory button shows the details only. The path is the item's full path placed under
    // the cache folder and cleaned, and the label joins the given title, leading spaces included,
    // to the name with "->".
    void detailsOnlyRoute()
    {
        NavigationController nav(new ViewController);
        TableView table;
        KVHelper_WZ &helper = KVHelper_WZ::sharedKVHelper_WZ();
        const KVFileListItemDescPtr item = file("x.txt", 1);
        item->setFullPath("0123.txt");
        helper.accessoryButtonTappedNormalProcess(&table, item, &nav, "  所有文件");
        QCOMPARE(m_viewers->lastDetail.styleMode, KVFilePreviewStyleModeDetailsOnly);
        QCOMPARE(m_viewers->lastDetail.path, QDir::cleanPath(KVCachedDataFolder() + "/0123.txt"));
        QCOMPARE(m_viewers->lastDetail.fullPathLabel, QStringLiteral("  所有文件->x.txt"));
        QVERIFY(m_viewers->lastDetail.labelDetail2.isEmpty());

        // A server path that climbs out of the cache folder names no file.
        item->setFullPath("../../korvel.db");
        helper.accessoryButtonTappedNormalProcess(&table, item, &nav, " ");
        // The first tap left a path in lastDetail, so null here means that the details were shown
        // again, this time with neither path nor label.
        QVERIFY(m_viewers->lastDetail.path.isNull());
        QVERIFY(m_viewers->lastDetail.fullPathLabel.isNull());
        // And a favourite with such a name is not opened.
        item->setIsLocal(true);
        m_viewers->calls.clear();
        helper.finishedDownloadMusicNormalProcess(&nav, item, false);
        QVERIFY(m_viewers->calls.isEmpty());
    }

    void renameMovesTheCachedCopy()
    {
        KVLocalDiskManager &store = KVLocalDiskManager::sharedKVLocalDiskManager();
        // Never cached: nothing moves.
        QVERIFY(!KVHelper_WZ::resetCachedFile(file("never.txt", 5), "renamed.txt"));

        const KVFileListItemDescPtr item = file("old.txt", 5, QDateTime(QDate(2013, 2, 2), QTime(2, 2)));
        cache(item, false, "hello");
        // Taken before the rename. resetCachedFile changes the item it is given, so the same call
        // afterwards returns the new path.
        const QString oldPath = Setting::sharedSetting().getFileHashPathName(item);
        QVERIFY(KVHelper_WZ::resetCachedFile(item, "new.txt"));
        const QString newPath = Setting::sharedSetting().getFileHashPathName(item);
        QVERIFY(!QFile::exists(oldPath));
        QVERIFY(QFile::exists(newPath));
        QCOMPARE(store.getDataLink(item), newPath);

        // A move that fails leaves the row and the file as they were.
        const KVFileListItemDescPtr blocked = file("b.txt", 5, QDateTime(QDate(2013, 3, 3), QTime(3, 3)));
        cache(blocked, false, "mine");
        const QString before = store.getDataLink(blocked);
        // Gives the path that the blocked item would move to: the new name with the same folder
        // id, date and size. An empty file put there beforehand makes the move fail. The id has to
        // be copied, since file() would derive another one from "c.txt".
        const KVFileListItemDescPtr probe = file("c.txt", 5, blocked->modifedDate());
        probe->setDirID(blocked->dirID());
        QFile occupier(Setting::sharedSetting().getFileHashPathName(probe));
        QVERIFY(occupier.open(QIODevice::WriteOnly));
        occupier.close();
        QVERIFY(!KVHelper_WZ::resetCachedFile(blocked, "c.txt"));
        QCOMPARE(store.getDataLink(blocked), before);
        // The content tells the two files apart: "mine" is the original, the occupier is empty.
        QFile kept(before);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("mine"));
    }

    // Two accounts of this device keep one copy; one renames the item. The other's row still names
    // a file with the server's MD5, which opens offline; the renamer's row names a copy of its own.
    void renameLeavesAnotherUsersCopy()
    {
        KVLocalDiskManager &store = KVLocalDiskManager::sharedKVLocalDiskManager();
        // This is the live account object. Changing its name switches the user for whom the store
        // looks up and adds rows, so every store call below belongs to the name set last.
        KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
        const QString before = user->userName();
        // A failed check returns from the test at once; the guard still restores the user and the
        // network on that way out. Later tests need both, as the sum of saved files counts the
        // original user's favourites and not those of the two accounts here.
        const auto restore = qScopeGuard([&] {
            user->setUserName(before);
            m_env.network->setStatus(KVNetworkStatus::ReachableViaWiFi);
        });
        const QByteArray content("a shared tune");
        const QString serverMd5 = QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();
        // Builds a fresh item on each call, because the rename changes the one it gets. After it,
        // kept() still describes the item under its old name.
        const auto kept = [&] {
            const KVFileListItemDescPtr item = file("shared.mp3", content.size(), QDateTime(QDate(2014, 4, 4), QTime(4, 4)));
            item->setMd5(serverMd5);
            return item;
        };
        user->setUserName("ann");
        cache(kept(), true, content);
        const QString oldPath = store.getDataLink(kept());
        user->setUserName("bea");
        // Accepted although the path and MD5 are already recorded, since the row belongs to
        // another user. For the same user a second row is refused, as routingByKind checks.
        QVERIFY(store.addFileToDB(oldPath, kept(), true));

        const KVFileListItemDescPtr renamed = kept();
        QVERIFY(KVHelper_WZ::resetCachedFile(renamed, "renamed.mp3"));
        const QString newPath = store.getDataLink(renamed);
        QCOMPARE(newPath, Setting::sharedSetting().getFileHashPathName(renamed));
        // The renamer gets a copy at a new path instead of a move, because the old file is still
        // named by the other row.
        QVERIFY(newPath != oldPath);
        QFile mine(newPath);
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), content);

        user->setUserName("ann");
        QCOMPARE(store.getDataLink(kept()), oldPath);
        QFile theirs(oldPath);
        QVERIFY(theirs.open(QIODevice::ReadOnly));
        QCOMPARE(QCryptographicHash::hash(theirs.readAll(), QCryptographicHash::Md5).toHex(), serverMd5.toLatin1());
        // Offline, her favourite opens from the copy her row names.
        m_env.network->setStatus(KVNetworkStatus::NotReachable);
        KVFileListItemDescPtr favourite;
        QVERIFY(store.localDisk()->findFileBeginInShowStatus("ann"));
        // The store hands out rows one by one until a null pointer. The loop reads on after a
        // match, so the walk is complete before findFileEnd closes it.
        while (const KVFileListItemDescPtr row = store.localDisk()->findNextFile())
            if (row->dirID() == kept()->dirID())
                favourite = row;
        QVERIFY(store.localDisk()->findFileEnd());
        QVERIFY(favourite);
        favourite->setIsLocal(true);
        NavigationController nav(new ViewController);
        KVHelper_WZ::sharedKVHelper_WZ().previewLocalFile(&nav, {favourite}, 0);
        QCOMPARE(m_viewers->calls, QStringList{"music shared.mp3 file"});
    }

    void sumsAre64Bit()
    {
        // A sparse file of 5 GiB in the cache folder: a 32-bit sum would wrap.
        QFile big(KVCachedDataFolder() + "/sparse.bin");
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(qint64(5) << 30));
        big.close();
        QObject context;
        // -1 means that no answer has come yet; zero would be a valid sum and could not show that.
        qint64 cachedSum = -1, savedSum = -1;
        KVHelper_WZ &helper = KVHelper_WZ::sharedKVHelper_WZ();
        helper.getSumOfCachedFilesSize(&context, [&](qint64 sum) { cachedSum = sum; });
        helper.getSumOfSavedFilesSize(&context, [&](qint64 sum) { savedSum = sum; });
        QTRY_VERIFY(cachedSum >= 0 && savedSum >= 0);
        // Strictly greater, because the files cached by the earlier tests are counted as well.
        QVERIFY(cachedSum > (qint64(5) << 30));
        QCOMPARE(savedSum, qint64(1)); // the one favourite, "kept.txt", holds one byte
        // Removed at once, so that the large file does not stay in the cache folder for whatever
        // runs next.
        QFile::remove(big.fileName());

        // A receiver whose context went hears nothing.
        bool called = false;
        {
            QObject gone;
            // The context is destroyed at the closing brace, before the event loop runs again, so
            // an answer arriving later must be dropped.
            helper.getSumOfCachedFilesSize(&gone, [&](qint64) { called = true; });
        }
        // Gives a late answer time to arrive; without the wait the check would pass before
        // anything could have been delivered.
        UITest::settle(200);
        QVERIFY(!called);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// here, after the class.
QTEST_MAIN(TestHelper)
#include "tst_helper.moc"
