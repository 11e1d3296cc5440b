// The upload tab in both shells against the demo server: its rows and breadcrumb, the rights
// refusal of the three sources, the album multi-picker and its batch up to the files on the server,
// camera files made in the same second, and the upload folder picker with folder creation.
#include "UploadTestSupport.h"

#include "common/KVRecordingServiceDelegate.h"

#include "Kit/CustomImage.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Kit/UI/jLibAdditions.h"
#include "Kit/UI/TnProgressHUD.h"
#include "Storage/KVConfSection.h"
#include "Storage/KorvelDBHelper.h"
#include "Platform/Core/KVConfig.h"
#include "Kit/Setting.h"
#include "Kit/UI/Loading.h"
#include "Platform/Media/CameraCapture.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Toolbar.h"
#include "UIFrameworks/WZ/KVPickupUploadDirTableViewController_WZ.h"
#include "Upload/KVAlbumUploadBatch.h"
#include "Upload/KVUploadFileName.h"
#include "Upload/VynAlbumPickerController.h"
#include "Upload/VynAsset.h"
#include "Upload/VynAssetTablePicker.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace UploadTest;

// A helper's failed check ends the case too, not only the helper.
#define STEP(call)                                                                                                     \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

// Records the MD5 of each queued copy when its row is added, before the engine may send it.
class CopyRecorder : public KVUploadTasksInDBManagerDelegate
{
public:
    // Keyed by file name. The album case reads the hashes after the upload, when the copies
    // themselves are gone.
    QHash<QString, QByteArray> md5ByName;
    void uploadTasksInDBManager(KVUploadTasksInDBManager *, int) override
    {
        // The callback's arguments are ignored and the whole row list is scanned on each call. A
        // name already in the hash is skipped, so a later call, when that copy may have been sent
        // and removed, cannot replace the good MD5.
        for (const KVTaskDBItemPtr &row : demoRows())
            if (!md5ByName.contains(row->fileName()))
                md5ByName.insert(row->fileName(), md5Of(row->dataPathName()));
    }
};

// One Environment serves the whole run: the server starts once in initTestCase, and each case
// opens its own upload tab and leaves the clean-up to cleanup(). Cases with a _data twin run
// twice, as phone and as tablet. The helpers with checks inside, createFolder and openFolder, are
// called through STEP, because a failed QVERIFY returns from the helper alone.
class TestUploadTab : public QObject
{
    Q_OBJECT

    static void idioms()
    {
        // The idiom travels as a plain int, and each case casts it back with Device::Idiom(idiom).
        QTest::addColumn<int>("idiom");
        QTest::newRow("phone") << int(Device::Phone);
        QTest::newRow("tablet") << int(Device::Tablet);
    }

    // Flattens the sections into one list, top to bottom. A null cell is skipped, so a missing row
    // shows up as a shorter list in the caller's comparison.
    QStringList rowTitles(TableView *table)
    {
        QStringList titles;
        for (int section = 0; section < table->numberOfSections(); ++section)
            for (int row = 0; row < table->numberOfRowsInSection(section); ++row)
                if (TableViewCell *cell = table->cellForRowAtIndexPath({section, row}))
                    titles << cell->textLabel()->text();
        return titles;
    }

    // The folder listing the server gives for a folder of the demo user.
    QList<KVFileListItemDescPtr> serverListing(const QString &dirID)
    {
        // Uses its own service and recording delegate, so the reply is read here directly and does
        // not pass through the tab's code.
        KorvelWebService service;
        KVRecordingServiceDelegate delegate;
        service.setDelegate(&delegate);
        const KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
        service.Service_Async_GetFileListAPI(KVAccountInfo::sharedKVAccountInfo().authCode(), user->diskID(), dirID,
                                             true, "list");
        // The call is asynchronous, and qWait runs the event loop so that the reply can arrive.
        // 1000 rounds of 10 ms give it about ten seconds.
        for (int i = 0; i < 1000 && delegate.calls.isEmpty(); ++i)
            QTest::qWait(10);
        // No reply in time gives an empty list, the same as an empty folder. The callers look for
        // given names in it, so they fail there.
        if (delegate.calls.isEmpty())
            return {};
        return KorvelWebServiceHelper::parseGetFileListResult(delegate.calls.first().result);
    }

private slots:
    // Qt Test runs this once before the first case. If it fails, the cases are not run.
    void initTestCase()
    {
        QString error;
        QVERIFY2(env.startServer(&error), qPrintable(error));
    }
    // Runs after each case and after each data row, also when a check failed, so the cases can
    // return early without cleaning up themselves.
    void cleanup() { env.endCase(); }

    void rowsShowTheTargetFolder_data() { idioms(); }
    void rowsShowTheTargetFolder()
    {
        QFETCH(int, idiom);
        env.openUploadTab(Device::Idiom(idiom));
        KVUploadManagerViewController_WZ *tab = env.tab();
        TableView *table = tab->tableView();
        QCOMPARE(table->numberOfSections(), 3);
        // The leading blanks are part of the row texts and are compared too. The five titles run
        // on across the three sections.
        QCOMPARE(rowTitles(table), QStringList({"        上传位置", "        本地上传", "        拍摄上传",
                                                "        录音上传", "        上传列表"}));
        const KVFileListItemDescPtr target = KVAccountInfo::sharedKVAccountInfo().curUploadItemDesc();
        QVERIFY(target);
        // The expected path goes through the same fullPath2UserInfo as the row, so this checks
        // that the row shows the current target, not what the conversion yields.
        QCOMPARE(table->cellForRowAtIndexPath({0, 0})->detailTextLabel()->text(),
                 "           " + Setting::sharedSetting().fullPath2UserInfo(target->fullPath()));
        QVERIFY(!table->cellForRowAtIndexPath({1, 0})->contentView()->findChild<ImageView *>()->image().isNull());
        env.shot("upload_tab");
    }

    void aFolderWithoutTheUploadRightRefusesEverySource_data() { idioms(); }
    void aFolderWithoutTheUploadRightRefusesEverySource()
    {
        QFETCH(int, idiom);
        env.openUploadTab(Device::Idiom(idiom));
        const KVFileListItemDescPtr target = KVAccountInfo::sharedKVAccountInfo().curUploadItemDesc();
        // A new descriptor replaces the current one; changing the existing object would reach
        // everyone else who holds the shared pointer. Folder ID and path repeat the real target's,
        // so the rights string is what makes the difference.
        auto readOnly = std::make_shared<KVFileListItemDesc>();
        readOnly->setType(KVFileListItemTypeFolder);
        readOnly->setDirID(target->dirID());
        readOnly->setFullPath(target->fullPath());
        readOnly->setRights(QStringLiteral("111000"));
        KVAccountInfo::sharedKVAccountInfo().setCurUploadItemDesc(readOnly);
        // Section 1 holds the sources. The alert has to be closed in each round, or the next
        // topAlert() could find the one from the row before.
        for (int row = 0; row < 3; ++row) {
            Environment::tapRow(env.tab()->tableView(), {1, row});
            AlertView *alert = UITest::topAlert();
            QVERIFY(alert);
            QCOMPARE(alert->message(), QStringLiteral("当前上传位置没有权限, 请重新选择上传位置,如“我的文件”"));
            QVERIFY(UITest::pressAlertButton(QStringLiteral("确定")));
            UITest::settle();
            QCOMPARE(env.top(), env.tab());
            // Both checks are needed: a source could open as the new top controller or be
            // presented over the tab.
            QVERIFY(!env.tab()->presentedViewController());
        }
    }

    void anAlbumBatchIsQueuedAndUploaded_data() { idioms(); }
    void anAlbumBatchIsQueuedAndUploaded()
    {
        QFETCH(int, idiom);
        env.openUploadTab(Device::Idiom(idiom));
        const QString camera = env.album() + "/Camera";
        // The index also goes into writePicture as its last argument, 0 to 2 here, and 9 for the
        // picture of the second album.
        for (int i = 0; i < 3; ++i)
            QVERIFY(writePicture(QStringLiteral("%1/IMG_%2.jpg").arg(camera).arg(i), i));
        // A video of 600,000 bytes: three blocks, the last one 75,712 bytes.
        QByteArray movie(600000, Qt::Uninitialized);
        // The fixed seed gives the same bytes on each run. The array starts uninitialized and is
        // filled in 4-byte words: 600,000 / 4 = 150,000 words, with nothing left over. A size that
        // is not a multiple of four would leave the tail undefined.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(movie.data()), movie.size() / 4);
        QFile video(camera + "/clip.mov");
        QVERIFY(video.open(QIODevice::WriteOnly) && video.write(movie) == movie.size());
        video.close();
        // Oldest first in the album: the clip last.
        QVERIFY(video.open(QIODevice::ReadWrite));
        // Set after the content is written and the file closed, because writing would set the time
        // anew. Sixty seconds ahead puts the clip behind the pictures written a moment ago, so it
        // becomes tile 3.
        QVERIFY(video.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        video.close();
        QVERIFY(writePicture(env.album() + "/旅行/a.jpg", 9));
        CopyRecorder copies;
        // Registered before the picker opens, so that it is in place when the first row is added.
        uploadQueue().addDelegate(&copies);

        Environment::tapRow(env.tab()->tableView(), {1, 0});
        auto *albums = qobject_cast<VynAlbumPickerController *>(env.top());
        QVERIFY(albums);
        // The groups may come in after the picker is on screen, so the count is waited for before
        // the titles are read.
        QTRY_COMPARE(albums->assetGroups().size(), 2);
        // The number counts pictures and videos together: three pictures and the clip make 4.
        QCOMPARE(rowTitles(albums->tableView()), QStringList({"Camera (4)", "旅行 (1)"}));
        env.shot("album_list");

        Environment::tapRow(albums->tableView(), {0, 0});
        auto *grid = qobject_cast<VynAssetTablePicker *>(env.top());
        QVERIFY(grid);
        QTRY_COMPARE(grid->vynAssets().size(), 4);
        // Four tiles fit in one table row, so four assets need a single row.
        QCOMPARE(grid->tableView()->numberOfRowsInSection(0), 1);
        const QList<VynAsset *> tiles = grid->vynAssets();
        for (int k = 0; k < 4; ++k)
            QCOMPARE(tiles[k]->geometry(), VynAssetCell::tileFrame(k));
        // The badge marks the video, which also confirms that the clip sorted last.
        QVERIFY(tiles[3]->videoBadge() && tiles[3]->videoBadge()->isVisible());
        QVERIFY(!tiles[0]->videoBadge());
        // Tapped out of order, twice on one: the batch keeps the album's order.
        for (int k : {3, 1, 2, 0, 2, 2})
            QVERIFY(UITest::tap(tiles[k]));
        // Tile 2 gets three taps in all. With taps that toggle it goes on, off, on, and so ends
        // chosen like the tiles tapped once.
        QVERIFY(tiles[0]->selected() && tiles[1]->selected() && tiles[2]->selected() && tiles[3]->selected());
        QVERIFY(tiles[0]->overlayView()->isVisible());
        env.shot("album_grid");

        QVERIFY(UITest::tap(QStringLiteral("完成")));
        // Compared without waiting: the overlay has to be up with its count at 0 of 4 as soon as
        // the tap returns, before the assets are worked through.
        QCOMPARE(env.tab()->busyOverlay()->hud()->labelText(), QStringLiteral("正在准备上传... 0/4"));
        // The tab comes back on top when the batch is done, so this wait covers the preparation of
        // all four assets.
        QTRY_COMPARE_WITH_TIMEOUT(env.top(), env.tab(), 10000);
        QVERIFY(UITest::visibleToasts().contains(QStringLiteral("  添加上传任务 +4  ")));
        QCOMPARE(uploadQueue().status(), int(KVUploadQueueStatusRunning));

        // Rows: one per asset, in the album's order, the counter counting the rows added.
        const QList<KVTaskDBItemPtr> rows = demoRows();
        // This list is a snapshot. Its names and paths are still used below, after the engine has
        // sent the files.
        QCOMPARE(rows.size(), 4);
        // Date, time, a one-digit counter and the extension, as in 2001-02-03_04-05-06_0.jpg.
        // Group 1 is the counter and group 2 the extension.
        const QRegularExpression name(R"(^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_(\d)\.(jpg|mov)$)");
        for (int i = 0; i < 4; ++i) {
            const auto match = name.match(rows[i]->fileName());
            QVERIFY2(match.hasMatch(), qPrintable(rows[i]->fileName()));
            // The counter follows the position in the batch, 0 to 3, whatever order the tiles were
            // tapped in.
            QCOMPARE(match.captured(1).toInt(), i);
            QCOMPARE(match.captured(2), i < 3 ? QStringLiteral("jpg") : QStringLiteral("mov"));
            QCOMPARE(rows[i]->userName(), userName());
            QCOMPARE(rows[i]->dirID(), KVAccountInfo::sharedKVAccountInfo().curUploadItemDesc()->dirID());
            // section('_', 0, 1) keeps the first two fields: 2001-02-03_04-05-06_0.jpg gives
            // 2001-02-03_04-05-06. The row's date and its file name must therefore come from the
            // same moment.
            QCOMPARE(rows[i]->createDate(), rows[i]->fileName().section('_', 0, 1));
        }
        // The clip is queued byte for byte. The recorded MD5 is used because the engine is already
        // running and the copy may be gone by now.
        QCOMPARE(copies.md5ByName.value(rows[3]->fileName()), QCryptographicHash::hash(movie, QCryptographicHash::Md5).toHex());

        // The engine sends them all; each arrives once, with the bytes that were queued.
        const auto allFinished = [] {
            // The rows are read anew on each poll. all_of is also true for an empty list, which is
            // why the count of four was checked before.
            const QList<KVTaskDBItemPtr> now = demoRows();
            return std::all_of(now.cbegin(), now.cend(),
                               [](const KVTaskDBItemPtr &row) { return row->status() == KVTaskStatusFinished; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allFinished(), 30000);
        const QList<KVFileListItemDescPtr> listing =
            serverListing(KVAccountInfo::sharedKVAccountInfo().curUploadItemDesc()->dirID());
        for (const KVTaskDBItemPtr &row : rows) {
            // Counting, and not stopping at the first match, tells a lost file (0) from one that
            // arrived twice (2).
            int found = 0;
            for (const KVFileListItemDescPtr &item : listing) {
                if (item->itemName() == row->fileName()) {
                    ++found;
                    // The server's MD5 is held against the one taken when the row was added, so a
                    // change anywhere between queueing and arrival shows.
                    QCOMPARE(item->md5().toLatin1(), copies.md5ByName.value(row->fileName()));
                }
            }
            QCOMPARE(found, 1);
            QVERIFY(!QFile::exists(row->dataPathName())); // the copy goes once sent
        }
        uploadQueue().removeDelegate(&copies);
    }

    // An empty choice still takes the whole way back: the picker closes, the tab shows its failure
    // toast and no row is added.
    void doneWithNothingChosenStillEndsThePick()
    {
        env.openUploadTab(Device::Phone);
        QVERIFY(writePicture(env.album() + "/Camera/a.jpg", 1));
        Environment::tapRow(env.tab()->tableView(), {1, 0});
        auto *albums = qobject_cast<VynAlbumPickerController *>(env.top());
        QVERIFY(albums);
        QTRY_COMPARE(albums->assetGroups().size(), 1);
        Environment::tapRow(albums->tableView(), {0, 0});
        auto *grid = qobject_cast<VynAssetTablePicker *>(env.top());
        QVERIFY(grid);
        QTRY_COMPARE(grid->vynAssets().size(), 1);
        QVERIFY(UITest::tap(QStringLiteral("完成")));
        QTRY_COMPARE(env.top(), env.tab());
        QVERIFY(UITest::visibleToasts().contains(QStringLiteral("上传失败，请重新上传")));
        // The queue is set running even though this pick gave it nothing to send.
        QCOMPARE(uploadQueue().status(), int(KVUploadQueueStatusRunning));
        QVERIFY(demoRows().isEmpty());
    }

    void anUnreadableLibraryShowsTheFailureAlert()
    {
        env.openUploadTab(Device::Phone);
        // An ordinary file stands where the library expects folders, so listing it must fail. The
        // same path is passed for both of setFolders' arguments, which leaves no readable folder
        // to fall back on.
        QFile notAFolder(env.home->path() + "/file");
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();
        PhotoLibrary::setFolders({notAFolder.fileName(), notAFolder.fileName()});
        Environment::tapRow(env.tab()->tableView(), {1, 0});
        auto *albums = qobject_cast<VynAlbumPickerController *>(env.top());
        QVERIFY(albums);
        QTRY_VERIFY(UITest::topAlert());
        QCOMPARE(UITest::topAlert()->title(), QStringLiteral("提示"));
        // The application's name is filled in from the configuration, so the expected text follows
        // it.
        QCOMPARE(UITest::topAlert()->message(),
                 QStringLiteral("请返回桌面点击“设置-定位服务-%1”，打开定位服务").arg(KVConfig::shared().displayName()));
        QVERIFY(UITest::pressAlertButton(QStringLiteral("确定")));
        // The picker stays open behind the alert with an empty list, and has to be left with the
        // cancel button.
        QCOMPARE(albums->tableView()->numberOfRowsInSection(0), 0);
        // "取消" ends the pick without calling the tab.
        QVERIFY(UITest::tap(QStringLiteral("取消")));
        UITest::settle();
        QCOMPARE(env.top(), env.tab());
        QVERIFY(demoRows().isEmpty());
    }

    // Calls uploadImage directly, without a camera screen, so that three files are made as close
    // together as possible.
    void cameraFilesOfOneSecondGetTheirOwnNamesAndErrorsAccumulate()
    {
        env.openUploadTab(Device::Phone);
        KVUploadManagerViewController_WZ *tab = env.tab();
        QByteArray jpeg;
        {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(Qt::red);
            jpeg = CustomImage::JPEGRepresentation(picture, 0.8);
        }
        // Made at once, so in one second or two: never one name or one copy.
        tab->uploadImage(jpeg);
        tab->uploadImage(jpeg);
        tab->uploadImage(jpeg);
        // Read without a wait in between: a copy goes once it is sent, so letting the engine work
        // first could leave no file for the exists check.
        const QList<KVTaskDBItemPtr> rows = demoRows();
        QCOMPARE(rows.size(), 3);
        QSet<QString> names, paths;
        for (const KVTaskDBItemPtr &row : rows) {
            names << row->fileName();
            paths << row->dataPathName();
            QVERIFY(QFile::exists(row->dataPathName()));
        }
        // A set drops duplicates, so three entries mean that the names, and below the paths, all
        // differ.
        QCOMPARE(names.size(), 3);
        QCOMPARE(paths.size(), 3);
        QVERIFY(UITest::visibleToasts().contains(QStringLiteral("  添加上传任务 +1  ")));

        // Two failures: one toast with both lines, the earlier first.
        tab->uploadImage(QByteArray());
        // Empty data cannot become a file. Each call adds a line to the error text and does not
        // replace the one before.
        tab->uploadImage(QByteArray());
        // The lines are set off by newlines and the text may start with one, which would count as
        // an empty first part if it were not skipped.
        const QStringList lines = tab->uploadError().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(QStringLiteral("未生成临时文件")));
        QVERIFY(UITest::visibleToasts().contains(tab->uploadError()));
        // The failures add no row: still the three from before.
        QCOMPARE(demoRows().size(), 3);
    }

    // A file of the same second as one already sent, whose copy went with it: the row that still
    // carries the name keeps it taken, so the server keeps both files.
    void aNameSentAlreadyIsNotGivenAgain()
    {
        env.openUploadTab(Device::Phone);
        // A fixed moment, so both rounds ask for the very same second without depending on the
        // clock.
        const QDateTime when(QDate(2001, 2, 3), QTime(4, 5, 6));
        const auto allFinished = [] {
            const QList<KVTaskDBItemPtr> now = demoRows();
            return std::all_of(now.cbegin(), now.cend(),
                               [](const KVTaskDBItemPtr &row) { return row->status() == KVTaskStatusFinished; });
        };
        QStringList names;
        QList<QByteArray> md5s;
        // Round 0 finds the name free and gets counter 0. By round 1 the first copy has been
        // deleted, so a look at the files alone would offer 0 again; the finished row holds that
        // name, and the second file gets counter 1.
        for (int i = 0; i < 2; ++i) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(i == 0 ? Qt::red : Qt::blue);
            const QByteArray jpeg = CustomImage::JPEGRepresentation(picture, 0.8);
            // Both rounds ask for counter 0; writeData moves on from there when the name is taken.
            const KVUploadCopy copy = KVUploadCopies::writeData(when, 0, QStringLiteral("jpg"), jpeg);
            // A null file name is the sign of failure, with the reason in copy.error.
            QVERIFY2(!copy.fileName.isNull(), qPrintable(copy.error));
            names << copy.fileName;
            md5s << QCryptographicHash::hash(jpeg, QCryptographicHash::Md5).toHex();
            // The steps matter: the row is added, fire() starts the sending, and the wait runs
            // until the rows are finished. Before that the copy is still needed.
            QVERIFY(uploadQueue().addTask(KVMakeUploadRow(copy.fileName, copy.path, when, KVCurrentUploadTarget())));
            uploadQueue().fire();
            QTRY_VERIFY_WITH_TIMEOUT(allFinished(), 15000);
            QVERIFY(!QFile::exists(copy.path)); // gone with the sent file
            // Brings the queue to rest between the rounds. The finished row has to outlast this,
            // since the name of the second round depends on it.
            uploadQueue().cancleAllTasks();
            uploadQueue().setStatus(KVUploadQueueStatusStopped);
        }
        // In the form checked in the album case these are 2001-02-03_04-05-06_0.jpg and
        // 2001-02-03_04-05-06_1.jpg.
        QCOMPARE(names.first(), KVUploadFileName(when, 0, QStringLiteral("jpg")));
        QCOMPARE(names.last(), KVUploadFileName(when, 1, QStringLiteral("jpg")));
        const QList<KVFileListItemDescPtr> listing =
            serverListing(KVAccountInfo::sharedKVAccountInfo().curUploadItemDesc()->dirID());
        // The red and the blue picture have different MD5s, so a file overwritten by the other
        // would show as a missing name or a wrong hash.
        for (int i = 0; i < 2; ++i) {
            const auto found = std::find_if(listing.cbegin(), listing.cend(), [&](const KVFileListItemDescPtr &item) {
                return item->itemName() == names[i];
            });
            QVERIFY2(found != listing.cend(), qPrintable(names[i]));
            QCOMPARE((*found)->md5().toLatin1(), md5s[i]);
        }
    }

    // The camera row's screen, fed what a camera gives: a photo is queued upright at the quality
    // of the save level, a movie as a copy of its file; a photo without a picture and a movie
    // without a file add their lines to the tab's error text.
    void theCameraResultsAreQueued_data() { idioms(); }
    void theCameraResultsAreQueued()
    {
        QFETCH(int, idiom);
        env.openUploadTab(Device::Idiom(idiom));
        QVERIFY(KorvelDBHelper::addSectionValue(KVConfSection::ImageSaveLevel, QStringLiteral("low")));
        // Leaving the tab and coming back makes it read the level just saved; without this the tab
        // would still use the one from when it was opened.
        env.tabBar()->setSelectedIndex(0);
        env.tabBar()->setSelectedIndex(KVMainTabPosition(KVMainTab::Upload));
        UITest::settle();
        KVUploadManagerViewController_WZ *tab = env.tab();
        const auto present = [&] {
            // The raw pointer is handed back as a QPointer, which turns null if the screen is
            // deleted after it has delivered.
            CameraCapture *camera = CameraCapture::createForTesting();
            // The tab itself is the delegate, so the results below take its own path into the
            // queue.
            camera->setDelegate(tab);
            env.window->rootViewController()->presentViewController(camera, false);
            UITest::settle();
            return QPointer<CameraCapture>(camera);
        };
        const auto closed = [&](const QPointer<CameraCapture> &camera) {
            UITest::settle();
            // Deleted or merely hidden both count as closed; the null test must come first.
            return !camera || !camera->isVisible();
        };

        // Wider than high, red in its top left corner: it must arrive that way round.
        QImage photo(120, 80, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        // The painter is a temporary that ends with this statement, so painting is finished before
        // the photo is handed over.
        QPainter(&photo).fillRect(0, 0, 40, 40, Qt::red);
        QPointer<CameraCapture> camera = present();
        camera->deliverImageForTesting(photo);
        QVERIFY(closed(camera));
        QList<KVTaskDBItemPtr> rows = demoRows();
        QCOMPARE(rows.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_0\\.jpg$"))
                     .match(rows[0]->fileName())
                     .hasMatch(),
                 qPrintable(rows[0]->fileName()));
        QFile copy(rows[0]->dataPathName());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        const QByteArray sent = copy.readAll();
        QByteArray atLow;
        {
            QBuffer buffer(&atLow);
            buffer.open(QIODevice::WriteOnly);
            // Qt counts JPEG quality from 0 to 100, so the level "low", 0.2, is 20 here.
            QVERIFY(photo.save(&buffer, "JPEG", 20));
        }
        // Equal bytes show that the picture was encoded once, at the saved level, with no scaling
        // or second encoding on the way.
        QCOMPARE(sent, atLow);
        const QImage decoded = QImage::fromData(sent);
        QCOMPARE(decoded.size(), QSize(120, 80));
        // (10, 10) lies in the red 40 by 40 square and (110, 70) in the blue opposite corner. A
        // half turn would swap the two, while a quarter turn already fails the size check. The
        // limit of 200 leaves room for JPEG losses.
        QVERIFY(decoded.pixelColor(10, 10).red() > 200 && decoded.pixelColor(110, 70).blue() > 200);
        QVERIFY(UITest::visibleToasts().contains(QStringLiteral("  添加上传任务 +1  ")));

        // A movie: a copy of its file, named like the photos with "mov".
        const QString movie = env.album() + QStringLiteral("/camera-clip.mp4");
        {
            QFile file(movie);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 300,000 equal bytes are no playable movie; they will do because the file is copied
            // and not decoded.
            file.write(QByteArray(300000, 'm'));
        }
        // Waits until the earlier toasts are gone, so that they cannot be mistaken for those of
        // the next step.
        STEP(waitForNoToast());
        camera = present();
        camera->deliverMovieForTesting(movie);
        QVERIFY(closed(camera));
        rows = demoRows();
        QCOMPARE(rows.size(), 2);
        // The source ends in .mp4, the queued name in .mov. Counter 0 cannot clash with the
        // photo's, even in the same second, because the extensions differ.
        QVERIFY2(rows[1]->fileName().endsWith(QStringLiteral("_0.mov")), qPrintable(rows[1]->fileName()));
        // The queue needs a file of its own: the queued copy is deleted after sending, and the
        // camera's file must not go with it.
        QVERIFY(rows[1]->dataPathName() != movie);
        QCOMPARE(md5Of(rows[1]->dataPathName()), md5Of(movie));

        // No picture, then no movie file: one toast with the lines so far, nothing queued.
        STEP(waitForNoToast());
        camera = present();
        camera->deliverImageForTesting(QImage());
        QVERIFY(closed(camera));
        // A null image is the delivery without a picture. Its line starts with a newline, which
        // keeps it apart from whatever the text held before.
        QVERIFY2(tab->uploadError().contains(QStringLiteral("\n图片选取失败")), qPrintable(tab->uploadError()));
        QVERIFY(UITest::visibleToasts().contains(tab->uploadError()));
        STEP(waitForNoToast());
        camera = present();
        camera->deliverMovieForTesting(QString());
        QVERIFY(closed(camera));
        QVERIFY2(tab->uploadError().endsWith(QStringLiteral("\n视频选取失败")), qPrintable(tab->uploadError()));
        // The text accumulates over separate camera screens, so the photo's line must still be
        // there, ahead of the movie's.
        QVERIFY(tab->uploadError().indexOf(QStringLiteral("图片选取失败")) <
                tab->uploadError().indexOf(QStringLiteral("视频选取失败")));
        QVERIFY(UITest::visibleToasts().contains(tab->uploadError()));
        QCOMPARE(demoRows().size(), 2);
    }

    void theImageLevelFollowsTheSetting()
    {
        env.openUploadTab(Device::Phone);
        // An empty and an unknown value both fall back to 1.0, the same as "raw".
        const struct
        {
            const char *value;
            double quality;
        } cases[] = {{"raw", 1.0}, {"high", 0.8}, {"medium", 0.5}, {"low", 0.2}, {"", 1.0}, {"best", 1.0}};
        for (const auto &c : cases) {
            QVERIFY(KorvelDBHelper::addSectionValue(KVConfSection::ImageSaveLevel, QString::fromLatin1(c.value)));
            // Read each time the tab is shown.
            env.tabBar()->setSelectedIndex(0);
            env.tabBar()->setSelectedIndex(KVMainTabPosition(KVMainTab::Upload));
            UITest::settle();
            // QCOMPARE compares doubles with a small tolerance, so the qualities need not match to
            // the last bit.
            QCOMPARE(KVJpegQuality(env.tab()->commpress()), c.quality);
        }
    }

    void theFolderPickerChoosesAndCreatesFolders_data() { idioms(); }
    void theFolderPickerChoosesAndCreatesFolders()
    {
        QFETCH(int, idiom);
        env.openUploadTab(Device::Idiom(idiom));
        Environment::tapRow(env.tab()->tableView(), {0, 0});
        // The picker may appear after its listing has arrived, so the new top controller is waited
        // for.
        QTRY_VERIFY(qobject_cast<KVPickupUploadDirTableViewController_WZ *>(env.top()));
        auto *root = qobject_cast<KVPickupUploadDirTableViewController_WZ *>(env.top());
        // The picker lists folders; plain files in the same directory must not show up as targets.
        for (const KVFileListItemDescPtr &item : root->items())
            QVERIFY(item->isFolder());
        QVERIFY(BrowseNames(root).contains(QStringLiteral("图片")));
        env.shot("folder_picker");

        // A blank name sends nothing.
        const int before = int(env.requestLines().size());
        QVERIFY(UITest::tap(root->createDirBarBtnItem()));
        QVERIFY(UITest::topAlert());
        // Blanks and a tab trim to nothing. The alert closes as usual, and the unchanged number of
        // request lines shows that no folder was asked for.
        UITest::type(jLibAdditions::textFieldAtIndex_jLib(UITest::topAlert(), 0), QStringLiteral("  \t "));
        QVERIFY(UITest::pressAlertButton(QStringLiteral("确定")));
        UITest::settle();
        QCOMPARE(int(env.requestLines().size()), before);

        // A new folder in the root, then one in it, then choose the second level.
        STEP(createFolder(root, QStringLiteral("  上传一 "))); // the blanks trimmed
        QTRY_VERIFY(BrowseNames(root).contains(QStringLiteral("上传一")));
        // Checked again because the list has changed since the folder was created.
        for (const KVFileListItemDescPtr &item : root->items())
            QVERIFY(item->isFolder());
        STEP(openFolder(root, QStringLiteral("上传一")));
        auto *first = qobject_cast<KVPickupUploadDirTableViewController_WZ *>(env.top());
        // Each level is a controller of its own, so the new top must differ from the one below it.
        QVERIFY(first && first != root);
        STEP(createFolder(first, QStringLiteral("二级")));
        QTRY_VERIFY(BrowseNames(first).contains(QStringLiteral("二级")));
        STEP(openFolder(first, QStringLiteral("二级")));
        auto *second = qobject_cast<KVPickupUploadDirTableViewController_WZ *>(env.top());
        QVERIFY(second && second != first);
        QVERIFY(waitForNoToast());
        QVERIFY(UITest::tap(second->selectDirBarBtnItem()));
        UITest::settle();
        // Choosing on the third level goes straight back to the tab and not one level up.
        QCOMPARE(env.top(), env.tab());
        const KVFileListItemDescPtr target = KVAccountInfo::sharedKVAccountInfo().curUploadItemDesc();
        QCOMPARE(target->itemName(), QStringLiteral("二级"));
        QCOMPARE(env.tab()->tableView()->cellForRowAtIndexPath({0, 0})->detailTextLabel()->text(),
                 "           " + Setting::sharedSetting().fullPath2UserInfo(target->fullPath()));
        // The end of the path proves the nesting: the second folder was made inside the first and
        // not beside it.
        QVERIFY(target->fullPath().endsWith(QStringLiteral("上传一/二级")));
        env.shot("upload_tab_target");

        // "取消" leaves the target as it was; "返回" then choosing selects the level shown.
        Environment::tapRow(env.tab()->tableView(), {0, 0});
        QTRY_VERIFY(qobject_cast<KVPickupUploadDirTableViewController_WZ *>(env.top()));
        root = qobject_cast<KVPickupUploadDirTableViewController_WZ *>(env.top());
        STEP(openFolder(root, QStringLiteral("上传一")));
        QVERIFY(UITest::tap(QStringLiteral("取消")));
        UITest::settle();
        QCOMPARE(env.top(), env.tab());
        // Compares the shared pointers, so the target must be the same object as before, not just
        // an equal folder.
        QCOMPARE(KVAccountInfo::sharedKVAccountInfo().curUploadItemDesc(), target);
        Environment::tapRow(env.tab()->tableView(), {0, 0});
        QTRY_VERIFY(qobject_cast<KVPickupUploadDirTableViewController_WZ *>(env.top()));
        // Taken anew, as each opening of the picker makes new controllers and the earlier pointer
        // is no longer valid.
        root = qobject_cast<KVPickupUploadDirTableViewController_WZ *>(env.top());
        STEP(openFolder(root, QStringLiteral("上传一")));
        QVERIFY(UITest::tap(QStringLiteral("返回")));
        UITest::settle();
        // Going back shows the controller that was there before, so root can still be used to
        // choose.
        QCOMPARE(env.top(), root);
        const QString rootID = root->desc()->dirID(); // the picker goes once it has chosen
        QVERIFY(waitForNoToast());
        QVERIFY(UITest::tap(root->selectDirBarBtnItem()));
        UITest::settle();
        QCOMPARE(KVAccountInfo::sharedKVAccountInfo().curUploadItemDesc()->dirID(), rootID);
    }

    void folderCreationFailures()
    {
        env.openUploadTab(Device::Phone);
        Environment::tapRow(env.tab()->tableView(), {0, 0});
        QTRY_VERIFY(qobject_cast<KVPickupUploadDirTableViewController_WZ *>(env.top()));
        auto *root = qobject_cast<KVPickupUploadDirTableViewController_WZ *>(env.top());

        // times=1 limits the fault to one request, so the steps after it meet a working server
        // again.
        QVERIFY(env.server.control(QStringLiteral("qorta_api_dir_add_id error=500 times=1")));
        STEP(createFolder(root, QStringLiteral("失败")));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("  创建目录失败  ")));
        // The same request fails in another way: error=500 leads to the toast for a refused
        // creation, status=500 to the one for an unavailable service.
        QVERIFY(env.server.control(QStringLiteral("qorta_api_dir_add_id status=500 times=1")));
        STEP(createFolder(root, QStringLiteral("失效")));
        QTRY_VERIFY(UITest::visibleToasts().contains(QStringLiteral("  创建目录云服务失效  ")));
        QVERIFY(!BrowseNames(root).contains(QStringLiteral("失败")));

        // A folder whose listing fails leaves the picker where it is.
        QVERIFY(env.server.control(QStringLiteral("qorta_api_file_list_id error=500 times=1")));
        // Passing false makes openFolder wait for the busy overlay to go, since no new controller
        // will come.
        STEP(openFolder(root, QStringLiteral("图片"), false));
        QCOMPARE(env.top(), root);

        // No right to create in the shown folder.
        STEP(openFolder(root, QStringLiteral("只读目录")));
        auto *readOnly = qobject_cast<KVPickupUploadDirTableViewController_WZ *>(env.top());
        QVERIFY(readOnly && readOnly != root);
        QVERIFY(waitForNoToast());
        QVERIFY(UITest::tap(readOnly->createDirBarBtnItem()));
        QVERIFY(UITest::topAlert());
        // The refusal takes the place of the name prompt, so the user is not asked for a name that
        // could not be used.
        QCOMPARE(UITest::topAlert()->message(), QStringLiteral("没有权限"));
        QVERIFY(UITest::pressAlertButton(QStringLiteral("确定")));
    }

private:
    // Reads the picker's items and not its cells. The order is that of the table rows, which
    // openFolder relies on.
    static QStringList BrowseNames(KVPickupUploadDirTableViewController_WZ *picker)
    {
        QStringList names;
        for (const KVFileListItemDescPtr &item : picker->items())
            names << item->itemName();
        return names;
    }

    // Returns without waiting for the server's answer; callers wait for the new name or for the
    // failure toast. The name is typed as given, blanks included, so trimming is left to the
    // picker.
    void createFolder(KVPickupUploadDirTableViewController_WZ *picker, const QString &name)
    {
        QVERIFY(waitForNoToast());
        QVERIFY(UITest::tap(picker->createDirBarBtnItem()));
        AlertView *alert = UITest::topAlert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("创建目录"));
        QCOMPARE(alert->message(), QStringLiteral("请输入目录名:"));
        UITest::type(jLibAdditions::textFieldAtIndex_jLib(alert, 0), name);
        QVERIFY(UITest::pressAlertButton(QStringLiteral("确定")));
        UITest::settle();
    }

    void openFolder(KVPickupUploadDirTableViewController_WZ *picker, const QString &name, bool expectPush = true)
    {
        // indexOf gives -1 for a name that is not listed, which the check below stops before it is
        // used as a row.
        const int row = int(BrowseNames(picker).indexOf(name));
        QVERIFY(row >= 0);
        Environment::tapRow(picker->tableView(), {0, row});
        // A successful opening puts another controller on top. For a failing one the end of the
        // busy overlay is the sign that the answer has been handled.
        if (expectPush)
            QTRY_VERIFY(env.top() != picker);
        else
            QTRY_VERIFY(!picker->busyOverlay()->hud()->isVisible());
    }

    // Lives as long as the test object, so the server started in initTestCase stays up for all
    // cases.
    Environment env;
};

// The Q_OBJECT class is declared in a source file, so its generated moc code has to be included
// below, after the class.
QTEST_MAIN(TestUploadTab)
#include "tst_uploadtab.moc"
