#pragma once
// The viewers a routed file opens on a phone. The routing and the folder lists reach them only
// through this interface: the viewers' screens install the implementation that makes them, and
// tests install one that records the calls. The default shows the movie player for a stream and
// logs the other calls, for which no viewer exists yet.
#include "Model/KVFileListItemDesc.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <memory>

class NavigationController;
class ViewController;

// How the detail screen shows an item.
enum KVFilePreviewStyleMode : int {
    KVFilePreviewStyleModeDocument = 1,
    KVFilePreviewStyleModeDetailsOnly = 4,
};

// What the detail screen is made with and the texts of its labels.
struct KVFileDetail
{
    KVFileListItemDescPtr item;
    QString path; // the local file; null for a folder
    KVFilePreviewStyleMode styleMode = KVFilePreviewStyleModeDocument;
    bool isDir = false;
    QString fullPathLabel; // null leaves the label as the screen made it
    QString labelDetail1;
    QString labelDetail2;
};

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
