#pragma once
// Streaming a remote video, as the folder lists and the phone detail screen do it: the address
// request (tags "video<n>"), the busy overlay through the screen's requests, the movie player once
// an address comes, and up to four attempts, a pause apart, while the server will not give one.
// What a screen does differently stays in its own reply handler, which calls onReply for the rest.
//
// A member of the screen, declared next to its KVScreenRequests: the pauses are timers of the
// screen's, so none runs once the screen goes. Main thread only.
#include "Model/KVFileListItemDesc.h"
#include "Protocol/KorvelServiceReply.h"

#include <QVariant>
#include <functional>

class KVScreenRequests;
class ViewController;

class KVVideoStreamRequest
{
public:
    static constexpr int attempts = 4;
    static constexpr int defaultRetryDelayMs = 5000;

    // item: the video to stream, asked again at every attempt.
    KVVideoStreamRequest(ViewController *screen, KVScreenRequests &requests,
                         std::function<KVFileListItemDescPtr()> item);
    KVVideoStreamRequest(const KVVideoStreamRequest &) = delete;
    KVVideoStreamRequest &operator=(const KVVideoStreamRequest &) = delete;

    // The pause between two attempts (tests shorten it).
    void setRetryDelayMs(int ms) { m_retryDelayMs = ms; }

    // The first attempt, with the overlay "视频加载中，请稍候...".
    void start();
    // A reply to the address request: a transport failure hides the overlay with the no-network
    // toast, an address hides it and plays, anything else is logged and asked again after the
    // pause until the attempts are spent, then the overlay goes.
    void onReply(int status, const KorvelServiceReply &result, const QVariant &tag);

private:
    void request(int attempt);

    ViewController *m_screen;
    KVScreenRequests &m_requests;
    std::function<KVFileListItemDescPtr()> m_item;
    int m_retryDelayMs = defaultRetryDelayMs;
};
