#pragma once
// Plays one local audio file (Qt Multimedia on the default output). load() checks the file at
// once, so a file without a readable audio stream fails synchronously; what only turns up while
// playing is reported as a decode error. Losing the audio output interrupts playback: it stops
// where it was and reports the interruption, and reports its end once an output is back, ready
// to go on from there (the owner resumes with play).
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QAudioOutput;
class QMediaPlayer;

class AudioPlayer : public QObject
{
    Q_OBJECT
public:
    explicit AudioPlayer(QObject *parent = nullptr);
    ~AudioPlayer() override;

    // False, with the reason, when the file cannot be opened or holds no audio.
    bool load(const QString &path, QString *error = nullptr);
    bool isLoaded() const { return !m_path.isEmpty(); }
    // Opens the loaded file for playing (play does it when needed); false without one.
    bool prepareToPlay();
    // Starts, or resumes after a pause or an interruption that ended; false without a loaded file
    // and while interrupted.
    bool play();
    void pause();
    // Ends playback; the next play starts from the beginning.
    void stop();
    bool isPlaying() const;

    double currentTime() const;
    void setCurrentTime(double seconds);
    double duration() const { return m_duration; }
    void setVolume(float volume);

signals:
    void didFinishPlaying(bool successfully);
    void decodeErrorOccurred(const QString &error);
    void beginInterruption();
    void endInterruption();

private:
    void makePipeline();
    void replacePipeline();
    void interrupt();
    void judgeError();
    void checkOutput();
    void checkEnd();

    QMediaPlayer *m_player;
    QAudioOutput *m_output;
    QString m_path;
    double m_duration = 0;
    bool m_interrupted = false;
    qint64 m_lastPosition = 0; // milliseconds
    qint64 m_resumeAt = -1;
    float m_volume = 1;
    QTimer m_outputWatch;
    // An error while the output still looks present waits for the device list to catch up.
    QTimer m_errorWatch;
    QElapsedTimer m_errorClock;
    QString m_errorText;
    // A pipeline resumed after a seek may reach the end of the file and never say so: while
    // playing, a position standing still at the end counts as the end.
    QTimer m_endWatch;
    QElapsedTimer m_sincePositionMoved;
};
