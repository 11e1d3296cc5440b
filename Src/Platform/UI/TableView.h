#pragma once
// A table of rows in sections, plain or grouped. Rows come from a data source as cells, which are
// made only for the rows on screen and reused by their identifier. The delegate answers heights and
// header views and hears about taps. Rows can be deleted by a sideways swipe or in editing mode,
// when the data source says they can be edited; the data source then commits the deletion.
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TableViewCell.h"

#include <QHash>
#include <QMap>

class TableView;

struct IndexPath
{
    int section = -1;
    int row = -1;

    bool isValid() const { return section >= 0 && row >= 0; }
    bool operator==(const IndexPath &other) const { return section == other.section && row == other.row; }
    bool operator<(const IndexPath &other) const
    {
        return section != other.section ? section < other.section : row < other.row;
    }
};

class TableViewDataSource
{
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView *) { return 1; }
    virtual int numberOfRowsInSection(TableView *, int) { return 0; }
    // A cell for the row; null gives an empty one.
    virtual TableViewCell *cellForRowAtIndexPath(TableView *, const IndexPath &) { return nullptr; }
    virtual QString titleForHeaderInSection(TableView *, int) { return {}; }
    virtual QString titleForFooterInSection(TableView *, int) { return {}; }
    // Rows can be swiped away or deleted in editing mode only where this answers true.
    virtual bool canEditRowAtIndexPath(TableView *, const IndexPath &) { return false; }
    virtual void commitEditingStyle(TableView *, int /*editingStyle*/, const IndexPath &) {}
};

class TableViewDelegate : public ScrollViewDelegate
{
public:
    // Heights; a negative answer takes the table's own value.
    virtual int heightForRowAtIndexPath(TableView *, const IndexPath &) { return -1; }
    virtual int heightForHeaderInSection(TableView *, int) { return -1; }
    virtual int heightForFooterInSection(TableView *, int) { return -1; }
    // A view for a header or footer, given to the table.
    virtual QWidget *viewForHeaderInSection(TableView *, int) { return nullptr; }
    virtual QWidget *viewForFooterInSection(TableView *, int) { return nullptr; }
    virtual void willDisplayCell(TableView *, TableViewCell *, const IndexPath &) {}
    virtual void didSelectRowAtIndexPath(TableView *, const IndexPath &) {}
    virtual void didDeselectRowAtIndexPath(TableView *, const IndexPath &) {}
    virtual void accessoryButtonTappedForRowWithIndexPath(TableView *, const IndexPath &) {}
    virtual int editingStyleForRowAtIndexPath(TableView *, const IndexPath &);
    virtual QString titleForDeleteConfirmationButton(TableView *, const IndexPath &)
    {
        return QStringLiteral("删除");
    }
};

class TableView : public ScrollView
{
    Q_OBJECT
public:
    enum Style : int { Plain = 0, Grouped = 1 };
    enum EditingStyle : int { EditingNone = 0, EditingDelete = 1, EditingInsert = 2 };
    enum ScrollPosition : int { ScrollNone = 0, ScrollTop = 1, ScrollMiddle = 2, ScrollBottom = 3 };
    enum SeparatorStyle : int { SeparatorNone = 0, SeparatorSingleLine = 1 };

    explicit TableView(Style style = Plain, QWidget *parent = nullptr);

    Style style() const { return m_style; }
    TableViewDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(TableViewDataSource *source) { m_dataSource = source; }
    TableViewDelegate *tableDelegate() const { return m_tableDelegate; }
    // The delegate hears the scrolling too.
    void setDelegate(TableViewDelegate *delegate);

    // Asks the data source again for everything; the selection is cleared.
    void reloadData();
    // Row changes: the data source has changed already; the table follows it.
    void deleteRowsAtIndexPaths(const QList<IndexPath> &paths, int animation = 0);
    void insertRowsAtIndexPaths(const QList<IndexPath> &paths, int animation = 0);
    void reloadRowsAtIndexPaths(const QList<IndexPath> &paths, int animation = 0);
    void beginUpdates();
    void endUpdates();

    // A reusable cell that left the screen, or null.
    TableViewCell *dequeueReusableCellWithIdentifier(const QString &identifier);
    TableViewCell *cellForRowAtIndexPath(const IndexPath &path) const;
    IndexPath indexPathForCell(const TableViewCell *cell) const;
    IndexPath indexPathForRowAtPoint(QPoint inContent) const;
    QList<TableViewCell *> visibleCells() const;
    QRect rectForRowAtIndexPath(const IndexPath &path) const;
    int numberOfSections() const { return int(m_sections.size()); }
    int numberOfRowsInSection(int section) const;
    void scrollToRowAtIndexPath(const IndexPath &path, ScrollPosition position, bool animated);

    IndexPath indexPathForSelectedRow() const { return m_selected; }
    void selectRowAtIndexPath(const IndexPath &path, bool animated, ScrollPosition position = ScrollNone);
    void deselectRowAtIndexPath(const IndexPath &path, bool animated);
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated = false);

    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);
    // The height of a header or footer with a title, when the delegate names none.
    int sectionHeaderHeight() const;
    void setSectionHeaderHeight(int height) { m_headerHeight = height; }
    int sectionFooterHeight() const;
    void setSectionFooterHeight(int height) { m_footerHeight = height; }
    SeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(SeparatorStyle style);
    QColor separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const QColor &color);
    void setBackgroundColor(const QColor &color);

    // Taps a row as a person would (selection and the delegate's call).
    void tapRow(const IndexPath &path);

signals:
    // After every reload, when the rows on screen are in place.
    void reloaded();

protected:
    void tappedAt(QPoint inContent) override;
    void swipedAt(QPoint inContent, int dx) override;
    void offsetChanged() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Section
    {
        int headerTop = 0;
        int headerHeight = 0;
        QList<int> rowTops;
        QList<int> rowHeights;
        int footerTop = 0;
        int footerHeight = 0;
        QPointer<QWidget> header;
        QPointer<QWidget> footer;
    };

    void computeLayout();
    void layoutVisibleRows();
    void enqueue(TableViewCell *cell);
    void clearVisible();
    QWidget *makeHeader(int section, bool footer);
    QRect cellFrame(const IndexPath &path) const;
    bool canDelete(const IndexPath &path);
    void showDeleteConfirmation(const IndexPath &path);
    void hideDeleteConfirmation();
    void commitDelete(const IndexPath &path);
    void configure(TableViewCell *cell, const IndexPath &path);
    void wire(TableViewCell *cell);

    Style m_style;
    TableViewDataSource *m_dataSource = nullptr;
    TableViewDelegate *m_tableDelegate = nullptr;
    QList<Section> m_sections;
    QMap<IndexPath, QPointer<TableViewCell>> m_visible;
    QHash<QString, QList<QPointer<TableViewCell>>> m_pool;
    IndexPath m_selected;
    IndexPath m_confirming;
    int m_rowHeight = 44;
    int m_headerHeight = -1;
    int m_footerHeight = -1;
    SeparatorStyle m_separatorStyle = SeparatorSingleLine;
    QColor m_separatorColor{224, 224, 224};
    bool m_allowsSelection = true;
    bool m_editing = false;
    bool m_loaded = false;
    int m_updateDepth = 0;
    bool m_layingOut = false;
};
