#pragma once
// A full-screen player screen for a local movie file or a stream (http and https only). It starts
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

    explicit MoviePlayer(const QUrl &contentURL, QObject *parent = nullptr);
    ~MoviePlayer() override;

    QUrl contentURL() const { return m_url; }
    // Local files and http or https streams; nothing else is ever opened.
    static bool isPlayableURL(const QUrl &url);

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
    void finish(FinishReason reason);
    void updateControls();

    QUrl m_url;
    QMediaPlayer *m_player;
    QAudioOutput *m_output;
    QVideoWidget *m_video = nullptr;
    Button *m_playPause = nullptr;
    QSlider *m_position = nullptr;
    Label *m_time = nullptr;
    bool m_finished = false;
};
