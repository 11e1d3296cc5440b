/*
 * Turns the data source's answers into row and section positions and keeps cells in place only for
 * rows that cross the viewport. reloadData rebuilds everything: it retires the cells, computes the
 * positions, limits the scroll offset and fills the screen. Scrolling needs only
 * layoutVisibleRows, which retires cells that left and asks the data source for those that came
 * in. Taps and swipes arrive as content points, are mapped to a row and lead to selection or a
 * delete confirmation. Index paths refer to the last layout, so a reload clears both the selection
 * and the open confirmation.
 */
#include "Platform/UI/TableView.h"

#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

namespace {
// Side margin of grouped cells, and also the height of a grouped header or footer that has no
// view.
constexpr int groupInset = 10;
} // namespace

int TableViewDelegate::editingStyleForRowAtIndexPath(TableView *, const IndexPath &)
{
    return TableView::EditingDelete;
}

TableView::TableView(Style style, QWidget *parent)
    : ScrollView(parent)
    , m_style(style)
{
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == Grouped ? QColor(226, 231, 237) : QColor(Qt::white));
    resize(320, 460);
}

void TableView::setDelegate(TableViewDelegate *delegate)
{
    m_tableDelegate = delegate;
    ScrollView::setDelegate(delegate);
}

void TableView::setBackgroundColor(const QColor &color)
{
    View::setBackgroundColor(this, color);
}

void TableView::setRowHeight(int height)
{
    m_rowHeight = height;
    // Before the first load there are no positions to redo; the first reload will use the new
    // height.
    if (m_loaded)
        reloadData();
}

int TableView::sectionHeaderHeight() const
{
    // Negative means that no height was set, so 0 is a real height.
    return m_headerHeight >= 0 ? m_headerHeight : (m_style == Grouped ? 44 : 22);
}

int TableView::sectionFooterHeight() const
{
    return m_footerHeight >= 0 ? m_footerHeight : (m_style == Grouped ? 30 : 22);
}

void TableView::setSeparatorStyle(SeparatorStyle style)
{
    m_separatorStyle = style;
    for (const auto &cell : m_visible) {
        if (cell)
            cell->setSeparatorColor(style == SeparatorNone ? QColor(Qt::transparent) : m_separatorColor);
    }
}

void TableView::setSeparatorColor(const QColor &color)
{
    m_separatorColor = color;
    // Going through the style keeps the lines transparent when the style is SeparatorNone.
    setSeparatorStyle(m_separatorStyle);
}

int TableView::numberOfRowsInSection(int section) const
{
    // Counts the rows of the last layout rather than asking the data source, so the answer matches
    // the stored positions even when the data has changed since.
    return section >= 0 && section < m_sections.size() ? int(m_sections.at(section).rowTops.size()) : 0;
}

// The delegate's view wins over the data source's title. With neither, null is returned, and
// computeLayout then gives the place 0 height in a plain table or groupInset in a grouped one.
QWidget *TableView::makeHeader(int section, bool footer)
{
    QWidget *view = nullptr;
    if (m_tableDelegate)
        view = footer ? m_tableDelegate->viewForFooterInSection(this, section)
                      : m_tableDelegate->viewForHeaderInSection(this, section);
    if (view)
        return view;
    const QString title = !m_dataSource ? QString()
                          : footer      ? m_dataSource->titleForFooterInSection(this, section)
                                        : m_dataSource->titleForHeaderInSection(this, section);
    if (title.isEmpty())
        return nullptr;
    auto *label = new Label(title);
    if (m_style == Grouped) {
        label->setFont(footer ? View::systemFont(15) : View::boldSystemFont(17));
        label->setTextColor(QColor(76, 86, 108));
        label->setShadowColor(Qt::white);
        label->setShadowOffset(QPoint(0, 1));
        label->setAlignment(footer ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignBottom);
        label->setContentsMargins(2 * groupInset, 0, 2 * groupInset, 6);
    } else {
        label->setFont(View::boldSystemFont(17));
        label->setTextColor(Qt::white);
        label->setShadowColor(QColor(0, 0, 0, 90));
        label->setContentsMargins(12, 0, 12, 0);
        View::setBackgroundColor(label, QColor(144, 159, 171, 235));
    }
    return label;
}

void TableView::computeLayout()
{
    for (Section &section : m_sections) {
        for (QWidget *view : {section.header.data(), section.footer.data()}) {
            if (view) {
                // deleteLater() waits for the event loop, so without hiding, the old view would
                // stay over the new layout until then.
                view->hide();
                view->deleteLater(); // a header's own button may have asked for the reload
            }
        }
    }
    m_sections.clear();
    const int count = m_dataSource ? m_dataSource->numberOfSectionsInTableView(this) : 0;
    int y = 0;
    for (int s = 0; s < count; ++s) {
        Section section;
        // The delegate's height comes first, even 0. Next comes the table's own height if there is
        // a view, then the bare gap: a grouped section without a title gets 10, one with a title
        // 44 for its header.
        auto heightOf = [&](int asked, QWidget *view, bool footer) {
            if (asked >= 0)
                return asked;
            if (view)
                return footer ? sectionFooterHeight() : sectionHeaderHeight();
            return m_style == Grouped ? groupInset : 0;
        };
        section.header = makeHeader(s, false);
        const int askedHeader = m_tableDelegate ? m_tableDelegate->heightForHeaderInSection(this, s) : -1;
        section.headerTop = y;
        section.headerHeight = heightOf(askedHeader, section.header, false);
        y += section.headerHeight;
        const int rows = m_dataSource->numberOfRowsInSection(this, s);
        // Positions run on through the content. In a grouped table with a titled first section and
        // three rows of 44, the header takes 0 to 44, the rows start at 44, 88 and 132, an
        // untitled footer takes 176 to 186, and the next section starts at 186.
        for (int r = 0; r < rows; ++r) {
            int height = m_tableDelegate ? m_tableDelegate->heightForRowAtIndexPath(this, {s, r}) : -1;
            if (height < 0)
                height = m_rowHeight;
            section.rowTops << y;
            section.rowHeights << height;
            y += height;
        }
        section.footer = makeHeader(s, true);
        const int askedFooter = m_tableDelegate ? m_tableDelegate->heightForFooterInSection(this, s) : -1;
        section.footerTop = y;
        section.footerHeight = heightOf(askedFooter, section.footer, true);
        y += section.footerHeight;
        for (QWidget *view : {section.header.data(), section.footer.data()}) {
            if (!view)
                continue;
            const bool isFooter = view == section.footer;
            setSubviewFrame(view, QRect(0, isFooter ? section.footerTop : section.headerTop, width(),
                                        isFooter ? section.footerHeight : section.headerHeight));
            // A height of 0 hides the view.
            view->setVisible((isFooter ? section.footerHeight : section.headerHeight) > 0);
        }
        m_sections << section;
    }
    setContentSize(QSize(width(), y));
}

QRect TableView::rectForRowAtIndexPath(const IndexPath &path) const
{
    if (path.section < 0 || path.section >= m_sections.size())
        return {};
    const Section &section = m_sections.at(path.section);
    if (path.row < 0 || path.row >= section.rowTops.size())
        return {};
    return QRect(0, section.rowTops.at(path.row), width(), section.rowHeights.at(path.row));
}

QRect TableView::cellFrame(const IndexPath &path) const
{
    const QRect row = rectForRowAtIndexPath(path);
    // In a table 320 wide a grouped cell starts at x 10 and is 300 wide.
    return m_style == Grouped ? row.adjusted(groupInset, 0, -groupInset, 0) : row;
}

IndexPath TableView::indexPathForRowAtPoint(QPoint at) const
{
    for (int s = 0; s < m_sections.size(); ++s) {
        const Section &section = m_sections.at(s);
        for (int r = 0; r < section.rowTops.size(); ++r) {
            // Only y counts, so the side margins of a grouped row belong to it too. The top edge
            // is included and the bottom one is not: with rows at 44 and 88, y 88 is the second
            // row. Headers, footers and gaps give an invalid path.
            if (at.y() >= section.rowTops.at(r) && at.y() < section.rowTops.at(r) + section.rowHeights.at(r))
                return {s, r};
        }
    }
    return {};
}

void TableView::enqueue(TableViewCell *cell)
{
    if (!cell)
        return;
    cell->hide();
    // Without an identifier a cell could never be asked for again, so it goes. deleteLater() lets
    // a cell whose own signal led here finish its handler first.
    if (cell->reuseIdentifier().isEmpty())
        cell->deleteLater();
    else
        m_pool[cell->reuseIdentifier()].append(cell);
}

void TableView::clearVisible()
{
    for (const auto &cell : m_visible)
        enqueue(cell);
    m_visible.clear();
}

TableViewCell *TableView::dequeueReusableCellWithIdentifier(const QString &identifier)
{
    QList<QPointer<TableViewCell>> &pool = m_pool[identifier];
    while (!pool.isEmpty()) {
        // Taken out of the pool before it is handed over, so two rows cannot get the same cell.
        // Entries whose cell has been destroyed are dropped on the way.
        TableViewCell *cell = pool.takeLast();
        if (cell) {
            cell->prepareForReuse();
            return cell;
        }
    }
    return nullptr;
}

// Sets all of the table's own state on the cell, since a reused one still carries that of its
// former row.
void TableView::configure(TableViewCell *cell, const IndexPath &path)
{
    int position = TableViewCell::NotGrouped;
    if (m_style == Grouped) {
        const int rows = numberOfRowsInSection(path.section);
        // Single is tested first, because the only row of a section is its first and last at once.
        position = rows == 1              ? TableViewCell::Single
                   : path.row == 0        ? TableViewCell::Top
                   : path.row == rows - 1 ? TableViewCell::Bottom
                                          : TableViewCell::Middle;
    }
    cell->setGroupPosition(TableViewCell::GroupPosition(position));
    cell->setSeparatorColor(m_separatorStyle == SeparatorNone ? QColor(Qt::transparent) : m_separatorColor);
    cell->setSelected(path == m_selected);
    cell->setEditing(m_editing, m_editing && canDelete(path));
    cell->setShowsDeleteConfirmation(
        path == m_confirming,
        m_tableDelegate ? m_tableDelegate->titleForDeleteConfirmationButton(this, path) : QString());
}

void TableView::layoutVisibleRows()
{
    // Building cells runs data source and delegate code, which may scroll the table; the flag
    // stops a nested call from changing m_visible under the loops below.
    if (m_layingOut || !m_loaded)
        return;
    m_layingOut = true;
    const int top = contentOffset().y();
    const int bottom = top + height();
    QMap<IndexPath, QPointer<TableViewCell>> kept;
    QList<IndexPath> wanted;
    for (int s = 0; s < m_sections.size(); ++s) {
        const Section &section = m_sections.at(s);
        for (int r = 0; r < section.rowTops.size(); ++r) {
            const int y = section.rowTops.at(r);
            // A row that only touches an edge is left out. At offset 88 and height 460, with rows
            // of 44 from 0, the row at 44 ends at 88 and is out, the row at 528 is in, and the one
            // at 572 is out.
            if (y + section.rowHeights.at(r) > top && y < bottom)
                wanted << IndexPath{s, r};
        }
    }
    // Cells that left go to the pool before new ones are asked for, so the data source can reuse
    // them in the same pass.
    for (auto it = m_visible.begin(); it != m_visible.end(); ++it) {
        if (wanted.contains(it.key()) && it.value())
            kept.insert(it.key(), it.value());
        else
            enqueue(it.value());
    }
    m_visible = kept;
    for (const IndexPath &path : wanted) {
        TableViewCell *cell = m_visible.value(path);
        if (!cell) {
            cell = m_dataSource ? m_dataSource->cellForRowAtIndexPath(this, path) : nullptr;
            if (!cell)
                cell = new TableViewCell;
            // Entered before the delegate is called, so indexPathForCell already finds the cell in
            // willDisplayCell.
            m_visible.insert(path, cell);
            wire(cell);
            setSubviewFrame(cell, cellFrame(path));
            configure(cell, path);
            cell->show();
            // Called after configure, so the delegate's changes to the cell are not overwritten
            // here. Cells that stayed on screen are not announced again.
            if (m_tableDelegate)
                m_tableDelegate->willDisplayCell(this, cell, path);
        } else {
            setSubviewFrame(cell, cellFrame(path));
        }
    }
    m_layingOut = false;
}

void TableView::wire(TableViewCell *cell)
{
    // A reused cell keeps its connections. The mark prevents a second set, which would run the
    // handlers twice for one tap.
    if (cell->property("kvWired").toBool())
        return;
    cell->setProperty("kvWired", true);
    connect(cell, &TableViewCell::accessoryButtonTapped, this, [this, cell] {
        // Looked up at the time of the signal, since the cell may by then show another row than
        // when it was wired.
        const IndexPath at = indexPathForCell(cell);
        if (at.isValid() && m_tableDelegate)
            m_tableDelegate->accessoryButtonTappedForRowWithIndexPath(this, at);
    });
    connect(cell, &TableViewCell::editingControlTapped, this, [this, cell] {
        const IndexPath at = indexPathForCell(cell);
        if (at == m_confirming)
            hideDeleteConfirmation();
        else if (at.isValid())
            showDeleteConfirmation(at);
    });
    connect(cell, &TableViewCell::deleteConfirmed, this, [this, cell] {
        const IndexPath at = indexPathForCell(cell);
        if (at.isValid())
            commitDelete(at);
    });
}

void TableView::reloadData()
{
    m_loaded = true;
    // Inside beginUpdates the work is put off; the outermost endUpdates does it once.
    if (m_updateDepth > 0)
        return;
    m_selected = {};
    m_confirming = {};
    clearVisible();
    computeLayout();
    // The content may have shrunk. Without insets at height 460, content of 1000 allows offsets 0
    // to 540, and content of 300 only 0. This comes before the rows are chosen, as the choice
    // depends on the offset.
    setContentOffset(QPoint(
        contentOffset().x(),
        qBound(-contentInset().top(), contentOffset().y(),
               qMax(-contentInset().top(), contentSize().height() + contentInset().bottom() - height()))));
    layoutVisibleRows();
    update();
    emit reloaded();
}

// The paths and the animation are not used: this and the two methods below read all rows afresh,
// so the selection is lost as in any reload.
void TableView::deleteRowsAtIndexPaths(const QList<IndexPath> &, int)
{
    reloadData();
}

void TableView::insertRowsAtIndexPaths(const QList<IndexPath> &, int)
{
    reloadData();
}

void TableView::reloadRowsAtIndexPaths(const QList<IndexPath> &, int)
{
    reloadData();
}

void TableView::beginUpdates()
{
    ++m_updateDepth;
}

void TableView::endUpdates()
{
    // Calls may be nested, and only the one that brings the depth back to 0 reloads. An endUpdates
    // without a begin is ignored.
    if (m_updateDepth > 0 && --m_updateDepth == 0)
        reloadData();
}

TableViewCell *TableView::cellForRowAtIndexPath(const IndexPath &path) const
{
    // Null for a row that is off screen.
    return m_visible.value(path);
}

IndexPath TableView::indexPathForCell(const TableViewCell *cell) const
{
    for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it) {
        if (it.value() == cell)
            return it.key();
    }
    return {};
}

QList<TableViewCell *> TableView::visibleCells() const
{
    QList<TableViewCell *> cells;
    for (const auto &cell : m_visible) {
        if (cell)
            cells << cell;
    }
    return cells;
}

void TableView::scrollToRowAtIndexPath(const IndexPath &path, ScrollPosition position, bool animated)
{
    const QRect row = rectForRowAtIndexPath(path);
    if (row.isNull())
        return;
    int y = contentOffset().y();
    switch (position) {
    case ScrollTop:
        y = row.top();
        break;
    case ScrollMiddle:
        y = row.center().y() - height() / 2;
        break;
    case ScrollBottom:
        // QRect::bottom() is one less than top plus height, hence the 1: a row at 440 of height 44
        // in a table 460 high gives 24.
        y = row.bottom() + 1 - height();
        break;
    case ScrollNone:
        scrollRectToVisible(row, animated);
        return;
    }
    // The same limits as in reloadData, so a row near the end may stop short of the place asked
    // for: with content of 1000 and height 460, a row at 900 scrolled to the top stops at offset
    // 540.
    const int maxY = qMax(-contentInset().top(), contentSize().height() + contentInset().bottom() - height());
    setContentOffset(QPoint(contentOffset().x(), qBound(-contentInset().top(), y, maxY)), animated);
}

void TableView::selectRowAtIndexPath(const IndexPath &path, bool animated, ScrollPosition position)
{
    if (m_selected.isValid())
        deselectRowAtIndexPath(m_selected, animated);
    // Stored even when the row is off screen; configure marks its cell when it scrolls in. The
    // delegate's select and deselect calls are made by tapRow, not here.
    m_selected = path;
    if (TableViewCell *cell = cellForRowAtIndexPath(path))
        cell->setSelected(true, animated);
    if (position != ScrollNone)
        scrollToRowAtIndexPath(path, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath &path, bool animated)
{
    if (TableViewCell *cell = cellForRowAtIndexPath(path))
        cell->setSelected(false, animated);
    if (path == m_selected)
        m_selected = {};
}

void TableView::setEditing(bool editing, bool)
{
    m_editing = editing;
    // Cleared before the loop, because configure reads it to decide which cell shows the delete
    // button.
    m_confirming = {};
    for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it) {
        if (it.value())
            configure(it.value(), it.key());
    }
}

bool TableView::canDelete(const IndexPath &path)
{
    // The data source must allow the edit and the style must be EditingDelete; without a delegate
    // that style is assumed.
    return m_dataSource && m_dataSource->canEditRowAtIndexPath(this, path) &&
           (m_tableDelegate ? m_tableDelegate->editingStyleForRowAtIndexPath(this, path)
                            : int(EditingDelete)) == EditingDelete;
}

void TableView::showDeleteConfirmation(const IndexPath &path)
{
    // Closes the row that was open, so at most one asks for confirmation.
    hideDeleteConfirmation();
    m_confirming = path;
    if (TableViewCell *cell = cellForRowAtIndexPath(path))
        configure(cell, path);
}

void TableView::hideDeleteConfirmation()
{
    // Copied and cleared first, since configure compares the path with m_confirming and would
    // otherwise show the button again.
    const IndexPath was = m_confirming;
    m_confirming = {};
    if (TableViewCell *cell = cellForRowAtIndexPath(was))
        configure(cell, was);
}

void TableView::commitDelete(const IndexPath &path)
{
    // Closed before the data source acts: it may remove the row and reload, and the path could
    // then name another row.
    hideDeleteConfirmation();
    if (m_dataSource)
        m_dataSource->commitEditingStyle(this, EditingDelete, path);
}

void TableView::tapRow(const IndexPath &path)
{
    if (!path.isValid() || path.section >= m_sections.size() ||
        path.row >= numberOfRowsInSection(path.section))
        return;
    if (!m_allowsSelection || m_editing)
        return;
    const IndexPath previous = m_selected;
    // A second tap on the selected row skips the deselection but still calls
    // didSelectRowAtIndexPath.
    if (previous.isValid() && !(previous == path)) {
        deselectRowAtIndexPath(previous, false);
        if (m_tableDelegate)
            m_tableDelegate->didDeselectRowAtIndexPath(this, previous);
    }
    selectRowAtIndexPath(path, false);
    if (m_tableDelegate)
        m_tableDelegate->didSelectRowAtIndexPath(this, path);
}

void TableView::tappedAt(QPoint inContent)
{
    // While a confirmation is open, a tap on the content only closes it and selects nothing.
    if (m_confirming.isValid()) {
        hideDeleteConfirmation();
        return;
    }
    tapRow(indexPathForRowAtPoint(inContent));
}

void TableView::swipedAt(QPoint inContent, int)
{
    const IndexPath path = indexPathForRowAtPoint(inContent);
    if (m_editing || !path.isValid())
        return;
    // A second swipe on the same row closes its confirmation; the direction does not matter.
    if (path == m_confirming)
        hideDeleteConfirmation();
    else if (canDelete(path))
        showDeleteConfirmation(path);
}

void TableView::offsetChanged()
{
    layoutVisibleRows();
}

void TableView::resizeEvent(QResizeEvent *event)
{
    ScrollView::resizeEvent(event);
    if (m_loaded && !m_layingOut) {
        // Row frames follow the width; heights stay as the delegate gave them.
        for (int s = 0; s < m_sections.size(); ++s) {
            for (QWidget *view : {m_sections[s].header.data(), m_sections[s].footer.data()}) {
                if (view) {
                    QRect frame = subviewFrame(view);
                    frame.setWidth(width());
                    setSubviewFrame(view, frame);
                }
            }
        }
        setContentSize(QSize(width(), contentSize().height()));
        for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it) {
            if (it.value())
                setSubviewFrame(it.value(), cellFrame(it.key()));
        }
        // A new height can bring further rows into view or push some out.
        layoutVisibleRows();
    }
}

void TableView::showEvent(QShowEvent *event)
{
    ScrollView::showEvent(event);
    if (!m_loaded)
        reloadData(); // the first time on screen, as the platform's table does
}
