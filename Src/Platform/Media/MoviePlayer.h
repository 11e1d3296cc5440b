#pragma once
// A full-screen player screen for a local movie file or a stream. A stream's address comes from the
// server, so only http and https are opened: a stream that names a local file or another scheme
// ends as an error, and local files are played only when asked for as such. It starts
// playing when it appears and reports the end of playback once, with the reason: the movie
// ended, it could not be played, or the person tapped "完成". After the report a presented
// player dismisses itself unless the receiver has dismissed it already. It turns to every
// orientation.
#include "Platform/UI/ViewController.h"

#include <QUrl>

class Button;
class Label;
class QAudioOutput;
class QMediaPlayer;
class QSlider;
class QVideoWidget;

class MoviePlayer : public ViewController
{
    Q_OBJECT
public:
    enum FinishReason : int { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };
    Q_ENUM(FinishReason)

    static MoviePlayer *withFile(const QString &path, QObject *parent = nullptr);
    static MoviePlayer *withStream(const QUrl &url, QObject *parent = nullptr);
    ~MoviePlayer() override;

    QUrl contentURL() const { return m_url; }
    static bool isStreamURL(const QUrl &url);

    void play();
    void pause();
    void stop();
    bool isPlaying() const;
    double currentPlaybackTime() const;
    double duration() const;

    bool shouldAutorotateToInterfaceOrientation(int) override { return true; }

signals:
    void playbackDidFinish(MoviePlayer::FinishReason reason);

protected:
    QWidget *loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    MoviePlayer(const QUrl &url, bool playable, QObject *parent);
    void finish(FinishReason reason);
    void updateControls();

    QUrl m_url;
    bool m_playable;
    QMediaPlayer *m_player;
    QAudioOutput *m_output;
    QVideoWidget *m_video = nullptr;
    Button *m_playPause = nullptr;
    QSlider *m_position = nullptr;
    Label *m_time = nullptr;
    bool m_finished = false;
};
