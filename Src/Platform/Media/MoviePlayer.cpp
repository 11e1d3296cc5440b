/*
 * Wraps a QMediaPlayer in a screen with a done button, a play/pause button, a seek slider and a
 * clock. play() sets the source lazily, the player's signals drive updateControls(), and the ways
 * playback can end, whether by the media, an error or the done button, meet in finish().
 * m_finished lets the first of them through and drops the rest until play() starts a new run.
 */
#include "Platform/Media/MoviePlayer.h"

#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

// Minutes are not carried into hours: 3725000 ms is 3725 s and reads 62:05.
QString clock(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QString("%1:%2").arg(s / 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
}

} // namespace

MoviePlayer::Source MoviePlayer::fileSource(const QString &path)
{
    return {QUrl::fromLocalFile(path), true};
}

MoviePlayer::Source MoviePlayer::streamSource(const QUrl &url)
{
    // An address that may not be opened still makes a player; the refusal is reported by play() as
    // PlaybackError.
    return {url, isStreamURL(url)};
}

MoviePlayer *MoviePlayer::withFile(const QString &path, QObject *parent)
{
    return new MoviePlayer(fileSource(path), parent);
}

MoviePlayer *MoviePlayer::withStream(const QUrl &url, QObject *parent)
{
    return new MoviePlayer(streamSource(url), parent);
}

MoviePlayer::MoviePlayer(const Source &source, QObject *parent)
    : ViewController(parent)
    , m_url(source.url)
    , m_playable(source.playable)
    , m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_output);
    // One broken file can raise both this status and errorOccurred; finish() keeps the second from
    // being reported.
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            finish(PlaybackEnded);
        else if (status == QMediaPlayer::InvalidMedia)
            finish(PlaybackError);
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError)
            finish(PlaybackError);
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MoviePlayer::updateControls);
    connect(m_player, &QMediaPlayer::positionChanged, this, &MoviePlayer::updateControls);
    connect(m_player, &QMediaPlayer::durationChanged, this, &MoviePlayer::updateControls);
}

MoviePlayer::~MoviePlayer()
{
    // The pipeline goes first, while the video widget it draws into still exists.
    m_player->disconnect(this);
    // With the connections to this object cut first, stop() cannot call back into a player that is
    // being destroyed.
    m_player->stop();
    m_player->setVideoOutput(nullptr);
    // Deleted by hand, because the automatic deletion of children would come only after this
    // destructor's body and the base class destructors.
    delete m_player;
}

int MoviePlayer::supportedInterfaceOrientations()
{
    return Device::MaskAll;
}

bool MoviePlayer::isStreamURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

QWidget *MoviePlayer::loadView()
{
    QWidget *view = ViewController::loadView();
    View::setBackgroundColor(view, Qt::black);
    m_video = new QVideoWidget;
    m_player->setVideoOutput(m_video);

    auto *done = new Button(Button::RoundedRect);
    done->setTitle("完成");
    connect(done, &Button::clicked, this, [this] {
        m_player->stop();
        finish(UserExited);
    });
    m_time = new Label;
    m_time->setStyleSheet("color: white");
    auto *top = new QHBoxLayout;
    top->addWidget(done);
    top->addStretch();
    top->addWidget(m_time);

    m_playPause = new Button(Button::RoundedRect);
    connect(m_playPause, &Button::clicked, this, [this] { isPlaying() ? pause() : play(); });
    m_position = new QSlider(Qt::Horizontal);
    // Seeks once, when the handle is let go, not at every step of the drag.
    connect(m_position, &QSlider::sliderReleased, this,
            [this] { m_player->setPosition(m_position->value()); });
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_playPause);
    bottom->addWidget(m_position, 1);

    auto *layout = new QVBoxLayout(view);
    layout->addLayout(top);
    layout->addWidget(m_video, 1);
    layout->addLayout(bottom);
    updateControls();
    return view;
}

void MoviePlayer::viewDidAppear(bool)
{
    play();
}

void MoviePlayer::viewWillDisappear(bool)
{
    pause();
}

void MoviePlayer::play()
{
    // An empty source means the first start, or an address that was refused and so never set.
    // After a finished run m_finished is cleared, so that the new run can report its own end. A
    // merely paused player skips this block and resumes where it was.
    if (m_finished || m_player->source().isEmpty()) {
        m_finished = false;
        if (!m_playable) {
            // Reported on a later turn, as a player's failure to open would be.
            QTimer::singleShot(0, this, [this] { finish(PlaybackError); });
            return;
        }
        m_player->setSource(m_url);
    }
    m_player->play();
}

void MoviePlayer::pause()
{
    m_player->pause();
}

void MoviePlayer::stop()
{
    m_player->stop();
}

bool MoviePlayer::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

double MoviePlayer::currentPlaybackTime() const
{
    return m_player->position() / 1000.0;
}

double MoviePlayer::duration() const
{
    return m_player->duration() / 1000.0;
}

void MoviePlayer::finish(FinishReason reason)
{
    if (m_finished)
        return;
    m_finished = true;
    // The override and the receivers of the signal may delete this player, so the guard is checked
    // after each call before a member is used again.
    QPointer<MoviePlayer> self(this);
    playbackFinished(reason);
    if (!self)
        return;
    emit playbackDidFinish(reason);
    if (!self)
        return;
    // False when the player was not presented or a receiver has already dismissed it.
    if (presentingViewController())
        dismissViewController(true);
}

void MoviePlayer::updateControls()
{
    // The controls exist only after loadView(), while the player's signals are connected from the
    // constructor on.
    if (!m_playPause)
        return;
    m_playPause->setTitle(isPlaying() ? "暂停" : "播放");
    m_position->setRange(0, int(m_player->duration()));
    // While the person drags, the handle is left alone; otherwise each position report would pull
    // it back. setValue() does not emit sliderReleased, so following playback never causes a seek.
    if (!m_position->isSliderDown())
        m_position->setValue(int(m_player->position()));
    m_time->setText(clock(m_player->position()) + " / " + clock(m_player->duration()));
}
