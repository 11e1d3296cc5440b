#pragma once
// Records the default audio input into an MPEG-4 AAC stream in a CAF file. PCM is captured with
// Qt Multimedia, converted to the file's rate and channels (libswresample) and encoded and written
// with libavcodec and libavformat on the main thread (a mono AAC stream costs next to nothing).
// Without an input device prepareToRecord fails with an error the screen can show: no empty or
// silent file is ever written. The time and the meters follow the captured samples, so a pause
// stops the clock.
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class AudioRecorder : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        int sampleRate = 44100;
        int channels = 1;
        int bitRate = 12800; // bits per second
    };

    AudioRecorder(const QString &path, const Settings &settings, QObject *parent = nullptr);
    ~AudioRecorder() override;

    QString path() const { return m_path; }
    // Opens the input and the encoder and creates the file; false, with errorString, when there is
    // no input device or the file cannot be written.
    bool prepareToRecord();
    // Starts (preparing first when needed) or resumes; false with errorString on failure.
    bool record();
    void pause();
    // Ends the recording and completes the file.
    void stop();
    bool isRecording() const;
    QString errorString() const { return m_error; }

    // Seconds of sound recorded so far.
    double currentTime() const;

    // Levels in decibels (0 is full scale, -160 silence) over the sound captured since the
    // previous updateMeters; while recording, an update before the next block of sound came in
    // keeps the previous levels.
    void setMeteringEnabled(bool enabled) { m_metering = enabled; }
    bool isMeteringEnabled() const { return m_metering; }
    void updateMeters();
    float peakPower(int channel) const;
    float averagePower(int channel) const;

signals:
    // A failure after recording began (the input went away, the disk is full): recording stops and
    // the file is completed with what was recorded.
    void encodeErrorOccurred(const QString &error);

private:
    struct Encoder;
    void readInput();
    void fail(const QString &error);

    QString m_path;
    Settings m_settings;
    std::unique_ptr<Encoder> m_encoder;
    QString m_error;
    bool m_metering = false;
    std::vector<float> m_peaks;
    std::vector<float> m_averages;
};
