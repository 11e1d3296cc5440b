#pragma once
// The tablet's first detail screen: a welcome titled with the application's name.
#include "Platform/UI/ImageView.h"
#include "Platform/UI/ViewController.h"

class KVWelcomeDetailViewController_WZ : public ViewController
{
    Q_OBJECT
public:
    using ViewController::ViewController;

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    ImageView *m_mark = nullptr;
};
