/*
 * Stores what bars display and announces each change, so that a bar can rebuild itself. The
 * setters here store the value first and then emit changed(), even for an equal value; only the
 * two view setters return early when given the same pointer. A navigation item forwards the
 * changes and the destruction of its bar button items as its own changed(), so a listener needs to
 * watch just one object. Views handed over are owned and deleted here, while bar button items are
 * held by weak pointers.
 */
#include "Platform/UI/BarItems.h"

BarButtonItem::BarButtonItem(Kind kind, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
{}

BarButtonItem::BarButtonItem(const QString &title, QObject *parent)
    : BarButtonItem(Plain, parent)
{
    m_title = title;
}

BarButtonItem::BarButtonItem(const QPixmap &image, QObject *parent)
    : BarButtonItem(Plain, parent)
{
    m_image = image;
}

BarButtonItem::BarButtonItem(QWidget *customView, QObject *parent)
    : BarButtonItem(Plain, parent)
{
    m_customView = customView;
}

// A custom view is deleted directly, even while a bar shows it; the comparison keeps it out of the
// deferred path meant for made buttons.
BarButtonItem::~BarButtonItem()
{
    // The button a bar made for the item goes with it (later: it may be the one being tapped).
    if (m_shownBy && m_shownBy != m_customView && m_shownBy->property("kvMadeByBar").toBool()) {
        m_shownBy->hide();
        m_shownBy->deleteLater();
    }
    delete m_customView;
}

BarButtonItem *BarButtonItem::flexibleSpace(QObject *parent)
{
    return new BarButtonItem(FlexibleSpace, parent);
}

BarButtonItem *BarButtonItem::fixedSpace(int width, QObject *parent)
{
    auto *item = new BarButtonItem(FixedSpace, parent);
    item->m_width = width;
    return item;
}

void BarButtonItem::setTitle(const QString &title)
{
    m_title = title;
    emit changed();
}

void BarButtonItem::setImage(const QPixmap &image)
{
    m_image = image;
    emit changed();
}

void BarButtonItem::setCustomView(QWidget *view)
{
    // Without this check, setting the same view again would delete it and then store the dead
    // pointer.
    if (m_customView == view)
        return;
    delete m_customView;
    m_customView = view;
    emit changed();
}

void BarButtonItem::setWidth(int width)
{
    m_width = width;
    emit changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // A custom view is switched directly. A button made by a bar copies the state when it is
    // built, so it depends on the signal below.
    if (m_customView)
        m_customView->setEnabled(enabled);
    emit changed();
}

// Set by BarLayout::widgetFor() and reset by BarLayout::clear(). The weak pointer also turns null
// by itself when the widget is destroyed.
QWidget *BarButtonItem::view() const
{
    return m_shownBy ? m_shownBy.data() : nullptr;
}

NavigationItem::NavigationItem(QObject *parent)
    : QObject(parent)
{}

NavigationItem::~NavigationItem()
{
    delete m_titleView;
}

void NavigationItem::setTitle(const QString &title)
{
    m_title = title;
    emit changed();
}

void NavigationItem::setTitleView(QWidget *view)
{
    if (m_titleView == view)
        return;
    delete m_titleView;
    m_titleView = view;
    emit changed();
}

// Closes the gaps left by deleted items: A, null, B gives A, B. The single-item getters therefore
// return the first survivor, not necessarily the first item set.
QList<BarButtonItem *> NavigationItem::alive(const QList<QPointer<BarButtonItem>> &items)
{
    QList<BarButtonItem *> list;
    for (const auto &item : items) {
        if (item)
            list << item;
    }
    return list;
}

// Skips null entries and takes ownership only of items without a parent. An item that already has
// one stays with it and may be deleted there at any time, hence the weak pointers.
QList<QPointer<BarButtonItem>> NavigationItem::adopt(const QList<BarButtonItem *> &items)
{
    QList<QPointer<BarButtonItem>> kept;
    for (BarButtonItem *item : items) {
        if (!item)
            continue;
        if (!item->parent())
            item->setParent(this);
        // Unique, because the same item may be set repeatedly or on both sides, and each extra
        // connection would emit changed() once more per change.
        connect(item, &BarButtonItem::changed, this, &NavigationItem::changed, Qt::UniqueConnection);
        // By the time destroyed() is emitted the weak pointers to the item are already null, so the
        // bar that rebuilds now sees the remaining items only.
        connect(item, &QObject::destroyed, this, &NavigationItem::changed, Qt::UniqueConnection);
        kept << item;
    }
    return kept;
}

void NavigationItem::setLeftBarButtonItem(BarButtonItem *item, bool animated)
{
    // Null clears the side instead of storing an empty entry.
    setLeftBarButtonItems(item ? QList<BarButtonItem *>{item} : QList<BarButtonItem *>{}, animated);
}

void NavigationItem::setLeftBarButtonItems(const QList<BarButtonItem *> &items, bool)
{
    // Replaced before the signal, as a bar may read the list from within its slot. Items dropped
    // from the list are not deleted; they stay with their parent.
    m_left = adopt(items);
    emit changed();
}

void NavigationItem::setRightBarButtonItem(BarButtonItem *item, bool animated)
{
    setRightBarButtonItems(item ? QList<BarButtonItem *>{item} : QList<BarButtonItem *>{}, animated);
}

void NavigationItem::setRightBarButtonItems(const QList<BarButtonItem *> &items, bool)
{
    m_right = adopt(items);
    emit changed();
}

void NavigationItem::setHidesBackButton(bool hides)
{
    m_hidesBack = hides;
    emit changed();
}

// Owns no widgets and watches no other object, so the default destructor is enough.
TabBarItem::TabBarItem(QObject *parent)
    : QObject(parent)
{}

void TabBarItem::setTitle(const QString &title)
{
    m_title = title;
    emit changed();
}

void TabBarItem::setImage(const QPixmap &image)
{
    m_image = image;
    emit changed();
}

void TabBarItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    emit changed();
}

void TabBarItem::setBadgeValue(const QString &badge)
{
    m_badge = badge;
    emit changed();
}
