/*
 * Makes a table the controller's view, with the controller as its data source and delegate, and
 * can clear the selected row whenever the screen is about to appear.
 */
#include "Platform/UI/TableViewController.h"

#include "Platform/UI/Device.h"
#include "Platform/UI/Window.h"

TableViewController::TableViewController(TableView::Style style, QObject *parent)
    : ViewController(parent)
    , m_style(style)
{}

TableView *TableViewController::tableView()
{
    // The cast is unchecked, so a subclass that overrides loadView must still return a TableView.
    return static_cast<TableView *>(view());
}

QWidget *TableViewController::loadView()
{
    auto *table = new TableView(m_style);
    const QSize screen = Device::screenSize(Device::interfaceOrientation());
    table->resize(screen.width(), screen.height() - Window::statusBarHeight);
    table->setDataSource(this);
    table->setDelegate(this);
    return table;
}

void TableViewController::viewWillAppear(bool animated)
{
    const IndexPath selected = tableView()->indexPathForSelectedRow();
    if (m_clearsSelection && selected.isValid())
        tableView()->deselectRowAtIndexPath(selected, animated);
}
