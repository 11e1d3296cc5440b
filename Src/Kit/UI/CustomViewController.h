#pragma once
// A toolbar title that callers send to whatever screen they hold: screens with a toolbar title
// of their own (the previewers) implement CustomViewController and declare
// Q_INTERFACES(CustomViewController); on any other screen the call does nothing.
#include <QColor>
#include <QObject>
#include <QString>

class ViewController;

class CustomViewController
{
public:
    virtual ~CustomViewController() = default;
    virtual void setToolbarTitle(const QString &text, const QColor &color) = 0;

    static void setToolbarTitle(ViewController *controller, const QString &text, const QColor &color);
};

#define CustomViewController_iid "korvel.CustomViewController"
Q_DECLARE_INTERFACE(CustomViewController, CustomViewController_iid)
