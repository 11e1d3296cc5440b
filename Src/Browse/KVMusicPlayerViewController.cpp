/*
 * Drives one audio player through three states, stopped, playing and paused, and keeps the button
 * and slider in step. playerPlay, playerPause and playerStop are the only places that change
 * m_status; buttons, player signals and leaving the screen all go through them. A start from the
 * stopped state runs loadFile, which replaces the player, while a start from pause goes on with
 * the same one. The timer runs only while playing and copies the player's position to the slider.
 */
#include "Browse/KVMusicPlayerViewController.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Browse/KVPreviewFileTypes.h"
#include "Kit/Function.h"
#include "Kit/KVCurInterfaceOrientation.h"
#include "Kit/Setting.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/Quip.h"
#include "Platform/Media/AudioPlayer.h"
#include "Platform/Media/AudioSession.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/Toolbar.h"
#include "Platform/UI/View.h"
#include "Storage/KVLocalDiskManager.h"
#include "Storage/jLocalDiskManager.h"

KVMusicPlayerViewController::KVMusicPlayerViewController(const QString &nibName, QObject *parent)
    : KVFileOpenViewController(nibName, parent)
{
    // In milliseconds: one slider update a second.
    m_timerUpdateCurDuration.setInterval(1000);
    connect(&m_timerUpdateCurDuration, &QTimer::timeout, this, &KVMusicPlayerViewController::updateUI);
}

KVMusicPlayerViewController::~KVMusicPlayerViewController()
{
    // The timer goes first so that no tick finds the player already destroyed.
    m_timerUpdateCurDuration.stop();
    m_player.reset();
}

void KVMusicPlayerViewController::viewDidLoad()
{
    KVFileOpenViewController::viewDidLoad();
    if (desc() && desc()->isLocal())
        setItemHidden(topToolbarMoreActionItem(), true);
    QWidget *root = view();
    // The tablet layout is made here; the phone layout's places are ours to choose.
    const bool tablet = isTabletLayout();
    auto *background = new ImageView(KVImage::named(QStringLiteral("music_bg_ipad.png")), root);
    View::setFrame(background, tablet ? QRect(0, 70, 703, 748) : QRect(0, 44, 320, 416));
    background->setContentMode(ImageView::ScaleAspectFill);
    View::sendToBack(background);
    m_btnGotoBegin = new Button(root);
    m_btnPlayOrPause = new Button(root);
    m_btnGotoEnd = new Button(root);
    m_slider = new Slider(root);
    View::setFrame(m_btnGotoBegin, tablet ? QRect(210, 520, 50, 36) : QRect(62, 330, 50, 36));
    View::setFrame(m_btnPlayOrPause, tablet ? QRect(350, 520, 30, 36) : QRect(145, 330, 30, 36));
    View::setFrame(m_btnGotoEnd, tablet ? QRect(453, 520, 50, 36) : QRect(208, 330, 50, 36));
    View::setFrame(m_slider, tablet ? QRect(143, 575, 428, 23) : QRect(30, 385, 260, 23));
    m_btnGotoBegin->setAccessibleName(QStringLiteral("开头"));
    m_btnGotoEnd->setAccessibleName(QStringLiteral("结尾"));
    connect(m_btnGotoBegin, &Button::clicked, this, &KVMusicPlayerViewController::btnClickGotoBegin);
    connect(m_btnPlayOrPause, &Button::clicked, this, &KVMusicPlayerViewController::btnClickPlayOrPause);
    connect(m_btnGotoEnd, &Button::clicked, this, &KVMusicPlayerViewController::btnClickGotoEnd);
    connect(m_slider, &Slider::touchUp, this, &KVMusicPlayerViewController::sliderClick);
    for (QWidget *subview : QList<QWidget *>{background, m_btnGotoBegin, m_btnPlayOrPause, m_btnGotoEnd, m_slider})
        View::addSubview(root, subview);
    // Sent back once more now that all views are added, and the toolbar is raised after it, so the
    // stacking does not depend on the order of adding.
    View::sendToBack(background);
    raiseToolbarAndOverlay();
    prepareUI();
}

void KVMusicPlayerViewController::prepareUI()
{
    // The controls are made together in viewDidLoad, so one check stands for all of them.
    // playerStop comes here as well, to bring back the play picture and a slider at 0.
    if (m_btnGotoBegin) {
        m_btnGotoBegin->setImage(KVImage::named(QStringLiteral("music_btn_begin_ipad.png")));
        m_btnPlayOrPause->setImage(KVImage::named(QStringLiteral("music_btn_play_ipad.png")));
        m_btnPlayOrPause->setAccessibleName(QStringLiteral("播放"));
        m_btnGotoEnd->setImage(KVImage::named(QStringLiteral("music_btn_end_ipad.png")));
        m_slider->setMinimumValue(0);
        m_slider->setMaximumValue(1);
        m_slider->setValue(0);
    }
    AudioSession::setCategory(AudioSession::Category::Playback);
}

bool KVMusicPlayerViewController::loadFile()
{
    // Overwrites whatever setPathName gave; without an item the path is null and the load fails
    // below.
    m_pathName = desc() ? KVLocalDiskManager::sharedKVLocalDiskManager().getDataLink(desc()) : QString();
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::preview, KVPreviewFileTypes::extension(m_pathName));
    if (m_pathName.isNull() || !jLocalDiskManager::sharedjLocalDiskManager().isExistAtPath(m_pathName)) {
        Function::sharedFunction().AlertView(QStringLiteral("找不到文件，或已经删除"));
        return false;
    }
    // The previous player may be the one reporting right now: it goes on a later turn.
    if (m_player) {
        // Disconnected before stop(), so nothing the old player still emits can reach playerStop
        // while its successor is being set up.
        m_player->disconnect(this);
        m_player->stop();
        m_player.release()->deleteLater();
    }
    m_player = std::make_unique<AudioPlayer>();
    if (!m_player->load(m_pathName)) {
        // With no player left, updateUI and sliderClick have nothing to act on, and playerPlay
        // leaves the state at stopped.
        m_player.reset();
        onMeetTheErrorFile();
        return false;
    }
    // Connected only after a successful load: a failing load is reported through its return value
    // alone, not a second time through the error signal.
    connect(m_player.get(), &AudioPlayer::didFinishPlaying, this,
            &KVMusicPlayerViewController::audioPlayerDidFinishPlaying);
    connect(m_player.get(), &AudioPlayer::decodeErrorOccurred, this, [this] {
        playerStop();
        onMeetTheErrorFile();
    });
    connect(m_player.get(), &AudioPlayer::beginInterruption, this,
            &KVMusicPlayerViewController::audioPlayerBeginInterruption);
    connect(m_player.get(), &AudioPlayer::endInterruption, this,
            &KVMusicPlayerViewController::audioPlayerEndInterruption);
    m_player->setVolume(1);
    // On false the caller stays in the stopped state, and the next attempt replaces this player.
    return m_player->prepareToPlay();
}

void KVMusicPlayerViewController::startTimer()
{
    m_timerUpdateCurDuration.start();
}

void KVMusicPlayerViewController::playerPlay()
{
    // Stopped means loading afresh, so playback begins at the start of the file. A call while
    // already playing returns without touching anything.
    if (m_status == Stopped) {
        if (!loadFile())
            return;
        m_player->play();
    } else if (m_status == Paused) {
        m_player->play();
    } else {
        return;
    }
    if (m_btnPlayOrPause) {
        m_btnPlayOrPause->setImage(KVImage::named(QStringLiteral("music_btn_pause_ipad.png")));
        m_btnPlayOrPause->setAccessibleName(QStringLiteral("暂停"));
    }
    startTimer();
    // Reached only once a player has been started; the early returns above leave the state
    // untouched.
    m_status = Playing;
}

void KVMusicPlayerViewController::playerPause()
{
    // An interruption that begins while stopped or paused therefore changes nothing.
    if (m_status != Playing)
        return;
    m_timerUpdateCurDuration.stop();
    m_player->pause();
    if (m_btnPlayOrPause) {
        m_btnPlayOrPause->setImage(KVImage::named(QStringLiteral("music_btn_play_ipad.png")));
        m_btnPlayOrPause->setAccessibleName(QStringLiteral("播放"));
    }
    m_status = Paused;
}

void KVMusicPlayerViewController::playerStop()
{
    if (m_status == Stopped || !m_player)
        return;
    // Stopped before prepareUI resets the slider, since a later tick would move it away from 0
    // again. The player object itself is kept until the next load.
    m_timerUpdateCurDuration.stop();
    m_player->stop();
    prepareUI();
    m_status = Stopped;
}

void KVMusicPlayerViewController::updateUI()
{
    if (!m_player || !m_slider)
        return;
    // The range comes before the value. prepareUI leaves it at 0 to 1, where second 65 of a
    // 200-second track would lie outside; after this line it is 0 to 200.
    m_slider->setMaximumValue(float(m_player->duration()));
    m_slider->setMinimumValue(0);
    m_slider->setValue(float(m_player->currentTime()));
}

void KVMusicPlayerViewController::btnClickPlayOrPause()
{
    if (m_status == Playing)
        playerPause();
    else
        playerPlay();
}

// Stopping is enough to rewind, because the next play loads the file again.
void KVMusicPlayerViewController::btnClickGotoBegin()
{
    playerStop();
}

// Ends in the same state as a track that has run out, which also goes to playerStop.
void KVMusicPlayerViewController::btnClickGotoEnd()
{
    playerStop();
}

void KVMusicPlayerViewController::sliderClick()
{
    if (!m_slider)
        return;
    // Nothing is loaded for playing, so the knob springs back to 0.
    if (m_status == Stopped || !m_player) {
        m_slider->setValue(0);
    } else if (m_status == Paused) {
        // The slider's value is in seconds once updateUI has set its range: released at 90, it
        // seeks to 1:30. A paused track stays paused.
        m_player->setCurrentTime(m_slider->value());
    } else {
        // The timer is restarted around the seek, so the next update comes a full second after the
        // release.
        m_timerUpdateCurDuration.stop();
        m_player->setCurrentTime(m_slider->value());
        startTimer();
    }
}

void KVMusicPlayerViewController::audioPlayerDidFinishPlaying()
{
    playerStop();
}

void KVMusicPlayerViewController::audioPlayerBeginInterruption()
{
    playerPause();
}

void KVMusicPlayerViewController::audioPlayerEndInterruption()
{
    playerPlay();
}

void KVMusicPlayerViewController::viewWillDisappear(bool)
{
    // Sound does not go on behind another screen; coming back means starting from the beginning.
    playerStop();
}

void KVMusicPlayerViewController::onMeetTheErrorFile()
{
    Quip::makeText(QStringLiteral(" 文件不能被播放 "))
        ->setGravity(QuipGravityBottom, 0, -25)
        ->setDuration(2000)
        ->show(view());
}

bool KVMusicPlayerViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    const bool accepted = Device::isTablet() ? Device::isLandscape(orientation) : orientation == Device::Portrait;
    // Only an accepted orientation is recorded; a refused one leaves the shared value alone.
    if (accepted)
        KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation().setCur(orientation);
    return accepted;
}

int KVMusicPlayerViewController::supportedInterfaceOrientations()
{
    return Device::isTablet() ? Device::MaskAll : Device::MaskPortrait;
}
