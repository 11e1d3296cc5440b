#pragma once
// The block-by-block walk that both transfer engines take: which block goes next, how often a
// block whose request failed in transport is sent again (after a pause), and when the last one
// was accepted. The engine sends the blocks and tells the outcome of each. Main thread only.
#include "Transfer/KVTransferState.h"

#include <QString>
#include <QTimer>
#include <functional>

class KVBlockSteps
{
public:
    struct Actions
    {
        std::function<void()> send;                // sends the block at position(), also as a retry
        std::function<void()> done;                // the last block was accepted
        std::function<void(const QString &)> fail; // "bad blocks !" or "stop"
    };

    KVBlockSteps(int retryLimit, int retryDelayMs, Actions actions);

    // From the first block again, in the given state; a scheduled retry is cancelled.
    void restart(KVTransferState state = KVTransferStateStart);
    // Nothing more is sent; the next step reports "stop".
    void stop();
    bool isStopped() const { return m_state == KVTransferStateStopped; }
    int position() const { return m_position; }

    void blockAccepted() { m_state = KVTransferStateAccepted; }
    void blockFailedInTransport();

    // Sends the next block, schedules a retry or reports the failure, as the state says.
    void step(int blockCount);
    // The request of the block at position() has ended: the next block, the end, or a retry.
    void blockEnded(int blockCount);

private:
    const int m_retryLimit;
    const Actions m_actions;
    int m_state = KVTransferStateStart;
    int m_position = 0;
    int m_retriesUsed = 0;
    QTimer m_retryTimer;
};
