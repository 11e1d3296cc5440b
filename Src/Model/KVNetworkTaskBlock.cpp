/*
 * Cuts a file into numbered blocks without storing them: a list keeps the byte count and weak
 * pointers to the blocks handed out, and value() works out a block from its number. Copies of a
 * list share one record, so two threads asking for the same number get the same block while it is
 * held.
 */
#include "Model/KVNetworkTaskBlock.h"

#include <iterator>
#include <mutex>
#include <unordered_map>

KVNetworkTaskBlockList KVNetworkTaskBlock::split(qint64 byteCount)
{
    return KVNetworkTaskBlockList(byteCount);
}

// The records given out and still held somewhere; the lock guards them, since the upload worker
// and the main thread both ask for blocks.
struct KVNetworkTaskBlockList::Shared
{
    qint64 byteCount = 0;
    qsizetype count = 0;
    std::mutex lock;
    std::unordered_map<qint32, std::weak_ptr<KVNetworkTaskBlock>> given;
    size_t sweepAt = 64; // forgets the records no longer held once this many are remembered
};

KVNetworkTaskBlockList::KVNetworkTaskBlockList(qint64 byteCount)
{
    if (byteCount < 1 || byteCount > KVNetworkTaskMaxByteCount)
        return;
    m_shared = std::make_shared<Shared>();
    m_shared->byteCount = byteCount;
    // 600000 bytes give 2 full blocks and a remainder of 75712, so the count is 3.
    m_shared->count = byteCount / KVNetworkTaskBlockSize + (byteCount % KVNetworkTaskBlockSize ? 1 : 0);
}

qint64 KVNetworkTaskBlockList::byteCount() const
{
    return m_shared ? m_shared->byteCount : 0;
}

qsizetype KVNetworkTaskBlockList::size() const
{
    return m_shared ? m_shared->count : 0;
}

KVNetworkTaskBlockPtr KVNetworkTaskBlockList::value(qsizetype i) const
{
    if (!m_shared || i < 0 || i >= m_shared->count)
        return nullptr;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    std::weak_ptr<KVNetworkTaskBlock> &slot = m_shared->given[qint32(i)];
    // State set on a block, such as isFinished, lasts only while somebody holds it.
    if (KVNetworkTaskBlockPtr held = slot.lock())
        return held;
    auto block = std::make_shared<KVNetworkTaskBlock>();
    const qint64 start = i * KVNetworkTaskBlockSize;
    // Of 600000 bytes, block 2 starts at 524288 and takes the remaining 75712.
    const qint64 size = qMin(KVNetworkTaskBlockSize, m_shared->byteCount - start);
    block->setID(qint32(i));
    block->setStart(start);
    block->setByteSize(size);
    block->setEnd(start + size);
    // Stored before the sweep, which would otherwise erase this entry as expired.
    slot = block;
    if (m_shared->given.size() >= m_shared->sweepAt) {
        for (auto it = m_shared->given.begin(); it != m_shared->given.end();)
            it = it->second.expired() ? m_shared->given.erase(it) : std::next(it);
        // With 50 blocks still held, the next sweep waits for 100 entries.
        m_shared->sweepAt = qMax<size_t>(64, 2 * m_shared->given.size());
    }
    return block;
}
