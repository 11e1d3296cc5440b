/*
 * Records what containers do to a screen: the overrides append to a string list that the test
 * owns, and several screens sharing one list show how their calls interleave. The list must
 * outlive the screens, because the destructor writes to it as well. The screen's name doubles as
 * its title, so tests can also find it by text.
 */
#pragma once
// A screen that writes its lifecycle calls into a shared log: "name:event".
#include "Platform/UI/Device.h"
#include "Platform/UI/ViewController.h"

#include <QStringList>

class RecordingScreen : public ViewController
{
public:
    RecordingScreen(const QString &name, QStringList *log, QObject *parent = nullptr)
        : ViewController(parent)
        , m_name(name)
        , m_log(log)
    {
        setTitle(name);
    }
    ~RecordingScreen() override { record(QStringLiteral("destroyed")); }

    // Orientations this screen takes; with logQuestions every question is logged.
    int acceptedMask = Device::MaskPortrait;
    bool logQuestions = false;

    bool shouldAutorotateToInterfaceOrientation(int orientation) override
    {
        if (logQuestions)
            record(QStringLiteral("asked%1").arg(orientation));
        // The orientation is a bit number: orientation 1 tests 1 << 1, which is 2, and any nonzero
        // result means yes.
        return acceptedMask & (1 << orientation);
    }

protected:
    void viewDidLoad() override { record(QStringLiteral("load")); }
    void viewWillAppear(bool) override { record(QStringLiteral("willAppear")); }
    void viewDidAppear(bool) override { record(QStringLiteral("didAppear")); }
    void viewWillDisappear(bool) override { record(QStringLiteral("willDisappear")); }
    void viewDidDisappear(bool) override { record(QStringLiteral("didDisappear")); }

private:
    void record(const QString &event) { m_log->append(m_name + QLatin1Char(':') + event); }

    QString m_name;
    QStringList *m_log;
};
