#include "Kit/UI/KVScreenRequests.h"

#include "Kit/UI/Loading.h"
#include "Model/KVAccountInfo.h"
#include "Platform/UI/ViewController.h"

KVScreenRequests::KVScreenRequests(ViewController *screen, KorvelWebServiceDelegate *delegate)
    : m_screen(screen)
{
    m_service.setDelegate(delegate);
}

KVScreenRequests::~KVScreenRequests() = default;

Loading *KVScreenRequests::loading()
{
    if (!m_loading) {
        // A busy view that has been deleted reads as null and the screen's view is used. One of
        // the two must exist, as TnProgressHUD throws on a null view.
        QWidget *over = m_busyView ? m_busyView.data() : (m_screen ? m_screen->view() : nullptr);
        m_loading = std::make_unique<Loading>(over);
    }
    return m_loading.get();
}

void KVScreenRequests::showBusy(const QString &text)
{
    Loading *overlay = loading();
    overlay->show();
    if (!text.isEmpty())
        overlay->updateLabelText(text);
}

void KVScreenRequests::hideBusy()
{
    // Tests the member instead of calling loading(), so hiding never makes an overlay.
    if (m_loading)
        m_loading->hide();
}

void KVScreenRequests::toast(const QString &text, QWidget *inView, int gravity, int durationMs, int offsetTop)
{
    Quip::makeText(text)->setDuration(durationMs)->setGravity(gravity, 0, offsetTop)->show(inView);
}

KVReplyTexts KVReplyTexts::errorRefusals()
{
    return {KorvelNoNetworkMessage(), {}, true};
}

bool KVScreenRequests::replyIsOk(const KorvelReplyOutcome &outcome, const KVReplyTexts &texts,
                                 QWidget *inView, int gravity, int durationMs, int offsetTop)
{
    hideBusy();
    if (outcome.isOk())
        return true;
    if (outcome.isHttpFailure())
        toast(texts.noNetwork, inView, gravity, durationMs, offsetTop);
    else if (outcome.isError() || !texts.errorsOnly)
        toast(texts.refused.isNull() ? outcome.message() : texts.refused, inView, gravity, durationMs,
              offsetTop);
    return false;
}

KVClearedBinding KVScreenRequests::clearBindingFor(const KorvelReplyOutcome &outcome)
{
    const KVKorvelUserInfoPtr user = KVAccountInfo::sharedKVAccountInfo().KVUserInfo();
    if (outcome.hasCode(KorvelServiceErrorCode::ZRBNotBound)) {
        // Without a session user nothing is cleared, but the answer is the same.
        if (user)
            user->setBindZRB(QString());
        return KVClearedBinding::ZRB;
    }
    if (outcome.hasCode(KorvelServiceErrorCode::TVNotBound)) {
        if (user)
            user->setBindTV(QString());
        return KVClearedBinding::TV;
    }
    return KVClearedBinding::None;
}
