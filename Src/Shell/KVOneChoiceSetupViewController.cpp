/*
 * Ticks one row of a settings list and keeps it in step with the stored value. On each appearance
 * the value is read and the subclass turns it into a row through rowOfValue(); a tap goes the
 * other way, from the row to its value, and reports the result through stored(). The cells draw
 * the tick from m_chosen, so each change of it is followed by a reload.
 */
#include "Shell/KVOneChoiceSetupViewController.h"

#include "Kit/UI/KVImage.h"
#include "Kit/UI/jLibAdditions.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Storage/KorvelDBHelper.h"

// Texts and values run in parallel: row 1 shows the second text and stores the second value. The
// row count comes from the texts, so both lists need the same length and order.
KVOneChoiceSetupViewController::KVOneChoiceSetupViewController(QString title, QString section, QStringList texts,
                                                               QStringList values, QObject *parent)
    : TableViewController(TableView::Grouped, parent)
    , m_title(std::move(title))
    , m_section(std::move(section))
    , m_texts(std::move(texts))
    , m_values(std::move(values))
{}

void KVOneChoiceSetupViewController::viewDidLoad()
{
    prepareUI();
}

void KVOneChoiceSetupViewController::prepareUI()
{
    jLibAdditions::setNavTitle(this, m_title, Qt::white);
    jLibAdditions::setLeftNavBtnItemBackgroundImage(this, KVImage::named(QStringLiteral("wz_nav_leftbtn.png")), 0,
                                                    QStringLiteral("返回"), [this] {
                                                        if (NavigationController *navigation = navigationController())
                                                            navigation->popViewController(true);
                                                    });
}

void KVOneChoiceSetupViewController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    // A result that is no row, such as -1, leaves the list without a tick.
    m_chosen = rowOfValue(KorvelDBHelper::getSectionValue(m_section));
    tableView()->reloadData();
}

int KVOneChoiceSetupViewController::supportedInterfaceOrientations()
{
    return Device::MaskAll;
}

TableViewCell *KVOneChoiceSetupViewController::cellForRowAtIndexPath(TableView *, const IndexPath &path)
{
    // Made anew for every display: a check mark is never cleared from a cell.
    auto *cell = new TableViewCell(TableViewCell::Default);
    cell->textLabel()->setText(m_texts.value(path.row));
    if (path.row == m_chosen)
        cell->setAccessoryType(TableViewCell::Checkmark);
    return cell;
}

void KVOneChoiceSetupViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &path)
{
    if (path.row < 0 || path.row >= m_values.size())
        return;
    // The tick moves whatever the write returns; the next appearance reads the store again.
    m_chosen = path.row;
    stored(KorvelDBHelper::addSectionValue(m_section, m_values.at(path.row)));
    table->deselectRowAtIndexPath(path, true);
    table->reloadData();
}
