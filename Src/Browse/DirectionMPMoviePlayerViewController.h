#pragma once
// The movie player screen with the program's rotation rules: on a phone portrait and both
// landscape orientations, on a tablet the two landscape ones. Every end of playback is logged with
// its reason. The video player uses it for cached files, the folder lists and the detail screen
// for streamed addresses.
#include "Platform/Media/MoviePlayer.h"

class DirectionMPMoviePlayerViewController : public MoviePlayer
{
    Q_OBJECT
public:
    static DirectionMPMoviePlayerViewController *withFile(const QString &path, QObject *parent = nullptr);
    static DirectionMPMoviePlayerViewController *withStream(const QUrl &url, QObject *parent = nullptr);

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    bool shouldAutorotate() override { return true; }
    int supportedInterfaceOrientations() override;

    // The log line of a reason.
    static QString reasonText(FinishReason reason);

protected:
    void playbackFinished(FinishReason reason) override;

private:
    explicit DirectionMPMoviePlayerViewController(const Source &source, QObject *parent);
};
