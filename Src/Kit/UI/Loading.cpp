/*
 * Passes each call to a TnProgressHUD made as a child of the covered view; once that view has
 * deleted it, the QPointer is null and the calls do nothing.
 */
#include "Kit/UI/Loading.h"

#include "Kit/UI/TnProgressHUD.h"

Loading::Loading(QWidget *superView)
    : m_superView(superView)
    , m_hud(new TnProgressHUD(superView))
{}

void Loading::show()
{
    if (m_hud)
        m_hud->show(true);
}

void Loading::hide()
{
    if (!m_hud)
        return;
    m_hud->hide(true);
    m_hud->setLabelText(QLatin1String(""));
}

void Loading::updateLabelText(const QString &text)
{
    if (m_hud)
        m_hud->setLabelText(text);
}

void Loading::updateDetailsLabelText(const QString &text)
{
    if (m_hud)
        m_hud->setDetailsLabelText(text);
}
