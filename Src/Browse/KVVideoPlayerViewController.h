#pragma once
// Plays a cached video file full screen through the movie player screen, and offers saving it to
// the photo album or the favourites. The file is the one the local store links to the item. On a
// phone it is presented modally without a layout and plays at once; both screens close when
// playback ends. On a tablet it is the detail pane's screen, and a tap on its picture plays.
#include "Browse/KVFileOpenViewController.h"
#include "Browse/DirectionMPMoviePlayerViewController.h"
#include "Kit/UI/jUIAlertViewWithAI.h"
#include "Platform/Media/MoviePlayer.h"
#include "Platform/UI/ActionSheet.h"

#include <QPointer>

class ImageView;

class KVVideoPlayerViewController : public KVFileOpenViewController, public ActionSheetDelegate
{
    Q_OBJECT
public:
    KVVideoPlayerViewController(const QString &nibName, const KVFileListItemDescPtr &info, QObject *parent = nullptr);
    ~KVVideoPlayerViewController() override;

    QString pathName() const { return m_pathName; }
    void setPathName(const QString &path) { m_pathName = path; }

    DirectionMPMoviePlayerViewController *playerViewController() const { return m_playerViewController; }
    ActionSheet *saveActionSheet() const { return m_saveActionSheet; }
    jUIAlertViewWithAI *alertViewForSaving() const { return m_alertViewForSaving; }
    Button *btnPlay() const { return m_btnPlay; }

    void playMovie();
    void onClickSaveItem() override;
    void clickedButtonAtIndex(ActionSheet *sheet, int index) override;

    bool shouldAutorotateToInterfaceOrientation(int) override { return true; }

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    void playVideoFinished(MoviePlayer::FinishReason reason);
    void saveToAlbum();
    void didFinishSaving(const QString &error);

    QString m_pathName;
    QPointer<DirectionMPMoviePlayerViewController> m_playerViewController;
    ImageView *m_imgvBg = nullptr;
    Button *m_btnPlay = nullptr;
    QPointer<jUIAlertViewWithAI> m_alertViewForSaving;
    QPointer<ActionSheet> m_saveActionSheet;
    bool m_playedOnce = false;
};
