#include "Platform/Media/AudioPlayer.h"

#include "Platform/Media/MediaProbe.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

AudioPlayer::AudioPlayer(QObject *parent)
    : QObject(parent)
    , m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            emit didFinishPlaying(true);
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error == QMediaPlayer::NoError)
            return;
        m_player->stop();
        emit decodeErrorOccurred(text);
    });
    auto *devices = new QMediaDevices(this);
    connect(devices, &QMediaDevices::audioOutputsChanged, this, &AudioPlayer::outputsChanged);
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
    if (!prepareToPlay())
        return false;
    m_player->play();
    return true;
}

void AudioPlayer::pause()
{
    m_player->pause();
}

void AudioPlayer::stop()
{
    m_interrupted = false;
    m_player->stop();
}

bool AudioPlayer::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

double AudioPlayer::currentTime() const
{
    return m_player->position() / 1000.0;
}

void AudioPlayer::setCurrentTime(double seconds)
{
    m_player->setPosition(qint64(seconds * 1000));
}

void AudioPlayer::setVolume(float volume)
{
    m_output->setVolume(volume);
}

void AudioPlayer::outputsChanged()
{
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull() && isPlaying()) {
        m_interrupted = true;
        m_player->pause();
        emit beginInterruption();
    } else if (!output.isNull() && m_interrupted) {
        m_interrupted = false;
        m_output->setDevice(output);
        emit endInterruption();
    }
}
