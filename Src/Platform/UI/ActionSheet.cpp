/*
 * Builds a sheet of buttons over a window and turns each way of closing it into a button index and
 * a clicked flag. The constructor and addButtonWithTitle settle the order of m_buttons, and
 * positions in that list are the indexes used throughout. The three public show methods convert
 * their anchor to window coordinates and meet in show, which does nothing while a panel exists.
 * Button clicks, taps outside and dismissals from code all end in dismiss, which hands the panel
 * to Presentation.
 */
#include "Platform/UI/ActionSheet.h"

#include "Platform/UI/BarItems.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/View.h"

#include <QMouseEvent>

namespace {
constexpr int buttonHeight = 44;
constexpr int gap = 8;

class RoundedGroup : public QWidget
{
public:
    explicit RoundedGroup(QWidget *parent)
        : QWidget(parent)
    {}

protected:
    // Accepting the press keeps Qt from passing it on to the dimmer behind, where a press on the
    // title could count as a tap outside.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void paintEvent(QPaintEvent *) override
    {
        // A line above every button but the first.
        QList<QLine> lines;
        for (QObject *child : children()) {
            auto *button = qobject_cast<QWidget *>(child);
            // The property picks out buttons from the title label. Below a title the first button
            // has y above 0 and gets a line as well.
            if (button && button->y() > 0 && button->property("kvButtonIndex").isValid())
                lines << QLine(0, button->y(), width(), button->y());
        }
        Presentation::paintRoundedBox(this, lines, QColor(205, 205, 205));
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
    // A null title means no such button, and its index stays -1. With a destructive title, two
    // others and a cancel title the indexes are 0, 1 and 2, and 3.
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
    // The dimmer's onTap holds a plain pointer to this sheet, so the panel must not outlive it. If
    // the window has already deleted the panel, the QPointer is null and this does nothing.
    delete m_panel;
}

int ActionSheet::addButtonWithTitle(const QString &title)
{
    if (m_cancelIndex < 0) {
        m_buttons << title;
        return int(m_buttons.size()) - 1;
    }
    // With cancel at 2 the new button takes 2, which is returned, and cancel moves to 3.
    m_buttons.insert(m_cancelIndex, title);
    return m_cancelIndex++;
}

void ActionSheet::showInView(QWidget *view)
{
    if (view)
        show(view->window(), Presentation::inWindow(view, view->rect()), true);
}

void ActionSheet::showFromBarButtonItem(BarButtonItem *item, bool)
{
    if (QWidget *shown = item ? item->view() : nullptr)
        show(shown->window(), Presentation::inWindow(shown, shown->rect()), false);
}

void ActionSheet::showFromRect(const QRect &rect, QWidget *view, bool)
{
    if (view)
        show(view->window(), Presentation::inWindow(view, rect), false);
}

void ActionSheet::show(QWidget *window, const QRect &anchor, bool centred)
{
    if (m_panel)
        return;
    auto *dimmer = new Presentation::TapCatcher;
    dimmer->setObjectName(QStringLiteral("KVActionSheet"));
    dimmer->setAccessibleName(m_title);
    dimmer->shade = QColor(0, 0, 0, 100);
    // Passes -1 when the sheet has no cancel button.
    dimmer->onTap = [this] { dismiss(m_cancelIndex, true); };
    m_panel = dimmer;
    Presentation::cover(window, dimmer);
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
    // Skipping cancel leaves a gap in i, not a renumbering, so each button reports its place in
    // m_buttons.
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
        // The inner qMax keeps qBound's limits ordered in a narrow window. In one 1024 wide the
        // area is 8 to 1015, so an anchor centred at 1000 wants x 864 and gets 743.
        int x = qBound(area.left(), anchor.center().x() - width / 2, qMax(area.left(), area.right() - width));
        int top = anchor.bottom() + gap;
        // Below the anchor is preferred. If the sheet would pass the bottom it goes above, but no
        // higher than the area's top, where it may cover the anchor.
        if (top + total > area.bottom())
            top = qMax(area.top(), anchor.top() - gap - total);
        origin = QPoint(x, top);
    } else {
        origin = QPoint(gap, dimmer->height() - gap - total);
    }
    group->move(origin);
    if (cancel)
        cancel->move(origin + QPoint(0, y + gap));
    // Qt keeps children added to an already visible parent hidden until they are shown.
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
    // The flag separates a person's choice, or clickButton, from dismissWithClickedButtonIndex,
    // which passes false.
    Presentation::dismiss(this, m_panel, index, clicked);
}
