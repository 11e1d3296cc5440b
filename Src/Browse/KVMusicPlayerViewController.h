#pragma once
// Plays an audio file that is in the local cache: play/pause, begin and end buttons (both stop)
// and a position slider that follows playback every second. The file is always the one the local
// store links to the item, whatever path the opener gave. On a phone it is presented modally with
// the layout "KVMusicPlayerViewController"; on a tablet it is the detail pane's screen.
#include "Browse/KVFileOpenViewController.h"

#include <QTimer>
#include <memory>

class AudioPlayer;
class Slider;

class KVMusicPlayerViewController : public KVFileOpenViewController
{
    Q_OBJECT
public:
    enum Status : int { Stopped = 0, Playing = 1, Paused = 2 };

    explicit KVMusicPlayerViewController(const QString &nibName, QObject *parent = nullptr);
    ~KVMusicPlayerViewController() override;

    QString pathName() const { return m_pathName; }
    void setPathName(const QString &path) { m_pathName = path; }
    // Kept for the opener; the player does not read them.
    bool isShowSaveBtn() const { return m_isShowSaveBtn; }
    void setIsShowSaveBtn(bool show) { m_isShowSaveBtn = show; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    int status() const { return m_status; }
    AudioPlayer *player() const { return m_player.get(); }
    bool isTimerRunning() const { return m_timerUpdateCurDuration.isActive(); }

    Button *btnGotoBeginItem() const { return m_btnGotoBegin; }
    Button *btnPlayOrPause() const { return m_btnPlayOrPause; }
    Button *btnGotoEndItem() const { return m_btnGotoEnd; }
    Slider *slider() const { return m_slider; }

    bool loadFile();
    void playerPlay();
    void playerPause();
    void playerStop();
    void updateUI();
    void onMeetTheErrorFile();

    void btnClickPlayOrPause();
    void btnClickGotoBegin();
    void btnClickGotoEnd();
    void sliderClick();

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    int supportedInterfaceOrientations() override;

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void prepareUI();
    void startTimer();
    void audioPlayerDidFinishPlaying();
    void audioPlayerBeginInterruption();
    void audioPlayerEndInterruption();

    std::unique_ptr<AudioPlayer> m_player;
    QTimer m_timerUpdateCurDuration;
    int m_status = Stopped;
    QString m_pathName;
    bool m_isShowSaveBtn = true;
    QString m_name;
    Button *m_btnGotoBegin = nullptr;
    Button *m_btnPlayOrPause = nullptr;
    Button *m_btnGotoEnd = nullptr;
    Slider *m_slider = nullptr;
};
