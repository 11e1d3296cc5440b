/*
 * Joins a table, the queue engine's reports and an alert's answer in one screen class. The row
 * lists are snapshots taken when the table asks for its row counts, so they are empty before the
 * first load and may lag behind the queue until the next reload. Reports arrive only once
 * viewDidLoad has registered the screen with the engine.
 */
#pragma once
// The upload list: the current user's rows of the upload queue in two sections, "上传进度" (every
// row not yet finished) and "上传历史" (finished rows), with a start/stop button and a delete-all
// button. It listens to the queue engine while it lives: every report reloads the table.
#include "Platform/UI/AlertView.h"
#include "Platform/UI/TableViewController.h"
#include "Storage/KVTaskDBItem.h"
#include "Transfer/KVUploadTasksInDBManager.h"

class Button;

class KVUploadTasksInDBViewController : public TableViewController,
                                        public KVUploadTasksInDBManagerDelegate,
                                        public AlertViewDelegate
{
    Q_OBJECT
public:
    explicit KVUploadTasksInDBViewController(QObject *parent = nullptr);
    ~KVUploadTasksInDBViewController() override;

    float progress() const { return m_progress; }
    QList<KVTaskDBItemPtr> workingTasks() const { return m_workingTasks; }
    QList<KVTaskDBItemPtr> finishedTasks() const { return m_finishedTasks; }
    QList<KVTaskDBItemPtr> tasks() const { return m_tasks; }
    // Null until the view has loaded. Each rebuild of the bar makes a new button, so callers
    // should ask again rather than keep the pointer.
    Button *stopOrFireButton() const { return m_stopOrFire; }
    Button *removeAllButton() const { return m_removeAll; }

    void createRightBarBtnItems();
    void stopOrFireTasks();
    void alertRemoveAllTasks();
    void removeAllTasks();

    // The engine's reports.
    void uploadTasksInDBManager(KVUploadTasksInDBManager *, int insertIndex) override;
    // The reports share one name and differ only in their arguments; this one alone adds to the
    // history.
    void uploadTasksInDBManager(KVUploadTasksInDBManager *, const KVTaskDBItemPtr &uploadTask) override;
    void uploadTasksInDBManager(KVUploadTasksInDBManager *) override;
    void uploadTasksInDBManager(KVUploadTasksInDBManager *, int uploadTaskIndex, float progress) override;

    // Table.
    int numberOfSectionsInTableView(TableView *) override;
    // Also rebuilds the row lists that the other table methods read.
    int numberOfRowsInSection(TableView *, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &path) override;
    QWidget *viewForHeaderInSection(TableView *table, int section) override;
    int heightForHeaderInSection(TableView *, int) override { return headerHeight; }
    int heightForRowAtIndexPath(TableView *, const IndexPath &) override { return 48; }
    bool canEditRowAtIndexPath(TableView *, const IndexPath &path) override;
    int editingStyleForRowAtIndexPath(TableView *, const IndexPath &path) override;
    void commitEditingStyle(TableView *table, int editingStyle, const IndexPath &path) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &path) override;

    void clickedButtonAtIndex(AlertView *alert, int buttonIndex) override;
    bool shouldAutorotateToInterfaceOrientation(int) override { return true; }

    static constexpr int headerHeight = 22;

protected:
    void viewDidLoad() override;

private:
    // Null when the section or the row number matches nothing in the lists.
    KVTaskDBItemPtr rowAt(const IndexPath &path) const;

    // Last progress reported for the row being sent.
    float m_progress = 0;
    QList<KVTaskDBItemPtr> m_workingTasks;
    // Grows by one with each finished report while work remains, and is refilled from the queue
    // when none is left.
    QList<KVTaskDBItemPtr> m_finishedTasks;
    // The whole queue as of the last row count, from which the other two lists are drawn.
    QList<KVTaskDBItemPtr> m_tasks;
    Button *m_stopOrFire = nullptr;
    Button *m_removeAll = nullptr;
};
