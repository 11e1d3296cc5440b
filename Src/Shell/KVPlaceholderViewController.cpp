/*
 * Shows the title given to the constructor in the middle of a plain background, using a label that
 * is stretched over the whole view at each layout; the label takes the title once, when the view
 * loads.
 */
#include "Shell/KVPlaceholderViewController.h"

#include "Kit/Setting.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

KVPlaceholderViewController::KVPlaceholderViewController(const QString &title, KVFileListItemDescPtr item,
                                                         QObject *parent)
    : ViewController(parent)
    , m_item(std::move(item))
{
    setTitle(title);
}

// Goes through the item constructor with no item, so shownItem() returns null here.
KVPlaceholderViewController::KVPlaceholderViewController(const QString &title, LoginCheck check)
    : KVPlaceholderViewController(title)
{
    m_loginCheck = check;
}

void KVPlaceholderViewController::viewDidAppear(bool)
{
    if (m_loginCheck == LoginCheck::OnAppear)
        Setting::sharedSetting().checkIsLogin();
}

void KVPlaceholderViewController::viewDidLoad()
{
    QWidget *root = view();
    View::setBackgroundColor(root, QColor(0xf4, 0xf6, 0xf8));
    m_label = new Label(title(), root);
    m_label->setFont(View::systemFont(17));
    m_label->setTextColor(QColor(0x9a, 0xa6, 0xb2));
    m_label->setAlignment(Qt::AlignCenter);
}

void KVPlaceholderViewController::viewDidLayoutSubviews()
{
    View::setFrame(m_label, View::bounds(view()));
}
