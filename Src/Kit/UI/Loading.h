#pragma once
// The busy overlay of a screen: made once over the view to cover, then shown before each
// request and hidden in every reply and failure handler. The overlay stays in the covered
// view, which owns it, for the screen's life.
#include "Kit/UI/TnProgressHUD.h"

#include <QPointer>
#include <QString>

class Loading
{
public:
    explicit Loading(QWidget *superView);

    void show();
    // Fades out and empties the main text at once.
    void hide();
    void updateLabelText(const QString &text);
    void updateDetailsLabelText(const QString &text);

    TnProgressHUD *hud() const { return m_hud; }

private:
    QPointer<QWidget> m_superView;
    QPointer<TnProgressHUD> m_hud;
};
