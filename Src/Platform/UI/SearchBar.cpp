/*
 * Joins a text field and a cancel button in one bar and passes on what happens to them: the
 * delegate hears first, then the matching signal goes out. Typing, the return key and the cancel
 * button come in through connections, while the start and end of an edit are read from the field's
 * focus events in the event filter. Showing or hiding the cancel button lays the bar out again,
 * because the field takes the width the button leaves.
 */
#include "Platform/UI/SearchBar.h"

#include "Platform/UI/Button.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/View.h"

#include <QFocusEvent>
#include <QLinearGradient>
#include <QPainter>

SearchBar::SearchBar(QWidget *parent)
    : QWidget(parent)
    , m_field(new TextField(this))
    , m_cancel(new Button(Button::Custom, this))
{
    resize(320, barHeight);
    m_field->setBorderStyle(TextField::BorderRoundedRect);
    m_field->setFont(View::systemFont(15));
    m_field->setReturnKeyType(TextField::ReturnSearch);
    m_field->setPlaceholderText(QStringLiteral("搜索"));
    m_field->installEventFilter(this);
    setFocusProxy(m_field);
    m_cancel->setTitle(QStringLiteral("取消"));
    m_cancel->setFont(View::boldSystemFont(13));
    m_cancel->resize(54, 30);
    View::setBackgroundColor(m_cancel, QColor(0, 0, 0, 60));
    m_cancel->hide();
    // QLineEdit sends textChanged for text set from code as well, so setText reaches the delegate
    // and the signal just as typing does.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_delegate)
            m_delegate->searchBarTextDidChange(this, text);
        emit textChanged(text);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // A delegate on the field silences only the bar's delegate; searchPressed is still sent.
        if (!m_field->delegate() && m_delegate)
            m_delegate->searchBarSearchButtonClicked(this);
        emit searchPressed();
    });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->searchBarCancelButtonClicked(this);
        emit cancelPressed();
    });
}

QString SearchBar::text() const
{
    return m_field->text();
}

void SearchBar::setText(const QString &text)
{
    m_field->setText(text);
}

void SearchBar::setPlaceholder(const QString &placeholder)
{
    m_field->setPlaceholderText(placeholder);
}

bool SearchBar::showsCancelButton() const
{
    // Asks for the button's own hidden flag. isVisible would say false as long as the bar itself
    // is not on screen, and the layout would then leave no room for the button.
    return !m_cancel->isHidden();
}

void SearchBar::setShowsCancelButton(bool shows, bool)
{
    m_cancel->setVisible(shows);
    // The layout code ignores its event, so it can be run directly with null.
    resizeEvent(nullptr);
}

void SearchBar::setBackgroundImage(const QPixmap &image)
{
    m_background = image;
    update();
}

void SearchBar::setTintColor(const QColor &color)
{
    m_tint = color;
    update();
}

bool SearchBar::eventFilter(QObject *watched, QEvent *event)
{
    // The window losing or regaining activation neither ends nor begins an edit.
    const bool activation = (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
                            static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason;
    if (watched != m_field || activation)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // A refusal gives the focus back and stops the event here, so neither the did-begin call
        // nor editingBegan follows.
        if (m_delegate && !m_delegate->searchBarShouldBeginEditing(this)) {
            m_field->clearFocus();
            return true;
        }
        if (m_delegate)
            m_delegate->searchBarTextDidBeginEditing(this);
        emit editingBegan();
    } else if (event->type() == QEvent::FocusOut) {
        if (m_delegate)
            m_delegate->searchBarTextDidEndEditing(this);
        emit editingEnded();
    }
    return QWidget::eventFilter(watched, event);
}

void SearchBar::resizeEvent(QResizeEvent *)
{
    // Works from the right edge inwards. In a bar 320 wide with the 54 point button, the button
    // stands at x = 258 and the field runs from 8 to 252; without the button the field runs to
    // 312.
    int right = width() - 8;
    if (showsCancelButton()) {
        right -= m_cancel->width();
        m_cancel->move(right, (barHeight - m_cancel->height()) / 2);
        right -= 6;
    }
    m_field->setGeometry(8, 7, qMax(0, right - 8), 30);
}

void SearchBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_background.isNull()) {
        painter.drawPixmap(rect(), m_background, m_background.rect());
        return;
    }
    QLinearGradient gradient(0, 0, 0, barHeight);
    gradient.setColorAt(0, m_tint.lighter(120));
    gradient.setColorAt(1, m_tint.darker(110));
    painter.fillRect(rect(), gradient);
}
