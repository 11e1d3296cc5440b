#include "Platform/UI/ActionSheet.h"

#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int buttonHeight = 44;
constexpr int gap = 8;

class SheetDimmer : public QWidget
{
public:
    std::function<void()> onOutside;

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (onOutside)
            onOutside();
    }
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 100)); }
};

class RoundedGroup : public QWidget
{
public:
    explicit RoundedGroup(QWidget *parent)
        : QWidget(parent)
    {}

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, QColor(248, 248, 248, 250));
        painter.setPen(QColor(205, 205, 205));
        for (QObject *child : children()) {
            auto *button = qobject_cast<QWidget *>(child);
            if (button && button->y() > 0 && button->property("kvButtonIndex").isValid())
                painter.drawLine(0, button->y(), width(), button->y());
        }
    }
};
} // namespace

ActionSheet::ActionSheet(const QString &title, ActionSheetDelegate *delegate,
                         const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                         const QStringList &otherButtonTitles, QObject *parent)
    : QObject(parent)
    , m_title(title)
    , m_delegate(delegate)
{
    if (!destructiveButtonTitle.isNull()) {
        m_destructiveIndex = 0;
        m_buttons << destructiveButtonTitle;
    }
    m_buttons << otherButtonTitles;
    if (!cancelButtonTitle.isNull()) {
        m_cancelIndex = int(m_buttons.size());
        m_buttons << cancelButtonTitle;
    }
}

ActionSheet::~ActionSheet()
{
    delete m_panel;
}

int ActionSheet::addButtonWithTitle(const QString &title)
{
    if (m_cancelIndex < 0) {
        m_buttons << title;
        return int(m_buttons.size()) - 1;
    }
    m_buttons.insert(m_cancelIndex, title);
    return m_cancelIndex++;
}

void ActionSheet::showInView(QWidget *view)
{
    if (!view)
        return;
    QWidget *window = view->window();
    show(window, QRect(view->mapTo(window, QPoint(0, 0)), view->size()), true);
}

void ActionSheet::showFromBarButtonItem(BarButtonItem *item, bool)
{
    if (QWidget *shown = item ? item->view() : nullptr) {
        QWidget *window = shown->window();
        show(window, QRect(shown->mapTo(window, QPoint(0, 0)), shown->size()), false);
    }
}

void ActionSheet::showFromRect(const QRect &rect, QWidget *view, bool)
{
    if (!view)
        return;
    QWidget *window = view->window();
    show(window, QRect(view->mapTo(window, rect.topLeft()), rect.size()), false);
}

void ActionSheet::show(QWidget *window, const QRect &anchor, bool centred)
{
    if (m_panel)
        return;
    auto *dimmer = new SheetDimmer;
    dimmer->setObjectName(QStringLiteral("KVActionSheet"));
    dimmer->setAccessibleName(m_title);
    dimmer->onOutside = [this] { dismiss(m_cancelIndex, true); };
    m_panel = dimmer;
    if (auto *appWindow = qobject_cast<Window *>(window)) {
        appWindow->addOverlay(dimmer);
    } else {
        dimmer->setParent(window);
        dimmer->setGeometry(window->rect());
        dimmer->show();
    }
    const bool tablet = Device::isTablet();
    const int width = tablet ? 272 : dimmer->width() - 2 * gap;

    auto *group = new RoundedGroup(dimmer);
    int y = 0;
    if (!m_title.isEmpty()) {
        auto *label = new Label(m_title, group);
        label->setFont(View::systemFont(13));
        label->setTextColor(QColor(120, 120, 120));
        label->setAlignment(Qt::AlignCenter);
        label->setNumberOfLines(0);
        const int height = label->textSize(width - 24).height() + 24;
        label->setGeometry(12, 0, width - 24, height);
        y = height;
    }
    auto makeButton = [&](int index, QWidget *parent, int top) {
        auto *button = new Button(Button::Custom, parent);
        button->setObjectName(QStringLiteral("KVActionSheetButton"));
        button->setTitle(m_buttons.at(index));
        button->setAccessibleName(m_buttons.at(index));
        button->setProperty("kvButtonIndex", index);
        button->setFont(index == m_cancelIndex ? View::boldSystemFont(18) : View::systemFont(18));
        button->setTitleColor(index == m_destructiveIndex ? QColor(220, 30, 30) : QColor(0, 110, 230));
        button->setGeometry(0, top, width, buttonHeight);
        connect(button, &QAbstractButton::clicked, this, [this, index] { clickButton(index); });
    };
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (i == m_cancelIndex)
            continue;
        makeButton(i, group, y);
        y += buttonHeight;
    }
    group->resize(width, y);
    QWidget *cancel = nullptr;
    if (m_cancelIndex >= 0) {
        cancel = new RoundedGroup(dimmer);
        makeButton(m_cancelIndex, cancel, 0);
        cancel->resize(width, buttonHeight);
    }
    const int total = y + (cancel ? gap + buttonHeight : 0);
    QPoint origin;
    if (tablet && centred) {
        origin = QPoint(anchor.center().x() - width / 2, anchor.center().y() - total / 2);
    } else if (tablet) {
        // Beside the anchor, inside the window.
        const QRect area = dimmer->rect().adjusted(gap, gap, -gap, -gap);
        int x = qBound(area.left(), anchor.center().x() - width / 2, qMax(area.left(), area.right() - width));
        int top = anchor.bottom() + gap;
        if (top + total > area.bottom())
            top = qMax(area.top(), anchor.top() - gap - total);
        origin = QPoint(x, top);
    } else {
        origin = QPoint(gap, dimmer->height() - gap - total);
    }
    group->move(origin);
    if (cancel)
        cancel->move(origin + QPoint(0, y + gap));
    group->show();
    if (cancel)
        cancel->show();
}

void ActionSheet::clickButton(int index)
{
    dismiss(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool)
{
    dismiss(index, false);
}

void ActionSheet::dismiss(int index, bool clicked)
{
    if (!m_panel)
        return;
    QPointer<ActionSheet> self(this);
    if (clicked && m_delegate)
        m_delegate->clickedButtonAtIndex(this, index);
    if (!self || !m_panel)
        return;
    if (m_delegate)
        m_delegate->willDismissWithButtonIndex(this, index);
    if (!self)
        return;
    QWidget *panel = m_panel;
    m_panel = nullptr;
    panel->hide();
    panel->deleteLater();
    if (m_delegate)
        m_delegate->didDismissWithButtonIndex(this, index);
    if (!self)
        return;
    emit dismissed(index);
    if (self && !parent())
        deleteLater();
}
