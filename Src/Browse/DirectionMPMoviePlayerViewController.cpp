/*
 * Adds rotation rules and a log line at the end of playback to MoviePlayer. withFile and
 * withStream each turn their argument into a Source and pass it to the one private constructor;
 * playing is left to the base class.
 */
#include "Browse/DirectionMPMoviePlayerViewController.h"

#include "Platform/Core/KVLog.h"
#include "Platform/UI/Device.h"

DirectionMPMoviePlayerViewController::DirectionMPMoviePlayerViewController(const Source &source, QObject *parent)
    : MoviePlayer(source, parent)
{}

DirectionMPMoviePlayerViewController *DirectionMPMoviePlayerViewController::withFile(const QString &path,
                                                                                     QObject *parent)
{
    return new DirectionMPMoviePlayerViewController(fileSource(path), parent);
}

DirectionMPMoviePlayerViewController *DirectionMPMoviePlayerViewController::withStream(const QUrl &url,
                                                                                       QObject *parent)
{
    return new DirectionMPMoviePlayerViewController(streamSource(url), parent);
}

bool DirectionMPMoviePlayerViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    if (Device::isTablet())
        return Device::isLandscape(orientation);
    // Upside-down portrait matches neither test and is refused.
    return orientation == Device::Portrait || Device::isLandscape(orientation);
}

int DirectionMPMoviePlayerViewController::supportedInterfaceOrientations()
{
    return Device::MaskAll;
}

QString DirectionMPMoviePlayerViewController::reasonText(FinishReason reason)
{
    switch (reason) {
    case PlaybackEnded:
        return QStringLiteral("playbackFinished. Reason: Playback Ended");
    case PlaybackError:
        return QStringLiteral("playbackFinished. Reason: Playback Error");
    case UserExited:
        return QStringLiteral("playbackFinished. Reason: User Exited");
    }
    // With no default case, the compiler can warn when FinishReason gains a value. A value outside
    // the three cases gives a null string.
    return QString();
}

void DirectionMPMoviePlayerViewController::playbackFinished(FinishReason reason)
{
    // Only logs: the base class's version is not called from here.
    kvLog(reasonText(reason));
}
