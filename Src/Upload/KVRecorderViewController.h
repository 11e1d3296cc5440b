#pragma once
// The recorder: one audio clip from the default input into "record.caf" in Documents, shown with
// a clock, a blinking indicator and a level light; stop copies the clip into the cache folder,
// queues it in the current upload folder and closes the screen (popped on a tablet, dismissed on
// a phone). Leaving the screen any other way discards the clip.
#include "Platform/Core/KVTimer.h"
#include "Platform/Media/AudioRecorder.h"
#include "Platform/UI/ViewController.h"

#include <QPointer>

class Button;
class ImageView;
class Label;
class NavigationBar;

class KVRecorderViewController : public ViewController
{
    Q_OBJECT
public:
    enum Status : int { Idle = 0, Recording = 1, Paused = 2, Stopped = 3 };

    explicit KVRecorderViewController(QObject *parent = nullptr);
    ~KVRecorderViewController() override;

    static AudioRecorder::Settings getSettings();
    static QString getRecordedFileName();
    // "hh:mm:ss" of whole seconds.
    static QString timeText(double seconds);
    // The light's alpha for a peak level in dB: lit at 0 dB, dark at -32 dB and below.
    static double lightAlpha(float peakPower);

    int recorderStatus() const { return m_recorderStatus; }
    AudioRecorder *recorder() const { return m_recorder; }
    KVTimer &updateUITimer() { return m_updateUITimer; }
    KVTimer &updateLightTimer() { return m_updateLight; }

    ImageView *lightView() const { return m_lightView; }
    Label *labelPauseOrResume() const { return m_labelPauseOrResume; }
    Label *labelREC() const { return m_labelREC; }
    Label *labelTime() const { return m_labelTime; }
    Button *btnRecord() const { return m_btnRecord; }
    QWidget *viewWithBtnRecord() const { return m_viewWithBtnRecord; }
    QWidget *viewWithThreeBtns() const { return m_viewWithThreeBtns; }
    Button *btnStop() const { return m_btnStop; }
    Button *btnResumeOrRecord() const { return m_btnResumeOrRecord; }
    Button *btnCancel() const { return m_btnCancel; }
    NavigationBar *titleNavBar() const { return m_titleNavBar; }
    ImageView *bgView() const { return m_bgView; }

    void btnClickBack();
    void btnClickRecord();
    void btnClickPauseOrRecord();
    void btnClickCancel();
    void btnClickStop();
    void updateUI();
    void updateLight();

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void prepareUI();
    void stopTicks();
    // Where a toast stays visible once the screen has closed.
    QWidget *viewAfterClosing();

    int m_recorderStatus = Idle;
    QPointer<AudioRecorder> m_recorder;
    KVTimer m_updateUITimer;
    KVTimer m_updateLight;

    ImageView *m_bgView = nullptr;
    NavigationBar *m_titleNavBar = nullptr;
    ImageView *m_lightView = nullptr;
    Label *m_labelREC = nullptr;
    Label *m_labelTime = nullptr;
    Label *m_labelPauseOrResume = nullptr;
    QWidget *m_viewWithBtnRecord = nullptr;
    QWidget *m_viewWithThreeBtns = nullptr;
    Button *m_btnRecord = nullptr;
    Button *m_btnStop = nullptr;
    Button *m_btnResumeOrRecord = nullptr;
    Button *m_btnCancel = nullptr;
    Label *m_captionRecord = nullptr;
    Label *m_captionStop = nullptr;
    Label *m_captionCancel = nullptr;
};
