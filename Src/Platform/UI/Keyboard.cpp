/*
 * Turns focus changes of text fields into keyboard show and hide signals. Moving between fields
 * emits nothing, because the hide is put off until the event loop runs again and is dropped if
 * another field is editing by then.
 */
#include "Platform/UI/Keyboard.h"

#include "Platform/UI/Device.h"

#include <QTimer>
#include <QWidget>

Keyboard &Keyboard::shared()
{
    static auto *keyboard = new Keyboard;
    return *keyboard;
}

QRect Keyboard::frameInWindowOf(const QWidget *widget)
{
    const QSize window = widget && widget->window() ? widget->window()->size()
                                                    : Device::screenSize(Device::interfaceOrientation());
    const bool landscape = window.width() > window.height();
    // A phone window of 320x480 gives a height of 216, so the frame starts at y = 264.
    const int height = Device::isTablet() ? (landscape ? 352 : 264) : (landscape ? 162 : 216);
    return QRect(0, window.height() - height, window.width(), height);
}

void Keyboard::fieldDidBeginEditing(QWidget *field)
{
    m_editing = field;
    if (m_visible)
        return;
    m_visible = true;
    m_frame = frameInWindowOf(field);
    emit willShow(m_frame, 250);
    emit didShow(m_frame);
}

void Keyboard::fieldDidEndEditing(QWidget *field)
{
    // The next field may have begun editing before this one ended; its entry must stay.
    if (m_editing == field)
        m_editing = nullptr;
    // The focus may be moving to the next field: decide once it has landed.
    QTimer::singleShot(0, this, &Keyboard::hideUnlessEditing);
}

void Keyboard::hideUnlessEditing()
{
    // Several ended edits can queue several calls; only the first may emit the hide signals.
    if (!m_visible)
        return;
    if (m_editing)
        return;
    m_visible = false;
    emit willHide(m_frame, 250);
    emit didHide(m_frame);
}
