/*
 * Decides from the last recorded outcome what happens to the current block. The engine first
 * records an outcome with blockAccepted or blockFailedInTransport, then calls blockEnded, which
 * moves on, finishes or schedules a retry.
 */
#include "Transfer/KVBlockSteps.h"

KVBlockSteps::KVBlockSteps(int retryLimit, int retryDelayMs, Actions actions)
    : m_retryLimit(retryLimit)
    , m_actions(std::move(actions))
{
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(retryDelayMs);
    QObject::connect(&m_retryTimer, &QTimer::timeout, [this] { m_actions.send(); });
}

void KVBlockSteps::restart(KVTransferState state)
{
    m_retryTimer.stop();
    m_state = state;
    m_position = 0;
    m_retriesUsed = 0;
}

void KVBlockSteps::stop()
{
    m_retryTimer.stop();
    m_state = KVTransferStateStopped;
}

void KVBlockSteps::blockFailedInTransport()
{
    // A stop outlasts a late failure, so no retry follows it.
    if (m_state != KVTransferStateStopped)
        m_state = KVTransferStateRetry;
}

void KVBlockSteps::step(int blockCount)
{
    switch (m_state) {
    case KVTransferStateStart:
        m_position = 0;
        m_retriesUsed = 0;
        m_actions.send();
        break;
    case KVTransferStateAccepted:
        m_retriesUsed = 0;
        if (m_position < blockCount)
            m_actions.send();
        break;
    case KVTransferStateRetry:
        // With a limit of 3 a block is sent up to four times; its fourth transport failure in a
        // row ends the walk.
        if (m_retriesUsed < m_retryLimit) {
            ++m_retriesUsed;
            m_retryTimer.start();
        } else {
            m_actions.fail(QStringLiteral("bad blocks !"));
        }
        break;
    case KVTransferStateStopped:
        m_actions.fail(QStringLiteral("stop"));
        break;
    default:
        break;
    }
}

void KVBlockSteps::blockEnded(int blockCount)
{
    switch (m_state) {
    case KVTransferStateAccepted:
        // Positions count from 0, so with 4 blocks the walk is done at position 3.
        if (m_position == blockCount - 1) {
            m_actions.done();
        } else {
            ++m_position;
            step(blockCount);
        }
        break;
    case KVTransferStateRetry:
        step(blockCount);
        break;
    default:
        break;
    }
}
