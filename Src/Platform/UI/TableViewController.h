#pragma once
// A screen whose view is a table, and which is the table's data source and delegate.
#include "Platform/UI/TableView.h"
#include "Platform/UI/ViewController.h"

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    explicit TableViewController(TableView::Style style = TableView::Plain, QObject *parent = nullptr);

    TableView *tableView();
    // Deselects the selected row each time the screen is about to appear (on by default).
    bool clearsSelectionOnViewWillAppear() const { return m_clearsSelection; }
    void setClearsSelectionOnViewWillAppear(bool clears) { m_clearsSelection = clears; }

protected:
    QWidget *loadView() override;
    // Subclasses that override it call it first.
    void viewWillAppear(bool animated) override;

private:
    TableView::Style m_style;
    bool m_clearsSelection = true;
};
