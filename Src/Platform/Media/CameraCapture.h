#pragma once
// The camera screen: a viewfinder with buttons to take a photo ("拍照"), to start and stop a movie
// ("录像" / "停止") and to leave ("取消"). A photo reaches the delegate as a picture, a movie as
// the path of its file (MPEG-4, in the caches folder); the delegate dismisses the screen. A device
// without a camera cannot make the screen: create() answers null with the reason, the platform's
// "no camera" case.
#include "Platform/UI/ViewController.h"

#include <QCameraDevice>
#include <QImage>

class Button;
class CameraCapture;
class Label;
class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QMediaRecorder;
class QVideoWidget;

class CameraCaptureDelegate
{
public:
    virtual ~CameraCaptureDelegate() = default;
    virtual void didFinishPickingImage(CameraCapture *, const QImage &) {}
    virtual void didFinishPickingMovie(CameraCapture *, const QString & /*path*/) {}
    virtual void didCancel(CameraCapture *) {}
};

class CameraCapture : public ViewController
{
    Q_OBJECT
public:
    static bool isCameraAvailable();
    static CameraCapture *create(QString *error = nullptr, QObject *parent = nullptr);
    ~CameraCapture() override;

    // Tests only: a camera screen without a device (it never starts one), and the results a
    // camera gives its delegate, so that a machine without a camera can drive them.
    static CameraCapture *createForTesting(QObject *parent = nullptr);
    void deliverImageForTesting(const QImage &image);
    void deliverMovieForTesting(const QString &path);

    CameraCaptureDelegate *delegate() const { return m_delegate; }
    void setDelegate(CameraCaptureDelegate *delegate) { m_delegate = delegate; }

    void takePicture();
    void startVideoCapture();
    void stopVideoCapture();
    bool isRecording() const;

protected:
    QWidget *loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    CameraCapture(const QCameraDevice &device, QObject *parent);
    void showProblem(const QString &text);
    void updateButtons();

    CameraCaptureDelegate *m_delegate = nullptr;
    QMediaCaptureSession *m_session;
    QCamera *m_camera;
    QImageCapture *m_imageCapture;
    QMediaRecorder *m_recorder;
    QVideoWidget *m_viewfinder = nullptr;
    Button *m_photo = nullptr;
    Button *m_movie = nullptr;
    Label *m_problem = nullptr;
};
