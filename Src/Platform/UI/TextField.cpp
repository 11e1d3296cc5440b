/*
 * Adapts QLineEdit to a delegate and to the shared Keyboard object. Focus events tell the Keyboard
 * first and the delegate second, while the return key goes to the delegate alone. The delegate is
 * optional and not owned, so it must be reset before it is destroyed if the field lives on.
 */
#include "Platform/UI/TextField.h"

#include "Platform/UI/Keyboard.h"
#include "Platform/UI/View.h"

#include <QFocusEvent>

TextField::TextField(QWidget *parent)
    : QLineEdit(parent)
{
    setFont(View::systemFont(17));
    setFrame(false);
    setBorderStyle(BorderNone);
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (m_delegate)
            m_delegate->textFieldShouldReturn(this);
    });
}

// Hides QLineEdit::text(), which is not virtual, so a call through a QLineEdit pointer bypasses
// this null check.
QString TextField::text() const
{
    const QString value = QLineEdit::text();
    return value.isNull() ? QStringLiteral("") : value;
}

void TextField::setSecureTextEntry(bool secure)
{
    setEchoMode(secure ? Password : Normal);
}

void TextField::setClearButtonMode(ClearButtonMode mode)
{
    m_clearMode = mode;
    // QLineEdit can only switch its clear button on or off, so the three other modes act alike
    // here; the exact mode is kept for the getter.
    setClearButtonEnabled(mode != ClearNever);
}

void TextField::setBorderStyle(BorderStyle style)
{
    switch (style) {
    case BorderNone:
        setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
        break;
    case BorderLine:
        setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #333; }"));
        break;
    case BorderBezel:
    case BorderRoundedRect:
        setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #b4b4b4; "
                                     "border-radius: 6px; padding: 0 6px; }"));
        break;
    }
}

void TextField::setTextColor(const QColor &color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}

void TextField::becomeFirstResponder()
{
    // When the focus event does arrive, the Keyboard hears of this field twice, from focusInEvent
    // and from the call below. The delegate is told through the event alone.
    setFocus(Qt::OtherFocusReason);
    // Offscreen and inactive windows give no focus event; the notifications must come anyway.
    Keyboard::shared().fieldDidBeginEditing(this);
}

void TextField::resignFirstResponder()
{
    clearFocus();
    Keyboard::shared().fieldDidEndEditing(this);
}

void TextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    Keyboard::shared().fieldDidBeginEditing(this);
    if (m_delegate)
        m_delegate->textFieldDidBeginEditing(this);
}

void TextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    Keyboard::shared().fieldDidEndEditing(this);
    if (m_delegate)
        m_delegate->textFieldDidEndEditing(this);
}
