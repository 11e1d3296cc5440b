#include "Shell/KVPlaceholderViewController.h"

#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

KVPlaceholderViewController::KVPlaceholderViewController(const QString &title, KVFileListItemDescPtr item,
                                                         QObject *parent)
    : ViewController(parent)
    , m_item(std::move(item))
{
    setTitle(title);
}

void KVPlaceholderViewController::viewDidLoad()
{
    QWidget *root = view();
    View::setBackgroundColor(root, QColor(0xf4, 0xf6, 0xf8));
    auto *label = new Label(title(), root);
    label->setFont(View::systemFont(17));
    label->setTextColor(QColor(0x9a, 0xa6, 0xb2));
    label->setAlignment(Qt::AlignCenter);
    View::setFrame(label, QRect(0, 0, root->width(), root->height()));
    View::setAutoresizingMask(label, View::FlexibleWidth | View::FlexibleHeight);
}
