/*
 * Wires Qt Multimedia's capture session to a screen of widgets and turns its signals into delegate
 * calls. The constructor builds the session, camera, photo capture and recorder; loadView adds the
 * viewfinder and buttons later, so the signal handlers must cope with widgets that do not exist
 * yet. The camera starts when the view has appeared and stops when it is about to disappear.
 * Taking a photo or stopping a movie is only a request: the result comes by signal and is passed
 * on if a delegate is set.
 */
#include "Platform/Media/CameraCapture.h"

#include "Platform/Core/KVPaths.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCamera>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QVBoxLayout>
#include <QVideoWidget>

bool CameraCapture::isCameraAvailable()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

CameraCapture *CameraCapture::create(QString *error, QObject *parent)
{
    // The default input is null when no device is present, so this one check covers both a missing
    // camera and a missing default. The reason is written only if the caller passed somewhere to
    // put it.
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        if (error)
            *error = "this device has no camera";
        return nullptr;
    }
    return new CameraCapture(device, parent);
}

CameraCapture *CameraCapture::createForTesting(QObject *parent)
{
    // The null device skips the check in create(); viewDidAppear tests for it and leaves the
    // camera stopped.
    return new CameraCapture(QCameraDevice(), parent);
}

void CameraCapture::deliverImageForTesting(const QImage &image)
{
    if (m_delegate)
        m_delegate->didFinishPickingImage(this, image);
}

void CameraCapture::deliverMovieForTesting(const QString &path)
{
    // The path goes to the delegate as given, without the checks for an empty path or an empty
    // file that a real recording passes through.
    if (m_delegate)
        m_delegate->didFinishPickingMovie(this, path);
}

CameraCapture::CameraCapture(const QCameraDevice &device, QObject *parent)
    : ViewController(parent)
    , m_session(new QMediaCaptureSession(this))
    , m_camera(new QCamera(device, this))
    , m_imageCapture(new QImageCapture(this))
    , m_recorder(new QMediaRecorder(this))
{
    // The session only connects these parts; all of them are children of this object, and nothing
    // runs until viewDidAppear starts the camera.
    m_session->setCamera(m_camera);
    m_session->setImageCapture(m_imageCapture);
    m_session->setRecorder(m_recorder);
    // A movie has sound when there is a microphone.
    if (!QMediaDevices::defaultAudioInput().isNull())
        m_session->setAudioInput(new QAudioInput(this));
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setVideoCodec(QMediaFormat::VideoCodec::H264);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    m_recorder->setMediaFormat(format);

    connect(m_imageCapture, &QImageCapture::imageCaptured, this, [this](int, const QImage &image) {
        if (m_delegate)
            m_delegate->didFinishPickingImage(this, image);
    });
    connect(m_imageCapture, &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString &text) { showProblem(text); });
    connect(m_recorder, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState state) {
        // The buttons follow the recorder's reported state rather than the press, so they are also
        // right when a recording stops by itself or fails to start.
        updateButtons();
        // This is the one place where a real movie is delivered, whoever called stop(). A
        // recording that ended in an error is left to the errorOccurred handler.
        if (state == QMediaRecorder::StoppedState && m_recorder->error() == QMediaRecorder::NoError &&
            m_delegate) {
            // The recorder's own account of where it wrote is used, not the location that was
            // requested. An empty path or a file of zero bytes is not reported as a movie.
            const QString path = m_recorder->actualLocation().toLocalFile();
            if (!path.isEmpty() && QFileInfo(path).size() > 0)
                m_delegate->didFinishPickingMovie(this, path);
        }
    });
    connect(m_recorder, &QMediaRecorder::errorOccurred, this,
            [this](QMediaRecorder::Error, const QString &text) { showProblem(text); });
    connect(m_camera, &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString &text) { showProblem(text); });
}

CameraCapture::~CameraCapture()
{
    // The capture goes first, while the viewfinder it draws into still exists.
    m_recorder->disconnect(this);
    // With its signals to this object already cut, stopping the recorder here cannot call the
    // delegate or touch the buttons during destruction.
    m_recorder->stop();
    m_camera->stop();
    m_session->setVideoOutput(nullptr);
    delete m_session;
}

QWidget *CameraCapture::loadView()
{
    QWidget *view = ViewController::loadView();
    View::setBackgroundColor(view, Qt::black);
    m_viewfinder = new QVideoWidget;
    // The viewfinder can be attached only now, since the constructor runs before any view exists.
    m_session->setVideoOutput(m_viewfinder);
    m_problem = new Label;
    m_problem->setStyleSheet("color: white");
    m_problem->setWordWrap(true);
    m_problem->hide();

    auto *cancel = new Button(Button::RoundedRect);
    cancel->setTitle("取消");
    connect(cancel, &Button::clicked, this, [this] {
        m_recorder->stop();
        if (m_delegate)
            m_delegate->didCancel(this);
    });
    m_photo = new Button(Button::RoundedRect);
    m_photo->setTitle("拍照");
    connect(m_photo, &Button::clicked, this, &CameraCapture::takePicture);
    m_movie = new Button(Button::RoundedRect);
    // The action is chosen from the recorder's state at the moment of the press, not from the
    // button's title.
    connect(m_movie, &Button::clicked, this, [this] { isRecording() ? stopVideoCapture() : startVideoCapture(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(m_photo);
    buttons->addWidget(m_movie);
    auto *layout = new QVBoxLayout(view);
    layout->addWidget(m_viewfinder, 1);
    layout->addWidget(m_problem);
    layout->addLayout(buttons);
    updateButtons();
    return view;
}

void CameraCapture::viewDidAppear(bool)
{
    if (!m_camera->cameraDevice().isNull())
        m_camera->start();
}

void CameraCapture::viewWillDisappear(bool)
{
    // The recorder's signals stay connected here, so a movie cut short by leaving the screen can
    // still reach the delegate. The recorder is stopped before the camera that feeds it.
    m_recorder->stop();
    m_camera->stop();
}

void CameraCapture::takePicture()
{
    // A press while the capture is not ready, for instance before the camera has started or while
    // a photo is still being taken, is dropped and not queued.
    if (m_imageCapture->isReadyForCapture())
        m_imageCapture->capture();
}

void CameraCapture::startVideoCapture()
{
    // The name carries the local time to the second: a recording begun at 14:07:09 ends in
    // "-140709.mp4".
    const QString folder = KVPaths::ensure(KVPaths::caches());
    const QString name = "camera-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss") + ".mp4";
    m_recorder->setOutputLocation(QUrl::fromLocalFile(QDir(folder).filePath(name)));
    m_recorder->record();
}

void CameraCapture::stopVideoCapture()
{
    m_recorder->stop();
}

bool CameraCapture::isRecording() const
{
    // A paused recorder would count as not recording.
    return m_recorder->recorderState() == QMediaRecorder::RecordingState;
}

void CameraCapture::showProblem(const QString &text)
{
    // Errors can arrive before loadView has made the label; such a text is dropped.
    if (m_problem) {
        m_problem->setText(text);
        m_problem->show();
    }
}

void CameraCapture::updateButtons()
{
    // The recorder may change state before the view is loaded. loadView creates m_photo before
    // m_movie, so testing the later one covers both.
    if (!m_movie)
        return;
    m_movie->setTitle(isRecording() ? "停止" : "录像");
    m_photo->setEnabled(!isRecording());
}
