#pragma once
// An alert without buttons that shows a spinner while work goes on (saving to the photo album).
// The caller shows it and dismisses it (button index 0) when the work ends.
#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/AlertView.h"

#include <QPointer>

class jUIAlertViewWithAI : public AlertView
{
    Q_OBJECT
public:
    jUIAlertViewWithAI(const QString &title, bool isActiveAI, QObject *parent = nullptr);

    void show();
    // The spinner while the alert is on screen (null without one).
    ActivityIndicatorView *activityIndicator() const { return m_AIView; }

private:
    bool m_isActiveAI;
    QPointer<ActivityIndicatorView> m_AIView;
};
