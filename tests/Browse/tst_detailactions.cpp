// The phone detail screen's actions against the development server: rename (the name sent, the
// labels, the cached copy and the list row; a name without extension stays without), delete (back
// to the list without the row), new folder (the create right, names that send nothing), the rights
// refusals, favourites (no MD5, cached, un-favourite, fetched first and then marked, a fetch that
// leaves no copy), the album sheet of a picture, open-in (refusals, the private copy and its end,
// the application's own files untouched), upload here, refresh with the same and a changed MD5,
// and the push to the TV account with its binding alerts.
#include "DetailTestSupport.h"

#include "Browse/KVOpenInCopies.h"
#include "Platform/Core/KVClientEdition.h"
#include "Platform/Media/DocumentInteraction.h"
#include "Platform/Media/PhotoLibrary.h"
#include "Platform/UI/ActionSheet.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TextField.h"
#include "Shell/KVBindViewControllers.h"
#include "Storage/KorvelDBHelper.h"

using namespace KVScreenTest;
using namespace DetailTest;

// Drives the phone detail screen by taps and alert buttons and checks each action where it leaves
// a trace: the request counts, the labels and rows, the local store, the files on disk. One
// environment with one loaded fixture serves the whole run; a fresh shell and an empty request log
// are set up before each test. Renames, deletions, cached copies and album files are not undone in
// between, so the order of the tests matters: "删我.txt" has to take part in the rename cases before
// a later test deletes it.
class TestDetailActions : public QObject
{
    Q_OBJECT

    KVScreenTestEnvironment m_env;
    // Declared after the environment, so it is destroyed before it. Its window is built anew for
    // each test and dropped at the test's end.
    PhoneShell m_shell;
    QTemporaryDir m_album;
    QTemporaryDir m_desktop;
    // One text for each recorded launch: the program, a blank, then the arguments joined by "|".
    // An empty program is written "<default>".
    QStringList m_launched;

    // Needs the root list on top. Null stands for both failures: the root list is still shown
    // after five seconds, or what came up is not a list. Callers check the answer before they use
    // it.
    KVFileListViewController_WZ *enterDocuments()
    {
        KVFileListViewController_WZ *root = m_shell.list();
        const int row = int(root->items().indexOf(named(root->items(), "文档")));
        root->tableView()->tapRow({0, row});
        QTest::qWaitFor([&] { return m_shell.list() && m_shell.list() != root; }, 5000);
        return m_shell.list() != root ? m_shell.list() : nullptr;
    }

    // Replaces the field's text, confirms and waits for the alerts to go. A failed check here
    // returns from this helper alone, and the calling test runs on to its own checks.
    static void typeIntoAlert(const QString &text)
    {
        AlertView *alert = UITest::topAlert();
        QVERIFY(alert && alert->textFieldAtIndex(0));
        alert->textFieldAtIndex(0)->setText(text);
        QVERIFY(UITest::pressAlertButton("确定"));
        QVERIFY(QTest::qWaitFor([] { return UITest::visibleAlerts().isEmpty(); }, 3000));
        // Longer than the double-click interval, so the next tap starts a new click and is not
        // taken for the second half of a double one.
        UITest::settle(QApplication::doubleClickInterval() + 50);
    }

    // Anything but exactly one alert gives a count instead of a message, such as "0 alerts" or "2
    // alerts", so a failed comparison shows what was on screen.
    static QString onlyAlertMessage()
    {
        const QList<AlertView *> alerts = UITest::visibleAlerts();
        return alerts.size() == 1 ? alerts.first()->message() : QStringLiteral("%1 alerts").arg(alerts.size());
    }

    // Sums the three requests that change something on the server, counted since the log was last
    // cleared. Zero shows that a refusal came before anything was sent.
    int changeRequests() const
    {
        return m_env.requestsOf("qorta_api_kvfile_rename_id") + m_env.requestsOf("qorta_api_kvfile_del_id") +
               m_env.requestsOf("qorta_api_dir_add_id");
    }

private slots:
    void initTestCase()
    {
        // The idiom comes first, since the environment and the shell are set up for it.
        Device::setIdiom(Device::Phone);
        // One application takes text files, so open-in offers the default handler for them.
        QVERIFY(m_desktop.isValid());
        // The per-user data and configuration folders of the desktop standard, moved into a
        // temporary folder before the environment starts: the handler written below is found
        // there, and the desktop files of whoever runs the tests stay as they are.
        qputenv("XDG_DATA_HOME", m_desktop.filePath("share").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_desktop.filePath("config").toUtf8());
        const QString apps = m_desktop.filePath("share/applications");
        QVERIFY(QDir().mkpath(apps));
        // The two files work as a pair: the cache maps text/plain to the entry's file name, and
        // the entry of that name describes the application. Renaming one means changing the other.
        for (const auto &[name, text] :
             {std::pair<QString, QByteArray>{"korvel-reader.desktop",
                                             "[Desktop Entry]\nType=Application\nName=Reader\nExec=/bin/echo %f\n"},
              {"mimeinfo.cache", "[MIME Cache]\ntext/plain=korvel-reader.desktop;\n"}}) {
            QFile file(apps + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        }
        QString error;
        QVERIFY2(DetailTest::start(m_env, &error), qPrintable(error));
        // Pictures and videos saved to the album land in the temporary folder, where a test can
        // count them.
        PhotoLibrary::setFolders({m_album.filePath("Pictures"), m_album.filePath("Videos")});
        // Records what would be started and answers true, so no program runs. It captures this
        // object, whose list is emptied before each test.
        DocumentInteraction::setLauncher([this](const QString &program, const QStringList &arguments) {
            m_launched << (program.isEmpty() ? QString("<default>") : program) + " " + arguments.join('|');
            return true;
        });
    }

    void init()
    {
        // The edition is put back before the shell is built, since the tabs and buttons depend on
        // it.
        KVSetClientEditionForTesting(QString());
        m_env.server.control("clear");
        m_launched.clear();
        m_shell.build(m_env.listing("0"));
        // Cleared last, so that whatever the setup itself sends is not counted by the test.
        m_env.clearLog();
    }

    // Runs after a failed test as well. An alert left open would otherwise be the top alert of the
    // next test.
    void cleanup()
    {
        for (AlertView *alert : UITest::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        m_shell.window.reset();
        KVSetClientEditionForTesting(QString());
        // Several tests compare the whole list of visible toasts, which a leftover from the test
        // before would spoil. The result is not checked: a toast still there after five seconds
        // does not fail the test here.
        waitForNoToasts();
    }

    // ---- rename, delete, new folder ----

    void aRenameReachesTheLabelsTheCopyAndTheRow()
    {
        KVFileListViewController_WZ *list = enterDocuments();
        QVERIFY(list);
        KVFilePreviewViewController_WZ *screen = m_shell.openDetails("报告.pdf");
        QVERIFY(screen);
        const KVFileListItemDescPtr item = screen->desc();
        // Cached before the rename, so that there is a copy whose path has to follow the new name.
        QVERIFY(cache(item));
        const QString oldCopy = KVLocalDiskManager::sharedKVLocalDiskManager().getDataLink(item);

        QVERIFY(UITest::tap(screen->btnRename()));
        AlertView *alert = UITest::topAlert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("请输入新文件名:"));
        QCOMPARE(alert->textFieldAtIndex(0)->text(), QStringLiteral("报告"));
        // The field offers the name without its extension, all of it selected, so that typing
        // replaces it.
        QCOMPARE(alert->textFieldAtIndex(0)->selectedText(), QStringLiteral("报告"));
        // The blanks around the name are dropped and the extension is put back: " 新报告 " becomes
        // "新报告.pdf".
        typeIntoAlert(" 新报告 ");
        QCOMPARE(m_env.requestsOf("qorta_api_kvfile_rename_id"), 1);
        QVERIFY(waitForToast("  重命名成功  "));
        QCOMPARE(screen->fileNewName(), QStringLiteral("新报告.pdf"));
        QCOMPARE(screen->labelDetail1()->text(), QStringLiteral("新报告.pdf"));
        QVERIFY(screen->fullPathLabel()->text().endsWith("->新报告.pdf"));
        QCOMPARE(item->itemName(), QStringLiteral("新报告.pdf"));
        // The item itself has been renamed by now, so the same question to the store gives another
        // path than before. The file has to exist under it, and the screen has to point to it.
        const QString newCopy = KVLocalDiskManager::sharedKVLocalDiskManager().getDataLink(item);
        QVERIFY(newCopy != oldCopy && QFileInfo::exists(newCopy));
        QCOMPARE(screen->pathFileName(), newCopy);
        // A new listing of the folder, apart from the item the screen and the list hold.
        QVERIFY(named(m_env.listing(list->desc()->dirID()), "新报告.pdf"));

        // The list shows the new name once back.
        QVERIFY(UITest::tap("返回"));
        QVERIFY(QTest::qWaitFor([&] { return m_shell.top() == list; }, 3000));
        QVERIFY(named(list->items(), "新报告.pdf"));
    }

    void renamingSendsOnlyARealChange_data()
    {
        // A null "sent" means that no request may go out. The test asks isNull, so an empty but
        // non-null text would count as a name to be sent.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("no extension stays without") << "readme" << "notes" << "notes";
        QTest::newRow("unchanged") << "删我.txt" << "删我" << QString();
        QTest::newRow("only blanks") << "删我.txt" << "  \n " << QString();
    }
    void renamingSendsOnlyARealChange()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        KVFilePreviewViewController_WZ *screen = m_shell.openDetails(name);
        QVERIFY(screen);
        QVERIFY(UITest::tap(screen->btnRename()));
        typeIntoAlert(typed);
        QCOMPARE(m_env.requestsOf("qorta_api_kvfile_rename_id"), sent.isNull() ? 0 : 1);
        if (!sent.isNull()) {
            QVERIFY(waitForToast("  重命名成功  "));
            QVERIFY(named(m_env.listing("0"), sent));
            // Joining the name, a dot and an empty extension would give "notes."; no such entry
            // may exist.
            QVERIFY(!named(m_env.listing("0"), sent + "."));
        }
    }

    void aFolderIsRenamedAndDeletedThroughTheMoreSheet()
    {
        KVFilePreviewViewController_WZ *screen = m_shell.openDetails("旧目录");
        QVERIFY(screen);
        QVERIFY(UITest::tap(screen->btnDirMore()));
        ActionSheet *sheet = screen->moreActionSheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->title(), QStringLiteral("更多操作"));
        QCOMPARE(sheet->buttonTitleAtIndex(0), QStringLiteral("删除目录"));
        QCOMPARE(sheet->buttonTitleAtIndex(1), QStringLiteral("重命名目录"));
        QCOMPARE(sheet->buttonTitleAtIndex(2), QStringLiteral("新建目录")); // Brenmo
        UITest::screenshot(m_shell.window.get(), screenshotPath("detail-more-actions-phone.png"));
        QVERIFY(UITest::pressAlertButton("重命名目录"));
        UITest::settle();
        QCOMPARE(UITest::topAlert()->title(), QStringLiteral("请输入新目录名"));
        // A folder's name is offered whole.
        QCOMPARE(UITest::topAlert()->textFieldAtIndex(0)->text(), QStringLiteral("旧目录"));
        typeIntoAlert("资料");
        QVERIFY(waitForToast("  重命名成功  "));
        QVERIFY(named(m_env.listing("0"), "资料"));

        // Delete from the sheet: back to the list, without the row.
        KVFileListViewController_WZ *list = qobject_cast<KVFileListViewController_WZ *>(
            m_shell.files()->viewControllers().value(0));
        // Counted after the rename and before the deletion, so the list must end up exactly one
        // row shorter.
        const qsizetype rows = list->items().size();
        QVERIFY(waitForNoToasts());
        QVERIFY(UITest::tap(screen->btnDirMore()));
        QVERIFY(screen->moreActionSheet() && screen->moreActionSheet()->isVisible());
        QVERIFY(UITest::pressAlertButton("删除目录"));
        UITest::settle();
        QCOMPARE(UITest::topAlert()->title(), QStringLiteral("是否要删除"));
        QCOMPARE(UITest::topAlert()->message(), QStringLiteral("资料"));
        QVERIFY(UITest::pressAlertButton("删除"));
        QVERIFY(QTest::qWaitFor([&] { return m_shell.top() == list; }, 3000));
        QCOMPARE(list->items().size(), rows - 1);
        QVERIFY(!named(list->items(), "资料"));
        QVERIFY(waitForToast("  删除成功  "));
        QVERIFY(!named(m_env.listing("0"), "资料"));
    }

    void aDeletedFileLeavesTheList()
    {
        // Kept from before the detail screen opens: the deletion has to lead back to this very
        // list, not to a new one.
        KVFileListViewController_WZ *list = m_shell.list();
        KVFilePreviewViewController_WZ *screen = m_shell.openDetails("删我.txt");
        QVERIFY(screen);
        QVERIFY(UITest::tap(screen->btnDelete()));
        QCOMPARE(UITest::topAlert()->message(), QStringLiteral("删我.txt"));
        QVERIFY(UITest::pressAlertButton("删除"));
        QCOMPARE(m_env.requestsOf("qorta_api_kvfile_del_id"), 1);
        QVERIFY(QTest::qWaitFor([&] { return m_shell.top() == list; }, 3000));
        QVERIFY(!named(list->items(), "删我.txt"));
        QVERIFY(waitForToast("  删除成功  "));
    }

    void missingRightsRefuseWithNothingSent_data()
    {
        // Each row pairs an action with an item whose rights in the fixture refuse it: a file for
        // rename and delete, a folder for the new folder.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("action");
        QTest::newRow("rename") << "只读.txt" << "rename";
        QTest::newRow("delete") << "只读.txt" << "delete";
        QTest::newRow("new folder") << "只读目录" << "newdir";
    }
    void missingRightsRefuseWithNothingSent()
    {
        QFETCH(QString, name);
        QFETCH(QString, action);
        KVSetClientEditionForTesting("Rondell"); // the new-folder button of its own
        // The shell from the common setup was built before the edition changed, so it is built
        // again to get the edition's buttons.
        m_shell.build(m_env.listing("0"));
        KVFilePreviewViewController_WZ *screen = m_shell.openDetails(name);
        QVERIFY(screen);
        // Any action text other than "rename" and "delete" ends at the new-folder button, so a new
        // data row with another action needs its own case here.
        Button *button = action == "rename" ? screen->btnRename()
                         : action == "delete" ? screen->btnDelete()
                                              : screen->btnNewDir();
        QVERIFY(UITest::tap(button));
        QCOMPARE(onlyAlertMessage(), QStringLiteral("没有权限"));
        QVERIFY(UITest::pressAlertButton("确定"));
        QVERIFY(UITest::visibleAlerts().isEmpty());
        QCOMPARE(changeRequests(), 0);
    }

    void aNewFolderIsMadeInTheShownFolder()
    {
        KVSetClientEditionForTesting("Rondell");
        m_shell.build(m_env.listing("0"));
        KVFilePreviewViewController_WZ *screen = m_shell.openDetails("文档");
        QVERIFY(screen);
        const QString dirID = screen->desc()->dirID();
        // A blank name and the folder's own name send nothing.
        for (const QString &typed : {QStringLiteral("   "), QStringLiteral(" 文档 ")}) {
            // The comparison is made on the trimmed name: " 文档 " becomes "文档", the name of the
            // folder shown. The count after the loop covers both rounds.
            QVERIFY(UITest::tap(screen->btnNewDir()));
            QCOMPARE(UITest::topAlert()->title(), QStringLiteral("新建目录"));
            QCOMPARE(UITest::topAlert()->message(), QStringLiteral("请输入目录名:"));
            typeIntoAlert(typed);
        }
        QCOMPARE(m_env.requestsOf("qorta_api_dir_add_id"), 0);
        QVERIFY(UITest::tap(screen->btnNewDir()));
        typeIntoAlert("新目录");
        QCOMPARE(m_env.requestsOf("qorta_api_dir_add_id"), 1);
        QVERIFY(waitForToast("  创建目录成功  "));
        QVERIFY(named(m_env.listing(dirID), "新目录"));
        // The server's refusal is its own message.
        QVERIFY(m_env.server.control("qorta_api_dir_add_id error=900 msg=exists times=1"));
        QVERIFY(UITest::tap(screen->btnNewDir()));
        typeIntoAlert("又一个");
        QVERIFY(waitForToast("exists"));
        // Lets the request end before the cleanup takes the window away.
        QVERIFY(waitUntilIdle(screen));
    }

    // ---- favourites and the album ----

    void aFolderCannotBeAFavourite()
    {
        KVFilePreviewViewController_WZ *screen = m_shell.openDetails("文档");
        QVERIFY(screen);
        QVERIFY(UITest::tap(screen->btnSaveOrUnSave()));
        QCOMPARE(onlyAlertMessage(), QStringLiteral("该文件不能收藏"));
    }

    void aCachedDocumentBecomesAFavouriteAndStopsBeingOne()
    {
        KVFilePreviewViewController_WZ *screen = m_shell.openDetails("乱码.txt");
        QVERIFY(screen);
        // With the copy at hand the tap marks the file at once, which is why the toast is compared
        // below without waiting.
        QVERIFY(cache(screen->desc()));
        KVLocalDiskManager &store = KVLocalDiskManager::sharedKVLocalDiskManager();
        QVERIFY(UITest::tap(screen->btnSaveOrUnSave()));
        QCOMPARE(UITest::visibleToasts(), QStringList{"  收藏成功  "});
        QVERIFY(store.isShow(screen->desc()));
        QVERIFY(screen->btnSaveOrUnSave()->isSelected());
        // The next comparison takes the whole list of toasts, so the first one has to be gone.
        QVERIFY(waitForNoToasts());
        QVERIFY(UITest::tap(screen->btnSaveOrUnSave()));
        QCOMPARE(UITest::visibleToasts(), QStringList{"  取消收藏  "});
        QVERIFY(!store.isShow(screen->desc()));
        QVERIFY(!screen->btnSaveOrUnSave()->isSelected());
    }

    void aDocumentNotYetFetchedIsFetchedThenMarked()
    {
        KVFilePreviewViewController_WZ *screen = m_shell.openDetails("表格.xlsx");
        QVERIFY(screen);
        // The test needs a document that nothing has cached so far. Caching this one in an earlier
        // test would skip the download checked below.
        QVERIFY(!KVLocalDiskManager::sharedKVLocalDiskManager().isCached(screen->desc()));
        QVERIFY(UITest::tap(screen->btnSaveOrUnSave()));
        UITest::settle(50);
        QVERIFY(qobject_cast<KVFileDownloadProgressViewController *>(m_shell.top()));
        // The download screen goes away by itself and leaves the same detail screen on top. The
        // single download request at the end shows that marking did not fetch again.
        QVERIFY(QTest::qWaitFor([&] { return m_shell.top() == screen; }, 10000));
        QVERIFY(waitForToast("  收藏成功  "));
        QVERIFY(KVLocalDiskManager::sharedKVLocalDiskManager().isShow(screen->desc()));
        QCOMPARE(m_env.requestsOf("qorta_api_file_download_task_id"), 1);
    }

    void aFetchThatLeavesNoCopySaysSoOnce()
    {
        // An item the store cannot record (no size): the report comes, the store has nothing.
        const KVFileListItemDescPtr item = named(m_env.listing("0"), "乱码.txt");
        QVERIFY(item);
        // An earlier test cached this file under its real MD5. Another MD5 keeps that copy from
        // being found for this item.
        item->setMd5("ffffffffffffffffffffffffffffffff");
        item->setSize(0);
        KVFileDetail detail;
        // Built by hand, not through the row's button, because the screen has to hold the altered
        // item.
        detail.item = item;
        detail.styleMode = KVFilePreviewStyleModeDetailsOnly;
        auto *screen = new KVFilePreviewViewController_WZ(detail);
        m_shell.files()->pushViewController(screen, false);
        UITest::settle();
        // Called directly, as if a download had just ended. Finding no copy must end in the
        // failure toast; fetching again from here could go round without end.
        screen->onDownloadFinishedAndSaveCache(nullptr);
        QCOMPARE(UITest::visibleToasts(), QStringList{"  收藏失败  "});
        UITest::settle(200);
        QCOMPARE(m_shell.top(), screen); // no second download screen
    }

    void aCachedPictureOffersTheAlbum()
    {
        KVFilePreviewViewController_WZ *screen = m_shell.openDetails("照片.jpg");
        QVERIFY(screen);
        QVERIFY(screen->desc()->isImage());
        QVERIFY(cache(screen->desc()));
        QVERIFY(UITest::tap(screen->btnSaveOrUnSave()));
        ActionSheet *sheet = screen->saveActionSheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->title(), QStringLiteral("将该文件保存到："));
        QCOMPARE(sheet->buttonTitleAtIndex(0), QStringLiteral("系统相册"));
        QCOMPARE(sheet->buttonTitleAtIndex(1), QStringLiteral("收藏夹"));
        QCOMPARE(sheet->buttonTitleAtIndex(2), QStringLiteral("取消"));
        QVERIFY(UITest::pressAlertButton("系统相册"));
        QVERIFY(waitForToast("  成功保存到系统相册  "));
        QVERIFY(!screen->alertViewForSaving() || !screen->alertViewForSaving()->isVisible());
        const QString album = m_album.filePath("Pictures/" + PhotoLibrary::albumName());
        // The album folder is shared by all the tests, so this count holds as long as no earlier
        // test has saved a picture there.
        QCOMPARE(QDir(album).entryList(QDir::Files).size(), 1);
        QVERIFY(!KVLocalDiskManager::sharedKVLocalDiskManager().isShow(screen->desc()));

        QVERIFY(waitForNoToasts());
        QVERIFY(UITest::tap(screen->btnSaveOrUnSave()));
        QVERIFY(UITest::pressAlertButton("收藏夹"));
        QVERIFY(waitForToast("  收藏成功  "));
        QVERIFY(KVLocalDiskManager::sharedKVLocalDiskManager().isShow(screen->desc()));
        // Still one file: marking as a favourite adds nothing to the album, just as the album save
        // above did not mark the picture.
        QCOMPARE(QDir(album).entryList(QDir::Files).size(), 1);
    }

    void theAlbumNeedsTheCachedCopy()
    {
        KVFilePreviewViewController_WZ *screen = m_shell.openDetails("演示.avi");
        QVERIFY(screen);
        QVERIFY(cache(screen->desc()));
        QVERIFY(UITest::tap(screen->btnSaveOrUnSave()));
        QVERIFY(screen->saveActionSheet() && screen->saveActionSheet()->isVisible());
        // Removed while the sheet is already open, behind the store's back: the copy has to be
        // looked for when the choice is made, not when the sheet is offered.
        QFile::remove(KVLocalDiskManager::sharedKVLocalDiskManager().getDataLink(screen->desc()));
        QVERIFY(UITest::pressAlertButton("系统相册"));
        QVERIFY(waitForToast("暂时不能保存，请重新加载"));
        QVERIFY(UITest::visibleAlerts().isEmpty());
    }

    // ---- open in ----

    void openInNeedsACachedCopy()
    {
        KVFilePreviewViewController_WZ *screen = m_shell.openDetails("korvel.db");
        QVERIFY(screen);
        // The application's own database has the same name as this server file. Looking up a file
        // by its bare name would offer the database, so its bytes are kept for comparison at the
        // end.
        const QString own = KVPaths::documents() + "/korvel.db";
        QVERIFY(QFileInfo::exists(own));
        const QByteArray ownBytes = [&] { QFile f(own); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        QVERIFY(UITest::tap(screen->btnOpenIn()));
        QCOMPARE(onlyAlertMessage(), QStringLiteral("找不到文件，或已经删除"));
        QVERIFY(UITest::pressAlertButton("确定"));
        QVERIFY(!screen->docInteractionCtrl());

        // Cached: the copy offered is a private one, which goes when the menu closes unused. The
        // application's own file of that name is neither offered nor touched.
        QVERIFY(cache(screen->desc()));
        const QString cached = KVLocalDiskManager::sharedKVLocalDiskManager().getDataLink(screen->desc());
        QVERIFY(UITest::tap(screen->btnOpenIn()));
        const QString copy = screen->openInCopy();
        QVERIFY(!copy.isEmpty());
        QCOMPARE(screen->docInteractionCtrl()->path(), copy);
        QCOMPARE(QFileInfo(copy).fileName(), QFileInfo(cached).fileName());
        QVERIFY(copy.startsWith(KVOpenInCopies::folder() + "/"));
        // The copy's own folder must not be readable by the group or by others: masking its
        // permissions with those two bits has to leave nothing.
        QCOMPARE(QFileInfo(QFileInfo(copy).absolutePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFileDevice::Permissions());
        QVERIFY(QFileInfo::exists(copy));
        QVERIFY(UITest::pressAlertButton("取消"));
        // The copy and its folder go after the menu has closed, so the event loop gets a moment
        // first.
        UITest::settle(50);
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(!QFileInfo::exists(QFileInfo(copy).absolutePath()));
        QVERIFY(QFileInfo::exists(cached));
        QFile f(own);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), ownBytes);
        QVERIFY(m_launched.isEmpty());
    }

    void aCopyHandedOverStaysUntilTheNextStart()
    {
        KVFilePreviewViewController_WZ *screen = m_shell.openDetails("只读.txt");
        QVERIFY(screen);
        QVERIFY(cache(screen->desc()));
        QVERIFY(UITest::tap(screen->btnOpenIn()));
        const QString copy = screen->openInCopy();
        QVERIFY(UITest::pressAlertButton(DocumentInteraction::defaultHandlerTitle()));
        UITest::settle(50);
        // The default handler reaches the launcher as an empty program with the file's URL as its
        // one argument, which is recorded as "<default> file:..." in a single text.
        QCOMPARE(m_launched, QStringList{"<default> " + QUrl::fromLocalFile(copy).toString()});
        QVERIFY(QFileInfo::exists(copy));
        // Leaving the screen keeps it too; the next start empties the folder.
        m_shell.files()->popViewController(false);
        UITest::settle(50);
        QVERIFY(QFileInfo::exists(copy));
        KVOpenInCopies::emptyFolder();
        QVERIFY(!QFileInfo::exists(copy));
        // Only copies it made are deleted by the screen's end.
        QVERIFY(!KVOpenInCopies::remove(KVPaths::documents() + "/korvel.db"));
        QVERIFY(QFileInfo::exists(KVPaths::documents() + "/korvel.db"));
    }

    // ---- upload here, refresh ----

    void uploadHereSelectsTheUploadTabWithTheFolder()
    {
        KVFilePreviewViewController_WZ *screen = m_shell.openDetails("文档");
        QVERIFY(screen);
        QVERIFY(UITest::tap(screen->btnUpload()));
        UITest::settle();
        // Named here, not by the position function the screen uses: third in Brenmo, after the TV
        // space, second in the other editions.
        QCOMPARE(m_shell.tabs->selectedIndex(), KVClientEditionIs(QLatin1String("Brenmo")) ? 2 : 1);
        QCOMPARE(m_shell.tabs->selectedViewController()->tabBarItem()->title(), QStringLiteral("上传"));
        // The folder reaches the upload tab through the shared account information, not through
        // the tab itself.
        QCOMPARE(KVAccountInfo::sharedKVAccountInfo().curUploadItemDesc(), screen->desc());
    }

    void refreshOpensTheDocumentAgainOnlyWhenItChanged()
    {
        KVFileListViewController_WZ *list = enterDocuments();
        QVERIFY(list);
        KVFilePreviewViewController_WZ *screen = m_shell.openDocument("标记.txt");
        QVERIFY(screen && waitUntilIdle(screen));
        // Opening the document may have fetched it; cleared here, the counts below belong to the
        // refreshes.
        m_env.clearLog();
        QVERIFY(UITest::tap(screen->refreshButton()));
        QVERIFY(waitUntilIdle(screen));
        QCOMPARE(m_env.requestsOf("qorta_api_kvfile_get_id"), 1);
        UITest::settle(100);
        QCOMPARE(m_shell.top(), screen);
        QVERIFY(UITest::visibleToasts().isEmpty());
        // Zero at this point means that the single download counted further down comes from the
        // second refresh.
        QCOMPARE(m_env.requestsOf("qorta_api_file_download_task_id"), 0);

        // A changed file is fetched anew and shown in a new screen in this one's place (the copy
        // of the server's version goes, so it is fetched).
        const QString serverMD5 = screen->desc()->md5();
        // The change is feigned on this side: the screen's item gets another MD5, so the server's
        // unchanged one looks new.
        screen->desc()->setMd5("00000000000000000000000000000000");
        QVERIFY(KVLocalDiskManager::sharedKVLocalDiskManager().cleanCurUserCachedOnlyFiles());
        QVERIFY(UITest::tap(screen->refreshButton()));
        // From here on the old screen serves as an address to compare with and is not used
        // otherwise.
        QVERIFY(QTest::qWaitFor([&] { return m_shell.detail() && m_shell.detail() != screen; }, 10000));
        QCOMPARE(m_shell.detail()->desc()->md5(), serverMD5);
        QCOMPARE(m_env.requestsOf("qorta_api_file_download_task_id"), 1);
        // The root list, the documents folder's list and one detail screen. Four would mean that
        // the new screen was pushed on top of the old one.
        QCOMPARE(m_shell.files()->viewControllers().size(), 3);

        // A refused refresh has its own text.
        QVERIFY(waitUntilIdle(m_shell.detail()));
        QVERIFY(m_env.server.control("qorta_api_kvfile_get_id error=900 times=1"));
        QVERIFY(UITest::tap(m_shell.detail()->refreshButton()));
        QVERIFY(waitForToast(" 获取文件目录发生错误，请重试 "));
    }

    // ---- push to the TV ----

    void aPushToTheTVAndTheBindingAlerts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("alert");
        // An empty code leaves the server's answer as it is. With 700 or 701 the push is refused,
        // and the last column is the alert expected.
        QTest::newRow("bound") << QString() << QString();
        QTest::newRow("700") << "700" << "您还未绑定Selvane账号";
        QTest::newRow("701") << "701" << "您还未绑定电视空间";
    }
    void aPushToTheTVAndTheBindingAlerts()
    {
        QFETCH(QString, code);
        QFETCH(QString, alert);
        KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
        // Set for each row, because the user information is shared by the rows and a refused push
        // empties one of the two bindings.
        user->setBindZRB("zrb1");
        user->setBindTV("tv1");
        KVFilePreviewViewController_WZ *screen = m_shell.openDetails("照片.jpg");
        QVERIFY(screen && screen->btnSynTV());
        if (!code.isEmpty())
            QVERIFY(m_env.server.control(QString("qorta_api_manage_vexa_upload_file_to_tv error=%1 msg=未绑定 times=1").arg(code)));
        QVERIFY(UITest::tap(screen->btnSynTV()));
        QVERIFY(QTest::qWaitFor([&] { return !UITest::visibleToasts().isEmpty(); }, 5000));
        QCOMPARE(m_env.requestsOf("qorta_api_manage_vexa_upload_file_to_tv"), 1);
        if (code.isEmpty()) {
            QCOMPARE(UITest::visibleToasts(), QStringList{"  导入成功  "});
            QVERIFY(UITest::visibleAlerts().isEmpty());
            return;
        }
        QCOMPARE(UITest::visibleToasts(), QStringList{"未绑定"});
        // Each code empties its own binding and leaves the other. With "700" the first line
        // compares true with true and the second false with false; with "701" it is the other way
        // round.
        QCOMPARE(user->bindZRB().isEmpty(), code == "700");
        QCOMPARE(user->bindTV().isEmpty(), code == "701");
        QCOMPARE(onlyAlertMessage(), alert);
        QCOMPARE(UITest::topAlert()->title(), QStringLiteral("提示"));
        QVERIFY(UITest::pressAlertButton("立即绑定"));
        // The binding screen is looked for on top of the files tab's stack, above the detail
        // screen.
        UITest::settle(100);
        if (code == "700")
            QVERIFY(qobject_cast<KVBindZRBViewController *>(m_shell.top()));
        else
            QVERIFY(qobject_cast<KVBindTVViewController *>(m_shell.top()));
    }
};

// Makes the main function, which creates the application object and runs the private slots in the
// order they are declared. The include after it is needed because a class with Q_OBJECT is defined
// in this source file, not in a header.
QTEST_MAIN(TestDetailActions)
#include "tst_detailactions.moc"
