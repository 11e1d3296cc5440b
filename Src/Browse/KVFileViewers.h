#pragma once
// The viewers a routed file opens on a phone. The routing reaches them through this seam, whose
// calls go to the opener (KVFileOpener::showViewer) and so to the viewers' makers; tests install
// one that records the calls.
#include "Browse/KVScreenMakers.h"
#include "Model/KVFileListItemDesc.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <memory>

class NavigationController;
class ViewController;

class KVFileViewers
{
public:
    virtual ~KVFileViewers() = default;

    static KVFileViewers &current();
    // Null puts the default back.
    static void setCurrent(std::shared_ptr<KVFileViewers> viewers);

    // The picture previewer over the whole list, starting at the index, presented modally.
    virtual void presentPictures(NavigationController *navCtrl, const QList<KVFileListItemDescPtr> &items,
                                 int index);
    // The music and video players of a local file, presented modally.
    virtual void presentMusic(NavigationController *navCtrl, const KVFileListItemDescPtr &item,
                              const QString &path);
    virtual void presentVideo(NavigationController *navCtrl, const KVFileListItemDescPtr &item,
                              const QString &path);
    // The detail screen, pushed; a document screen replaces one already on top.
    virtual void pushDetail(NavigationController *navCtrl, const KVFileDetail &detail);
    // A streamed video: the movie player presented by the root of the screen's window.
    virtual void playMovie(ViewController *from, const QUrl &url);
};
