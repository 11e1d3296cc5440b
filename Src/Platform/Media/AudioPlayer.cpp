#include "Platform/Media/AudioPlayer.h"

#include "Platform/Media/MediaProbe.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace {
// How long the device list may lag behind the sound server taking an output away.
constexpr int kOutputListLagMs = 2000;
// A position this close to the end, unmoved this long while playing, is the end of the file.
constexpr qint64 kEndToleranceMs = 250;
constexpr qint64 kEndStillMs = 500;
} // namespace

AudioPlayer::AudioPlayer(QObject *parent)
    : QObject(parent)
{
    makePipeline();
    // The device list does not announce its changes reliably: while interrupted, it is asked.
    m_outputWatch.setInterval(250);
    connect(&m_outputWatch, &QTimer::timeout, this, &AudioPlayer::checkOutput);
    m_errorWatch.setInterval(50);
    connect(&m_errorWatch, &QTimer::timeout, this, &AudioPlayer::judgeError);
    m_endWatch.setInterval(250);
    connect(&m_endWatch, &QTimer::timeout, this, &AudioPlayer::checkEnd);
}

void AudioPlayer::makePipeline()
{
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(m_player);
    m_output->setVolume(m_volume);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            emit didFinishPlaying(true);
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::PlayingState) {
            m_sincePositionMoved.start();
            m_endWatch.start();
        } else {
            m_endWatch.stop();
        }
    });
    // A position asked for before the new pipeline ran is taken up once it can seek.
    connect(m_player, &QMediaPlayer::seekableChanged, this, [this](bool seekable) {
        if (seekable && m_resumeAt >= 0)
            m_player->setPosition(std::exchange(m_resumeAt, -1));
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error == QMediaPlayer::NoError || m_interrupted || m_errorWatch.isActive())
            return;
        m_lastPosition = std::max(m_lastPosition, m_player->position());
        const std::optional<MediaProbe> probe = MediaProbe::ofFile(m_path);
        if (!probe || !probe->hasAudio) {
            m_player->stop();
            emit decodeErrorOccurred(text);
            return;
        }
        // The file is still fine: the sound server may have taken the output away before the
        // device list says so. The error is judged once the list had time to catch up.
        m_errorText = text;
        m_errorClock.start();
        m_errorWatch.start();
        judgeError();
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        m_sincePositionMoved.start();
        if (!m_interrupted && !m_errorWatch.isActive())
            m_lastPosition = position;
    });
}

AudioPlayer::~AudioPlayer()
{
    m_player->disconnect(this);
    m_player->stop();
}

bool AudioPlayer::load(const QString &path, QString *error)
{
    stop();
    m_path.clear();
    m_duration = 0;
    QString reason;
    const std::optional<MediaProbe> probe = MediaProbe::ofFile(path, &reason);
    if (!probe || !probe->hasAudio) {
        if (error)
            *error = probe ? "no audio in " + path : reason;
        m_player->setSource(QUrl());
        return false;
    }
    m_path = path;
    m_duration = probe->duration;
    m_player->setSource(QUrl());
    return true;
}

bool AudioPlayer::prepareToPlay()
{
    if (!isLoaded())
        return false;
    if (m_player->source().isEmpty())
        m_player->setSource(QUrl::fromLocalFile(m_path));
    return true;
}

bool AudioPlayer::play()
{
    // Without an output there is nothing to play on; the end of the interruption is reported.
    if (m_interrupted || m_errorWatch.isActive() || !isLoaded())
        return false;
    // A pipeline started again from its end may wait on its sink's clock for ever: the file is
    // opened afresh.
    if (m_player->mediaStatus() == QMediaPlayer::EndOfMedia)
        m_player->setSource(QUrl());
    prepareToPlay();
    m_player->play();
    return true;
}

void AudioPlayer::pause()
{
    // An interruption has stopped playback already.
    if (!m_interrupted)
        m_player->pause();
}

void AudioPlayer::stop()
{
    m_outputWatch.stop();
    const bool errorPending = m_errorWatch.isActive();
    m_errorWatch.stop();
    m_resumeAt = -1;
    m_lastPosition = 0;
    if (std::exchange(m_interrupted, false) || errorPending)
        replacePipeline();
    else
        m_player->stop();
}

bool AudioPlayer::isPlaying() const
{
    // A pipeline that lost its output may still call itself playing.
    return !m_interrupted && !m_errorWatch.isActive() &&
           m_player->playbackState() == QMediaPlayer::PlayingState;
}

double AudioPlayer::currentTime() const
{
    // Where an interrupted file stopped, until it plays on.
    if (m_interrupted || m_errorWatch.isActive())
        return m_lastPosition / 1000.0;
    return (m_resumeAt >= 0 ? m_resumeAt : m_player->position()) / 1000.0;
}

void AudioPlayer::setCurrentTime(double seconds)
{
    if (m_resumeAt >= 0)
        m_resumeAt = qint64(seconds * 1000);
    else
        m_player->setPosition(qint64(seconds * 1000));
}

void AudioPlayer::setVolume(float volume)
{
    m_volume = volume;
    m_output->setVolume(volume);
}

void AudioPlayer::interrupt()
{
    m_interrupted = true;
    m_outputWatch.start();
    emit beginInterruption();
}

void AudioPlayer::judgeError()
{
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull() || output != m_output->device()) {
        m_errorWatch.stop();
        interrupt();
        return;
    }
    if (m_errorClock.elapsed() < kOutputListLagMs)
        return;
    m_errorWatch.stop();
    m_player->stop();
    emit decodeErrorOccurred(m_errorText);
}

void AudioPlayer::checkOutput()
{
    if (QMediaDevices::defaultAudioOutput().isNull())
        return;
    m_outputWatch.stop();
    m_interrupted = false;
    // A new pipeline goes on from where the one that lost its output stopped.
    replacePipeline();
    m_resumeAt = m_lastPosition;
    m_player->setSource(QUrl::fromLocalFile(m_path));
    emit endInterruption();
}

void AudioPlayer::checkEnd()
{
    if (!isPlaying() || m_duration <= 0 || m_sincePositionMoved.elapsed() < kEndStillMs ||
        m_player->position() < qint64(m_duration * 1000) - kEndToleranceMs)
        return;
    // Ended as the pipeline would have: stopped, and opened afresh by the next play.
    m_endWatch.stop();
    m_player->setSource(QUrl());
    emit didFinishPlaying(true);
}

// A pipeline that lost its output cannot be moved to another one (asking it to hangs): it goes.
void AudioPlayer::replacePipeline()
{
    m_endWatch.stop();
    m_player->disconnect(this);
    m_player->deleteLater();
    makePipeline();
}
