#pragma once
// What a screen that talks to the service holds as a member (not a base: screens derive from
// different platform screens): its own KorvelWebService with the screen as delegate, the busy
// overlay, and the steps a reply handler takes. It decides nothing by itself: each handler picks
// its texts, views, placements and binding alerts. Every request is cancelled when the helper,
// and so the screen, goes. Main thread only.
//
//     KVScreenRequests m_requests{this, this};
#include "Kit/UI/Msg.h"
#include "Kit/UI/Quip.h"
#include "Protocol/KorvelReplyOutcome.h"
#include "Protocol/KorvelWebService.h"

#include <QPointer>
#include <QString>
#include <memory>

class Loading;
class QWidget;
class ViewController;

// What a screen toasts for a reply that is not "ok": its own texts, and which replies it refuses.
struct KVReplyTexts
{
    // For a status other than 200.
    QString noNetwork;
    // For a refusal; null: the server's message as it comes (an empty one included). Defaulted, so
    // texts that give only noNetwork build without a missing-initializer warning.
    QString refused{};
    // Whether only a reply with status "error" is a refusal; any other status then toasts nothing.
    bool errorsOnly = false;

    // The stock no-network text; only "error" is refused, with the server's message, and any other
    // status toasts nothing.
    static KVReplyTexts errorRefusals();
};

// The binding a "700" or "701" reply cleared.
enum class KVClearedBinding { None, ZRB, TV };

class KVScreenRequests
{
public:
    KVScreenRequests(ViewController *screen, KorvelWebServiceDelegate *delegate);
    ~KVScreenRequests();
    KVScreenRequests(const KVScreenRequests &) = delete;
    KVScreenRequests &operator=(const KVScreenRequests &) = delete;

    // The screen's service; its delegate is the screen.
    KorvelWebService &service() { return m_service; }

    // The busy overlay: made over the screen's view on first use, or over the view given here
    // (before first use).
    void setBusyView(QWidget *view) { m_busyView = view; }
    Loading *loading();
    // Shows the overlay, with a main text when one is given.
    void showBusy(const QString &text = {});
    void hideBusy();

    // A toast in the view; gravity a QuipGravity, offsetTop moves it down (negative: up).
    static void toast(const QString &text, QWidget *inView, int gravity = QuipGravityBottom,
                      int durationMs = Msg::durationMs, int offsetTop = 0);

    // A reply's first steps, in this order: the overlay goes; a status other than 200 toasts
    // texts.noNetwork, a refusal texts.refused (or the server's message), in the view at the
    // placement given (as toast()). Answers whether the reply is "ok"; what follows a refusal
    // (a focus, a binding, clearing fields) stays the screen's.
    //
    //     if (!m_requests.replyIsOk(outcome, {KorvelNoNetworkMessage()}, view()))
    //         return;
    bool replyIsOk(const KorvelReplyOutcome &outcome, const KVReplyTexts &texts, QWidget *inView,
                   int gravity = QuipGravityBottom, int durationMs = Msg::durationMs, int offsetTop = 0);

    // After a reply with the code "700" clears the session user's bindZRB, after "701" its bindTV;
    // answers which one it cleared, so the screen shows its own binding alert.
    static KVClearedBinding clearBindingFor(const KorvelReplyOutcome &outcome);

private:
    QPointer<ViewController> m_screen;
    QPointer<QWidget> m_busyView;
    std::unique_ptr<Loading> m_loading;
    // Last, so it goes first: no reply reaches a screen being torn down.
    KorvelWebService m_service;
};
