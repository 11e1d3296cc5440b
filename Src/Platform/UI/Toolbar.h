#pragma once
// A bar of items from left to right; flexible spaces share the free width.
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class BarButtonItem;

class Toolbar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barHeight = 44;
    // Bar positions for background images.
    enum Position : int { PositionAny = 0, PositionBottom = 1, PositionTop = 2 };

    explicit Toolbar(QWidget *parent = nullptr);
    ~Toolbar() override;

    // The items that still exist (one deleted by its owner leaves the bar).
    QList<BarButtonItem *> items() const;
    // Items without an owner become the toolbar's.
    void setItems(const QList<BarButtonItem *> &items, bool animated = false);
    void setBackgroundImage(const QPixmap &image, Position position = PositionAny);
    QPixmap backgroundImage(Position position = PositionAny) const;
    // Places the items again (after a custom view changed size or visibility).
    void relayout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    QList<QPointer<BarButtonItem>> m_items;
    QHash<int, QPixmap> m_backgrounds;
};
