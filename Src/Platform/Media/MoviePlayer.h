#pragma once
// A full-screen player screen for a local movie file or a stream. A stream's address comes from the
// server, so only http and https are opened: a stream that names a local file or another scheme
// ends as an error, and local files are played only when asked for as such. It starts
// playing when it appears and reports the end of playback once, with the reason: the movie
// ended, it could not be played, or the person tapped "完成". After the report a presented
// player dismisses itself unless the receiver has dismissed it already. It turns to every
// orientation.
//
// A subclass may specialise it: its own rotation answers (the ViewController questions), and
// playbackFinished(), which hears every end before the signal goes out. A subclass is made
// through the protected constructor with the source already judged (fileURL / streamURL).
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
    int supportedInterfaceOrientations() override;

signals:
    void playbackDidFinish(MoviePlayer::FinishReason reason);

protected:
    // A source and whether it may be opened: a local file is, a stream only over http or https.
    struct Source
    {
        QUrl url;
        bool playable = false;
    };
    static Source fileSource(const QString &path);
    static Source streamSource(const QUrl &url);
    explicit MoviePlayer(const Source &source, QObject *parent = nullptr);

    // Every end of playback, once, before playbackDidFinish is emitted and before a presented
    // player dismisses itself. The default does nothing.
    virtual void playbackFinished(FinishReason) {}

    QWidget *loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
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
