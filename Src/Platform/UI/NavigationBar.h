#pragma once
// The bar above a navigation stack: the top screen's title (or title view) in the middle, its left
// items (or a back button when it has none and is not the root) and its right items.
#include "Platform/UI/BarItems.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

class Label;

class NavigationBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barHeight = 44;

    explicit NavigationBar(QWidget *parent = nullptr);

    QPixmap backgroundImage() const { return m_background; }
    void setBackgroundImage(const QPixmap &image);

    // Shows the item; with a back title, a back button calls onBack.
    void showItem(NavigationItem *item, const QString &backTitle, std::function<void()> onBack);
    NavigationItem *item() const { return m_item; }
    // The back button shown right now (null when none).
    QWidget *backButton() const { return m_backButton; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void relayout();
    void placeTitleView(const QRect &area);

    QPixmap m_background;
    QPointer<NavigationItem> m_item;
    QString m_backTitle;
    std::function<void()> m_onBack;
    QList<QPointer<BarButtonItem>> m_shownLeft;
    QList<QPointer<BarButtonItem>> m_shownRight;
    QPointer<QWidget> m_backButton;
    QPointer<QWidget> m_shownTitleView;
    Label *m_titleLabel;
};
