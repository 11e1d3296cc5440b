#pragma once
// A plain screen that stands where a tab's screen or a detail screen will be: its title in the
// middle, under the navigation bar that the container gives it. The item, when there is one, is
// the file the detail pane was asked to show. A tab that needs a session asks for the login
// check whenever it comes into view, as the screen it stands for does.
#include "Browse/KVShowsItem.h"
#include "Model/KVFileListItemDesc.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/ViewController.h"

class KVPlaceholderViewController : public ViewController, public KVShowsItem
{
    Q_OBJECT
public:
    explicit KVPlaceholderViewController(const QString &title, KVFileListItemDescPtr item = nullptr,
                                         QObject *parent = nullptr);
    enum class LoginCheck { None, OnAppear };
    KVPlaceholderViewController(const QString &title, LoginCheck check);

    KVFileListItemDescPtr item() const { return m_item; }
    KVFileListItemDescPtr shownItem() const override { return m_item; }

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

private:
    LoginCheck m_loginCheck = LoginCheck::None;
    KVFileListItemDescPtr m_item;
    Label *m_label = nullptr;
};
