#pragma once
// One block of a transfer task: a contiguous byte range of the file, moved by one request.
#include "Model/KVField.h"

#include <QList>
#include <QtGlobal>
#include <limits>
#include <memory>

// Every block holds this many bytes, except the last of a file, which holds the rest.
inline constexpr qint64 KVNetworkTaskBlockSize = 262144;
// The largest file whose blocks can all be numbered.
inline constexpr qint64 KVNetworkTaskMaxByteCount =
    qint64(std::numeric_limits<qint32>::max()) * KVNetworkTaskBlockSize;

class KVNetworkTaskBlock;
using KVNetworkTaskBlockPtr = std::shared_ptr<KVNetworkTaskBlock>;

class KVNetworkTaskBlock
{
public:
    KVNetworkTaskBlock() = default;
    KVNetworkTaskBlock(const KVNetworkTaskBlock &) = delete;
    KVNetworkTaskBlock &operator=(const KVNetworkTaskBlock &) = delete;

    // The blocks of a file of byteCount bytes, in file order; none for 0 or less and above
    // KVNetworkTaskMaxByteCount.
    static QList<KVNetworkTaskBlockPtr> split(qint64 byteCount);

    KV_FIELD(qint32, ID, setID) // block number, also its position in the task's blocks
    KV_FIELD(qint32, index, setIndex)
    KV_FIELD(qint64, byteSize, setByteSize)
    KV_FIELD(qint64, start, setStart) // offset of the first byte in the file
    KV_FIELD(qint64, end, setEnd)     // start + byteSize, exclusive
    KV_FIELD(bool, isFinished, setIsFinished)

private:
    mutable std::mutex m_fieldLock;
};
