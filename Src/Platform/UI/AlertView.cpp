/*
 * Builds a modal panel from the alert's texts, fields and buttons, shows it over the key window
 * and takes it down again. The alert object holds the content, while the widgets are made afresh
 * by buildPanel() on each showing, except for the text fields, which are lent to the panel and
 * taken back. Button taps and dismissals from code meet in dismiss(), which leaves the closing to
 * Presentation and supplies the cleanup. A list shared by the alerts records which ones are on
 * screen.
 */
#include "Platform/UI/AlertView.h"

#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
// In order of showing: show() appends, and dismissal or destruction removes.
QList<AlertView *> shownAlerts;

constexpr int boxWidth = 270;
constexpr int padding = 16;
constexpr int buttonHeight = 44;
constexpr int fieldHeight = 30;

// Dims the window and swallows every touch outside the box.
class Dimmer : public QWidget
{
public:
    QWidget *box = nullptr;
    int lift = 0; // above the centre, clear of the keyboard

    // With a 320 by 480 window, a box 270 by 150 and a lift of 80, the box lands at x 25 and y 165
    // - 80 = 85. A box too tall for the window is pinned to the top edge.
    void centreBox()
    {
        if (box)
            box->move((width() - box->width()) / 2, qMax(0, (height() - box->height()) / 2 - lift));
    }

protected:
    void resizeEvent(QResizeEvent *) override { centreBox(); } // the window turned
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 100)); }
};

class AlertBox : public QWidget
{
public:
    // Separators between the buttons, in box coordinates, filled in by buildPanel().
    QList<QLine> lines;

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void paintEvent(QPaintEvent *) override
    {
        Presentation::paintRoundedBox(this, lines, QColor(200, 200, 200));
    }
};
} // namespace

AlertView::AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
                     const QString &cancelButtonTitle, const QStringList &otherButtonTitles, QObject *parent)
    : QObject(parent)
    , m_title(title)
    , m_message(message)
    , m_delegate(delegate)
{
    // Null, not empty, means there is no cancel button: an empty but non-null title still takes
    // index 0.
    if (!cancelButtonTitle.isNull()) {
        m_cancelIndex = 0;
        m_buttons << cancelButtonTitle;
    }
    m_buttons << otherButtonTitles;
}

AlertView::~AlertView()
{
    shownAlerts.removeAll(this);
    delete m_panel;
    qDeleteAll(m_fields);
}

void AlertView::setAlertViewStyle(Style style)
{
    m_style = style;
    // Pointers obtained earlier from textFieldAtIndex() are dangling after this, even when the
    // same style is set again.
    qDeleteAll(m_fields);
    m_fields.clear();
    const int count = style == Default ? 0 : (style == LoginAndPasswordInput ? 2 : 1);
    for (int i = 0; i < count; ++i) {
        auto *field = new TextField;
        field->setBorderStyle(TextField::BorderRoundedRect);
        field->setFont(View::systemFont(15));
        field->setSecureTextEntry(style == SecureTextInput || (style == LoginAndPasswordInput && i == 1));
        m_fields << field;
    }
}

TextField *AlertView::textFieldAtIndex(int index) const
{
    return m_fields.value(index);
}

int AlertView::addButtonWithTitle(const QString &title)
{
    // The index stays valid because buttons are only appended. A panel already on screen keeps the
    // buttons it was built with.
    m_buttons << title;
    return m_buttons.size() - 1;
}

int AlertView::firstOtherButtonIndex() const
{
    // Cancel plus two others gives 1; cancel alone gives -1, since index 1 is past the end;
    // without a cancel button the answer is 0 if there is any button.
    const int first = m_cancelIndex == 0 ? 1 : 0;
    return first < m_buttons.size() ? first : -1;
}

QList<AlertView *> AlertView::visibleAlerts()
{
    return shownAlerts;
}

// Lays the box out from top to bottom, with y as the running top edge of the next piece, and sizes
// the box last, once y is final. The returned panel has no parent yet; show() places it.
QWidget *AlertView::buildPanel()
{
    auto *dimmer = new Dimmer;
    dimmer->setObjectName(QStringLiteral("KVAlert"));
    dimmer->setAccessibleName(m_title);
    auto *box = new AlertBox;
    box->setParent(dimmer);
    dimmer->box = box;
    dimmer->lift = m_fields.isEmpty() ? 0 : 80;
    box->setObjectName(QStringLiteral("KVAlertBox"));
    const int inner = boxWidth - 2 * padding;
    int y = padding;
    // The font is set before textSize() is asked for the height, as the wrapped height depends on
    // it. The width available is 270 - 2 * 16 = 238.
    auto addLabel = [&](const QString &text, const QFont &font, const char *name) {
        auto *label = new Label(text, box);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        const int height = label->textSize(inner).height();
        label->setGeometry(padding, y, inner, height);
        y += height + 6;
    };
    if (!m_title.isEmpty())
        addLabel(m_title, View::boldSystemFont(17), "KVAlertTitle");
    if (!m_message.isEmpty())
        addLabel(m_message, View::systemFont(14), "KVAlertMessage");
    for (TextField *field : m_fields) {
        field->setParent(box);
        field->setGeometry(padding, y + 4, inner, fieldHeight);
        // setParent() leaves a widget hidden, and dismissal hid the field as well, so it needs an
        // explicit show.
        field->show();
        y += fieldHeight + 8;
    }
    // The last label already left a gap of 6, so this brings the space above the buttons to the
    // full padding of 16.
    y += padding - 6;

    // Two buttons stand side by side (cancel on the left); more stand one above another, cancel last.
    QList<int> order;
    // Holds button indexes in display order. With cancel at 0 and others at 1 and 2 it becomes 1,
    // 2, 0; with cancel and a single other button it becomes 0, 1.
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (i != m_cancelIndex)
            order << i;
    }
    const bool sideBySide = m_buttons.size() == 2;
    if (m_cancelIndex >= 0) {
        if (sideBySide)
            order.prepend(m_cancelIndex);
        else
            order.append(m_cancelIndex);
    }
    for (int slot = 0; slot < order.size(); ++slot) {
        const int index = order.at(slot);
        auto *button = new Button(Button::Custom, box);
        button->setObjectName(QStringLiteral("KVAlertButton"));
        button->setTitle(m_buttons.at(index));
        button->setAccessibleName(m_buttons.at(index));
        // The position on screen can differ from the button's index, so the index travels with the
        // widget.
        button->setProperty("kvButtonIndex", index);
        button->setTitleColor(QColor(0, 110, 230));
        button->setFont(index == m_cancelIndex ? View::boldSystemFont(17) : View::systemFont(17));
        QRect frame = sideBySide ? QRect(slot * boxWidth / 2, y, boxWidth / 2, buttonHeight)
                                 : QRect(0, y + slot * buttonHeight, boxWidth, buttonHeight);
        button->setGeometry(frame);
        box->lines << QLine(frame.left(), frame.top(), frame.right(), frame.top());
        if (sideBySide && slot == 1)
            box->lines << QLine(frame.left(), frame.top(), frame.left(), frame.bottom());
        // Captures index rather than slot, because the delegate is told the index in m_buttons.
        connect(button, &QAbstractButton::clicked, this, [this, index] { clickButton(index); });
    }
    const int buttonRows = sideBySide ? 1 : int(order.size());
    box->resize(boxWidth, y + buttonRows * buttonHeight);
    return dimmer;
}

void AlertView::show()
{
    // A second call while the panel exists does nothing, so the delegate is not told twice.
    if (m_panel)
        return;
    QWidget *panel = buildPanel();
    m_panel = panel;
    if (Window *window = Window::keyWindow()) {
        window->addOverlay(panel);
    } else {
        panel->resize(Device::screenSize(Device::interfaceOrientation()));
        panel->show();
    }
    // Resizing the box inside the dimmer sends the dimmer no resize event, so the box is centred
    // here, once both have their sizes.
    static_cast<Dimmer *>(panel)->centreBox();
    shownAlerts.removeAll(this);
    shownAlerts.append(this);
    if (!m_fields.isEmpty())
        m_fields.first()->becomeFirstResponder();
    // Comes last, when the alert is listed and focused, so the delegate finds it fully presented
    // and may act on it at once.
    if (m_delegate)
        m_delegate->didPresentAlertView(this);
}

void AlertView::clickButton(int index)
{
    dismiss(index, true);
}

// Differs from clickButton() only in the flag passed on; the second argument has no effect.
void AlertView::dismissWithClickedButtonIndex(int index, bool)
{
    dismiss(index, false);
}

void AlertView::dismiss(int index, bool clicked)
{
    Presentation::dismiss(this, m_panel, index, clicked, [this] {
        shownAlerts.removeAll(this);
        // The fields outlive the panel: the alert may be shown again.
        for (TextField *field : m_fields) {
            field->resignFirstResponder();
            field->hide();
            // A widget deletes its children, so a field left in the box would die with the panel
            // while m_fields still pointed at it.
            field->setParent(nullptr);
        }
    });
}
