/*
 * Shows one download as an overlay, a bar and a size label, and hands the result to the opener.
 * begin starts the fetch in the base class, and the reports come back through downloadBegin,
 * downloading, and downloadFinished or failed. The item and the handlers must be set before begin,
 * because a stored file is reported as finished while begin is still running.
 */
#include "Browse/KVDownloadViewController.h"

#include "Kit/KVCurInterfaceOrientation.h"
#include "Kit/UI/KVScreenRequests.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/ProgressView.h"
#include "Platform/UI/View.h"

KVDownloadViewController::KVDownloadViewController(QObject *parent)
    : KVDownloadScreen(parent)
{}

KVDownloadViewController::~KVDownloadViewController() = default;

void KVDownloadViewController::setDelegate(QObject *delegate, Handler downloadFinished,
                                           Handler downloadFailed)
{
    setOpener(delegate);
    m_downloadFinished = std::move(downloadFinished);
    m_downloadFailed = std::move(downloadFailed);
}

void KVDownloadViewController::viewDidLoad()
{
    QWidget *root = view();
    m_labelSize = new Label(root);
    m_labelSize->setAlignment(Qt::AlignCenter);
    m_progressView = new ProgressView(ProgressView::Default, root);
}

// Below the overlay's box, centred in the width the screen is shown at: the detail pane gives it
// 703 points after the view was made at the window's width.
void KVDownloadViewController::viewDidLayoutSubviews()
{
    // The label and the bar are created together, so one test covers both.
    if (!m_labelSize)
        return;
    // In a pane 703 points wide this is (703 - 400) / 2 = 151 in whole numbers.
    const int left = (view()->width() - barWidth) / 2;
    View::setFrame(m_labelSize, {left, 420, barWidth, 24});
    View::setFrame(m_progressView, {left, 455, barWidth, 9});
}

bool KVDownloadViewController::begin()
{
    if (!m_targe)
        return false;
    // For a stored file the opener's handler runs inside this call and may delete the screen, so
    // nothing after it uses a member.
    fetch(m_targe, true);
    return true;
}

void KVDownloadViewController::stop()
{
    stopFetching();
    if (m_labelSize)
        m_labelSize->setText(QString());
    if (m_progressView)
        m_progressView->setProgress(0);
}

void KVDownloadViewController::showHUD()
{
    NavigationController *nav = navigationController();
    // The overlay is placed in the stack's view, not in this screen's own.
    if (!nav || !nav->isViewLoaded())
        return;
    // An overlay still present is replaced; once m_HUD points to the new one, a late hudWasHidden
    // from the old one no longer matches.
    if (m_HUD)
        m_HUD->deleteLater();
    m_HUD = new TnProgressHUD(nav->view());
    m_HUD->setMode(TnProgressHUDModeDeterminate);
    m_HUD->setDelegate(this);
    m_HUD->setLabelText(QStringLiteral(" 正在加载... "));
    m_HUD->show(true);
}

void KVDownloadViewController::hideHUD()
{
    if (m_HUD)
        m_HUD->hide(false);
}

void KVDownloadViewController::hudWasHidden(TnProgressHUD *hud)
{
    if (hud && hud == m_HUD) {
        // Cleared first so that no later report reaches this overlay; deletion waits for the event
        // loop because the overlay may be the caller.
        m_HUD = nullptr;
        hud->deleteLater();
    }
}

void KVDownloadViewController::downloadBegin(KVDownloadTaskManager *)
{
    if (!m_targe)
        return;
    // Asking for the view loads it, and viewDidLoad creates the label written below.
    view();
    showHUD();
    m_labelSize->setText(QString::asprintf("%.2fK", double(m_targe->size()) / 1024));
    if (NavigationController *nav = navigationController())
        nav->setTitle(m_targe->itemName());
}

void KVDownloadViewController::downloading(float progress)
{
    view();
    m_progressView->setProgress(progress);
    const double size = m_targe ? double(m_targe->size()) : 0;
    if (m_HUD) {
        // Progress is a fraction: 0.25 shows as "25.0%", and for an item of 2048 bytes the label
        // reads "2.00k/0.50k".
        m_HUD->setProgress(progress);
        m_HUD->setDetailsLabelText(QString::asprintf("%3.1f%%", double(progress) * 100));
    }
    // The whole size stands first, then the part downloaded.
    m_labelSize->setText(QString::asprintf("%.2fk/%.2fk", size / 1024, double(progress) * size / 1024));
}

void KVDownloadViewController::downloadFinished(KVDownloadTaskManager *)
{
    if (!m_targe)
        return;
    hideHUD();
    // The handler may delete this screen; the guarded pointer then turns null and the pop is
    // skipped.
    QPointer<KVDownloadViewController> self(this);
    if (openerLives() && m_downloadFinished)
        m_downloadFinished(this);
    if (self) {
        // The handler may also have put another screen on top, which must not be popped in place
        // of this one.
        if (NavigationController *nav = navigationController(); nav && nav->topViewController() == this)
            nav->popViewController(false);
    }
}

void KVDownloadViewController::failed(KVDownloadTaskManager *, const QString &)
{
    hideHUD();
    KVScreenRequests::toast(QStringLiteral(" 下载失败 "), view(), QuipGravityBottom, 1500, -25);
    // Unlike after success, no pop follows: the screen stays unless the handler removes it.
    if (openerLives() && m_downloadFailed)
        m_downloadFailed(this);
}

void KVDownloadViewController::viewDidDisappear(bool)
{
    stop();
    // The overlay lies in the stack's view, so it would otherwise remain over the next screen.
    hideHUD();
}

bool KVDownloadViewController::shouldAutorotateToInterfaceOrientation(int orientation)
{
    const bool accepted =
        Device::isTablet() ? Device::isLandscape(orientation) : orientation == Device::Portrait;
    // Only an accepted orientation is stored as the current one; a refused one leaves the old
    // value.
    if (accepted)
        KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation().setCur(orientation);
    return accepted;
}
