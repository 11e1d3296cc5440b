#include "Browse/KVDocPreviewViewController.h"

#include "Analytics/KVAnalyticsEvent.h"
#include "Browse/KVDetailPane.h"
#include "Browse/KVFileOpener.h"
#include "Browse/KVPreviewFileTypes.h"
#include "Kit/Function.h"
#include "Kit/Setting.h"
#include "Kit/UI/Loading.h"
#include "Kit/UI/Msg.h"
#include "Platform/Core/KVMainThread.h"
#include "Platform/Media/DocumentView.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/View.h"
#include "Storage/KVLocalDiskManager.h"
#include "Storage/jLocalDiskManager.h"

#include <QFile>

KVDocPreviewViewController::KVDocPreviewViewController(const QString &nibName, const KVFileListItemDescPtr &info,
                                                       QObject *parent)
    : KVFileOpenViewController(nibName, parent)
{
    setDesc(info);
    m_timeoutChecker.setSingleShot(true);
    m_timeoutChecker.setInterval(loadTimeoutMs);
    connect(&m_timeoutChecker, &QTimer::timeout, this, &KVDocPreviewViewController::timeoutLoadDoc);
}

void KVDocPreviewViewController::viewDidLoad()
{
    KVFileOpenViewController::viewDidLoad();
    QWidget *root = view();
    m_webDoc = new DocumentView(root);
    // The detail pane's width, 703 points, is the layout's; but a document comes in a stack of its
    // own, and hiding that stack's bar has already laid the view out at the stack's first size
    // (the window's): made as wide as the view is now, the page follows it into the pane.
    View::setFrame(m_webDoc, QRect(0, 44, root->width(), 704));
    View::setAutoresizingMask(m_webDoc, View::FlexibleWidth);
    View::addSubview(root, m_webDoc);
    raiseToolbarAndOverlay();
    setItemHidden(topToolbarMutilPicsItem(), true);
    m_webDoc->setShowsHorizontalScrollIndicator(false);
    m_webDoc->setShowsVerticalScrollIndicator(false);
    connect(m_webDoc, &DocumentView::loadFinished, this, &KVDocPreviewViewController::webViewDidFinishLoad);
    connect(m_webDoc, &DocumentView::loadFailed, this, &KVDocPreviewViewController::didFailLoad);

    const QString path = desc() ? KVLocalDiskManager::sharedKVLocalDiskManager().getDataLink(desc()) : QString();
    Setting::sharedSetting().AnalyEvent(KVAnalyticsEventKey::preview,
                                        desc() ? KVPreviewFileTypes::extension(desc()->itemName()) : QString());
    if (!path.isNull()) {
        loading()->show();
        loadDownloadedDocument(path);
    }
}

QString KVDocPreviewViewController::textPage(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'&', QStringLiteral("&amp;"));
    escaped.replace(u'<', QStringLiteral("&lt;"));
    escaped.replace(u'>', QStringLiteral("&gt;"));
    return QStringLiteral("<HTML><head><title>Text View</title></head><BODY><pre>%1</pre></BODY></HTML>")
        .arg(escaped);
}

void KVDocPreviewViewController::loadDownloadedDocument(const QString &path)
{
    if (!m_webDoc)
        return;
    if (!jLocalDiskManager::sharedjLocalDiskManager().isExistAtPath(path)) {
        loading()->hide();
        Function::sharedFunction().AlertView(QStringLiteral("找不到文件，或已经删除"));
        return;
    }
    setTitle(desc() ? desc()->itemName() : QString());
    m_isLoadFinished = false;
    if (KVPreviewFileTypes::extension(path) == QLatin1String("txt")) {
        QFile file(path);
        std::optional<QString> text;
        if (file.open(QIODevice::ReadOnly))
            text = DocumentView::decodeTextPage(file.readAll());
        if (!text) {
            // Bytes that are neither GB18030 nor UTF-8 text fail like a page the view cannot show.
            didFailLoad();
            return;
        }
        m_webDoc->loadHTMLString(textPage(*text));
    } else {
        m_webDoc->loadFile(path);
    }
    m_timeoutChecker.start();
}

void KVDocPreviewViewController::webViewDidFinishLoad()
{
    loading()->hide();
    m_isLoadFinished = true;
}

void KVDocPreviewViewController::didFailLoad()
{
    m_isLoadFinished = true;
    leave(QStringLiteral("  文档预览失败!  "));
}

void KVDocPreviewViewController::timeoutLoadDoc()
{
    if (m_isLoadFinished)
        return;
    // A late end of the abandoned load is dropped.
    if (m_webDoc)
        m_webDoc->stopLoading();
    leave(QStringLiteral("  文档预览超时!  "));
}

void KVDocPreviewViewController::leave(const QString &text)
{
    loading()->hide();
    NavigationController *nav = navigationController();
    // Over the stack, so the toast outlives the screen it is about.
    Msg::show(text, nav ? nav->view() : view());
    // In the detail pane the previewer is the stack's only screen, and a pop would leave it there
    // blank: the welcome screen takes the pane instead, on a later turn, since a load can fail
    // while the stack is still placing this screen.
    afterDelay(0, this, [this] {
        NavigationController *stack = navigationController();
        if (!stack || stack->topViewController() != this)
            return;
        KVDetailPane *pane = KVFileOpener::detailPane(this);
        if (pane && pane->detailNavigationController() == stack)
            pane->showWelcomeDetail();
        else
            stack->popViewController(true);
    });
}

bool KVDocPreviewViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    if (Device::isTablet())
        return Device::isLandscape(orientation);
    return orientation != Device::PortraitUpsideDown;
}
