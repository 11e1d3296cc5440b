// The tablet previewers' rename and delete pop-over: the pop-over goes before anything else, the
// rename dialog and the name sent (a name without extension stays without), the title, the list
// row and the cached copy after a rename; the rights refusal; a delete that removes the row of the
// very item, after the master list moved; the server's refusal and a transport failure.
#include "PreviewTestSupport.h"

#include "Browse/KVDocPreviewViewController.h"
#include "Browse/KVItemRenameDelete.h"
#include "Browse/KVMusicPlayerViewController.h"
#include "Kit/UI/Loading.h"
#include "Browse/KVPopFileMoreViewController.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TextField.h"
#include "UIFrameworks/WZ/KVWelcomeDetailViewController_WZ.h"

using namespace KVScreenTest;
using namespace PreviewTest;

// The tests open an item's previewer from the master list, go through its pop-over and dialog, and
// then compare four places: the previewer, the list, the local store and the server's listing.
// Since they rename and delete for real, init fetches the listing again for each test, and each
// test that changes an item works on a file no other test uses.
class TestPopover : public QObject
{
    Q_OBJECT

    KVScreenTestEnvironment m_env;
    TabletShell m_shell;

    // The item's previewer in the detail pane, once its load is over (the busy overlay takes the
    // touches meanwhile). A name that is no document gets a music player, which loads nothing.
    KVFileOpenViewController *openFromList(const QString &name)
    {
        KVFileListTableViewController_WZ *list = m_shell.list();
        // The item comes from the list's own rows, so the previewer and the row share one object.
        // The tests that compare items by pointer depend on that.
        const KVFileListItemDescPtr desc = named(list->items(), name);
        if (!desc || !cache(desc))
            return nullptr;
        KVFileOpenViewController *screen = nullptr;
        // Any dot in the name selects the document previewer; "readme" has none and gets the music
        // player.
        if (name.contains('.')) {
            screen = new KVDocPreviewViewController(KVFileOpenViewController::tabletLayout, desc);
        } else {
            screen = new KVMusicPlayerViewController(KVFileOpenViewController::tabletLayout);
            screen->setDesc(desc);
        }
        m_shell.show(screen);
        // Waits five seconds at most and returns the screen even if the overlay is still up; a
        // later tap then shows the problem.
        for (int i = 0; i < 500 && !screen->loading()->hud()->isHidden(); ++i)
            QTest::qWait(10);
        return screen;
    }

    // Null means that the tap did not reach the button.
    static Popover *openPopover(KVFileOpenViewController *screen)
    {
        if (!UITest::tap(screen->topToolbarMoreActionItem()->customView()))
            return nullptr;
        UITest::settle();
        return screen->moreActionsPopover();
    }

    static QStringList waitForToasts()
    {
        for (int i = 0; i < 300 && UITest::visibleToasts().isEmpty(); ++i)
            QTest::qWait(10);
        return UITest::visibleToasts();
    }

    static QString titleOf(KVFileOpenViewController *screen)
    {
        return qobject_cast<Label *>(screen->topToolbarTitleItem()->customView())->text();
    }

    void rename(KVFileOpenViewController *screen, const QString &typed)
    {
        // A failed check in this helper marks the test as failed but returns only from the helper,
        // so the calling test goes on.
        Popover *popover = openPopover(screen);
        QVERIFY(popover && popover->isPopoverVisible());
        QVERIFY(UITest::tap("重 命 名"));
        // Checked straight after the tap, with no wait: the pop-over must be gone by the time the
        // dialog is up.
        QVERIFY(!popover->isPopoverVisible());
        AlertView *alert = UITest::topAlert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("请输入新文件名:"));
        TextField *field = alert->textFieldAtIndex(0);
        // The whole proposed name is selected, so that typing replaces it. setText below
        // overwrites the field without using the selection.
        QVERIFY(field->hasSelectedText());
        QCOMPARE(field->selectedText(), field->text());
        field->setText(typed);
        QVERIFY(UITest::pressAlertButton("确定"));
    }

private slots:
    void initTestCase()
    {
        Device::setIdiom(Device::Tablet);
        QString error;
        QVERIFY2(PreviewTest::start(m_env, &error), qPrintable(error));
    }

    void init()
    {
        // Faults set by the previous test are removed before the listing is requested.
        m_env.server.control("clear");
        m_shell.build(m_env.listing("0"));
        // The log is emptied after the shell is built, so requestsOf counts only what the test
        // itself causes.
        m_env.clearLog();
    }

    void cleanup()
    {
        for (AlertView *alert : UITest::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        m_shell.window.reset();
        UITest::settle(50);
    }

    void theNameSent_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("asFile");
        QTest::addColumn<QString>("sent");
        // A null name means that there is nothing to send. For the second row, " b \n" is trimmed
        // to "b" and takes the old extension in its old case, giving "b.TXT". For "unchanged", "a"
        // plus ".txt" equals the current name, so nothing is sent. A folder's dot is no extension:
        // "目录.bak" becomes just "新目录".
        QTest::newRow("file") << "a.txt" << "b" << true << "b.txt";
        QTest::newRow("extension kept as it was") << "A.TXT" << " b \n" << true << "b.TXT";
        QTest::newRow("no extension") << "readme" << "notes" << true << "notes";
        QTest::newRow("unchanged") << "a.txt" << "a" << true << QString();
        QTest::newRow("blank") << "a.txt" << "   " << true << QString();
        QTest::newRow("folder") << "目录.bak" << "新目录" << false << "新目录";
    }
    void theNameSent()
    {
        QFETCH(QString, current);
        QFETCH(QString, typed);
        QFETCH(bool, asFile);
        QFETCH(QString, sent);
        // QString compares null and empty as equal, so the rows without a name to send accept
        // either.
        QCOMPARE(KVItemRenameDelete::newName(typed, current, asFile), sent);
        if (asFile && current == "a.txt")
            QCOMPARE(KVItemRenameDelete::editableName(current, true), QStringLiteral("a"));
    }

    void aRenameReachesTheTitleTheRowAndTheCopy()
    {
        KVFileOpenViewController *screen = openFromList("另一个.txt");
        QVERIFY(screen);
        const KVFileListItemDescPtr desc = screen->desc();
        KVLocalDiskManager &store = KVLocalDiskManager::sharedKVLocalDiskManager();
        // The path is read before the rename, because the same item object carries the new name
        // afterwards and would lead to the new path.
        const QString oldCopy = store.getDataLink(desc);
        UITest::screenshot(m_shell.window.get(), screenshotPath("popover-tablet.png"));
        rename(screen, "新名字");
        QCOMPARE(m_env.requestsOf("qorta_api_kvfile_rename_id"), 1);
        QCOMPARE(waitForToasts(), QStringList{"  重命名成功  "});
        QCOMPARE(titleOf(screen), QStringLiteral("新名字.txt"));
        QCOMPARE(desc->itemName(), QStringLiteral("新名字.txt"));
        // First the list's data, then the text actually on screen; a row that was renamed but not
        // redrawn would pass only the first check.
        QVERIFY(named(m_shell.list()->items(), "新名字.txt"));
        QVERIFY(UITest::findView("新名字.txt"));
        // The cached copy moved to the new name's path, and the store follows it.
        const QString newCopy = store.getDataLink(desc);
        QCOMPARE(newCopy, Setting::sharedSetting().getFileHashPathName(desc));
        QVERIFY(newCopy != oldCopy);
        QVERIFY(QFileInfo::exists(newCopy));
        // A fresh listing shows that the server holds the new name too, not only the objects on
        // this side.
        QVERIFY(named(m_env.listing("0"), "新名字.txt"));
    }

    void aNameWithoutExtensionStaysWithout()
    {
        KVFileOpenViewController *screen = openFromList("readme");
        QVERIFY(screen);
        rename(screen, "notes");
        QCOMPARE(waitForToasts(), QStringList{"  重命名成功  "});
        QVERIFY(named(m_env.listing("0"), "notes"));
        // Guards against joining the name and an empty extension with a dot, which would give
        // "notes.".
        QVERIFY(!named(m_env.listing("0"), "notes."));
    }

    void rightsAreTestedAfterThePopoverWent_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("rename") << "重 命 名";
        QTest::newRow("delete") << "删     除";
    }
    void rightsAreTestedAfterThePopoverWent()
    {
        QFETCH(QString, button);
        KVFileOpenViewController *screen = openFromList("只读.pdf");
        QVERIFY(screen);
        Popover *popover = openPopover(screen);
        QVERIFY(UITest::tap(button));
        QVERIFY(!popover->isPopoverVisible());
        // Exactly one alert may be up: the refusal, without the rename or delete dialog beside it.
        QCOMPARE(UITest::visibleAlerts().size(), 1);
        QCOMPARE(UITest::topAlert()->message(), QStringLiteral("没有权限"));
        QVERIFY(UITest::pressAlertButton("确定"));
        QVERIFY(UITest::visibleAlerts().isEmpty());
        // The two counts are added, so zero proves that neither request was sent, whichever button
        // the row used.
        QCOMPARE(m_env.requestsOf("qorta_api_kvfile_rename_id") + m_env.requestsOf("qorta_api_kvfile_del_id"), 0);
    }

    void aDeleteRemovesTheRowOfThatItem()
    {
        KVFileListTableViewController_WZ *list = m_shell.list();
        KVFileOpenViewController *screen = openFromList("说明.pdf");
        QVERIFY(screen);
        const KVFileListItemDescPtr desc = screen->desc();
        // The list moved on: another row is selected now (a file that cannot be previewed).
        const KVFileListItemDescPtr other = named(list->items(), "数据.zip");
        const int otherRow = int(list->items().indexOf(other));
        // The selection now differs from the item in the previewer. A delete that went by the
        // selected row would take "数据.zip" instead of "说明.pdf".
        list->didSelectRowAtIndexPath(list->tableView(), {0, otherRow});
        QCOMPARE(list->curSelectedDesc(), other);
        const qsizetype rows = list->items().size();

        Popover *popover = openPopover(screen);
        QVERIFY(UITest::tap("删     除"));
        QVERIFY(!popover->isPopoverVisible());
        AlertView *alert = UITest::topAlert();
        QCOMPARE(alert->title(), QStringLiteral("是否要删除"));
        QCOMPARE(alert->message(), QStringLiteral("说明.pdf"));
        QVERIFY(UITest::pressAlertButton("删除"));
        QCOMPARE(m_env.requestsOf("qorta_api_kvfile_del_id"), 1);
        // The test looks for this toast among those visible instead of comparing the whole list,
        // so another toast on screen does no harm.
        QVERIFY(waitForToasts().contains("  删除成功  "));
        QCOMPARE(list->items().size(), rows - 1);
        QVERIFY(!list->items().contains(desc));
        QVERIFY(list->items().contains(other));
        // The detail pane let the deleted item go.
        QVERIFY(qobject_cast<KVWelcomeDetailViewController_WZ *>(m_shell.detail()->topViewController()));
        // Removing a row shifts the ones below it, so the selection is checked by item and not by
        // row number.
        QCOMPARE(list->curSelectedDesc(), other);
        QVERIFY(!named(m_env.listing("0"), "说明.pdf"));
    }

    void aDeleteOfAnItemTheListNoLongerShows()
    {
        KVFileOpenViewController *screen = openFromList("中文说明.txt");
        QVERIFY(screen);
        KVFileListTableViewController_WZ *list = m_shell.list();
        // The row went meanwhile (a refresh): nothing else may go.
        list->deleteDescItem(screen->desc());
        // Counted after the row has been taken out, so a delete that removed some other row would
        // show as one fewer.
        const qsizetype rows = list->items().size();
        openPopover(screen);
        QVERIFY(UITest::tap("删     除"));
        QVERIFY(UITest::pressAlertButton("删除"));
        QVERIFY(waitForToasts().contains("  删除成功  "));
        QCOMPARE(list->items().size(), rows);
    }

    void refusalsAndFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("toast");
        // An error reply shows the server's own message as it came; a bad HTTP status and a
        // dropped connection share the general network text.
        QTest::newRow("server message") << "qorta_api_kvfile_del_id error=404 msg=文件不存在" << "文件不存在";
        QTest::newRow("status 503") << "qorta_api_kvfile_del_id status=503" << "无法连接到网络,请检查相关网络配置";
        QTest::newRow("no answer") << "qorta_api_kvfile_del_id drop=before" << "无法连接到网络,请检查相关网络配置";
    }
    void refusalsAndFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, toast);
        KVFileOpenViewController *screen = openFromList("README.TXT");
        QVERIFY(screen);
        const qsizetype rows = m_shell.list()->items().size();
        // The fault is set only once the previewer is open, and it names the delete request alone.
        QVERIFY(m_env.server.control(fault));
        openPopover(screen);
        QVERIFY(UITest::tap("删     除"));
        QVERIFY(UITest::pressAlertButton("删除"));
        QCOMPARE(waitForToasts(), QStringList{toast});
        QVERIFY(UITest::visibleAlerts().isEmpty());
        // Without a confirmed delete nothing may change: the row stays and the pane keeps the same
        // previewer.
        QCOMPARE(m_shell.list()->items().size(), rows);
        QCOMPARE(m_shell.detail()->topViewController(), screen);
    }
};

QTEST_MAIN(TestPopover)
#include "tst_popover.moc"
