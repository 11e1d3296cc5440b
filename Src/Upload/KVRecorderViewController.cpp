#include "Upload/KVRecorderViewController.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Kit/KVCurInterfaceOrientation.h"
#include "Kit/Setting.h"
#include "Kit/UI/KVImage.h"
#include "Kit/UI/Msg.h"
#include "Kit/UI/jLibAdditions.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVPaths.h"
#include "Platform/Media/AudioSession.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/View.h"
#include "Storage/jLocalDiskManager.h"
#include "Transfer/KVUploadTasksInDBManager.h"
#include "Upload/KVUploadFileName.h"

#include <algorithm>
#include <cmath>

namespace {

// Read, then advanced, at every display tick of every recorder screen: the blink's phase.
int blinkTicks = 0;

// The button, a gap of 6 and a caption of 20 take 64 + 6 + 20 = 90, which has to stay within the
// group height of 96 or the captions are cut off.
constexpr int kButtonSide = 64;
constexpr int kGroupHeight = 96;

// The button shows only a picture, so the accessible name is the text that assistive tools get for
// it.
Button *makeButton(const char *image, const QString &name, QWidget *parent)
{
    auto *button = new Button(Button::Custom, parent);
    button->setImage(KVImage::named(QLatin1String(image)));
    button->setAccessibleName(name);
    return button;
}

Label *makeCaption(const QString &text, QWidget *parent)
{
    auto *caption = new Label(text, parent);
    caption->setFont(View::systemFont(13));
    // Light, like the clock: the background is dark.
    caption->setTextColor(QColor(0xdf, 0xe9, 0xf2));
    caption->setAlignment(Qt::AlignCenter);
    return caption;
}

// A button with its caption below, at x in its group.
void place(Button *button, Label *caption, int x)
{
    View::setFrame(button, {x, 0, kButtonSide, kButtonSide});
    // The caption is 36 wider than the button and starts 18 to its left, which keeps both on the
    // same centre line.
    View::setFrame(caption, {x - 18, kButtonSide + 6, kButtonSide + 36, 20});
}

} // namespace

KVRecorderViewController::KVRecorderViewController(QObject *parent)
    : ViewController(parent)
{
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::upload_rec);
}

KVRecorderViewController::~KVRecorderViewController()
{
    // The recorder is a child of this object, and children are deleted only after this body has
    // run, so it can still be stopped here. It is null if the view was never loaded.
    stopTicks();
    if (m_recorder)
        m_recorder->stop();
}

AudioRecorder::Settings KVRecorderViewController::getSettings()
{
    AudioRecorder::Settings settings;
    settings.sampleRate = 44100;
    settings.channels = 1;
    settings.bitRate = 12800;
    return settings;
}

QString KVRecorderViewController::getRecordedFileName()
{
    // One fixed path for every recording: prepareUI() clears it, the recorder writes it,
    // btnClickStop() copies from it and btnClickCancel() deletes it.
    return KVPaths::documents() + QStringLiteral("/record.caf");
}

QString KVRecorderViewController::timeText(double seconds)
{
    // Fractions are cut off and negative times count as zero. 3725.9 becomes 3725, which gives
    // 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so "01:02:05". Hours are not wrapped and may
    // take more than two digits.
    const qint64 t = qint64(std::max(0.0, seconds));
    return QString::asprintf("%.2lld:%.2lld:%.2lld", t / 3600, (t / 60) % 60, t % 60);
}

double KVRecorderViewController::lightAlpha(float peakPower)
{
    // A straight line over 32 dB, held within 0 and 1: -16 dB gives 1 - 0.5 = 0.5, -40 dB gives
    // -0.25 and so 0, and a peak above 0 dB stays at 1.
    return std::clamp(1.0 + double(peakPower) / 32.0, 0.0, 1.0);
}

void KVRecorderViewController::viewDidLoad()
{
    prepareUI();
}

void KVRecorderViewController::prepareUI()
{
    QWidget *root = view();
    // Dark below the picture too, so that the white clock and indicator read on any size.
    View::setBackgroundColor(root, QColor(0x1c, 0x24, 0x2d));

    // Each layout its own picture, the tablet's sized for the master pane it is pushed into.
    m_bgView = new ImageView(KVImage::named(Device::isTablet() ? QStringLiteral("rec_bg_ipad.png")
                                                               : QStringLiteral("rec_bg_iphone.png")),
                             root);
    m_bgView->setContentMode(ImageView::ScaleAspectFill);

    m_titleNavBar = new NavigationBar(root);
    m_titleNavBar->setBackgroundImage(KVImage::named(QStringLiteral("wz_leftnav_bg.png")));
    // The bar's item is its own: the navigation stack's bar (hidden while this screen shows) would
    // otherwise take the same title and button widgets.
    auto *barItemOwner = new ViewController(this);
    jLibAdditions::setNavTitle(barItemOwner, QStringLiteral("录音上传"), Qt::white);
    jLibAdditions::setLeftNavBtnItemBackgroundImage(barItemOwner,
                                                    KVImage::named(QStringLiteral("wz_nav_leftbtn.png")), 0,
                                                    QStringLiteral("返回"), [this] { btnClickBack(); });
    m_titleNavBar->showItem(barItemOwner->navigationItem(), QString(), {});

    m_lightView = new ImageView(KVImage::named(QStringLiteral("rec_light.png")), root);
    View::setAlpha(m_lightView, 0);
    m_labelREC = new Label(QStringLiteral("REC"), root);
    m_labelREC->setFont(View::boldSystemFont(18));
    m_labelREC->setTextColor(Qt::white);
    m_labelTime = new Label(QStringLiteral("00:00:00"), root);
    m_labelTime->setFont(View::boldSystemFont(40));
    m_labelTime->setTextColor(Qt::white);
    m_labelTime->setAlignment(Qt::AlignCenter);
    for (Label *label : {m_labelREC, m_labelTime}) {
        label->setShadowColor(QColor(0, 0, 0, 90));
        label->setShadowOffset({0, 1});
    }

    // 1. Both groups on a clear background; the recording group hidden.
    m_viewWithBtnRecord = new QWidget(root);
    m_viewWithThreeBtns = new QWidget(root);
    View::setBackgroundColor(m_viewWithBtnRecord, Qt::transparent);
    View::setBackgroundColor(m_viewWithThreeBtns, Qt::transparent);
    m_viewWithThreeBtns->hide();

    // 2. The buttons.
    m_btnRecord = makeButton("rec_bt_rec.png", QStringLiteral("开始录音"), m_viewWithBtnRecord);
    m_btnStop = makeButton("rec_bt_stop.png", QStringLiteral("停止录音"), m_viewWithThreeBtns);
    m_btnResumeOrRecord = makeButton("rec_bt_pause.png", QStringLiteral("暂停录音"), m_viewWithThreeBtns);
    m_btnCancel = makeButton("rec_bt_cancel.png", QStringLiteral("取消录音"), m_viewWithThreeBtns);
    m_captionRecord = makeCaption(QStringLiteral("录音"), m_viewWithBtnRecord);
    m_captionStop = makeCaption(QStringLiteral("完成"), m_viewWithThreeBtns);
    m_labelPauseOrResume = makeCaption(QStringLiteral("暂停"), m_viewWithThreeBtns);
    m_captionCancel = makeCaption(QStringLiteral("取消"), m_viewWithThreeBtns);
    connect(m_btnRecord, &Button::clicked, this, [this] { btnClickRecord(); });
    connect(m_btnStop, &Button::clicked, this, [this] { btnClickStop(); });
    connect(m_btnResumeOrRecord, &Button::clicked, this, [this] { btnClickPauseOrRecord(); });
    connect(m_btnCancel, &Button::clicked, this, [this] { btnClickCancel(); });

    // 3.-5. Idle, no clip left from before, a recorder for the clip with its meters on.
    m_recorderStatus = Idle;
    const QString clip = getRecordedFileName();
    if (jLocalDiskManager::sharedjLocalDiskManager().isExistAtPath(clip))
        jLocalDiskManager::sharedjLocalDiskManager().removeFileAtPath(clip);
    m_recorder = new AudioRecorder(clip, getSettings(), this);
    m_recorder->setMeteringEnabled(true);

    // 6.
    AudioSession::setCategory(AudioSession::Category::Record);
}

void KVRecorderViewController::viewDidLayoutSubviews()
{
    const QRect bounds = View::bounds(view());
    const int width = bounds.width();
    View::setFrame(m_titleNavBar, {0, 0, width, NavigationBar::barHeight});
    View::setFrame(m_bgView, {0, NavigationBar::barHeight, width, bounds.height() - NavigationBar::barHeight});
    // A third of the way down the area below the bar; the REC label, the light and the clock are
    // all placed relative to this height.
    const int middle = NavigationBar::barHeight + (bounds.height() - NavigationBar::barHeight) / 3;
    View::setFrame(m_labelREC, {width / 2 - 40, middle - 62, 60, 24});
    View::setFrame(m_lightView, {width / 2 + 14, middle - 60, 20, 20});
    View::setFrame(m_labelTime, {0, middle - 30, width, 56});

    // The idle group holds one button in the middle; the recording group three across the same band.
    const int groupTop = bounds.height() - kGroupHeight - 40;
    const int groupWidth = std::min(width, 320);
    const int groupLeft = (width - groupWidth) / 2;
    View::setFrame(m_viewWithBtnRecord, {groupLeft, groupTop, groupWidth, kGroupHeight});
    View::setFrame(m_viewWithThreeBtns, {groupLeft, groupTop, groupWidth, kGroupHeight});
    // Three equal columns with a button centred in each. A group of 320 gives a step of 106 and
    // buttons at 21, 127 and 233, while the single record button stands at 128, almost exactly
    // where the pause button appears.
    const int step = groupWidth / 3;
    place(m_btnRecord, m_captionRecord, (groupWidth - kButtonSide) / 2);
    place(m_btnStop, m_captionStop, (step - kButtonSide) / 2);
    place(m_btnResumeOrRecord, m_labelPauseOrResume, step + (step - kButtonSide) / 2);
    place(m_btnCancel, m_captionCancel, 2 * step + (step - kButtonSide) / 2);
}

void KVRecorderViewController::viewWillAppear(bool)
{
    // This screen shows its own bar, so the stack's bar is hidden here and brought back in
    // viewWillDisappear() for the screens that rely on it.
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(true);
}

void KVRecorderViewController::viewWillDisappear(bool)
{
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(false);
    // Leaving the screen always discards an unfinished clip.
    btnClickCancel();
}

bool KVRecorderViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    // A tablet takes both landscape orientations, a phone only upright portrait. Only an accepted
    // orientation is stored as the shared current one; a refused one leaves it as it was.
    const bool accepted = Device::isTablet() ? Device::isLandscape(orientation) : orientation == Device::Portrait;
    if (accepted)
        KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation().setCur(orientation);
    return accepted;
}

void KVRecorderViewController::btnClickBack()
{
    // The same test as in viewAfterClosing(); the two must agree, or the toast would be put in a
    // view other than the one that remains.
    NavigationController *nav = navigationController();
    if (Device::isTablet() && nav)
        nav->popViewController(true);
    else
        dismissViewController(true);
}

void KVRecorderViewController::stopTicks()
{
    m_updateUITimer.stop();
    m_updateLight.stop();
}

void KVRecorderViewController::btnClickRecord()
{
    if (!m_recorder)
        return;
    m_recorder->stop();
    if (m_recorderStatus != Idle)
        return;
    // The status changes only once both calls have succeeded, and before the timers start, because
    // their ticks do nothing unless it is Recording.
    if (m_recorder->prepareToRecord() && m_recorder->record()) {
        m_recorderStatus = Recording;
        m_updateUITimer.start(500, [this] { updateUI(); });
        m_updateLight.start(10, [this] { updateLight(); });
        // Both groups share one band of the screen, so the frame is carried over before they are
        // swapped.
        View::setFrame(m_viewWithThreeBtns, View::frame(m_viewWithBtnRecord));
        m_viewWithBtnRecord->hide();
        m_viewWithThreeBtns->show();
        return;
    }
    kvLog(QStringLiteral("record function is failed ! %1").arg(m_recorder->errorString()));
    Msg::show(QStringLiteral("录音还未准备好，请稍候再试"), view());
    // A failed start goes through the full reset as well, so the idle group, the clock and the
    // file are as they were before the press.
    btnClickCancel();
}

void KVRecorderViewController::btnClickPauseOrRecord()
{
    if (!m_recorder)
        return;
    // Toggles between Recording and Paused; in the Idle and Stopped states a press changes
    // nothing. The picture, accessible name and caption always describe what the next press will
    // do, not the current state.
    if (m_recorderStatus == Recording) {
        m_recorder->pause();
        // With the ticks stopped, the clock and the light keep their last values for as long as
        // the pause lasts.
        stopTicks();
        m_recorderStatus = Paused;
        m_btnResumeOrRecord->setImage(KVImage::named(QStringLiteral("rec_bt_resume")));
        m_btnResumeOrRecord->setAccessibleName(QStringLiteral("继续录音"));
        m_labelPauseOrResume->setText(QStringLiteral("继续录音"));
    } else if (m_recorderStatus == Paused) {
        m_recorder->record();
        m_updateUITimer.start(500, [this] { updateUI(); });
        m_updateLight.start(100, [this] { updateLight(); });
        m_recorderStatus = Recording;
        m_btnResumeOrRecord->setImage(KVImage::named(QStringLiteral("rec_bt_pause")));
        m_btnResumeOrRecord->setAccessibleName(QStringLiteral("暂停录音"));
        m_labelPauseOrResume->setText(QStringLiteral("暂停"));
    }
}

void KVRecorderViewController::btnClickCancel()
{
    // viewWillDisappear() calls this whatever has happened before, so it must bear being run when
    // idle and more than once, as after btnClickStop(). Without a recorder the labels below may
    // not have been created yet.
    if (!m_recorder)
        return;
    if (m_recorderStatus == Recording)
        stopTicks();
    m_updateUITimer.stop();
    m_updateLight.stop();
    // The recorder is stopped before its file is removed at the end, so that the file is no longer
    // being written when it goes.
    m_recorder->stop();
    m_labelREC->setTextColor(Qt::white);
    m_labelTime->setTextColor(Qt::white);
    m_labelTime->setText(QStringLiteral("00:00:00"));
    View::setAlpha(m_lightView, 0);
    m_recorderStatus = Idle;
    // A clip cancelled while paused leaves the button offering to resume; the next recording has
    // to start with it offering to pause.
    m_btnResumeOrRecord->setImage(KVImage::named(QStringLiteral("rec_bt_pause")));
    m_btnResumeOrRecord->setAccessibleName(QStringLiteral("暂停录音"));
    m_labelPauseOrResume->setText(QStringLiteral("暂停"));
    m_viewWithThreeBtns->hide();
    m_viewWithBtnRecord->show();
    jLocalDiskManager::sharedjLocalDiskManager().removeFileAtPath(getRecordedFileName());
}

void KVRecorderViewController::updateUI()
{
    // A tick outside Recording must not overwrite the clock and colours that btnClickCancel() has
    // reset.
    if (!m_recorder || m_recorderStatus != Recording)
        return;
    m_labelTime->setText(timeText(m_recorder->currentTime()));
    // Even ticks are red and odd ones white, so the label changes at each tick and a full blink
    // takes two. The counter is never reset, so a new recording may begin with either colour.
    const int tick = blinkTicks++;
    m_labelREC->setTextColor(tick % 2 == 0 ? Qt::red : Qt::white);
    updateLight();
}

void KVRecorderViewController::updateLight()
{
    if (!m_recorder || m_recorderStatus != Recording)
        return;
    // The meters are refreshed first, so that the peak read on the next line belongs to this tick.
    // Channel 0 is the only one, as getSettings() asks for a single channel.
    m_recorder->updateMeters();
    View::setAlpha(m_lightView, lightAlpha(m_recorder->peakPower(0)));
}

QWidget *KVRecorderViewController::viewAfterClosing()
{
    // Has to be asked while the screen is still open, since it finds the remaining view through
    // the navigation controller or the presenter. With neither, the screen's own view is the
    // fallback.
    NavigationController *nav = navigationController();
    if (Device::isTablet() && nav)
        return nav->view();
    ViewController *presenter = presentingViewController();
    return presenter ? presenter->view() : view();
}

void KVRecorderViewController::btnClickStop()
{
    if (!m_recorder)
        return;
    // 1. A paused clip is closed too, so that its file is complete before it is copied.
    if (m_recorderStatus == Recording || m_recorderStatus == Paused) {
        m_recorder->stop();
        m_recorderStatus = Stopped;
        stopTicks();
    }
    // 2.-4.
    const QDateTime when = QDateTime::currentDateTime();
    // The copy is taken before btnClickCancel() below, which deletes the recorded file. The row
    // then names the copy, so the upload does not depend on that file. The same time goes into
    // both the copy and the row.
    const KVUploadCopy copy = KVUploadCopies::copyFile(when, 0, QStringLiteral("caf"), getRecordedFileName());
    QString text = QStringLiteral("  添加上传任务失败!  ");
    KVUploadTasksInDBManager &queue = KVUploadTasksInDBManager::sharedKVUploadTasksInDBManager();
    if (!copy.path.isNull()) {
        // A copy that failed never reaches the queue, and the text keeps the failure message it
        // started with.
        if (queue.addTask(KVMakeUploadRow(copy.fileName, copy.path, when, KVCurrentUploadTarget())))
            text = QStringLiteral("  添加上传任务 +1");
        else
            text = QStringLiteral("  添加上传任务失败! ");
    }
    // 5. In the view that stays once this screen has closed, so the toast is seen.
    Msg::show(text, viewAfterClosing());
    // 6.-8.
    btnClickCancel();
    // Closing may lead to viewWillDisappear() and so to a second reset, which finds the screen
    // idle already.
    btnClickBack();
    // Called whether or not a row was added. The queue is the shared object and no member of this
    // screen is used after closing.
    queue.fire();
}
