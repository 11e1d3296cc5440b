#pragma once
// What bars show: bar button items (navigation bars, toolbars), a screen's navigation item (title,
// title view, left and right items) and its tab bar item. Each tells its bar when it changes.
// Items are held weakly wherever they are set: a bar button item deleted by whoever owns it leaves
// the navigation items and bars that showed it, which then show the rest.
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class BarButtonItem : public QObject
{
    Q_OBJECT
public:
    enum Kind : int { Plain = 0, FlexibleSpace = 1, FixedSpace = 2 };

    explicit BarButtonItem(const QString &title, QObject *parent = nullptr);
    explicit BarButtonItem(const QPixmap &image, QObject *parent = nullptr);
    // The item shows the view (owned by the item) in place of a button.
    explicit BarButtonItem(QWidget *customView, QObject *parent = nullptr);
    ~BarButtonItem() override;
    static BarButtonItem *flexibleSpace(QObject *parent = nullptr);
    static BarButtonItem *fixedSpace(int width, QObject *parent = nullptr);

    Kind kind() const { return m_kind; }
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image);
    QWidget *customView() const { return m_customView; }
    void setCustomView(QWidget *view);
    // 0 lets the bar size the item.
    int width() const { return m_width; }
    void setWidth(int width);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // The widget that shows the item on its bar right now (the custom view or the bar's button);
    // null while it is on no bar. Pop-overs point at it.
    QWidget *view() const;
    void setShownBy(QWidget *widget) { m_shownBy = widget; }

signals:
    // A tap on the item's button (a custom view reports its own taps).
    void triggered();
    void changed();

private:
    BarButtonItem(Kind kind, QObject *parent);

    Kind m_kind = Plain;
    QString m_title;
    QPixmap m_image;
    QPointer<QWidget> m_customView;
    QPointer<QWidget> m_shownBy;
    int m_width = 0;
    bool m_enabled = true;
    int m_tag = 0;
};

class NavigationItem : public QObject
{
    Q_OBJECT
public:
    explicit NavigationItem(QObject *parent = nullptr);
    ~NavigationItem() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    // A view shown in place of the title (owned by the item).
    QWidget *titleView() const { return m_titleView; }
    void setTitleView(QWidget *view);

    // Items set here that have no owner yet become the navigation item's. The lists hold only the
    // items that still exist.
    BarButtonItem *leftBarButtonItem() const { return leftBarButtonItems().value(0); }
    void setLeftBarButtonItem(BarButtonItem *item, bool animated = false);
    QList<BarButtonItem *> leftBarButtonItems() const { return alive(m_left); }
    void setLeftBarButtonItems(const QList<BarButtonItem *> &items, bool animated = false);
    BarButtonItem *rightBarButtonItem() const { return rightBarButtonItems().value(0); }
    void setRightBarButtonItem(BarButtonItem *item, bool animated = false);
    // The first item stands outermost (at the right edge).
    QList<BarButtonItem *> rightBarButtonItems() const { return alive(m_right); }
    void setRightBarButtonItems(const QList<BarButtonItem *> &items, bool animated = false);
    bool hidesBackButton() const { return m_hidesBack; }
    void setHidesBackButton(bool hides);

signals:
    void changed();

public:
    // The items of a weak list that still exist, in order.
    static QList<BarButtonItem *> alive(const QList<QPointer<BarButtonItem>> &items);

private:
    QList<QPointer<BarButtonItem>> adopt(const QList<BarButtonItem *> &items);

    QString m_title;
    QPointer<QWidget> m_titleView;
    QList<QPointer<BarButtonItem>> m_left;
    QList<QPointer<BarButtonItem>> m_right;
    bool m_hidesBack = false;
};

class TabBarItem : public QObject
{
    Q_OBJECT
public:
    explicit TabBarItem(QObject *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    QString badgeValue() const { return m_badge; }
    void setBadgeValue(const QString &badge);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

signals:
    void changed();

private:
    QString m_title;
    QPixmap m_image;
    QString m_badge;
    bool m_enabled = true;
    int m_tag = 0;
};
