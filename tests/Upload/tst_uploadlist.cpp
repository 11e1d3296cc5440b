// The upload list against the demo server: its sections, the row being sent, stop and start, swipe
// delete and delete-all (this user's rows only, with the copies of unsent rows), and the listener
// leaving with the screen.
#include "UploadTestSupport.h"

#include "Kit/CustomImage.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ProgressView.h"
#include "Upload/KVUploadFileName.h"
#include "Upload/KVUploadTasksInDBViewController.h"
#include "Upload/KVUploadTasksTableViewCell.h"

using namespace UploadTest;

class TestUploadList : public QObject
{
    Q_OBJECT

    QByteArray jpeg(int seed)
    {
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(seed * 40 % 360, 200, 200));
        return CustomImage::JPEGRepresentation(picture, 1.0);
    }

    KVUploadTasksInDBViewController *openList()
    {
        Environment::tapRow(env.tab()->tableView(), {2, 0});
        return qobject_cast<KVUploadTasksInDBViewController *>(env.top());
    }

    static QStringList section(TableView *table, int section)
    {
        QStringList rows;
        for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
            auto *cell = qobject_cast<KVUploadTasksTableViewCell *>(table->cellForRowAtIndexPath({section, row}));
            rows << (cell ? (cell->mode() == 1 ? QStringLiteral("progress") : cell->statusLabel()->text())
                          : QStringLiteral("?"));
        }
        return rows;
    }

    static bool allFinished()
    {
        const QList<KVTaskDBItemPtr> rows = demoRows();
        return !rows.isEmpty() && std::all_of(rows.cbegin(), rows.cend(), [](const KVTaskDBItemPtr &row) {
            return row->status() == KVTaskStatusFinished;
        });
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(env.startServer(&error), qPrintable(error));
    }
    void cleanup() { env.endCase(); }

    void sectionsProgressStopAndStart_data()
    {
        QTest::addColumn<int>("idiom");
        QTest::newRow("phone") << int(Device::Phone);
        QTest::newRow("tablet") << int(Device::Tablet);
    }
    void sectionsProgressStopAndStart()
    {
        QFETCH(int, idiom);
        env.openUploadTab(Device::Idiom(idiom));
        KVUploadTasksInDBViewController *list = openList();
        QVERIFY(list);
        QCOMPARE(list->tableView()->numberOfSections(), 0); // no rows: no sections
        QVERIFY(UITest::tap(QStringLiteral("返回")));
        UITest::settle();

        // Pictures of their own per layout: the server keeps what the phone case sent and would
        // take the same pictures again without a block, too fast for the bar to be seen.
        for (int i = 0; i < 3; ++i)
            env.tab()->uploadImage(jpeg(i + (idiom == Device::Tablet ? 3 : 0)));
        uploadQueue().cancleAllTasks(); // each add fired the queue
        uploadQueue().setStatus(KVUploadQueueStatusStopped);
        QTRY_COMPARE(demoRows().size(), 3);
        list = openList();
        QVERIFY(list);
        TableView *table = list->tableView();
        QCOMPARE(table->numberOfSections(), 2);
        // Stopped by the test; the start puts them back to waiting.
        QCOMPARE(section(table, 0), QStringList(3, QStringLiteral("上传暂停")));
        QCOMPARE(section(table, 1), QStringList());
        QCOMPARE(list->stopOrFireButton()->accessibleName(), QStringLiteral("wz_iphone_nav_firetasks.png"));
        QVERIFY(UITest::findView(QStringLiteral("上传进度")));

        // Start: the first blocks wait a while, so the row being sent shows its bar even on a busy machine.
        QVERIFY(env.server.control(QStringLiteral("up delay=2000 times=3")));
        QVERIFY(UITest::tap(list->stopOrFireButton()));
        QCOMPARE(uploadQueue().status(), int(KVUploadQueueStatusRunning));
        QVERIFY(section(table, 0).contains(QStringLiteral("正在等待上传...")));
        QCOMPARE(list->stopOrFireButton()->accessibleName(), QStringLiteral("wz_iphone_nav_stoptasks.png"));
        QTRY_VERIFY_WITH_TIMEOUT(section(table, 0).contains(QStringLiteral("progress")), 10000);
        env.shot("upload_list_progress");

        // Stop: the rows are stopped and the button offers to start again.
        QVERIFY(UITest::tap(list->stopOrFireButton()));
        QCOMPARE(uploadQueue().status(), int(KVUploadQueueStatusStopped));
        QCOMPARE(list->progress(), 0.0f);
        QCOMPARE(list->stopOrFireButton()->accessibleName(), QStringLiteral("wz_iphone_nav_firetasks.png"));
        UITest::settle(100);
        QVERIFY(section(table, 0).contains(QStringLiteral("上传暂停")));

        // Start again: every row is sent; once nothing is left the history shows them all.
        QVERIFY(UITest::tap(list->stopOrFireButton()));
        QTRY_VERIFY_WITH_TIMEOUT(allFinished(), 30000);
        UITest::settle(100);
        QCOMPARE(section(table, 0), QStringList());
        QCOMPARE(section(table, 1), QStringList(3, QStringLiteral("已完成上传")));
        QVERIFY(UITest::findView(QStringLiteral("上传历史")));
        env.shot("upload_list_done");

        // The list leaves the engine's listeners when it goes.
        const QPointer<KVUploadTasksInDBViewController> guard(list);
        QVERIFY(UITest::tap(QStringLiteral("返回")));
        UITest::settle(50);
        QVERIFY(!guard);
        env.tab()->uploadImage(jpeg(9)); // tells the listeners
    }

    void deletingRows()
    {
        env.openUploadTab(Device::Phone);
        for (int i = 0; i < 3; ++i)
            env.tab()->uploadImage(jpeg(i));
        uploadQueue().cancleAllTasks();
        uploadQueue().setStatus(KVUploadQueueStatusStopped);
        // Another user's row, and a row of ours naming the same copy as our first one.
        QList<KVTaskDBItemPtr> rows = demoRows();
        QCOMPARE(rows.size(), 3);
        const QString sharedCopy = rows[0]->dataPathName();
        KVTaskDBItemPtr other = KVMakeUploadRow("other.jpg", sharedCopy, QDateTime::currentDateTime(), {QStringLiteral("someone"), QStringLiteral("0")});
        QVERIFY(KVTasksDBHelper::sharedKVTasksDBHelper().addTask(other));
        rows[2]->setStatus(KVTaskStatusUploading);
        QVERIFY(KVTasksDBHelper::sharedKVTasksDBHelper().updateTask(rows[2]));

        KVUploadTasksInDBViewController *list = openList();
        QVERIFY(list);
        TableView *table = list->tableView();
        // A row being sent cannot be swiped away.
        QCOMPARE(list->editingStyleForRowAtIndexPath(table, {0, 2}), int(TableView::EditingNone));
        QCOMPARE(list->editingStyleForRowAtIndexPath(table, {0, 1}), int(TableView::EditingDelete));

        // A swipe on the second row, confirmed: the row and its copy go.
        const QRect second = table->rectForRowAtIndexPath({0, 1}).translated(-table->contentOffset());
        UITest::swipe(table, second.center() + QPoint(100, 0), second.center() - QPoint(100, 0));
        UITest::settle();
        QVERIFY(UITest::tap(QStringLiteral("删除")));
        UITest::settle();
        QCOMPARE(demoRows().size(), 2);
        QVERIFY(!QFile::exists(rows[1]->dataPathName()));
        QCOMPARE(table->numberOfRowsInSection(0), 2);

        // Delete-all asks first; "取消" changes nothing.
        QVERIFY(UITest::tap(list->removeAllButton()));
        QVERIFY(UITest::topAlert());
        QCOMPARE(UITest::topAlert()->message(), QStringLiteral("是否确定要删除上传任务和上传历史?"));
        QVERIFY(UITest::pressAlertButton(QStringLiteral("取消")));
        QCOMPARE(demoRows().size(), 2);
        QVERIFY(UITest::tap(list->removeAllButton()));
        QVERIFY(UITest::pressAlertButton(QStringLiteral("确定")));
        UITest::settle();
        QVERIFY(demoRows().isEmpty());
        QCOMPARE(table->numberOfSections(), 0);
        // The other user's row stays, and so does the copy it names; our other copy goes.
        QCOMPARE(KVTasksDBHelper::sharedKVTasksDBHelper().getTasks("someone").size(), 1);
        QVERIFY(QFile::exists(sharedCopy));
        QVERIFY(!QFile::exists(rows[2]->dataPathName()));
        env.shot("upload_list_empty");
    }

    // The worker took a row after the list last drew it: the list still offers the swipe, and the
    // store refuses it; the row and its copy stay for the upload.
    void aSwipeNeverDeletesARowTheWorkerTook()
    {
        env.openUploadTab(Device::Phone);
        env.tab()->uploadImage(jpeg(7));
        uploadQueue().cancleAllTasks();
        uploadQueue().setStatus(KVUploadQueueStatusStopped);
        KVUploadTasksInDBViewController *list = openList();
        QVERIFY(list);
        TableView *table = list->tableView();
        QCOMPARE(list->editingStyleForRowAtIndexPath(table, {0, 0}), int(TableView::EditingDelete));

        const KVTaskDBItemPtr row = demoRows().value(0);
        QVERIFY(row);
        row->setStatus(KVTaskStatusUploading);
        QVERIFY(KVTasksDBHelper::sharedKVTasksDBHelper().updateTask(row)); // the list is not told
        const QRect first = table->rectForRowAtIndexPath({0, 0}).translated(-table->contentOffset());
        UITest::swipe(table, first.center() + QPoint(100, 0), first.center() - QPoint(100, 0));
        UITest::settle();
        QVERIFY(UITest::tap(QStringLiteral("删除")));
        UITest::settle();
        QCOMPARE(demoRows().size(), 1);
        QCOMPARE(demoRows().first()->status(), int(KVTaskStatusUploading));
        QVERIFY(QFile::exists(row->dataPathName()));
        QCOMPARE(section(table, 0), QStringList{"progress"});
    }

private:
    Environment env;
};

QTEST_MAIN(TestUploadList)
#include "tst_uploadlist.moc"
