#include "Upload/KVUploadTasksInDBViewController.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Kit/Setting.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/jLibAdditions.h"
#include "Platform/Core/KVLog.h"
#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/ProgressView.h"
#include "Platform/UI/View.h"
#include "Storage/KVTasksDBHelper.h"
#include "Upload/KVUploadFileName.h"
#include "Upload/KVUploadTasksTableViewCell.h"

namespace {

KVUploadTasksInDBManager &uploadQueue()
{
    return KVUploadTasksInDBManager::sharedKVUploadTasksInDBManager();
}

// The screen is the context of the click connection, so the connection ends with the screen and
// the pointer captured in the action is not used after that.
Button *barButton(const char *image, QObject *screen, std::function<void()> action)
{
    auto *button = new Button(Button::Custom);
    button->setBackgroundImage(KVImage::named(QLatin1String(image)));
    button->setAccessibleName(QLatin1String(image));
    View::setFrame(button, {0, 0, 30, 30});
    QObject::connect(button, &Button::clicked, screen, std::move(action));
    return button;
}

// The uploading status has no text because its cell shows the progress bar instead; it falls to
// the empty default.
QString statusText(int status)
{
    switch (status) {
    case KVTaskStatusWait:
        return QStringLiteral("正在等待上传...");
    case KVTaskStatusFinished:
        return QStringLiteral("已完成上传");
    case KVTaskStatusError:
        return QStringLiteral("上传失败");
    case KVTaskStatusStopped:
        return QStringLiteral("上传暂停");
    default:
        return QString();
    }
}

} // namespace

KVUploadTasksInDBViewController::KVUploadTasksInDBViewController(QObject *parent)
    : TableViewController(TableView::Plain, parent)
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::tras_upload_panel);
    m_workingTasks.reserve(10);
    m_finishedTasks.reserve(10);
}

KVUploadTasksInDBViewController::~KVUploadTasksInDBViewController()
{
    // Matches addDelegate in viewDidLoad. Without it the engine would go on reporting to a
    // destroyed screen.
    uploadQueue().removeDelegate(this);
}

void KVUploadTasksInDBViewController::viewDidLoad()
{
    jLibAdditions::setNavTitle(this, QStringLiteral("上传列表"), Qt::white);
    uploadQueue().addDelegate(this);
    jLibAdditions::setLeftNavBtnItemBackgroundImage(this, KVImage::named(QStringLiteral("wz_nav_leftbtn.png")), 0,
                                                    QStringLiteral("返回"), [this] {
                                                        if (NavigationController *nav = navigationController())
                                                            nav->popViewController(true);
                                                    });
    createRightBarBtnItems();
}

// Makes new buttons at each call and points the two members at them. The start or stop picture is
// chosen once, from the queue's status at that moment, so this must run again whenever the status
// changes.
void KVUploadTasksInDBViewController::createRightBarBtnItems()
{
    m_removeAll = barButton("wz_iphone_nav_uploaddbshow_del.png", this, [this] { alertRemoveAllTasks(); });
    m_stopOrFire = barButton(uploadQueue().status() == KVUploadQueueStatusStopped ? "wz_iphone_nav_firetasks.png"
                                                                                    : "wz_iphone_nav_stoptasks.png",
                             this, [this] { stopOrFireTasks(); });
    // The first stands outermost.
    navigationItem()->setRightBarButtonItems({new BarButtonItem(m_removeAll), new BarButtonItem(m_stopOrFire)}, true);
}

// Acts on the stopped and running states only; in any other state the tap just rebuilds the
// buttons.
void KVUploadTasksInDBViewController::stopOrFireTasks()
{
    KVUploadTasksInDBManager &queue = uploadQueue();
    if (queue.status() == KVUploadQueueStatusStopped) {
        Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::cont_upload_task);
        queue.fire();
    } else if (queue.status() == KVUploadQueueStatusRunning) {
        Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::stop_upload_task);
        queue.cancleAllTasks();
        // The next row sent must not start with the bar where the cancelled one left it.
        m_progress = 0;
    }
    createRightBarBtnItems();
}

void KVUploadTasksInDBViewController::alertRemoveAllTasks()
{
    auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("是否确定要删除上传任务和上传历史?"), this,
                                QStringLiteral("取消"), {QStringLiteral("确定")});
    alert->show();
}

void KVUploadTasksInDBViewController::clickedButtonAtIndex(AlertView *, int buttonIndex)
{
    // Index 1 is the confirming button, the first one after cancel; any other index leaves the
    // queue as it is.
    if (buttonIndex == 1)
        removeAllTasks();
}

void KVUploadTasksInDBViewController::removeAllTasks()
{
    // The copies of the rows not yet sent go with them, unless another row still sends the file.
    QStringList unsent;
    // The paths are gathered before the removal, while the queue still lists the rows. Finished
    // rows are passed over, so their files are not touched.
    for (const KVTaskDBItemPtr &row : uploadQueue().tasks())
        if (row->status() != KVTaskStatusFinished)
            unsent << row->dataPathName();
    // If the rows could not be removed they still need their files, so no copy is deleted.
    if (!uploadQueue().removeActiveTasks())
        return;
    // This has to follow the removal, because removeUnusedCopy keeps a file that a stored row
    // names. Two rows sharing a path put it in the list twice, and the check is simply made again.
    for (const QString &path : std::as_const(unsent))
        KVUploadCopies::removeUnusedCopy(path);
}

// ---- The engine's reports

void KVUploadTasksInDBViewController::uploadTasksInDBManager(KVUploadTasksInDBManager *, int)
{
    tableView()->reloadData();
}

void KVUploadTasksInDBViewController::uploadTasksInDBManager(KVUploadTasksInDBManager *, const KVTaskDBItemPtr &row)
{
    // A finished row joins the history here, since numberOfRowsInSection does not rebuild that
    // list while unsent rows remain. A null row only causes the reload.
    if (row && row->status() == KVTaskStatusFinished) {
        m_progress = 0;
        m_finishedTasks.append(row);
    }
    tableView()->reloadData();
}

void KVUploadTasksInDBViewController::uploadTasksInDBManager(KVUploadTasksInDBManager *)
{
    tableView()->reloadData();
}

void KVUploadTasksInDBViewController::uploadTasksInDBManager(KVUploadTasksInDBManager *, int, float progress)
{
    // The row index is ignored: the cell whose row has the uploading status picks the value up on
    // the reload.
    m_progress = progress;
    tableView()->reloadData();
}

// ---- Table

int KVUploadTasksInDBViewController::numberOfSectionsInTableView(TableView *)
{
    // With an empty queue there are no sections at all, so the two header bands disappear as well.
    return uploadQueue().tasks().isEmpty() ? 0 : 2;
}

// Refreshes the lists as well as counting, so it must run before rowAt can give current rows. The
// working list is rebuilt for either section, because the history count depends on it. With one
// waiting, one failed and one finished row, section 0 gives 2; once the first two are sent,
// section 1 is rebuilt and gives 3.
int KVUploadTasksInDBViewController::numberOfRowsInSection(TableView *, int section)
{
    m_tasks = uploadQueue().tasks();
    m_workingTasks.clear();
    for (const KVTaskDBItemPtr &row : std::as_const(m_tasks))
        if (row->status() != KVTaskStatusFinished)
            m_workingTasks.append(row);
    if (section == 0)
        return int(m_workingTasks.size());
    if (section == 1) {
        // While rows are still to be sent, the history holds only the rows finished while this
        // screen listened; once nothing is left to send, every finished row.
        if (m_workingTasks.isEmpty()) {
            m_finishedTasks.clear();
            for (const KVTaskDBItemPtr &row : std::as_const(m_tasks))
                if (row->status() == KVTaskStatusFinished)
                    m_finishedTasks.append(row);
        }
        return int(m_finishedTasks.size());
    }
    return 0;
}

KVTaskDBItemPtr KVUploadTasksInDBViewController::rowAt(const IndexPath &path) const
{
    // value() gives a null pointer for an index outside the list, so callers test the row and need
    // no range check.
    if (path.section == 0)
        return m_workingTasks.value(path.row);
    if (path.section == 1)
        return m_finishedTasks.value(path.row);
    return nullptr;
}

TableViewCell *KVUploadTasksInDBViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &path)
{
    // The cast gives null both when no cell is free and when the cell is of another class; a new
    // one is made in either case.
    auto *cell = qobject_cast<KVUploadTasksTableViewCell *>(table->dequeueReusableCellWithIdentifier(QStringLiteral("Cell")));
    if (!cell)
        cell = new KVUploadTasksTableViewCell(QStringLiteral("Cell"));
    const KVTaskDBItemPtr row = rowAt(path);
    // The lists may have shrunk since the table counted its rows; the cell is then returned
    // without new content.
    if (!row)
        return cell;
    cell->fileNameLabel()->setText(row->fileName());
    cell->leftImageView()->setImage(KVImage::named(KVTasksDBHelper::getStatusImage(row->status())));
    const int status = row->status();
    if (status == KVTaskStatusUploading) {
        cell->setMode(1);
        cell->progressView()->setProgress(m_progress);
    } else if (status >= KVTaskStatusWait && status <= KVTaskStatusStopped) {
        // Relies on the numeric order of the status constants, with Wait as the lower and Stopped
        // as the upper bound. Uploading has already been dealt with above.
        cell->setMode(0);
        cell->statusLabel()->setText(statusText(status));
        // The row objects are shared, so one can finish after it was counted as working. The
        // progress value was its own and must not pass to the next row.
        if (status == KVTaskStatusFinished && path.section == 0)
            m_progress = 0;
    }
    return cell;
}

QWidget *KVUploadTasksInDBViewController::viewForHeaderInSection(TableView *table, int section)
{
    auto *header = new QWidget;
    View::setFrame(header, {0, 0, table->width(), headerHeight});
    View::setBackgroundColor(header, QColor(194, 224, 246));
    // The soft shadow under the band.
    auto *shadow = new QWidget(header);
    // With a header height of 22 this is the one-point line at y 21, inside the band.
    View::setFrame(shadow, {0, headerHeight - 1, table->width(), 1});
    View::setAutoresizingMask(shadow, View::FlexibleWidth);
    View::setBackgroundColor(shadow, QColor(0, 0, 0, 40));
    auto *label = new Label(section == 0 ? QStringLiteral("上传进度") : QStringLiteral("上传历史"), header);
    View::setFrame(label, {10, 2, table->width() - 10, 18});
    label->setFont(View::boldSystemFont(14));
    QColor text(49, 90, 122);
    text.setAlphaF(0.85f);
    label->setTextColor(text);
    View::setBackgroundColor(label, Qt::transparent);
    return header;
}

bool KVUploadTasksInDBViewController::canEditRowAtIndexPath(TableView *, const IndexPath &path)
{
    return bool(rowAt(path));
}

int KVUploadTasksInDBViewController::editingStyleForRowAtIndexPath(TableView *, const IndexPath &path)
{
    const KVTaskDBItemPtr row = rowAt(path);
    // A row being sent cannot be deleted, and neither can a position that has no row.
    return row && row->status() != KVTaskStatusUploading ? TableView::EditingDelete : TableView::EditingNone;
}

void KVUploadTasksInDBViewController::commitEditingStyle(TableView *table, int editingStyle, const IndexPath &path)
{
    if (editingStyle != TableView::EditingDelete)
        return;
    kvLog(QStringLiteral("delete %1").arg(path.row));
    const KVTaskDBItemPtr row = rowAt(path);
    if (!row || row->status() == KVTaskStatusUploading)
        return;
    // The status drawn may be old: the store refuses a row the worker has taken meanwhile, and only
    // a row that really went takes its copy along.
    const int removed = KVTasksDBHelper::sharedKVTasksDBHelper().removeTaskUnlessUploading(row->ID());
    if (path.section == 1 && removed >= 0) // a finished row is never taken again: gone either way
        m_finishedTasks.removeAt(path.row);
    if (removed == 1 && row->status() != KVTaskStatusFinished)
        KVUploadCopies::removeUnusedCopy(row->dataPathName());
    table->reloadData();
}

void KVUploadTasksInDBViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
}
