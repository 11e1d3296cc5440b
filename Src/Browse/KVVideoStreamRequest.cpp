/*
 * Asks the server for a video's streaming address and opens the movie player on the answer. start
 * sends attempt 1 and shows the overlay; the owner passes replies to onReply, which ends in a
 * toast, in the player, or in a timer that sends the next attempt. The attempt number travels in
 * the request's tag, so the object itself keeps no count.
 */
#include "Browse/KVVideoStreamRequest.h"

#include "Browse/KVFileViewers.h"
#include "Kit/UI/KVScreenRequests.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVMainThread.h"
#include "Platform/UI/ViewController.h"
#include "Protocol/KorvelReplyOutcome.h"

#include <QUrl>

namespace {
const QString kTagVideo = QStringLiteral("video");
} // namespace

KVVideoStreamRequest::KVVideoStreamRequest(ViewController *screen, KVScreenRequests &requests,
                                           std::function<KVFileListItemDescPtr()> item)
    : m_screen(screen)
    , m_requests(requests)
    , m_item(std::move(item))
{}

void KVVideoStreamRequest::start()
{
    request(1);
    m_requests.showBusy(QStringLiteral("视频加载中，请稍候..."));
}

void KVVideoStreamRequest::request(int attempt)
{
    // authCode is read afresh, like the item, so a retry carries the value current when it is
    // sent.
    if (const KVFileListItemDescPtr item = m_item())
        m_requests.service().Service_Async_GetVideoUrl(KVAccountInfo::sharedKVAccountInfo().authCode(),
                                                       item->dirID(), kTagVideo + QString::number(attempt));
}

void KVVideoStreamRequest::onReply(int status, const KorvelServiceReply &result, const QVariant &tag)
{
    // By hand: a refusal is no toast here but another attempt, with the overlay kept.
    const KorvelReplyOutcome outcome = KorvelReplyOutcome::of(status, result);
    if (outcome.isHttpFailure()) {
        m_requests.hideBusy();
        KVScreenRequests::toast(KorvelNoNetworkMessage(), m_screen->view());
        return;
    }
    if (outcome.isOk()) {
        m_requests.hideBusy();
        const QString url = KorvelReply::textAt(result, u"VideoUrl/highUrl");
        kvLog(QStringLiteral("get url=%1").arg(url));
        KVFileViewers::current().playMovie(m_screen, QUrl(url));
        return;
    }
    kvLog(QStringLiteral("error:%1").arg(outcome.message()));
    // Tag "video3" loses its five-letter prefix and gives 3, so attempt 4 is scheduled; "video4"
    // fails the test below and only hides the overlay. A tag without a number reads as 0 and is
    // not retried.
    const int attempt = tag.toString().mid(kTagVideo.size()).toInt();
    if (attempt >= 1 && attempt < attempts) {
        // A timer, not a sleep: the window keeps painting while the overlay holds off input.
        afterDelay(m_retryDelayMs, m_screen, [this, attempt] { request(attempt + 1); });
    } else {
        m_requests.hideBusy();
    }
}
